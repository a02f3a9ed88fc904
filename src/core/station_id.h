// The station identification line from TTYID.RTY.
//
// Only the file's first line counts: everything up to the first CR (commas,
// quotes and leading blanks kept), at most 255 characters. It is held with a
// leading blank and the identification marker at its end; the marker
// restarts the elapsed timer when the transmit path reaches it.
#pragma once

namespace rtty {

struct Terminal;

// Set StationId from TTYID.RTY; empty, without a message, when the file
// cannot be opened.
void LoadStationId(Terminal& t);

}  // namespace rtty
