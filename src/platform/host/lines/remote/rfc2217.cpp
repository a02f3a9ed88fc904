/*
 * Speaks the client side of Telnet with the COM-PORT option without touching a socket or a clock:
 * the caller hands in received bytes and times, and collects bytes to send and events. Start comes
 * first on each connection and opens the negotiation; a line requested before the server agrees is
 * kept and sent when it does. Feed parses input across calls, and the server's answers update the
 * taken settings and clear their deadlines. Tick acts on answers that did not come. Either can
 * queue output, so TakeOutput is needed after them as well as after Start, Request and Send.
 */
#include "platform/host/lines/remote/rfc2217.h"

#include <algorithm>

namespace platform::host::rfc2217 {

namespace {

constexpr std::uint8_t kCr = 13;

std::uint8_t StopSizeOf(const LineRequest& line, bool fallback) {
  return line.stopSize == kStopOneAndHalf && fallback ? kStopTwo : line.stopSize;
}

}  // namespace

// Resets what belongs to one connection. The wanted line and the flags for notices already given
// stay, so a reconnect restores the line without repeating the notices.
void Client::Start(std::int64_t nowUs) {
  out_.clear();
  std::fill(std::begin(options_), std::end(options_), Option{});
  state_ = kData;
  sub_.clear();
  sent_ = LineRequest{};
  lineSent_ = false;
  stopFallback_ = false;
  taken_ = LineTaken{};
  // Counted on, not reset, so a caller that remembers the last generation it checked sees that the
  // settings are new.
  ++generation_;
  modemState_ = 0;
  modemNotified_ = false;
  std::fill(std::begin(answerDue_), std::end(answerDue_), -1);
  controlAnswered_ = false;
  refused_ = false;
  agreeDue_ = nowUs + kAnswerUs;
  // Ask for what we need at once instead of waiting to be asked.
  options_[kOptComPort].us = kWantYes;
  options_[kOptBinary].us = kWantYes;
  options_[kOptBinary].him = kWantYes;
  Put3(kIac, kWill, kOptComPort);
  Put3(kIac, kWill, kOptBinary);
  Put3(kIac, kDo, kOptBinary);
}

void Client::Put3(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
  out_ += static_cast<char>(a);
  out_ += static_cast<char>(b);
  out_ += static_cast<char>(c);
}

// --- From the server -------------------------------------------------------

void Client::Feed(std::string_view in, std::int64_t nowUs, std::string& data) {
  for (const char ch : in) {
    const auto b = static_cast<std::uint8_t>(ch);
    switch (state_) {
      case kAfterCr:
        // Outside binary mode a carriage return comes as CR NUL.
        state_ = kData;
        // CR NUL yields just the CR; after CR LF the LF falls through and is kept, and an IAC
        // there still starts a command.
        if (b == 0) break;
        [[fallthrough]];
      case kData:
        DataByte(b, data);
        break;
      case kAfterIac:
        state_ = kData;
        if (b == kIac) {
          data += static_cast<char>(kIac);
        } else if (b == kWill || b == kWont || b == kDo || b == kDont) {
          verb_ = b;
          state_ = kVerb;
        } else if (b == kSb) {
          sub_.clear();
          state_ = kSub;
        }
        // NOP, GA, AYT and the rest carry nothing for a serial line.
        break;
      case kVerb:
        state_ = kData;
        Negotiate(verb_, b, nowUs);
        break;
      case kSub:
        if (b == kIac) state_ = kSubIac;
        else SubByte(static_cast<char>(b));
        break;
      case kSubIac:
        if (b == kIac) {
          // Set before SubByte, which moves the state to kData itself when the option is too long;
          // the other order would undo that.
          state_ = kSub;
          SubByte(static_cast<char>(kIac));
        } else {
          // IAC SE ends it; anything else is a broken one, dropped.
          state_ = kData;
          if (b == kSe) Subnegotiation(nowUs);
        }
        break;
    }
  }
}

void Client::SubByte(char b) {
  if (sub_.size() < kMaxSubnegotiation) {
    sub_ += b;
    return;
  }
  // Longer than any this side knows: not one, or a server gone wrong.
  sub_.clear();
  state_ = kData;
  if (overlongSaid_) return;
  overlongSaid_ = true;
  events_.push_back(Event::kOverlongOption);
}

void Client::DataByte(std::uint8_t b, std::string& data) {
  if (b == kIac) {
    state_ = kAfterIac;
    return;
  }
  data += static_cast<char>(b);
  if (b == kCr && options_[kOptBinary].him == kNo) state_ = kAfterCr;
}

// Replies only when the state changes and the change was not our own request, so two sides cannot
// acknowledge each other forever. A DO that answers our WILL finds kWantYes and just sets kYes; a
// second DO returns at once.
void Client::Negotiate(std::uint8_t verb, std::uint8_t opt, std::int64_t nowUs) {
  Option& o = options_[opt];
  switch (verb) {
    case kWill:
      if (o.him == kYes) return;
      if (o.him == kWantYes || HeMaySupport(opt)) {
        if (o.him == kNo) Put3(kIac, kDo, opt);
        o.him = kYes;
      } else {
        Put3(kIac, kDont, opt);
      }
      return;
    case kWont:
      if (o.him == kYes) Put3(kIac, kDont, opt);
      o.him = kNo;
      return;
    case kDo:
      if (o.us == kYes) return;
      if (o.us == kWantYes || WeSupport(opt)) {
        if (o.us == kNo) Put3(kIac, kWill, opt);
        o.us = kYes;
        if (opt == kOptComPort) {
          agreeDue_ = -1;
          // Everything goes out now, because a line requested before the agreement was only
          // stored. The option is marked kYes first, since SendLine sends nothing until the
          // agreement stands.
          SendLine(true, nowUs);
        }
      } else {
        Put3(kIac, kWont, opt);
      }
      return;
    case kDont:
      if (o.us == kYes) Put3(kIac, kWont, opt);
      // Tested before the state is overwritten: a DONT counts as a refusal if the option was
      // wanted or running, so a repeated one does nothing.
      if (opt == kOptComPort && o.us != kNo) ComPortRefused();
      o.us = kNo;
      return;
  }
}

void Client::Subnegotiation(std::int64_t nowUs) {
  if (sub_.size() < 2 || static_cast<std::uint8_t>(sub_[0]) != kOptComPort) return;
  const auto command = static_cast<std::uint8_t>(sub_[1]);
  if (command < kServerOffset) return;  // a client's command: not ours to take
  // Taking off the offset gives back the number the command was sent under, which is also its
  // index in answerDue_.
  Answered(static_cast<std::uint8_t>(command - kServerOffset), std::string_view(sub_).substr(2), nowUs);
}

void Client::Answered(std::uint8_t command, std::string_view value, std::int64_t nowUs) {
  // Cleared before the switch, because falling back to two stop bits sends a new command and sets
  // this deadline again.
  if (command < std::size(answerDue_)) answerDue_[command] = -1;
  const LineTaken before = taken_;
  const int one = value.empty() ? 0 : static_cast<std::uint8_t>(value[0]);
  switch (command) {
    case kSetBaudRate:
      if (value.size() >= 4) {
        std::uint32_t baud = 0;
        // The rate comes highest byte first: 00 00 25 80 is 0x2580, or 9600. A zero rate is not
        // stored, as zero in taken_ stands for no answer yet.
        for (int i = 0; i < 4; ++i) baud = baud << 8 | static_cast<std::uint8_t>(value[i]);
        if (baud != 0) taken_.baud = baud;
      }
      break;
    case kSetDataSize:
      if (one != 0) taken_.dataSize = one;
      break;
    case kSetParity:
      if (one != 0) taken_.parity = one;
      break;
    case kSetStopSize:
      if (one != 0) taken_.stopSize = one;
      // Any other answer to 1.5, an empty one included, means the server will not run it.
      // stopFallback_ keeps the answer to the second request from starting this again.
      if (one != kStopOneAndHalf && sent_.stopSize == kStopOneAndHalf && !stopFallback_)
        FallBackToTwoStopBits(nowUs);
      break;
    case kSetControl:
      controlAnswered_ = true;
      break;
    case kNotifyModemState:
      modemState_ = static_cast<std::uint8_t>(one);
      modemNotified_ = true;
      break;
    default:
      break;
  }
  if (taken_ != before) ++generation_;
}

// --- To the server ---------------------------------------------------------

void Client::Send(std::uint8_t byte) {
  out_ += static_cast<char>(byte);
  // A data byte equal to IAC is doubled, or the server would read it as the start of a command.
  if (byte == kIac) out_ += static_cast<char>(kIac);
  if (byte == kCr && options_[kOptBinary].us == kNo) out_ += '\0';
}

void Client::Request(const LineRequest& line, std::int64_t nowUs) {
  wanted_ = line;
  requested_ = true;
  SendLine(false, nowUs);
}

// Frames one command and starts its deadline. IAC bytes inside the value are doubled: a rate of
// 255 goes out as 00 00 00 FF FF.
void Client::SendCommand(std::uint8_t command, std::string_view value, std::int64_t nowUs) {
  out_ += static_cast<char>(kIac);
  out_ += static_cast<char>(kSb);
  out_ += static_cast<char>(kOptComPort);
  out_ += static_cast<char>(command);
  for (const char c : value) {
    out_ += c;
    if (static_cast<std::uint8_t>(c) == kIac) out_ += c;
  }
  out_ += static_cast<char>(kIac);
  out_ += static_cast<char>(kSe);
  // The answer's time runs from when the command went out.
  if (command < std::size(answerDue_)) answerDue_[command] = nowUs + kAnswerUs;
  // An answer to the command before is no news of this one.
  const LineTaken before = taken_;
  if (command == kSetBaudRate) taken_.baud = 0;
  if (command == kSetDataSize) taken_.dataSize = 0;
  if (command == kSetParity) taken_.parity = 0;
  if (command == kSetStopSize) taken_.stopSize = 0;
  if (taken_ != before) ++generation_;
}

// Covers the four settings that have a value in taken_, not the control lines. An answer that
// never comes stops counting once Tick has expired it.
bool Client::LineAnswersPending() const {
  for (const std::uint8_t c : {kSetBaudRate, kSetDataSize, kSetParity, kSetStopSize})
    if (answerDue_[c] != -1) return true;
  return false;
}

void Client::SendLine(bool all, std::int64_t nowUs) {
  if (!comPort() || !requested_) return;
  // The first send on a connection states everything, as sent_ then holds defaults the server was
  // never told. Later ones send differences: a change from 9600 to 19200 is a single command.
  all = all || !lineSent_;
  lineSent_ = true;
  const LineRequest& w = wanted_;
  auto one = [&](std::uint8_t command, int value) {
    const char v = static_cast<char>(value);
    SendCommand(command, std::string_view(&v, 1), nowUs);
  };
  if (w.baud != 0 && (all || w.baud != sent_.baud)) {
    const char b[4] = {static_cast<char>(w.baud >> 24), static_cast<char>(w.baud >> 16),
                       static_cast<char>(w.baud >> 8), static_cast<char>(w.baud)};
    SendCommand(kSetBaudRate, std::string_view(b, 4), nowUs);
  }
  if (all || w.dataSize != sent_.dataSize) one(kSetDataSize, w.dataSize);
  if (all || w.parity != sent_.parity) one(kSetParity, w.parity);
  if (all || w.stopSize != sent_.stopSize) one(kSetStopSize, StopSizeOf(w, stopFallback_));
  // Break, DTR and RTS share one command number and so one deadline: each send restarts it, and
  // the first answer clears it.
  if (all || w.breakOn != sent_.breakOn) one(kSetControl, w.breakOn ? kBreakOn : kBreakOff);
  if (all || w.dtr != sent_.dtr) one(kSetControl, w.dtr ? kDtrOn : kDtrOff);
  if (all || w.rts != sent_.rts) one(kSetControl, w.rts ? kRtsOn : kRtsOff);
  // Records what was wanted, not the two stop bits that may have replaced 1.5, so an unchanged
  // request sends nothing and the fallback tests still see 1.5.
  sent_ = w;
}

// --- Time ------------------------------------------------------------------

void Client::Tick(std::int64_t asOfUs, std::int64_t nowUs) {
  if (nowUs < asOfUs) nowUs = asOfUs;
  auto expired = [&](std::uint8_t command) {
    const std::int64_t due = answerDue_[command];
    if (due < 0 || asOfUs < due) return false;
    answerDue_[command] = -1;
    return true;
  };
  // Silence counts as a refusal of 1.5. The new deadline lies after asOfUs, so the loop at the end
  // does not expire it.
  if (expired(kSetStopSize) && sent_.stopSize == kStopOneAndHalf && !stopFallback_)
    FallBackToTwoStopBits(nowUs);
  if (agreeDue_ >= 0 && asOfUs >= agreeDue_ && !comPort()) ComPortRefused();
  // One control answer on this connection is enough to rule out the notice, even if later commands
  // go unanswered.
  if (expired(kSetControl) && !controlAnswered_ && !modemNoticeGiven_) {
    modemNoticeGiven_ = true;
    events_.push_back(Event::kNoModemLines);
  }
  for (std::uint8_t c = 0; c < std::size(answerDue_); ++c) expired(c);  // no one waits for the rest
}

// The substitution lasts until the next Start, while the notice is given once in the client's
// life.
void Client::FallBackToTwoStopBits(std::int64_t nowUs) {
  stopFallback_ = true;
  const char two = static_cast<char>(kStopTwo);
  SendCommand(kSetStopSize, std::string_view(&two, 1), nowUs);
  if (stopNoticeGiven_) return;
  stopNoticeGiven_ = true;
  events_.push_back(Event::kStopFallback);
}

// Reached by a DONT as well as by silence past agreeDue_; clearing that time keeps one refusal
// from being judged twice.
void Client::ComPortRefused() {
  agreeDue_ = -1;
  refused_ = true;
  if (comPortNoticeGiven_) return;
  comPortNoticeGiven_ = true;
  events_.push_back(Event::kComPortRefused);
}

// The earliest time still open, or -1. Tick clears each time it judges, so a caller that loops
// until nothing is due comes to an end.
std::int64_t Client::NextDeadlineUs() const {
  std::int64_t next = agreeDue_ >= 0 ? agreeDue_ : -1;
  for (const std::int64_t due : answerDue_)
    if (due >= 0 && (next < 0 || due < next)) next = due;
  return next;
}

// The swap leaves out_ empty, so each byte is handed over once and sending it is then up to the
// caller.
std::string Client::TakeOutput() {
  std::string out;
  out.swap(out_);
  return out;
}

bool Client::TakeEvent(Event& event) {
  if (events_.empty()) return false;
  event = events_.front();
  events_.pop_front();
  return true;
}

}  // namespace platform::host::rfc2217
