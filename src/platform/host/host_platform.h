// The terminal's machine on a Linux host.
//
// Screen: the cell grid drawn by the Renderer, only changed
// cells: at once, but at most once every kFrameUs while received bytes
// stream in faster than that (every kBusyTickUs while the loop is busy); a
// host terminal smaller than 25 rows by the grid's width shows a plain
// message until it is big enough again.
// Keyboard: raw mode (no signals from Ctrl-C, Ctrl-Z, Ctrl-\, no flow
// control from Ctrl-S, Ctrl-Q, no CR translation); bytes go through the
// KeyDecoder. Serial: up to two SerialPort objects, COM1 at 0x3F8 and COM2
// at 0x2F8. Files: a FileTable in the current folder. Printer: LPT1:-LPT3:
// mapped to paths, by default the files LPT1.PRN-LPT3.PRN appended to.
// Clock: local time plus an offset that SetClock moves.
//
// Idle is the one wait (HostWait): a single poll() on the signal pipe,
// every descriptor of the ports, the keyboard and whatever else joined
// (wait()), until the next turn of the clock's second (the status row
// shows it), a port's, the key decoder's, the screen's or another
// member's deadline, whichever is first. While received bytes keep
// streaming in, the line is left to gather until the next frame and then
// read in one go, so that a wake-up, a read and a draw serve many bytes.
// Bytes that come one by one, each only after the last is on the screen
// (a far end that waits for an echo), are drawn at once (see LinePacer).
// Nothing else in the platform makes a system call while the terminal is
// busy, but for a short look every kBusyTickUs. SIGINT, SIGTERM and SIGHUP
// (and a keyboard that went away) make StopRequested true; SIGWINCH
// redraws, and so does SIGCONT after a stop. The destructor gives the host
// terminal back as it was, on every way out; a crash does the same from
// its signal handler before the default action.
#pragma once

#include <signal.h>
#include <termios.h>

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_table.h"
#include "platform/host/host_clock.h"
#include "platform/host/host_wait.h"
#include "platform/host/lines/ptt/cat.h"
#include "platform/host/lines/serial_port.h"
#include "platform/host/printer.h"
#include "platform/host/term/key_decoder.h"
#include "platform/host/term/renderer.h"
#include "platform/platform.h"

namespace platform::host {

inline constexpr std::uint16_t kCom1Base = 0x3F8;
inline constexpr std::uint16_t kCom2Base = 0x2F8;

struct HostOptions {
  int width = 80;                      // 80 or 40
  std::array<std::string, 3> printers;  // LPT1..LPT3 paths; empty: LPTn.PRN
  int txTimeOutMinutes = 0;            // 0: the transmitter is never timed out
};

// Size of the host terminal on standard output; false when unknown.
bool TerminalSize(int& rows, int& cols);

// Where calls for the terminal come from (a server for a logger): the
// platform takes them and hands back the answers (Platform::TakeRemoteCall).
class RemoteCallSource {
 public:
  virtual ~RemoteCallSource() = default;
  virtual bool TakeCall(RemoteCall& call) = 0;
  virtual void Answer(std::uint64_t id, const RemoteAnswer& answer) = 0;
};

class HostPlatform : public Platform {
 public:
  // The screen is drawn at most this often while received bytes stream.
  static constexpr std::int64_t kFrameUs = HostWait::kFrameUs;
  // A loop busy this long still takes keys, input and a look at the screen.
  static constexpr std::int64_t kBusyTickUs = 20000;

  // Takes the screen: signal handlers, raw mode, the full-screen mode. Throws
  // std::runtime_error when the terminal cannot be set up.
  HostPlatform(HostOptions options, std::unique_ptr<SerialPort> com1, std::unique_ptr<SerialPort> com2);
  ~HostPlatform() override;
  HostPlatform(const HostPlatform&) = delete;
  HostPlatform& operator=(const HostPlatform&) = delete;

  // The termination signal that stopped the program (SIGHUP for a lost
  // keyboard), or 0.
  int StopSignal() const;
  // The channel (1 or 2) the terminal asked for that has no device, or 0.
  int MissingChannel() const { return missingChannel_; }
  // The one wait, for whatever else has descriptors to watch (a PTT, a
  // connection to a rig, a server's socket) to join.
  HostWait& wait() { return wait_; }
  // Calls for the terminal come from source from now on (null: none); the
  // source must stay until the platform goes or another is attached.
  void AttachRemoteCalls(RemoteCallSource* source) { remote_ = source; }
  // The rig's CAT link (Rig, SetRigFrequency, SetRigMode), with the audio
  // mark tone of the line as started (a sound line's own tones, which
  // follow reverse and retuning, take its place). join: the link joins the one wait (false when
  // a sound line already services it as its PTT).
  void AttachCat(std::shared_ptr<Cat> cat, bool join, double markHz);

