// The station identification line from TTYID.RTY.
#pragma once

namespace rtty {

struct Terminal;

void LoadStationId(Terminal& t);

}  // namespace rtty
