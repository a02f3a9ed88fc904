// Unattended operation: the not-at-keys flag and the away answer.
//
// While the flag is on (and SELCAL off) the receive path watches for the
// trigger text; AwayReply then queues a date-time stamp and AWAY.MSG for
// sending and collects what follows in WHILE.OUT, until an end code.
#pragma once

namespace rtty {

struct Terminal;

// Alt-N: flip the not-at-keys flag and say so on the message row.
void ToggleNotAtKeys(Terminal& t);
// The trigger text came: queue the answer and start collecting in
// WHILE.OUT. A missing AWAY.MSG or an unopenable WHILE.OUT is reported by
// the error trap; the rest of the answer still goes.
void AwayReply(Terminal& t);

}  // namespace rtty
