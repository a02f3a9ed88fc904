// Clearing the transmit buffer, and swapping it out to TXBUFFER.RTY and back.
//
// Clear throws away everything not yet sent and everything still waiting to
// be entered (the transmit file and its queue, a running repeat, the
// InsertQueue, held keys). Swap-out writes the unsent entries, one byte
// each (marks and the byte 255 in the form transmit_file.h describes), to
// TXBUFFER.RTY and then clears; swap-in clears and reads the file
// back through the transmit file channel, so the text is entered again
// character by character. Unsent text is only ever cleared by a swap once
// it is safely in the file.
#pragma once

#include "commands/transmit_file.h"

namespace rtty {

struct Terminal;

// Empty the buffer and its sources and blank the transmit window. Cannot
// fail.
void ClearTransmitBuffer(Terminal& t);
// Alt-T: swap out when nothing is set aside, else swap back in. A swap-out
// whose file cannot be created or written leaves the buffer and the swap
// state as they were (the trap has said why); a swap-in with no file
// brings back nothing.
void SwapTransmitBuffer(Terminal& t);

}  // namespace rtty
