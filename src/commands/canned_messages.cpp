#include "commands/canned_messages.h"

#include "core/terminal.h"

namespace rtty {

void QueueCannedFile(Terminal&, const std::string&) {}
void QueueAwayMessage(Terminal&) {}
void QueueStoredFile(Terminal&, int) {}
void SendIdentification(Terminal&) {}
void AskCallSign(Terminal&) {}
void AskStoredMessage(Terminal&) {}
void InsertStoredMessage(Terminal&) {}

}  // namespace rtty
