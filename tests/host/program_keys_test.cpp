// Keys of the whole program as a host terminal sends them in bursts (key
// repeat, a paste, a slow machine catching up): every key acts, in the
// order it was typed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "host/program_harness.h"

namespace {

using rtty::testing::Program;

TEST(ProgramKeys, PageKeysAndEndWithItsAnswerInOneBurstQuit) {
  Program p;
  ASSERT_NO_FATAL_FAILURE(rtty::testing::StartOnMainScreen(p, "TIME=UTC\r\n", {"--com1", "sim"}));
  // PgUp PgDn twice, F5 and its answer, all in one write.
  p.Send("\x1b[5~\x1b[6~\x1b[5~\x1b[6~\x1b[15~y");
  const int status = p.WaitExit();
  ASSERT_TRUE(WIFEXITED(status)) << "still running: the answer went elsewhere\n" << p.output();
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ProgramKeys, APasteTheTerminalCannotTakeNeverHoldsBackTheFunctionKeys) {
  // In receive, nothing drains the transmit buffer: a long paste fills it,
  // the held text, and the keyboard's queue. The rest is dropped with a
  // bell, and F1 typed after it all still switches the key layer.
  Program p;
  ASSERT_NO_FATAL_FAILURE(rtty::testing::StartOnMainScreen(p, "TIME=UTC\r\n", {"--com1", "sim"}));
  const std::string chunk(1024, 'a');
  std::size_t sent = 0;
  const int flags = fcntl(p.master(), F_GETFL);
  ASSERT_EQ(fcntl(p.master(), F_SETFL, flags | O_NONBLOCK), 0);  // a full keyboard must not hang the test
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (sent < 40 * chunk.size() && std::chrono::steady_clock::now() < end) {
    pollfd out{p.master(), POLLOUT, 0};
    if (poll(&out, 1, 50) == 1) {
      const ssize_t n = write(p.master(), chunk.data(), chunk.size());
      if (n > 0) sent += static_cast<std::size_t>(n);
    }
    p.RunningAfter(1);  // read the screen, so that the terminal never waits on it
  }
  fcntl(p.master(), F_SETFL, flags);
  ASSERT_EQ(sent, 40 * chunk.size()) << "the terminal stopped reading its keyboard";
  p.Send("\x1bOP");
  EXPECT_TRUE(p.WaitForText("TX CQ")) << "F1 held behind the paste";
  EXPECT_NE(p.output().find('\a'), std::string::npos) << "no bell for what was dropped";
}

}  // namespace
