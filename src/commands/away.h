// Unattended operation: the not-at-keys flag and the away answer.
#pragma once

namespace rtty {

struct Terminal;

void ToggleNotAtKeys(Terminal& t);
void AwayReply(Terminal& t);

}  // namespace rtty
