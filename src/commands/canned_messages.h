// Canned and stored messages: the texts an operator sends again and again.
//
// Files (CQ.RTY, RYS.RTY, AWAY.MSG and the FILE n names of the Alt-digit
// keys) join the transmit file queue; the stored message, the call sign of
// the station worked and the identification line go into the InsertQueue.
// Nothing here transmits: the text reaches the transmit buffer one
// character per main-loop pass and goes out when the terminal transmits.
#pragma once

#include <string>

namespace rtty {

struct Terminal;

struct Messages {
  std::string StoredMessage;  // Ctrl-S stores it, Ctrl-R sends it; memory only
  std::string QsoCall;        // the station being worked; memory only
};

// Queue a canned file; with six names waiting nothing happens at all.
void QueueCannedFile(Terminal& t, const std::string& name);
// Not-at-keys answer: two bells (even with a full queue), then AWAY.MSG.
void QueueAwayMessage(Terminal& t);
// Alt-n: queue the file named by FILE n (1..10); a missing name queues
// nothing but still redraws the status row.
void QueueStoredFile(Terminal& t, int n);
// TTY ID: QsoCall and StationId into the InsertQueue, then the date-time
// stamp (with a zulu offset) or a carriage return.
void SendIdentification(Terminal& t);
// QSO ID: ask for the call sign on the status row; an empty line clears it.
void AskCallSign(Terminal& t);
// Ctrl-S: ask for the stored message on the status row; an empty line
// clears it.
void AskStoredMessage(Terminal& t);
// Ctrl-R: the stored message into the InsertQueue; an empty one adds
// nothing.
void InsertStoredMessage(Terminal& t);

}  // namespace rtty
