/*
 * Empties the terminal's station identification line, whatever it held before.
 */
#include "config/station_id.h"

#include "core/terminal.h"

namespace rtty {

void LoadStationId(Terminal& t) { t.StationId.clear(); }

}  // namespace rtty
