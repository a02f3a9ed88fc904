/*
 * Calls waiting at the platform are taken one at a time, looked up by name in a table, checked
 * against the argument kinds listed there and run on the terminal's state, and each answer goes
 * back under its call's id before the next call is taken. Handlers fetch their arguments without
 * checking types again, so the table's kinds and the handler bodies have to agree. Received
 * characters travel the other way: they enter a ring as they are shown, and two independent reads
 * serve them, one by absolute position and one that remembers where it last stopped.
 */
#include "commands/remote_control.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string_view>

#include "commands/adif_record.h"
#include "commands/buffer_management.h"
#include "core/terminal.h"
#include "line/character_codes.h"
#include "line/serial_line.h"
#include "platform/rounding.h"

namespace rtty {

namespace {

using platform::RemoteAnswer;
using platform::RemoteValue;
using Params = std::span<const RemoteValue>;

constexpr std::size_t kCallLength = 32;       // log.set_call
constexpr std::size_t kFieldLength = 128;     // log.set_exchange, log.set_serial_number, rig.set_mode
constexpr std::size_t kModes = 64;            // rig.set_modes
// Equal to the ring's size, so a larger request is cut to what the ring could hold at most.
constexpr std::uint64_t kReadLimit = ReceivedHistory::kCapacity;

// --- Arguments -------------------------------------------------------------

// The kinds of argument a method takes, one letter each: s text, i whole
// number, d number (a whole number too), a list of texts.
bool ArgumentsFit(std::string_view kinds, Params p) {
  // The count is compared first, which keeps the index into kinds in range and lets the handlers
  // use p[0] and p[1] unchecked.
  if (p.size() != kinds.size()) return false;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const RemoteValue& v = p[i];
    // A letter other than s, i or d falls through to the list test, so a new kind needs its own
    // branch here.
    const bool fits = kinds[i] == 's'   ? std::holds_alternative<std::string>(v)
                      : kinds[i] == 'i' ? std::holds_alternative<int>(v)
                      : kinds[i] == 'd' ? std::holds_alternative<double>(v) || std::holds_alternative<int>(v)
                                        : std::holds_alternative<platform::RemoteStrings>(v);
    if (!fits) return false;
  }
  return true;
}

// These accessors rely on ArgumentsFit having passed: std::get throws when the variant holds
// another type.
const std::string& Text(Params p, std::size_t i) { return std::get<std::string>(p[i]); }
int Whole(Params p, std::size_t i) { return std::get<int>(p[i]); }
double Number(Params p, std::size_t i) {
  // A whole number is widened to double here, because kind d lets an int through and
  // std::get<double> would throw on it.
  return std::holds_alternative<int>(p[i]) ? std::get<int>(p[i]) : std::get<double>(p[i]);
}

RemoteAnswer Nil() { return {}; }
RemoteAnswer Value(RemoteValue v) { return {std::move(v), false, {}}; }

// A field the logger keeps here: printable ASCII of a bounded length.
RemoteAnswer SetField(std::string& field, const std::string& value, std::size_t limit, const char* what) {
  // Both checks come before the assignment, so a refused value leaves the field as it was.
  if (value.size() > limit || !AdifCarries(value))
    return RemoteAnswer::Fault(std::string(what) + " takes printable ASCII of at most " + std::to_string(limit) +
                               " characters");
  field = value;
  return Nil();
}

// --- Transmit ----------------------------------------------------------------

// The logger's text for the InsertQueue: a new line is Enter, "^r" the
// back-to-receive mark; carriage returns go (a CR LF is one new line), a
// tab is a blank, and no other control gets in, so the text can never
// run a command of the keyboard.
RemoteAnswer AddTransmitText(Terminal& t, const std::string& text) {
  // The text is converted into a separate entry first, so a fault halfway through leaves the queue
  // untouched. For example, "A\r\nB^r" becomes five units: A, kCr, B and the mark make four, since
  // the carriage return is dropped and "^r" takes one place.
  TransmitText entry;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // A caret that is last, or is followed by another letter, is not a mark and goes on to the
    // printable branch as itself.
    if (c == '^' && i + 1 < text.size() && (text[i + 1] == 'r' || text[i + 1] == 'R')) {
      entry.push_back(static_cast<char16_t>(UnkeyMarker));
      ++i;
    } else if (c == '\n') {
      entry.push_back(static_cast<char16_t>(kCr));
    } else if (c == '\t') {
      entry.push_back(u' ');
    } else if (c >= 0x80) {
      return RemoteAnswer::Fault("text.add_tx: only ASCII text can be sent");
    } else if (c >= 0x20 && c < 0x7F) {
      entry.push_back(c);
    }
  }
  // The limit counts converted units together with those still waiting, and the text is taken
  // whole or not at all: with 3990 waiting, an entry of 10 fits and one of 11 is refused.
  if (t.insertQueue.text.size() + entry.size() > kRemoteTextLimit)
    return RemoteAnswer::Fault("text.add_tx: the transmit buffer is full");
  t.insertQueue.text += entry;
  // An entry that came out empty must not activate the queue, nor may it deactivate one already
  // running.
  t.insertQueue.active = t.insertQueue.active || !entry.empty();
  return Nil();
}

