/*
 * Checks that the station identification is taken from the first line of TTYID.RTY, both by
 * calling LoadStationId directly and through a normal start-up. A loaded id is a blank, the line
 * as written and the id marker. The table varies line ends, length and content.
 */
#include "core/station_id.h"

#include <gtest/gtest.h>

#include <optional>

#include "fixture.h"

namespace rtty {
namespace {

TEST(StationId, FirstLineOfTheFile) {
  const TransmitText marker = testing::Mark(IdMarker);
  struct Case {
    const char* what;
    std::optional<std::string> file;
    TransmitText id;
  };
  const Case cases[] = {
      {"three lines: only the first", "DE W1XYZ\r\nLINE 2\r\nLINE 3\r\n", TextOf(" DE W1XYZ") + marker},
      {"commas and quotes as written", "DE W1XYZ, \"QTH\" X\r\n", TextOf(" DE W1XYZ, \"QTH\" X") + marker},
      {"leading blanks remain", "   DE W1XYZ\r\n", TextOf("    DE W1XYZ") + marker},
      {"no line end at all", "DE W1XYZ", TextOf(" DE W1XYZ") + marker},
      {"byte 26 ends the file", "DE W1XYZ\x1a rest", TextOf(" DE W1XYZ") + marker},
      {"an empty file", "", TextOf(" ") + marker},
      {"at most 255 characters", std::string(300, 'K'), TextOf(" " + std::string(255, 'K')) + marker},
      {"no file", std::nullopt, {}},
      // Line ends as every editor writes them.
      {"LF lines", "DE W1XYZ\nLINE 2\n", TextOf(" DE W1XYZ") + marker},
      {"CR lines", "DE W1XYZ\rLINE 2\r", TextOf(" DE W1XYZ") + marker},
      {"mixed: LF first", "DE W1XYZ\nLINE 2\r\n", TextOf(" DE W1XYZ") + marker},
      {"mixed: CR LF first", "DE W1XYZ\r\nLINE 2\n", TextOf(" DE W1XYZ") + marker},
      {"an empty first LF line", "\nDE W1XYZ\n", TextOf(" ") + marker},
  };
  // A new fixture for each case keeps one case's file from being found by the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TerminalFixture f;
    if (c.file) f.io.WriteFile("TTYID.RTY", *c.file);
    // An old id must not survive: without a file the result is empty, not this text.
    f.t.StationId = u"stale";
    LoadStationId(f.t);
    EXPECT_EQ(f.t.StationId, c.id);
    // An empty file still opens, so it gives a blank and the marker with the flag false; only the
    // missing file sets it.
    EXPECT_EQ(f.t.FileOpenFailed, !c.file.has_value());
    EXPECT_EQ(f.RowTrimmed(24), "");  // never a message
  }
}

TEST(StationId, LoadedAtStartUp) {
  testing::TerminalFixture f;
  // The file has to exist before Start, because the id is read during start-up.
  f.io.WriteFile("TTYID.RTY", "DE W1XYZ\r\n");
  f.Start();
  EXPECT_EQ(f.t.StationId, TextOf(" DE W1XYZ") + testing::Mark(IdMarker));
}

}  // namespace
}  // namespace rtty
