#include "commands/receive_file.h"

#include "core/terminal.h"

namespace rtty {

void ReceiveFileWrite(Terminal&, int, int, int) {}
void PrinterPut(Terminal&, int) {}
void ToggleReceiveFile(Terminal&) {}
void OpenReceiveFile(Terminal&) {}
void CloseReceiveFile(Terminal&) {}
void CloseReceiveFileAtEnd(Terminal&) {}
void DropReceiveFile(Terminal&) {}
void TogglePrinterCopy(Terminal& t) { t.printer.on = !t.printer.on; }
void OpenPrinterDevice(Terminal& t) { t.printer.deviceOpen = t.io->OpenPrinter(t.settings.printerDevice) == 0; }
void StartSelectiveCopy(Terminal&, bool, const std::string&) {}
void StopSelectiveCopy(Terminal&) {}
void ReceiveCopyNewLine(Terminal&) {}

}  // namespace rtty
