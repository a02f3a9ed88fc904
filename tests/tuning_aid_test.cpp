// The tuning aid of a sound line on the message row: spectrum, marked
// tones and readout while no message is there, covered by a message and
// back after it, and nothing at 40 columns where that row is the keys'.
#include "screen/tuning_aid.h"

#include <gtest/gtest.h>

#include "fixture.h"

namespace rtty {
namespace {

platform::TuningAid Aid(std::string readout) {
  platform::TuningAid aid;
  aid.readout = std::move(readout);
  aid.spectrum.assign(40, 0);
  aid.spectrum[10] = 5;  // a strong signal two cells above the mark tone
  aid.spectrum[16] = 2;
  aid.markCell = 8;
  aid.spaceCell = 14;
  return aid;
}

TEST(TuningAid, SpectrumMarkedTonesAndReadoutWhileNoMessageIsThere) {
  testing::TerminalFixture f;
  f.Start();
  const int row = f.t.layout.messageRow;
  StatusRefresh(f.t);
  EXPECT_EQ(f.RowTrimmed(row), "") << "a line without an aid draws nothing";

  f.io.SetTuningIndicator(Aid("M+S +60HZ 14DB SQ6 OPEN AFC ON"));
  StatusRefresh(f.t);
  const std::string drawn = f.Row(row);
  EXPECT_EQ(drawn.substr(0, 17), "        \xB3 \xDB   \xB3 \xB0");
  EXPECT_EQ(drawn.substr(49, 30), "M+S +60HZ 14DB SQ6 OPEN AFC ON");
  EXPECT_EQ(drawn[79], ' ') << "the last cell stays free";
  // The tones stand out in the key labels' colours; the rest is the row's.
  const ScreenLayout& l = f.t.layout;
  EXPECT_EQ(f.io.grid().AttrAt(row, 9), AttributeOf(l.keys.text));
  EXPECT_EQ(f.io.grid().AttrAt(row, 15), AttributeOf(l.keys.text));
  EXPECT_EQ(f.io.grid().AttrAt(row, 11), AttributeOf(l.keys.reverse));
  EXPECT_EQ(f.io.grid().AttrAt(row, 60), AttributeOf(l.keys.reverse));

  // A message covers it, and it comes back after; while sending it says so.
  ShowMessage(f.t, "CLEAR TRANSMIT BUFFER");
  f.io.SetTuningIndicator(Aid("TRANSMITTING AFC ON"));
  StatusRefresh(f.t);
  EXPECT_EQ(f.RowTrimmed(row), "CLEAR TRANSMIT BUFFER");
  EraseMessage(f.t);
  StatusRefresh(f.t);
  EXPECT_EQ(f.Row(row).substr(60, 19), "TRANSMITTING AFC ON");
  EXPECT_EQ(f.Row(row).substr(0, 10), "        \xB3 ");

  // The line loses its aid: the row is blanked once.
  f.io.SetTuningIndicator({});
  StatusRefresh(f.t);
  EXPECT_EQ(f.RowTrimmed(row), "");
}

TEST(TuningAid, NothingAtFortyColumns) {
  testing::TerminalFixture f(40);
  f.Start();
  const std::string keys = f.Row(f.t.layout.keyRow);
  f.io.SetTuningIndicator(Aid("M+S +0HZ 14DB SQ6 OPEN AFC ON"));
  StatusRefresh(f.t);
  EXPECT_EQ(f.Row(f.t.layout.keyRow), keys);
}

}  // namespace
}  // namespace rtty
