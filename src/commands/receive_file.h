// Copy of received text to a disk file (plain or compressed) and to the
// printer, opened by the operator or by a selective copy.
#pragma once

#include <string>

namespace rtty {

struct Terminal;

struct CompressedRun {
  int character = -1;  // -1: nothing pending
  int count = 1;
};

struct ReceiveFile {
  std::string name;
  bool open = false;
  int handle = 0;
  bool compression = false;
  CompressedRun run;
  int lines = 0;
  bool openedBySelectiveCopy = false;
};

struct PrinterCopy {
  bool on = false;
  bool switchedOnBySelectiveCopy = false;
  int column = 0;
  bool deviceOpen = false;
};

void ReceiveFileWrite(Terminal& t, int c, int f, int p);
void PrinterPut(Terminal& t, int ch);
void ToggleReceiveFile(Terminal& t);
void OpenReceiveFile(Terminal& t);
void CloseReceiveFile(Terminal& t);
// Close at quitting, restarting or a fatal stop: pending run written, the
// final line end, file closed.
void CloseReceiveFileAtEnd(Terminal& t);
// The full-disk close of the error trap: the pending run is dropped.
void DropReceiveFile(Terminal& t);
void TogglePrinterCopy(Terminal& t);
void OpenPrinterDevice(Terminal& t);
void StartSelectiveCopy(Terminal& t, bool selcal, const std::string& fileName);
void StopSelectiveCopy(Terminal& t);
// F9: line end to printer and file.
void ReceiveCopyNewLine(Terminal& t);

}  // namespace rtty
