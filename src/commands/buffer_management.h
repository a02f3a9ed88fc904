// Clearing the transmit buffer, and swapping it out to TXBUFFER.RTY and back.
#pragma once

namespace rtty {

struct Terminal;

void ClearTransmitBuffer(Terminal& t);
void SwapTransmitBuffer(Terminal& t);

}  // namespace rtty
