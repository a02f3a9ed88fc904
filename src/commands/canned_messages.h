// Canned and stored messages: files queued by keys, the stored message,
// the call sign of the station worked and the identification line.
#pragma once

#include <string>

namespace rtty {

struct Terminal;

struct Messages {
  std::string StoredMessage;
  std::string QsoCall;
};

void QueueCannedFile(Terminal& t, const std::string& name);
void QueueAwayMessage(Terminal& t);
void QueueStoredFile(Terminal& t, int n);
void SendIdentification(Terminal& t);
void AskCallSign(Terminal& t);
void AskStoredMessage(Terminal& t);
// Ctrl-R: the stored message into the InsertQueue.
void InsertStoredMessage(Terminal& t);

}  // namespace rtty
