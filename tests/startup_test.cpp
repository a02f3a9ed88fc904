#include <gtest/gtest.h>

#include "fixture.h"

namespace rtty {
namespace {

using testing::TerminalFixture;

TEST(Startup, ReachesTheMainLoopAndRunsPasses) {
  TerminalFixture f;
  f.Start();
  EXPECT_TRUE(f.t.errorTrapOn);
  EXPECT_EQ(f.t.keys.layer, KeyLayer::First);
  EXPECT_FALSE(f.Passes(20));
}

}  // namespace
}  // namespace rtty
