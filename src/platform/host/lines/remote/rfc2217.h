// The client side of a Telnet connection with the COM-PORT option: a
// serial port at the far end of a TCP connection, as a terminal server
// shares it.
//
// Principles: a value fed bytes and time; the socket lives in the port.
// Feed() takes what the server sent and gives back the data bytes, with
// doubled IACs undone and negotiation taken out; it answers the server's
// option requests (COM-PORT and BINARY agreed both ways, SUPPRESS-GO-AHEAD
// accepted, everything else refused) into the output. Send() puts one
// data byte into the output, IAC doubled. Binary mode is asked for at once
// and taken as given until the server refuses it (terminal servers pass
// bytes through as they come); only after a refusal does a carriage return
// travel as CR NUL. Request() states the line the
// UART is programmed to; the client sends the COM-PORT commands for what
// changed since the last request (everything once the server has agreed to
// the option), and keeps the server's answers as the line it actually
// runs (`taken()`), with the modem state it notifies. A server that does
// not take 1.5 stop bits (it answers something else, or nothing within
// kAnswerUs) is asked for 2 instead; one that never answers a DTR or RTS
// command has no modem lines; one that does not agree to COM-PORT within
// kAnswerUs (a raw port, a plain Telnet server) sets no line. Each is said
// once, as an event. Every such time counts from when the question went
// out, and only Tick runs out: the caller ticks at the time it judges by
// (it may first read what the server had sent by then).
//
// What it keeps is bounded whatever the server sends: a subnegotiation is
// kept up to kMaxSubnegotiation bytes (COM-PORT's longest is a few dozen);
// one that runs longer is dropped, said once as an event, and what follows
// is data again, so a server that never ends one cannot grow memory or
// swallow the line.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace platform::host::rfc2217 {

// Telnet bytes and options.
inline constexpr std::uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251;
inline constexpr std::uint8_t kSb = 250, kSe = 240;
inline constexpr std::uint8_t kOptBinary = 0, kOptSga = 3, kOptComPort = 44;

// COM-PORT commands, client to server; the server answers with 100 added.
enum Command : std::uint8_t {
  kSignature = 0,
  kSetBaudRate = 1,
  kSetDataSize = 2,
  kSetParity = 3,
  kSetStopSize = 4,
  kSetControl = 5,
  kNotifyLineState = 6,
  kNotifyModemState = 7,
  kSetLineStateMask = 10,
  kSetModemStateMask = 11,
  kServerOffset = 100,
};

// SET-PARITY values (0 asks for the current one).
enum Parity : std::uint8_t { kParityNone = 1, kParityOdd = 2, kParityEven = 3, kParityMark = 4, kParitySpace = 5 };
// SET-STOPSIZE values.
enum StopSize : std::uint8_t { kStopOne = 1, kStopTwo = 2, kStopOneAndHalf = 3 };
// SET-CONTROL values used here.
enum Control : std::uint8_t {
  kBreakOn = 5,
  kBreakOff = 6,
  kDtrOn = 8,
  kDtrOff = 9,
  kRtsOn = 11,
  kRtsOff = 12,
};
// NOTIFY-MODEMSTATE bits.
inline constexpr std::uint8_t kModemCts = 0x10, kModemDsr = 0x20, kModemRi = 0x40, kModemCd = 0x80;

// The line as the UART asks it.
struct LineRequest {
  std::uint32_t baud = 0;  // 0: leave the speed alone
  int dataSize = 8;        // 5..8
  Parity parity = kParityNone;
  StopSize stopSize = kStopOne;
  bool breakOn = false;
  bool dtr = false;
  bool rts = false;

  bool operator==(const LineRequest&) const = default;
};

// The line as the server answered it; 0 where it has not answered.
struct LineTaken {
  std::uint32_t baud = 0;
  int dataSize = 0;
  int parity = 0;
  int stopSize = 0;

  bool operator==(const LineTaken&) const = default;
};

enum class Event {
  kComPortRefused,  // the server refuses COM-PORT commands, or never agrees
  kStopFallback,    // 1.5 stop bits refused; asked for 2
  kNoModemLines,    // DTR or RTS commands go unanswered
  kOverlongOption,  // a subnegotiation ran past kMaxSubnegotiation: dropped
};

class Client {
 public:
  // Time the server has to answer a command.
  static constexpr std::int64_t kAnswerUs = 2000000;
  // The longest subnegotiation kept.
  static constexpr std::size_t kMaxSubnegotiation = 512;

