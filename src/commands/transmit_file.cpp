#include "commands/transmit_file.h"

#include "core/terminal.h"

namespace rtty {

void AskTransmitFile(Terminal&) {}
void QueueTransmitFile(Terminal&, const std::string&) {}
void OpenNextTransmitFile(Terminal& t) { t.transmitFile.active = false; }
void CloseTransmitChannel(Terminal& t) {
  if (t.transmitFile.handle) t.io->FileClose(t.transmitFile.handle);
  t.transmitFile.handle = 0;
}
int NextTransmitFileByte(Terminal& t) {
  t.transmitFile.active = false;
  return -1;
}

}  // namespace rtty
