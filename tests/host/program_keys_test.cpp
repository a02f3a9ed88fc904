// Keys of the whole program as a host terminal sends them in bursts (key
// repeat, a paste, a slow machine catching up): every key acts, in the
// order it was typed.
#include <gtest/gtest.h>
#include <sys/wait.h>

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

}  // namespace