  // Forget everything and put the opening negotiation into the output:
  // for a new connection made at nowUs.
  void Start(std::int64_t nowUs);
  // Take bytes from the server at nowUs; data bytes are appended to data.
  // What it answers is sent at nowUs; no time-out runs out here.
  void Feed(std::string_view in, std::int64_t nowUs, std::string& data);
  // One data byte to the server.
  void Send(std::uint8_t byte);
  // The line as the UART now asks it.
  void Request(const LineRequest& line, std::int64_t nowUs);
  // Run the answer time-outs due by asOfUs: what the server sent up to
  // then has been fed. A command this sends goes out at nowUs (later than
  // asOfUs when the caller judged after reading), and its answer's time
  // counts from then.
  void Tick(std::int64_t asOfUs, std::int64_t nowUs = -1);
  // When Tick must run next, or -1.
  std::int64_t NextDeadlineUs() const;

  // Bytes for the server, taken once.
  std::string TakeOutput();
  bool HasOutput() const { return !out_.empty(); }
  // Bytes of a subnegotiation kept so far (at most kMaxSubnegotiation).
  std::size_t SubnegotiationHeld() const { return sub_.size(); }
  // The next event, or false when there is none.
  bool TakeEvent(Event& event);

  // The server takes COM-PORT commands.
  bool comPort() const { return options_[kOptComPort].us == kYes; }
  // The line asked for has gone to the server (so data sent now follows
  // it), or the server takes no line settings: data may go.
  bool LineStated() const { return lineSent_ || refused_; }
  // Fields of the line sent since are 0 until the server answers again.
  const LineTaken& taken() const { return taken_; }
  // Increased by every answer that changed taken().
  std::uint32_t takenGeneration() const { return generation_; }
  std::uint8_t modemState() const { return modemState_; }
  // The server has said its modem state at least once.
  bool modemNotified() const { return modemNotified_; }
  // Some line setting sent has neither been answered nor timed out.
  bool LineAnswersPending() const;
  // The stop size asked of the server: 2 after a refused 1.5.
  bool stopFallback() const { return stopFallback_; }

 private:
  // One side of one option: the usual four states folded to three.
  enum Side : std::uint8_t { kNo, kWantYes, kYes };
  struct Option {
    Side us = kNo;   // we perform it (WILL/WONT from us)
    Side him = kNo;  // the server performs it
  };
  static bool WeSupport(std::uint8_t opt) { return opt == kOptBinary || opt == kOptSga || opt == kOptComPort; }
  static bool HeMaySupport(std::uint8_t opt) { return opt == kOptBinary || opt == kOptSga; }

  void Negotiate(std::uint8_t verb, std::uint8_t opt, std::int64_t nowUs);
  void Subnegotiation(std::int64_t nowUs);
  void Put3(std::uint8_t a, std::uint8_t b, std::uint8_t c);
  void SendCommand(std::uint8_t command, std::string_view value, std::int64_t nowUs);
  void SendLine(bool all, std::int64_t nowUs);
  void Answered(std::uint8_t command, std::string_view value, std::int64_t nowUs);
  // 1.5 stop bits refused: 2 asked for instead, and said once.
  void FallBackToTwoStopBits(std::int64_t nowUs);
  void ComPortRefused();
  void DataByte(std::uint8_t b, std::string& data);
  // One more byte of a subnegotiation, or the end of an overlong one.
  void SubByte(char b);

  std::string out_;
  std::deque<Event> events_;
  Option options_[256] = {};

  enum State : std::uint8_t { kData, kAfterIac, kVerb, kSub, kSubIac, kAfterCr };
  State state_ = kData;
  std::uint8_t verb_ = 0;
  std::string sub_;

  LineRequest wanted_;
  LineRequest sent_;
  bool requested_ = false;  // the UART has said what it wants
  bool lineSent_ = false;   // the whole line went to this server
  bool stopFallback_ = false;
  LineTaken taken_;
  std::uint32_t generation_ = 0;
  std::uint8_t modemState_ = 0;
  bool modemNotified_ = false;
  // Commands awaiting their answer, by command number: deadline or -1.
  std::int64_t answerDue_[16] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  bool controlAnswered_ = false;
  bool modemNoticeGiven_ = false;
  bool stopNoticeGiven_ = false;
  std::int64_t agreeDue_ = -1;  // the server's time to agree to COM-PORT
  bool comPortNoticeGiven_ = false;
  bool refused_ = false;  // this connection's server takes no COM-PORT
  bool overlongSaid_ = false;
};

}  // namespace platform::host::rfc2217
