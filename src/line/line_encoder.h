// The line encoder: the TransmitBuffer's entries (transmit_path.h) to the
// line, one per main-loop pass while transmitting.
//
// SendCharacter echoes a character to the receive side, encodes it (Baudot
// with the LTRS or FIGS its case needs, or ASCII as it is) and writes its
// bytes, with the doubled CR, the LTRS after LF, the "+" run and the MARS
// end run after "NNNN". The idle character and the pause are here too,
// and the UOS toggle that shares the pause's key.
#pragma once

namespace rtty {

struct Terminal;

// Take one entry from the ring and send it, and note it as the last
// buffer code; a mark sends nothing (the caller restarts the elapsed
// timer on IdMarker and unkeys on UnkeyMarker). The entry's cell in the
// transmit window turns to sent. Does nothing while paused or when the
// ring is empty. Line errors go to the trap.
void SendNextFromBuffer(Terminal& t);
// Echo, encode and write one character with its shifts, doubled CR, LTRS
// after LF, "+" run and MARS end run. Line errors go to the trap.
void SendCharacter(Terminal& t, int c);
// The idle character (ASCII 0, the Baudot blank), not echoed.
void SendIdleCharacter(Terminal& t);
// F7 of the second layer: pause or resume sending, shown in label 17.
void TogglePause(Terminal& t);
// F4 of the first layer: flip UOS, shown in label 4.
void ToggleUnshiftOnSpace(Terminal& t);

}  // namespace rtty
