#include "commands/buffer_management.h"

#include "core/terminal.h"

namespace rtty {

void ClearTransmitBuffer(Terminal&) {}
void SwapTransmitBuffer(Terminal&) {}

}  // namespace rtty