  CellGrid& Screen() override { return grid_; }
  void Bell() override;
  void Present() override;
  Key ReadKey(bool takeChars = true) override;
  void DiscardKeys() override;
  int NextFunctionKey() override { return decoder_.TakeFunctionKey(charsHeld_); }
  bool FunctionKeyPending() override { return decoder_.HasFunctionKey(charsHeld_); }
  std::uint16_t PeekWord(std::uint16_t segment, std::uint16_t offset) override;
  std::uint8_t PeekByte(std::uint16_t segment, std::uint16_t offset) override;
  std::uint8_t PortIn(std::uint16_t port) override;
  void PortOut(std::uint16_t port, std::uint8_t value) override;
  int OpenComm(int channel, std::string_view options) override;
  void CloseComm() override;
  int CommWaiting() override;
  int CommRead(std::uint8_t& byte) override;
  int CommWrite(std::uint8_t byte) override;
  int OpenPrinter(std::string_view device) override;
  int PrinterWrite(std::uint8_t byte) override;
  void ClosePrinter() override;
  int FileOpen(std::string_view name, FileMode mode, int& handle) override { return files_.Open(name, mode, handle); }
  int FileRead(int handle, std::uint8_t& byte) override { return files_.Read(handle, byte); }
  int FileWrite(int handle, std::string_view bytes) override { return files_.Write(handle, bytes); }
  int FileAppendRecord(int handle, std::string_view record) override { return files_.AppendRecord(handle, record); }
  int FileClose(int handle) override { return files_.Close(handle); }
  void CloseAllFiles() override { files_.CloseAll(); }
  ClockReading Now() override;
  bool SetClock(const ClockReading& reading) override;
  void Idle() override;
  bool StopRequested() override { return StopSignal() != 0; }
  int TransmitTimeOutMinutes() override { return txTimeOutMinutes_; }
  std::string TakeNotice() override;
  SendHold CommSendHold() override;
  TuningAid TuningIndicator() override;
  bool TakeRemoteCall(RemoteCall& call) override { return remote_ && remote_->TakeCall(call); }
  void AnswerRemoteCall(std::uint64_t id, const RemoteAnswer& answer) override {
    if (remote_) remote_->Answer(id, answer);
  }
  double ToneCentreHz() override;
  bool MoveToneCentre(double hz) override;
  RigReading Rig() override;
  bool SetRigFrequency(std::int64_t hz) override;
  bool SetRigMode(std::string_view mode) override;

 private:
  // The session's own parts of the one wait. First, the signal pipe and
  // the screen's deadlines: the clock's next second (the status row shows
  // it) and a draw put off to the next frame.
  class SessionMember : public WaitMember {
   public:
    explicit SessionMember(HostPlatform& host) : host_(host) {}
    void AddPollFds(std::vector<pollfd>& fds) override;
    void Service(const pollfd* fds, std::size_t count, std::int64_t nowUs) override;
    std::int64_t NextDeadlineUs(std::int64_t nowUs) override;

   private:
    HostPlatform& host_;
  };
  // Last, the keyboard and the key decoder's deadline.
  class KeyboardMember : public WaitMember {
   public:
    explicit KeyboardMember(HostPlatform& host) : host_(host) {}
    void AddPollFds(std::vector<pollfd>& fds) override;
    void Service(const pollfd* fds, std::size_t count, std::int64_t nowUs) override;
    std::int64_t NextDeadlineUs(std::int64_t nowUs) override;

   private:
    HostPlatform& host_;
  };

  SerialPort* PortFor(std::uint16_t port);
  SerialPort* OpenPort();
  // Keyboard bytes waiting on stdin into the decoder, without blocking.
  void PumpKeyboard();
  // One read of the keyboard that poll() said is readable.
  void ReadKeyboard();
  // The one wait; block false only looks.
  void Wait(bool block);
  void Render(std::int64_t nowUs);
  void HandleSignals();
  void Resize();
  void Restore();

  std::array<std::unique_ptr<SerialPort>, 2> ports_;
  int openChannel_ = 0;
  int txTimeOutMinutes_ = 0;
  int missingChannel_ = 0;
  CellGrid grid_;
  Renderer renderer_;
  std::unique_ptr<TerminalSink> sink_;
  KeyDecoder decoder_;
  // The loop took no characters at its last look (its hold of typed text
  // is full): function keys come past those waiting.
  bool charsHeld_ = false;
  FileTable files_;
  PrinterPorts printers_;
  HostClock clock_;
  std::deque<std::string> notices_;
  HostWait wait_;
  std::shared_ptr<Cat> cat_;
  bool catJoined_ = false;
  double markHz_ = 2125;
  SessionMember session_{*this};
  KeyboardMember keyboard_{*this};
  std::int64_t lastTickUs_ = 0;
  bool renderPending_ = false;
  long bellsRung_ = 0;
  bool tooSmall_ = false;
  bool keyboardGone_ = false;
  bool screenOn_ = false;
  bool restored_ = false;
  struct termios savedTermios_ {};
  struct termios programTermios_ {};  // the modes the program runs in
  struct sigaction oldSignals_[5] {};
  struct sigaction oldCrashes_[5] {};
  struct sigaction oldStop_ {};
  bool haveTermios_ = false;
  int pipe_[2] = {-1, -1};
  RemoteCallSource* remote_ = nullptr;
};

}  // namespace platform::host
