#include "core/station_id.h"

#include "core/error_trap.h"
#include "core/terminal.h"

namespace rtty {

void LoadStationId(Terminal& t) {
  t.StationId.clear();
  t.FileOpenFailed = false;
  int handle = 0;
  if (!Trapped(t, [&] { return t.io->FileOpen("TTYID.RTY", platform::FileMode::Input, handle); })) return;
  std::string line;
  // The line ends at CR or LF, whichever the editor wrote (a LF after the
  // CR is never reached). A read error ends it as the end of the file would.
  std::uint8_t b = 0;
  while (line.size() < 255 && t.io->FileRead(handle, b) == platform::kOk && b != 13 && b != 10 && b != 26)
    line.push_back(static_cast<char>(b));
  t.StationId = TextOf(" " + line);
  t.StationId.push_back(static_cast<char16_t>(IdMarker));
  t.io->FileClose(handle);
}

}  // namespace rtty
