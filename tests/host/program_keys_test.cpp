// Keys of the whole program as a host terminal sends them in bursts (key
// repeat, a paste, a slow machine catching up): every key acts, in the
// order it was typed.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <string>

#include "host/program_harness.h"

namespace {

using rtty::testing::Program;

TEST(ProgramKeys, PageKeysAndEndWithItsAnswerInOneBurstQuit) {
  Program p;
  p.WriteFile("PARMS.RTY", "TIME=UTC\r\n");
  p.Start({"--com1", "sim"});
  ASSERT_TRUE(p.WaitForText("Press any key to start")) << p.output();
  p.Send(" ");
  ASSERT_TRUE(p.WaitForText("END")) << "no key labels";
  // PgUp PgDn twice, F5 and its answer, all in one write.
  p.Send("\x1b[5~\x1b[6~\x1b[5~\x1b[6~\x1b[15~y");
  const int status = p.WaitExit();
  ASSERT_TRUE(WIFEXITED(status)) << "still running: the answer went elsewhere\n" << p.output();
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
