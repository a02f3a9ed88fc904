#include "commands/away.h"

#include "core/terminal.h"

namespace rtty {

void ToggleNotAtKeys(Terminal& t) { t.notAtKeys = !t.notAtKeys; }
void AwayReply(Terminal&) {}

}  // namespace rtty