RemoteAnswer KeyTransmitter(Terminal& t) {
  // SwitchDirection serves both for keying and for unkeying, so without this test a second main.tx
  // would turn the terminal back to receive.
  if (!Transmitting(t)) SwitchDirection(t);
  return Nil();
}

RemoteAnswer StopTransmitting(Terminal& t) {
  // While receiving this returns before the clear, so text waiting to be sent survives a main.rx.
  if (!Transmitting(t)) return Nil();
  ClearTransmitBuffer(t);
  SwitchDirection(t);
  return Nil();
}

// --- Receive -------------------------------------------------------------------

RemoteAnswer ReceivedLength(Terminal& t) {
  // The running total is 64 bits wide but the answer is an int, so it stops at the largest int
  // instead of wrapping to a negative length.
  return Value(static_cast<int>(std::min<std::uint64_t>(t.remote.received.Total(), 0x7FFFFFFF)));
}

RemoteAnswer ReceivedText(Terminal& t, Params p) {
  // Negative values are refused before the casts, which would turn them into huge unsigned
  // positions.
  if (Whole(p, 0) < 0 || Whole(p, 1) < 0) return RemoteAnswer::Fault("text.get_rx: negative start or length");
  const std::uint64_t length = std::min<std::uint64_t>(static_cast<std::uint64_t>(Whole(p, 1)), kReadLimit);
  // As bytes: a logger copies exactly the bytes it asked for.
  return Value(platform::RemoteBytes{t.remote.received.Get(static_cast<std::uint64_t>(Whole(p, 0)), length)});
}

RemoteAnswer ReceivedData(Terminal& t) {
  RemoteLink& r = t.remote;
  // Starts at the last stop or at the oldest character still held, whichever is later. With 70000
  // received and the last stop at 1000, reading starts at 70000 - 65536 = 4464. The inner min
  // keeps the subtraction from going below zero while fewer characters have come in.
  const std::uint64_t from = std::max(r.dataTaken, r.received.Total() - std::min<std::uint64_t>(
                                                                           r.received.Total(), kReadLimit));
  r.dataTaken = r.received.Total();
  return Value(platform::RemoteBytes{r.received.Get(from, r.dataTaken - from)});
}

// --- Modem and rig -------------------------------------------------------------

int Carrier(Terminal& t) {
  // A centre above zero means the line has tones of its own, and that wins over the stored
  // carrier.
  const double line = t.io->ToneCentreHz();
  return static_cast<int>(platform::RoundHalfAway(line > 0 ? line : t.remote.carrierHz));
}

