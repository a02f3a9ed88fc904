// A station folder of one's own: the station files a new operator needs,
// made out for a call sign.
//
// MakeStation creates the folder (and its parents) and writes PARMS.RTY,
// TTYID.RTY, CQ.RTY, RYS.RTY and AWAY.MSG, with CR LF line ends as the
// terminal's own files have. A file that is already there is never
// touched: each is created only if it does not exist (O_EXCL), so a second
// run, or a folder that already holds a station, loses nothing.
#pragma once

#include <string>
#include <vector>

namespace platform::host {

// A call sign the files can carry: 3 to 10 letters, digits and '/', with
// at least one letter and one digit. Letters come back in capitals.
bool NormaliseCallSign(std::string& call);

// The station files for `call` (already normalised), name and contents.
struct StationFile {
  std::string name;
  std::string contents;
};
std::vector<StationFile> StationFiles(const std::string& call);

// Make `dir` and the files in it. Appends one line per file to `report`
// ("made", or "already there, left as it is"); false after a line that
// says what failed.
bool MakeStation(const std::string& dir, const std::string& call, std::string& report);

}  // namespace platform::host
