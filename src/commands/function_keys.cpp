/*
 * Turns function-key presses into commands and builds the twenty labels that go with them, both
 * from one constant table. A press taken from the platform goes through RunPendingKeyCommands to
 * RunFunctionKey, which combines the key with the active layer into a label number and calls that
 * entry's command. Labels come from the same entries, as fixed text or through a reader that looks
 * at the terminal's state. The armed and layerBound flags in t.keys decide which presses take
 * effect.
 */
#include "commands/function_keys.h"

#include <cstddef>

#include "clock/stamps.h"
#include "commands/canned_messages.h"
#include "commands/receive_file.h"
#include "commands/transmit_file.h"
#include "core/error_trap.h"
#include "core/terminal.h"
#include "line/receive_path.h"
#include "line/serial_line.h"
#include "line/line_encoder.h"
#include "screen/display.h"

namespace rtty {

namespace {

using Command = void (*)(Terminal&);
using LabelReader = std::string (*)(const Terminal&);

void TxCq(Terminal& t) { QueueCannedFile(t, "CQ.RTY"); }
void TxRys(Terminal& t) { QueueCannedFile(t, "RYS.RTY"); }

// With a three-letter name both forms fill the six characters of a label, which is why off is cut
// to OF: "UOS ON", "UOS OF".
std::string OnOff(const char* name, bool on) { return std::string(name) + (on ? " ON" : " OF"); }

// RECV or XMIT (HOLD while keyed and the line holds sending back), and
// whether ART takes CR and LF literally. The transmitter counts as keyed
// until the unkey after the drain has happened.
std::string LineStateLabel(const Terminal& t) {
  const bool held = t.serial.hold != platform::SendHold::kNone;
  // Each state word is padded to five characters, so the A or N after it makes six. Hold shows
  // only while keyed; when receiving, it is ignored.
  const char* state = !t.serial.keyed ? "RECV " : held ? "HOLD " : "XMIT ";
  return std::string(state) + (t.settings.literalCrLf ? 'A' : 'N');
}
std::string UnshiftOnSpaceLabel(const Terminal& t) { return OnOff("UOS", t.settings.unshiftOnSpace); }
std::string PrinterLabel(const Terminal& t) { return OnOff("PRT", t.printer.on); }
std::string PauseLabel(const Terminal& t) { return OnOff("PSE", t.buffer.paused); }
std::string LineModeLabel(const Terminal& t) { return t.settings.mode == LineMode::ASCII ? "ASCII " : "BAUDOT"; }
// The current entry of the mode's speed list; blank without a list.
std::string SpeedLabel(const Terminal& t) {
  const auto& speeds = t.settings.Speeds(t.settings.mode);
  if (speeds.empty()) return "      ";
  const int i = t.serial.speedIndex;
  // An index outside the list falls back to the first speed, so a list shorter than the index
  // cannot be read past its end.
  return speeds[i >= 0 && i < static_cast<int>(speeds.size()) ? static_cast<std::size_t>(i) : 0].label;
}

struct KeyBinding {
  int key;  // F1..F10
  KeyLayer layer;
  Command command;
  const char* text;  // a fixed label, or
  LabelReader read;  // a label that shows a state
};

constexpr KeyLayer kFirst = KeyLayer::First;
constexpr KeyLayer kSecond = KeyLayer::Second;

// Labels 1-10 are the first layer, 11-20 the second.
constexpr KeyBinding kKeyStrip[] = {
    {1, kFirst, SwitchKeyLayer, "KEYS  ", nullptr},
    {2, kFirst, SwitchDirection, nullptr, LineStateLabel},
    {3, kFirst, ToggleReceiveFile, "RX FLE", nullptr},
    {4, kFirst, ToggleUnshiftOnSpace, nullptr, UnshiftOnSpaceLabel},
    {5, kFirst, AskQuit, "END   ", nullptr},
    {6, kFirst, TogglePrinterCopy, nullptr, PrinterLabel},
    {7, kFirst, NextSpeed, nullptr, SpeedLabel},
    {8, kFirst, NextLineMode, nullptr, LineModeLabel},
    {9, kFirst, StartNewLine, "NEW LN", nullptr},
    {10, kFirst, ForceLetters, "LTRS  ", nullptr},
    {1, kSecond, SwitchKeyLayer, "KEYS  ", nullptr},
    {2, kSecond, SwitchDirection, nullptr, LineStateLabel},
    {3, kSecond, AskTransmitFile, "TX FLE", nullptr},
    {4, kSecond, TxCq, "TX CQ ", nullptr},
    {5, kSecond, RequestRestart, "RESET ", nullptr},
    {6, kSecond, TxRys, "TX RYS", nullptr},
    {7, kSecond, TogglePause, nullptr, PauseLabel},
    {8, kSecond, SendIdentification, "TTY ID", nullptr},
    {9, kSecond, AskCallSign, "QSO ID", nullptr},
    {10, kSecond, SendDateTimeStamp, "DT&TM ", nullptr},
};

constexpr int LabelNumber(const KeyBinding& b) { return b.key + (b.layer == KeyLayer::Second ? 10 : 0); }

// The table is in label order, so label n is entry n - 1.
constexpr bool InLabelOrder() {
  int n = 1;
  for (const KeyBinding& b : kKeyStrip)
    if (LabelNumber(b) != n++ || (b.text == nullptr) == (b.read == nullptr)) return false;
  // Twenty matching entries leave n at 21, so a missing or extra entry stops the build as surely
  // as one out of order.
  return n == 21;
}
static_assert(InLabelOrder(), "one entry per key and layer, in label order, each with one kind of label");

}  // namespace

void RefreshKeyLabels(Terminal& t) {
  for (const KeyBinding& b : kKeyStrip)
    t.keys.KeyLabels[static_cast<std::size_t>(LabelNumber(b))] = b.text ? std::string(b.text) : b.read(t);
}

void SwitchKeyLayer(Terminal& t) {
  t.keys.layer = t.keys.layer == KeyLayer::First ? KeyLayer::Second : KeyLayer::First;
  DrawKeyLabels(t);
  // Nothing here clears this again, so one switch binds F3 to F10 for good. The layer starts as
  // Second, so that first F1 lands on First.
  t.keys.layerBound = true;
}

void RunFunctionKey(Terminal& t, int key) {
  // This check keeps the table index below within 0 to 19. F3 in the second layer gives label 13,
  // entry 12, which is AskTransmitFile.
  if (key < 1 || key > 10) return;
  if (key > 2 && !t.keys.layerBound) return;
  const int label = key + (t.keys.layer == KeyLayer::Second ? 10 : 0);
  kKeyStrip[label - 1].command(t);
}

void RunPendingKeyCommands(Terminal& t) {
  while (t.io->FunctionKeyPending()) {
    const int key = t.io->NextFunctionKey();
    // A press that comes before arming has already been taken from the queue, so it is dropped,
    // not saved for later. Layer and flags are looked at anew for each press: F1 followed by F3
    // runs F3 from the layer just switched to.
    if (t.keys.armed) RunFunctionKey(t, key);
  }
}

void StartNewLine(Terminal& t) {
  ReceiveCopyNewLine(t);
  t.NewLineRequest = true;
}

}  // namespace rtty
