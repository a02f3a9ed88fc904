#include "commands/transmit_file.h"

#include <cstdint>

#include "core/error_trap.h"
#include "core/terminal.h"
#include "line/character_codes.h"
#include "line/transmit_path.h"
#include "platform/platform.h"
#include "screen/display.h"
#include "screen/prompt.h"

namespace rtty {

namespace {

constexpr int kEndOfFile = 26;  // Ctrl-Z ends a text file when read

// Every path out of the queue operations leaves the status row redrawn and
// the cursor where it was saved.
void PutBackStatusRow(Terminal& t) {
  RestoreStatusRow(t);
  RestoreCursor(t);
}

// One byte of the open file; false at its end, or after a read error that
// the retries did not get past, which is said on the message row.
bool ReadFileByte(Terminal& t, int handle, std::uint8_t& byte) {
  for (int tries = 0;; ++tries) {
    const int error = t.io->FileRead(handle, byte);
    if (error == platform::kOk) return true;
    if (error == platform::kErrInputPastEnd) return false;
    if (ErrorTrap(t, error) == TrapAction::GoOn) return false;
    if (tries >= kMaxRetries) {
      ShowMessage(t, "FILE READ ERROR");
      t.io->Bell();
      return false;
    }
  }
}

}  // namespace

void AskTransmitFile(Terminal& t) {
  SaveCursor(t);
  // Six names waiting: no prompt, so STOP has to wait for a free place.
  if (static_cast<int>(t.transmitFile.queue.size()) >= kMaxQueuedFiles) return;
  ClearStatusRow(t);
  const std::string reply = AskItem(t, "ENTER FILENAME FOR TRANSMITTING ");
  if (reply == "STOP" || reply == "stop") {
    OpenNextTransmitFile(t);
    return;
  }
  if (reply.empty()) {
    PutBackStatusRow(t);
    return;
  }
  QueueTransmitFile(t, reply);
}

void QueueTransmitFile(Terminal& t, const std::string& name) {
  TransmitFile& f = t.transmitFile;
  if (name.empty() || static_cast<int>(f.queue.size()) >= kMaxQueuedFiles) {
    PutBackStatusRow(t);
    return;
  }
  f.queue.push_back(name);
  if (!f.active) {
    OpenNextTransmitFile(t);
    return;
  }
  // It waits until the file being read has ended.
  PutBackStatusRow(t);
}

void OpenNextTransmitFile(Terminal& t) {
  TransmitFile& f = t.transmitFile;
  for (;;) {
    if (f.queue.empty()) {
      CloseTransmitChannel(t);
      f.active = false;
      break;
    }
    f.name = f.queue.front();
    f.queue.pop_front();
    CloseTransmitChannel(t);
    f.active = false;
    t.FileOpenFailed = false;
    int handle = 0;
    // A name that cannot be opened has had its message; try the next one.
    if (Trapped(t, [&] { return t.io->FileOpen(f.name, platform::FileMode::Input, handle); })) {
      f.handle = handle;
      f.active = true;
      f.previousByte = -1;
      f.repeatRest.clear();
      break;
    }
  }
  PutBackStatusRow(t);
}

void CloseTransmitChannel(Terminal& t) {
  t.transmitFile.repeatRest.clear();
  const int handle = t.transmitFile.handle;
  if (!handle) return;
  t.transmitFile.handle = 0;
  // The handle is gone whatever the close says, so nothing is retried;
  // a full disk while adding the byte 26 still gets its message.
  if (const int error = t.io->FileClose(handle); error != platform::kOk) ErrorTrap(t, error);
}

int NextTransmitFileByte(Terminal& t) {
  TransmitFile& f = t.transmitFile;
  if (!f.active) return -1;
  if (!f.repeatRest.empty()) {
    const int byte = static_cast<std::uint8_t>(f.repeatRest.front());
    f.repeatRest.erase(0, 1);
    return byte;
  }
  const bool swapFile = f.name == kSwapFileName;
  auto next = [&](std::uint8_t& byte) { return f.handle && ReadFileByte(t, f.handle, byte) && byte != kEndOfFile; };
  std::uint8_t byte = 0;
  while (next(byte)) {
    if (swapFile && byte == kRepeatEscape) {
      // The count and character are read at once: a mark is no byte of
      // the file, and a repeat comes out whole, past the LF rule.
      std::uint8_t count = 0, code = 0;
      if (!next(count) || !next(code)) break;
      if (count == 0) {
        if (code == kSwapIdMark) return IdMarker;
        if (code == kSwapUnkeyMark) return UnkeyMarker;
        continue;  // a repeat of nothing
      }
      f.repeatRest = {static_cast<char>(count), static_cast<char>(code)};
      f.previousByte = code;
      return byte;
    }
    // The transmit path makes a CR into the CR LF that Enter sends, and
    // takes the LF of a CR LF pair as already sent.
    const bool bareLf = byte == kLf && f.previousByte != kCr;
    f.previousByte = byte;
    return bareLf ? kCr : byte;
  }
  OpenNextTransmitFile(t);
  return -1;
}

}  // namespace rtty
