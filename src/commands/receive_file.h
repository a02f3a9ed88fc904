// Copy of received text to a disk file (plain or compressed) and to the
// printer, opened by the operator or by a selective copy.
//
// The receive path hands every character that passed its CR rule to
// ReceiveFileWrite, before the screen. Bytes go straight to the file; in
// the compressed form only the current run of equal characters waits in
// memory (and never more than 255 of it), and every close writes it out
// first, so nothing received is lost. Runs go to disk as groups 255 n c.
// The file is closed and reopened after every 15th line end. A full disk
// is met by the error trap, which drops the file through DropReceiveFile.
// The printer copy ignores every printer error.
#pragma once

#include <string>

namespace rtty {

struct Terminal;

// The character of the compressed form waiting to be written and how many
// times it came in a row.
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
  int lines = 0;  // line ends since the last reopen
  bool openedBySelectiveCopy = false;
};

struct PrinterCopy {
  bool on = false;
  bool switchedOnBySelectiveCopy = false;
  int column = 0;
};

// The compressed-form bytes of a run of count equal characters (count >= 1).
// A run longer than 255 becomes groups of 255 followed by the rest.
std::string CompressedRunBytes(int character, int count);

// File one character: c its code, f its file form, p the character before
// it. Stops quietly when a full disk ends the copy.
void ReceiveFileWrite(Terminal& t, int c, int f, int p);
// One character to the printer; printer errors are ignored.
void PrinterPut(Terminal& t, int ch);
// F3: open a receive file, or close the open one.
void ToggleReceiveFile(Terminal& t);
// Ask for a file name and the compressed form; a failed open leaves the
// file closed after the error trap's message.
void OpenReceiveFile(Terminal& t);
// The operator's close: pending run, final line end, close.
void CloseReceiveFile(Terminal& t);
// Close at quitting, restarting or a fatal stop: pending run written, the
// final line end, file closed. Safe to call with no file open.
void CloseReceiveFileAtEnd(Terminal& t);
// The full-disk close of the error trap: the pending run is dropped.
void DropReceiveFile(Terminal& t);
// F6: printer copy on or off, with label 6.
void TogglePrinterCopy(Terminal& t);
// Open the printer device of the settings; a failure only leaves it unusable.
void OpenPrinterDevice(Terminal& t);
// A start code (selcal true) or the away trigger (selcal false) seen: printer
// copy and/or the file fileName. An open failure leaves the file closed.
void StartSelectiveCopy(Terminal& t, bool selcal, const std::string& fileName);
// An end code seen: undo what StartSelectiveCopy did.
void StopSelectiveCopy(Terminal& t);
// F9: line end to printer and file.
void ReceiveCopyNewLine(Terminal& t);

}  // namespace rtty
