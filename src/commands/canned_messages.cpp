#include "commands/canned_messages.h"

#include "clock/stamps.h"
#include "commands/transmit_file.h"
#include "core/terminal.h"
#include "screen/display.h"
#include "screen/prompt.h"

namespace rtty {

namespace {

bool QueueFull(const Terminal& t) { return static_cast<int>(t.transmitFile.queue.size()) >= kMaxQueuedFiles; }

// The whole-line prompts of the status row: the answer is taken as typed,
// commas and quotes included.
std::string AskOnStatusRow(Terminal& t, const char* prompt) {
  SaveCursor(t);
  ClearStatusRow(t);
  t.io->Bell();
  std::string line = AskLine(t, prompt);
  RestoreStatusRow(t);
  RestoreCursor(t);
  return line;
}

}  // namespace

void QueueCannedFile(Terminal& t, const std::string& name) {
  if (QueueFull(t)) return;
  SaveCursor(t);
  QueueTransmitFile(t, name);
}

void QueueAwayMessage(Terminal& t) {
  t.io->Bell();
  t.io->Bell();
  QueueCannedFile(t, "AWAY.MSG");
}

void QueueStoredFile(Terminal& t, int n) {
  if (QueueFull(t)) return;
  const auto& names = t.settings.fileKeyNames;
  const std::string name = n >= 1 && n < static_cast<int>(names.size()) ? names[static_cast<size_t>(n)] : "";
  SaveCursor(t);
  // An empty name only puts the status row and cursor back.
  QueueTransmitFile(t, name);
}

void SendIdentification(Terminal& t) {
  InsertQueue& q = t.insertQueue;
  q.text += TextOf(t.messages.QsoCall);
  q.text += t.StationId;
  if (t.settings.zuluMode != ZuluMode::Off) {
    q.text += u"   ";
    SendDateTimeStamp(t);  // adds the stamp and the carriage return, and activates the queue
    return;
  }
  q.text.push_back(u'\r');
  q.active = true;
}

void AskCallSign(Terminal& t) { t.messages.QsoCall = AskOnStatusRow(t, "ENTER THE CALL SIGN ? "); }

void AskStoredMessage(Terminal& t) { t.messages.StoredMessage = AskOnStatusRow(t, "ENTER MESSAGE TO STORE ? "); }

void InsertStoredMessage(Terminal& t) {
  if (t.messages.StoredMessage.empty()) return;
  t.insertQueue.text += TextOf(t.messages.StoredMessage);
  t.insertQueue.active = true;
}

}  // namespace rtty
