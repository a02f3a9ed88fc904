#include "commands/receive_file.h"

#include <string_view>

#include "core/error_trap.h"
#include "core/terminal.h"
#include "line/character_codes.h"
#include "screen/display.h"
#include "screen/prompt.h"

namespace rtty {

namespace {

constexpr int kFormFeed = 12;
constexpr int kGroupMark = 255;  // opens a group: 255, count, character
constexpr int kLongestGroup = 255;
constexpr int kLinesBeforeReopen = 15;
constexpr std::string_view kLineEnd = "\r\n";

bool IsLineEnd(int c) { return c == kCr || c == kLf; }

void MarkClosed(ReceiveFile& rf) {
  rf.open = false;
  rf.handle = 0;
  rf.run = CompressedRun{};
  rf.lines = 0;
  // Any close ends the selective copy's claim on the file, so an end code
  // never closes a file the operator opened later.
  rf.openedBySelectiveCopy = false;
}

// Bytes straight to the receive file. False when they could not go: the
// file is closed, or the disk is full (the error trap has then dropped it).
bool FileOut(Terminal& t, std::string_view bytes) {
  ReceiveFile& rf = t.receiveFile;
  if (!rf.open) return false;
  if (bytes.empty()) return true;
  const int handle = rf.handle;
  return Trapped(t, [&] { return t.io->FileWrite(handle, bytes); });
}

// The waiting run of the compressed form to disk. A waiting line end was
// written when it came, so it is only forgotten.
bool WritePendingRun(Terminal& t) {
  CompressedRun& run = t.receiveFile.run;
  const CompressedRun pending = run;
  run = CompressedRun{};
  if (pending.character < 0 || IsLineEnd(pending.character)) return true;
  return FileOut(t, CompressedRunBytes(pending.character, pending.count));
}

// Close the file and open it again for appending, so that what was written
// is safe on disk. False when it did not come back.
bool Reopen(Terminal& t) {
  ReceiveFile& rf = t.receiveFile;
  const int old = rf.handle;
  if (!Trapped(t, [&] { return t.io->FileClose(old); }) || !rf.open) {
    MarkClosed(rf);
    return false;
  }
  t.FileOpenFailed = false;
  int handle = 0;
  if (!Trapped(t, [&] { return t.io->FileOpen(rf.name, platform::FileMode::Append, handle); })) {
    MarkClosed(rf);
    return false;
  }
  rf.handle = handle;
  return true;
}

bool CountLineEnd(Terminal& t) {
  ReceiveFile& rf = t.receiveFile;
  if (++rf.lines < kLinesBeforeReopen) return true;
  rf.lines = 0;
  return Reopen(t);
}

// Every close but the full-disk one: the waiting run, then the line end
// when one is owed, then the close. Goes on to the close even when the
// writes failed with the error trap off (quitting), so the file is released.
void FinishReceiveFile(Terminal& t, bool lineEndAlways) {
  ReceiveFile& rf = t.receiveFile;
  if (!rf.open) return;
  bool written = WritePendingRun(t);
  const int p = t.receive.PreviousCharacter;
  if (written && (lineEndAlways || !IsLineEnd(p) || t.settings.literalCrLf)) written = FileOut(t, kLineEnd);
  if (!rf.open) return;  // dropped by the error trap
  const int handle = rf.handle;
  MarkClosed(rf);
  Trapped(t, [&] { return t.io->FileClose(handle); });
}

// Open name for appending as the receive file. False, with the error trap's
// message shown, when it cannot be opened.
bool OpenForAppend(Terminal& t, const std::string& name) {
  ReceiveFile& rf = t.receiveFile;
  t.FileOpenFailed = false;
  int handle = 0;
  if (!Trapped(t, [&] { return t.io->FileOpen(name, platform::FileMode::Append, handle); }) ||
      t.FileOpenFailed)
    return false;
  MarkClosed(rf);
  rf.name = name;
  rf.open = true;
  rf.handle = handle;
  return true;
}

void SetPrinterCopy(Terminal& t, bool on) {
  t.printer.on = on;
  DrawKeyLabels(t);
}

}  // namespace

std::string CompressedRunBytes(int character, int count) {
  const char c = static_cast<char>(character);
  const auto group = [c](int n) {
    return std::string{static_cast<char>(kGroupMark), static_cast<char>(n), c};
  };
  std::string out;
  for (; count > kLongestGroup; count -= kLongestGroup) out += group(kLongestGroup);
  switch (count) {
    case 0: break;
    case 1: out += c; break;
    case 2: out += std::string(2, c); break;
    // 26 would read back as the end of the file.
    case 26: out += c + group(25); break;
    default: out += group(count); break;
  }
  return out;
}

void ReceiveFileWrite(Terminal& t, int c, int f, int p) {
  ReceiveFile& rf = t.receiveFile;
  if (!rf.open) return;
  // The compressed form keeps the current run back.
  if (rf.compression) {
    CompressedRun& run = rf.run;
    if (c != kLf && c == p && run.character >= 0) {
      // A full group goes out at once: the count stays one byte and a long
      // run never waits in memory.
      if (run.count == kLongestGroup) {
        if (!FileOut(t, CompressedRunBytes(run.character, run.count))) return;
        run.count = 0;
      }
      ++run.count;
    } else {
      if (!WritePendingRun(t)) return;
      run = CompressedRun{f, 1};
    }
  }
  // Line ends.
  bool lineEnd = false;
  if (!t.settings.literalCrLf) {
    lineEnd = c == kCr || (c == kLf && p != kCr);
    if (lineEnd && !FileOut(t, kLineEnd)) return;
  } else if (IsLineEnd(c)) {
    if (!FileOut(t, std::string(1, static_cast<char>(c + 10)))) return;
  } else if (IsLineEnd(p)) {
    lineEnd = true;
    if (!FileOut(t, kLineEnd)) return;
  }
  // The periodic reopen.
  if (lineEnd && !CountLineEnd(t)) return;
  // The character itself.
  if (!rf.compression && !IsLineEnd(c)) FileOut(t, std::string(1, static_cast<char>(f)));
}

void PrinterPut(Terminal& t, int ch) {
  PrinterCopy& pc = t.printer;
  const int c = ch & 0xFF;
  // Printer errors are ignored: the character is skipped, the count kept.
  if (c != kBell) t.io->PrinterWrite(static_cast<std::uint8_t>(c));
  if (c > 31) ++pc.column;
  if (c == kFormFeed || c == kCr) pc.column = 0;
  // After a bare LF the text goes on below where it stopped.
  if (c == kLf)
    for (int i = 0; i < pc.column; ++i) t.io->PrinterWrite(' ');
}

void ToggleReceiveFile(Terminal& t) {
  if (t.receiveFile.open) {
    CloseReceiveFile(t);
  } else {
    OpenReceiveFile(t);
  }
}

void OpenReceiveFile(Terminal& t) {
  SaveCursor(t);
  ClearStatusRow(t);
  const std::string name = AskItem(t, "ENTER FILENAME FOR RECEIVING ");
  if (!name.empty() && OpenForAppend(t, name)) {
    ClearStatusRow(t);
    const std::string answer = AskItem(t, "DO YOU WANT COMPRESSION (Y/N) ");
    t.receiveFile.compression = !answer.empty() && (answer[0] == 'Y' || answer[0] == 'y');
  }
  RestoreStatusRow(t);
  RestoreCursor(t);
}

void CloseReceiveFile(Terminal& t) {
  SaveCursor(t);
  FinishReceiveFile(t, false);
  t.receive.PreviousCharacter = kLf;
  RestoreStatusRow(t);
  RestoreCursor(t);
}

void CloseReceiveFileAtEnd(Terminal& t) { FinishReceiveFile(t, false); }

void DropReceiveFile(Terminal& t) {
  ReceiveFile& rf = t.receiveFile;
  rf.run = CompressedRun{};
  if (!rf.open) return;
  const int handle = rf.handle;
  MarkClosed(rf);
  // The disk is full already; a failing close has nothing more to lose.
  t.io->FileClose(handle);
}

void TogglePrinterCopy(Terminal& t) {
  // The operator's key takes the printer over from a selective copy.
  t.printer.switchedOnBySelectiveCopy = false;
  SetPrinterCopy(t, !t.printer.on);
}

void OpenPrinterDevice(Terminal& t) {
  // The printer copy ignores its own errors: a printer that does not open
  // fails every put in silence.
  t.io->OpenPrinter(t.settings.printerDevice);
}

void StartSelectiveCopy(Terminal& t, bool selcal, const std::string& fileName) {
  // Printer part, for SELCAL only.
  if (selcal && t.selcal.toPrinter && !t.printer.on) {
    SetPrinterCopy(t, true);
    t.printer.switchedOnBySelectiveCopy = true;
  }
  // File part.
  ReceiveFile& rf = t.receiveFile;
  if (rf.open) return;
  if (selcal && !t.selcal.toDisk) return;
  SaveCursor(t);
  rf.compression = false;
  if (!fileName.empty() && OpenForAppend(t, fileName)) {
    rf.openedBySelectiveCopy = true;
    ClearStatusRow(t);
  }
  RestoreStatusRow(t);
  RestoreCursor(t);
}

void StopSelectiveCopy(Terminal& t) {
  if (t.selcal.toPrinter && t.printer.switchedOnBySelectiveCopy) {
    t.printer.switchedOnBySelectiveCopy = false;
    SetPrinterCopy(t, false);
  }
  ReceiveFile& rf = t.receiveFile;
  if (rf.open && rf.openedBySelectiveCopy) {
    SaveCursor(t);
    FinishReceiveFile(t, true);
    RestoreStatusRow(t);
    RestoreCursor(t);
  }
}

void ReceiveCopyNewLine(Terminal& t) {
  if (t.printer.on) {
    PrinterPut(t, kCr);
    PrinterPut(t, kLf);
  }
  ReceiveFile& rf = t.receiveFile;
  if (!rf.open) return;
  // A waiting run belongs before the line end; the next character starts a
  // new one.
  if (!WritePendingRun(t)) return;
  if (!FileOut(t, kLineEnd)) return;
  CountLineEnd(t);
}

}  // namespace rtty
