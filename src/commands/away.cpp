#include "commands/away.h"

#include "clock/stamps.h"
#include "commands/canned_messages.h"
#include "commands/receive_file.h"
#include "core/terminal.h"
#include "screen/display.h"

namespace rtty {

void ToggleNotAtKeys(Terminal& t) {
  t.notAtKeys = !t.notAtKeys;
  ShowMessage(t, t.notAtKeys ? "NOT AT KEYS MSG ON" : "NOT AT KEYS MSG OFF");
}

void AwayReply(Terminal& t) {
  SendDateTimeStamp(t);
  QueueAwayMessage(t);
  // Only the file part: the away answer never switches the printer.
  StartSelectiveCopy(t, false, "WHILE.OUT");
}

}  // namespace rtty