RemoteAnswer SetCarrier(Terminal& t, Params p) {
  // Read before the move, since the answer is the carrier that was in force until now.
  const int before = Carrier(t);
  const int hz = Whole(p, 0);
  if (t.io->ToneCentreHz() > 0) {
    if (!t.io->MoveToneCentre(hz)) return RemoteAnswer::Fault("modem.set_carrier: " + std::to_string(hz) +
                                                               " Hz is outside the sound line's tones");
  } else {
    if (hz <= 0 || hz > 4000) return RemoteAnswer::Fault("modem.set_carrier: from 1 to 4000 Hz");
    t.remote.carrierHz = hz;
  }
  return Value(before);
}

RemoteAnswer SetFrequency(Terminal& t, Params p) {
  const double hz = Number(p, 0);
  // The finite test is needed as well as the range: NaN compares false with both bounds and would
  // pass them. The upper bound also keeps the rounded value well inside 64 bits.
  if (!std::isfinite(hz) || hz < 0 || hz > 1e12) return RemoteAnswer::Fault("rig.set_frequency: no frequency");
  const double before = static_cast<double>(t.rig.cat ? t.rig.dialHz : t.rig.frequencyHz);
  // With CAT the rig itself goes there, and its next reading says so;
  // without, the logger's word is the frequency contacts are logged on.
  const std::int64_t rounded = platform::RoundHalfAway(hz);
  if (t.rig.cat) {
    if (!t.io->SetRigFrequency(rounded)) return RemoteAnswer::Fault("rig.set_frequency: the rig cannot go there");
  } else {
    t.rig.frequencyHz = rounded;
  }
  return Value(before);
}

RemoteAnswer SetMode(Terminal& t, Params p) {
  const std::string mode = Text(p, 0);
  // With CAT the mode goes to the rig alone and t.rig.mode is not written here; without it the
  // text is stored under the usual field limits.
  if (t.rig.cat) {
    if (!t.io->SetRigMode(mode))
      return RemoteAnswer::Fault("rig.set_mode: the rig has no such mode");
    return Nil();
  }
  return SetField(t.rig.mode, mode, kFieldLength, "rig.set_mode");
}

RemoteAnswer SetModes(Terminal& t, Params p) {
  const auto& modes = std::get<platform::RemoteStrings>(p[0]);
  if (modes.size() > kModes) return RemoteAnswer::Fault("rig.set_modes: too many modes");
  // Every name is checked before the list is replaced, so one bad name leaves the previous list
  // whole.
  for (const std::string& m : modes)
    if (m.size() > kFieldLength || !AdifCarries(m)) return RemoteAnswer::Fault("rig.set_modes: not a mode name");
  t.rig.modes = modes;
  return Nil();
}

// --- The methods -------------------------------------------------------------------

struct Method {
  const char* name;
  // This string is the sole guard for run: its length and letters must match the p[i] accesses in
  // the handler.
  const char* kinds;  // the arguments (ArgumentsFit)
  RemoteAnswer (*run)(Terminal& t, Params p);
};

