#include "commands/buffer_management.h"

#include <cstdint>
#include <string>

#include "commands/transmit_file.h"
#include "core/error_trap.h"
#include "core/terminal.h"
#include "line/transmit_path.h"
#include "line/transmit_window.h"
#include "platform/platform.h"
#include "screen/display.h"

namespace rtty {

namespace {

// Abandon the file being read and every name waiting after it.
void DropTransmitFiles(Terminal& t) {
  CloseTransmitChannel(t);
  t.transmitFile.active = false;
  t.transmitFile.queue.clear();
}

// The unsent entries in sending order as TXBUFFER.RTY keeps them, and
// after them what is left of a repeat still being entered.
std::string SavedText(const Terminal& t) {
  const TransmitBuffer& b = t.buffer;
  std::string text;
  auto repeat = [&](int count, int code) {
    text.push_back(static_cast<char>(kRepeatEscape));
    text.push_back(static_cast<char>(count));
    text.push_back(static_cast<char>(code));
  };
  for (int i = b.readIndex; i != b.writeIndex; i = (i + 1) % kBufferSlots) {
    const int code = b.codes[static_cast<size_t>(i)];
    if (code == IdMarker)
      repeat(0, kSwapIdMark);
    else if (code == UnkeyMarker)
      repeat(0, kSwapUnkeyMark);
    else if (code == kRepeatEscape)
      repeat(1, kRepeatEscape);
    else
      text.push_back(static_cast<char>(static_cast<std::uint8_t>(code)));  // a 26 ends the file here
  }
  if (b.repeatRun.state == RepeatRun::State::Active && b.repeatRun.remaining > 0)
    repeat(b.repeatRun.remaining, b.repeatRun.code);
  return text;
}

// What is still unread of TXBUFFER.RTY while it is coming back: the new
// swap-out replaces that file, so the rest has to go into it again.
std::string UnreadSavedText(Terminal& t) {
  std::string rest;
  const TransmitFile& f = t.transmitFile;
  if (!f.active || !f.handle || f.name != kSwapFileName) return rest;
  std::uint8_t byte = 0;
  while (rest.size() < static_cast<size_t>(kBufferSlots) && t.io->FileRead(f.handle, byte) == platform::kOk &&
         byte != 26)
    rest.push_back(static_cast<char>(byte));
  return rest;
}

// Create TXBUFFER.RTY and write the unsent entries, then rest, into it on
// a handle of its own, so that a file being read stays untouched; false
// when the file could not be created or did not take every byte.
bool WriteSwapFile(Terminal& t, const std::string& rest) {
  t.FileOpenFailed = false;
  int handle = 0;
  if (!Trapped(t, [&] { return t.io->FileOpen(kSwapFileName, platform::FileMode::Output, handle); })) return false;
  // One write: the file table writes all of it or says why not.
  const std::string text = SavedText(t) + rest;
  bool saved = text.empty() || Trapped(t, [&] { return t.io->FileWrite(handle, text); });
  // Closing adds the byte 26; a disk too full for it has had its message.
  if (const int error = t.io->FileClose(handle); error != platform::kOk) {
    ErrorTrap(t, error);
    saved = false;
  }
  return saved;
}

void SwapOut(Terminal& t) {
  TransmitFile& f = t.transmitFile;
  // TXBUFFER.RTY still coming back has to be closed before it can be
  // replaced; its unread rest goes into the new file after the buffer.
  const bool readingBack = f.active && f.handle && f.name == kSwapFileName;
  const std::string rest = readingBack ? UnreadSavedText(t) : std::string();
  if (readingBack) CloseTransmitChannel(t);
  if (!WriteSwapFile(t, rest)) {
    // A swap that could not save changes nothing the operator can lose:
    // the buffer, the file being read and the names waiting all stay. The
    // rest of a read-back file is in memory only now, so it is entered
    // from the insert queue, after any names that wait.
    if (readingBack) {
      t.insertQueue.text.insert(0, TextOf(rest));
      t.insertQueue.active = !t.insertQueue.text.empty();
    }
    return;
  }
  if (f.active) DropTransmitFiles(t);
  t.swapped = true;
  ClearTransmitBuffer(t);
  RestoreStatusRow(t);
}

void SwapIn(Terminal& t) {
  // Whatever was typed since the swap-out goes; the saved text comes back.
  ClearTransmitBuffer(t);
  TransmitFile& f = t.transmitFile;
  f.name = kSwapFileName;
  t.FileOpenFailed = false;
  int handle = 0;
  if (Trapped(t, [&] { return t.io->FileOpen(kSwapFileName, platform::FileMode::Input, handle); })) {
    f.handle = handle;
    f.active = true;
    f.previousByte = -1;
  }
  t.swapped = false;
}

}  // namespace

void ClearTransmitBuffer(Terminal& t) {
  const bool fileShown = t.transmitFile.active;
  DropTransmitFiles(t);
  TransmitBuffer& b = t.buffer;
  // A run still waiting for its count or character is left to finish.
  if (b.repeatRun.state == RepeatRun::State::Active) b.repeatRun = RepeatRun{};
  t.insertQueue.text.clear();
  t.insertQueue.active = false;
  t.KeyHoldQueue.clear();
  b.full = false;
  b.readIndex = 0;
  b.writeIndex = 0;
  b.cursorRow = t.layout.transmitTop;
  b.cursorColumn = 1;
  // The status refresh only draws the TX- field while a file is active, so
  // take the old name off the row here.
  if (fileShown) RestoreStatusRow(t);
  BlankWindow(t, t.layout.transmitTop, t.layout.transmitBottom, t.layout.transmit.fill);
  DrawTransmitCursor(t);
}

void SwapTransmitBuffer(Terminal& t) {
  if (t.swapped) {
    SwapIn(t);
  } else {
    SwapOut(t);
  }
}

}  // namespace rtty
