// When received bytes are drawn: a far end that waits for each echo is
// drawn byte by byte, a stream is paced, a slow or quiet line never is.
#include "platform/host/line_pacer.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace platform::host {
namespace {

constexpr std::int64_t kFrame = LinePacer::kFrameUs;

// A pacer on a clock: each look comes sinceDrawUs after the one before, as
// when every look is drawn.
struct Line {
  LinePacer pacer;
  std::int64_t now = 0;
  bool Paced() const { return pacer.Paced(); }
  void Looked(bool held, int gathered, std::int64_t sinceDrawUs) {
    now += sinceDrawUs;
    pacer.Looked(held, gathered, now, sinceDrawUs);
  }
};

// Free looks that each found one byte half a millisecond after the last
// draw, until the pacer holds the line; returns how many it took.
int QuickBytesUntilHeld(Line& p) {
  int n = 0;
  while (!p.Paced() && n < 1000) {
    p.Looked(false, 1, 500);
    ++n;
  }
  return n;
}

TEST(LinePacer, AStreamIsPacedOnlyAfterAHeldFrameGatheredMoreThanOneByte) {
  Line p;
  EXPECT_FALSE(p.Paced()) << "the first byte after a quiet spell is drawn at once";
  EXPECT_EQ(QuickBytesUntilHeld(p), LinePacer::kProbeAfter);
  // 19200 baud: a held frame of 4 ms gathers about seven bytes.
  for (int frame = 0; frame < 100; ++frame) {
    p.Looked(true, 7, kFrame);
    ASSERT_TRUE(p.Paced()) << "frame " << frame;
  }
  // The stream stops: the next held frame gathers nothing.
  p.Looked(true, 0, kFrame);
  EXPECT_FALSE(p.Paced());
}

TEST(LinePacer, AFarEndWaitingForEachEchoIsSeldomKeptWaiting) {
  Line p;
  int held = 0, sinceLastHeld = 0, longestRun = 0;
  for (int byte = 0; byte < 4000; ++byte) {
    if (p.Paced()) {
      // Held for a frame, the one byte the far end sent is all there is.
      ++held;
      longestRun = std::max(longestRun, sinceLastHeld);
      sinceLastHeld = 0;
      p.Looked(true, 1, kFrame);
      EXPECT_FALSE(p.Paced());
    } else {
      ++sinceLastHeld;
      p.Looked(false, 1, 500);
    }
  }
  EXPECT_GE(held, 3) << "it keeps trying, so that a stream would be found";
  EXPECT_LT(held * 100, 4000) << "under one byte in a hundred waits for a frame";
  EXPECT_EQ(longestRun, LinePacer::kProbeAfterMost) << "and it never stops trying for longer";

  // A pause of a second, then a stream byte by byte: found after the
  // first short run.
  p.Looked(false, 1, LinePacer::kQuietUs);
  EXPECT_EQ(QuickBytesUntilHeld(p), LinePacer::kProbeAfter);
  p.Looked(true, 7, kFrame);
  EXPECT_TRUE(p.Paced());
}

TEST(LinePacer, SeveralBytesInOneQuickLookAreAStreamAtOnce) {
  Line p;
  p.Looked(false, 40, 100000);  // a chunk after a pause (a packet, a USB adapter's batch): drawn at once
  EXPECT_FALSE(p.Paced());
  p.Looked(false, 12, 1500);  // the next chunk within a frame: the bytes come faster than drawn
  EXPECT_TRUE(p.Paced());
  p.Looked(true, 30, kFrame);
  EXPECT_TRUE(p.Paced());
  p.Looked(true, 1, kFrame);  // the stream ends: no slower tries after it
  EXPECT_FALSE(p.Paced());
  EXPECT_EQ(QuickBytesUntilHeld(p), LinePacer::kProbeAfter);
}

TEST(LinePacer, SlowOrInterruptedBytesAreNeverPaced) {
  struct Case {
    const char* what;
    std::int64_t sinceDrawUs;  // for every byte
  };
  const Case cases[] = {
      {"45 baud, a character every 165 ms", 165000},
      {"2400 baud ASCII, just over a frame apart", kFrame + 100},
      // Keys and clock ticks wake the loop without line bytes; they do not
      // break a run of quick bytes, only a slow byte does.
      {"quick bytes, a slow one before the run is long enough", 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Line p;
    for (int byte = 0; byte < 1000; ++byte) {
      const bool slowOne = c.sinceDrawUs < kFrame && byte % LinePacer::kProbeAfter == LinePacer::kProbeAfter - 1;
      p.Looked(false, 1, slowOne ? kFrame : c.sinceDrawUs);
      p.Looked(false, 0, 100);
      ASSERT_FALSE(p.Paced()) << "byte " << byte;
    }
  }
}

TEST(LinePacer, AFreeLookWhilePacedStaysPacedOnlyWhileBytesCome) {
  Line p;
  QuickBytesUntilHeld(p);
  p.Looked(false, 3, kFrame + 2000);  // the loop was busy past the frame
  EXPECT_TRUE(p.Paced());
  p.Looked(false, 0, kFrame + 2000);
  EXPECT_FALSE(p.Paced());
  EXPECT_EQ(QuickBytesUntilHeld(p), LinePacer::kProbeAfter) << "the run starts again from nothing";
}

}  // namespace
}  // namespace platform::host