// The lambdas capture nothing, which is what lets them convert to the plain function pointer in
// Method.
constexpr Method kMethods[] = {
    {"main.get_trx_state", "", [](Terminal& t, Params) { return Value(std::string(t.serial.keyed ? "TX" : "RX")); }},
    {"main.tx", "", [](Terminal& t, Params) { return KeyTransmitter(t); }},
    {"main.rx", "", [](Terminal& t, Params) { return StopTransmitting(t); }},
    {"text.add_tx", "s", [](Terminal& t, Params p) { return AddTransmitText(t, Text(p, 0)); }},
    {"text.clear_tx", "",
     [](Terminal& t, Params) {
       ClearTransmitBuffer(t);
       return Nil();
     }},
    {"text.get_rx_length", "", [](Terminal& t, Params) { return ReceivedLength(t); }},
    {"text.get_rx", "ii", ReceivedText},
    {"rx.get_data", "", [](Terminal& t, Params) { return ReceivedData(t); }},
    {"modem.get_carrier", "", [](Terminal& t, Params) { return Value(Carrier(t)); }},
    {"modem.set_carrier", "i", SetCarrier},
    {"rig.set_frequency", "d", SetFrequency},
    {"rig.set_mode", "s", SetMode},
    {"rig.set_modes", "a", SetModes},
    {"log.get_call", "", [](Terminal& t, Params) { return Value(t.messages.QsoCall); }},
    {"log.set_call", "s",
     [](Terminal& t, Params p) { return SetField(t.messages.QsoCall, Text(p, 0), kCallLength, "log.set_call"); }},
    {"log.get_exchange", "", [](Terminal& t, Params) { return Value(t.remote.exchange); }},
    {"log.set_exchange", "s",
     [](Terminal& t, Params p) {
       return SetField(t.remote.exchange, Text(p, 0), kFieldLength, "log.set_exchange");
     }},
    {"log.get_serial_number", "", [](Terminal& t, Params) { return Value(t.remote.serialNumber); }},
    {"log.set_serial_number", "s",
     [](Terminal& t, Params p) {
       return SetField(t.remote.serialNumber, Text(p, 0), kFieldLength, "log.set_serial_number");
     }},
};

}  // namespace

void ReceivedHistory::Put(char c) {
  // Position n lives in slot n % kCapacity, so character 65536 overwrites character 0. The total
  // is never reduced, which keeps positions stable.
  ring_[static_cast<std::size_t>(total_ % kCapacity)] = c;
  ++total_;
}

std::string ReceivedHistory::Get(std::uint64_t start, std::uint64_t length) const {
  const std::uint64_t oldest = total_ > kCapacity ? total_ - kCapacity : 0;
  const std::uint64_t from = std::max(start, oldest);
  // Nothing is returned when the start lies at or past the end, or when the whole requested part
  // has been overwritten. The order matters: from is at least start, so the last subtraction
  // cannot wrap.
  if (from >= total_ || start > total_ || length <= from - start) return {};
  // A partly lost request gives its surviving tail. With a total of 65636 the oldest position is
  // 100, so start 50 and length 80 yield positions 100 to 129, 30 characters.
  const std::uint64_t end = std::min(total_, start + length);
  std::string out;
  out.reserve(static_cast<std::size_t>(end - from));
  for (std::uint64_t i = from; i < end; ++i) out.push_back(ring_[static_cast<std::size_t>(i % kCapacity)]);
  return out;
}

RemoteAnswer RunRemoteCall(Terminal& t, const platform::RemoteCall& call) {
  for (const Method& m : kMethods) {
    if (call.method != m.name) continue;
    if (!ArgumentsFit(m.kinds, call.params))
      return RemoteAnswer::Fault(call.method + ": wrong arguments (" + std::to_string(call.params.size()) + " given)");
    return m.run(t, call.params);
  }
  // The name comes from the caller, so only its first 64 characters are echoed.
  return RemoteAnswer::Fault("no such method: " + call.method.substr(0, 64));
}

bool RunRemoteCalls(Terminal& t) {
  bool ran = false;
  platform::RemoteCall call;
  // The loop also picks up calls that arrive while earlier ones are being run.
  while (t.io->TakeRemoteCall(call)) {
    t.io->AnswerRemoteCall(call.id, RunRemoteCall(t, call));
    ran = true;
  }
  return ran;
}

void RecordReceived(Terminal& t, int ch) {
  const int c = ch & 0xFF;
  // Characters left out take no position, so a CR followed by LF advances the total by one. Codes
  // from 0x80 up are kept as raw bytes.
  if (c == kLf) {
    t.remote.received.Put('\n');
  } else if (c >= 0x20 && c != 0x7F) {
    t.remote.received.Put(static_cast<char>(c));
  }
}

}  // namespace rtty
