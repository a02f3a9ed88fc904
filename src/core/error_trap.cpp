/*
 * Decides what follows a failed operation and how the program ends. ErrorTrap asks for a retry,
 * lets the caller go on, or stops through FatalStop; a fatal stop and a confirmed quit both leave
 * by throwing ProgramEnd. They share errorTrapOn: while it is off, an error only sets
 * FileOpenFailed.
 */
#include "core/error_trap.h"

#include "commands/receive_file.h"
#include "commands/transmit_file.h"
#include "core/terminal.h"
#include "platform/error_text.h"
#include "platform/platform.h"
#include "screen/display.h"
#include "screen/prompt.h"

namespace rtty {

namespace {

// Messages of the errors after which the terminal goes on. Permission and
// path errors of a file the operator named are reported the same way
// instead of stopping the program.
const char* MessageOf(int error) {
  switch (error) {
    case platform::kErrFileNotFound: return "FILE NOT FOUND";
    case platform::kErrFileAlreadyOpen: return "FILE ALREADY OPEN";
    case platform::kErrBadFileName: return "BAD FILE NAME";
    case platform::kErrDiskFull: return "DISK FULL";
    case platform::kErrPermissionDenied: return "PERMISSION DENIED";
    case platform::kErrPathNotFound: return "PATH NOT FOUND";
    case platform::kErrPathAccess: return "PATH/FILE ACCESS ERROR";
    default: return nullptr;
  }
}

}  // namespace

TrapAction ErrorTrap(Terminal& t, int error) {
  if (!t.errorTrapOn) {
    t.FileOpenFailed = true;
    return TrapAction::GoOn;
  }
  if (error == platform::kErrDeviceIo || error == platform::kErrCommOverflow) return TrapAction::Retry;
  const char* message = MessageOf(error);
  // FatalStop throws, so message is not null below this line.
  if (!message) FatalStop(t, error);
  // A full disk is no failed open, so FileOpenFailed keeps its value.
  if (error == platform::kErrDiskFull) {
    DropReceiveFile(t);
  } else {
    t.FileOpenFailed = true;
  }
  ShowMessage(t, message);
  t.io->Bell();
  return TrapAction::GoOn;
}

[[noreturn]] void FatalStop(Terminal& t, int error) {
  // With the trap off, a later error passed to ErrorTrap cannot throw a second ProgramEnd.
  t.errorTrapOn = false;
  throw ProgramEnd{1, platform::ErrorText(error) + " (error " + std::to_string(error) + ")"};
}

void AskQuit(Terminal& t) {
  SaveCursor(t);
  ClearStatusRow(t);
  t.io->Bell();
  Print(t, "DO YOU REALLY WANT TO QUIT (Y/N)?");
  const int key = WaitKey(t);
  if (key == 'Y' || key == 'y') throw ProgramEnd{0, ""};
  RestoreStatusRow(t);
  RestoreCursor(t);
}

void RequestRestart(Terminal& t) { t.RestartRequest = !t.RestartRequest; }

void CloseEverything(Terminal& t) {
  const bool trap = t.errorTrapOn;
  // Errors while closing must not start another stop.
  t.errorTrapOn = false;
  CloseReceiveFileAtEnd(t);
  // This closes by its own stored handle and sets that to 0, so it comes before CloseAllFiles and
  // does nothing on a second call.
  CloseTransmitChannel(t);
  t.io->CloseAllFiles();
  t.io->CloseComm();
  t.serial.open = false;
  t.io->ClosePrinter();
  t.errorTrapOn = trap;
}

}  // namespace rtty
