/*
 * Checks the screen rows ComputeLayout derives from a width and a receive line count, stacked
 * downwards from receive area to transmit area.
 */
#include <gtest/gtest.h>

#include "screen/layout.h"

namespace rtty {
namespace {

struct LayoutCase {
  int width, rxln;
  // statusRow2 is 0 at width 80, where 11 receive lines put transmitTop at 13; at width 40 it
  // takes row 13 and pushes transmitTop to 14.
  int receiveBottom, statusRow, statusRow2, transmitTop, keyRow;
};

TEST(ComputeLayout, RowsFollowWidthAndReceiveLines) {
  const LayoutCase cases[] = {
      {80, 11, 11, 12, 0, 13, 25}, {40, 11, 11, 12, 13, 14, 24}, {80, 2, 2, 3, 0, 4, 25},
      {40, 2, 2, 3, 4, 5, 24},     {80, 20, 20, 21, 0, 22, 25},  {40, 19, 19, 20, 21, 22, 24},
  };
  for (const auto& c : cases) {
    Settings s;
    s.rxLines = c.rxln;
    const ScreenLayout l = ComputeLayout(c.width, s);
    SCOPED_TRACE(::testing::Message() << "width " << c.width << " rxln " << c.rxln);
    EXPECT_EQ(l.width, c.width);
    EXPECT_EQ(l.receiveTop, 1);
    EXPECT_EQ(l.receiveBottom, c.receiveBottom);
    EXPECT_EQ(l.statusRow, c.statusRow);
    EXPECT_EQ(l.statusRow2, c.statusRow2);
    EXPECT_EQ(l.transmitTop, c.transmitTop);
    EXPECT_EQ(l.transmitBottom, 23);
    // Fixed at both widths, so at width 40 the key row coincides with it.
    EXPECT_EQ(l.messageRow, 24);
    EXPECT_EQ(l.keyRow, c.keyRow);
  }
}

}  // namespace
}  // namespace rtty
