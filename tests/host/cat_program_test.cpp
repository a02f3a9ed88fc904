// The whole program reading a real rigctld's dummy rig with --cat: the
// dial on the status row and in the log, a rigctld that goes and comes
// back, and one connection for --ptt and --cat on the same rigctld.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "host/program_harness.h"
#include "host/ptt_rigctld.h"

namespace {

using rtty::testing::Program;
using rtty::testing::Rigctld;

// Text the program drew after `from`.
bool DrawnAfter(Program& p, std::size_t from, const std::string& text) {
  return p.WaitFor([&](const std::string& out) { return out.find(text, from) != std::string::npos; });
}

// Alt-L, the call and the comments; true once the prompts went by.
bool LogContact(Program& p, const std::string& call, const std::string& comments) {
  const std::size_t from = p.output().size();
  p.Send("\x1bl");
  if (!DrawnAfter(p, from, "OF STATION WORKED")) return false;
  p.Send(call + "\r");
  if (!DrawnAfter(p, from, "AND/OR OTHER DATA")) return false;
  p.Send(comments + "\r");
  return true;
}

// Waits until the file holds n records.
bool Records(Program& p, std::size_t n, std::string& adif) {
  return p.WaitFor([&](const std::string&) {
    adif = p.ReadFile("LOG.ADI");
    std::size_t count = 0;
    for (std::size_t at = adif.find("<EOR>"); at != std::string::npos; at = adif.find("<EOR>", at + 1)) ++count;
    return count >= n;
  });
}

TEST(CatProgram, TheDialOnScreenAndInTheLogThroughARigctldThatGoesAndComesBack) {
  if (!Rigctld::Installed()) GTEST_SKIP() << "rigctld is not installed";
  Rigctld rig;
  ASSERT_TRUE(rig.Start());
  Program p;
  const std::string where = "RIGCTLD AT 127.0.0.1:" + rig.port();
  ASSERT_NO_FATAL_FAILURE(
      rtty::testing::StartOnMainScreen(p, "TIME=UTC\r\n", {"--com1", "sim", "--cat", "rigctld:127.0.0.1:" + rig.port()}));
  ASSERT_TRUE(p.WaitForText("KHZ FM")) << "the dummy rig's first reading";
  // Turned at the rig: on the status row within a poll or two. (The
  // screen is drawn by changed cells: the dial, then the mode after it.)
  std::size_t from = p.output().size();
  ASSERT_EQ(rig.Ask("F 7087125\n"), "RPRT 0\n");
  ASSERT_EQ(rig.Ask("M LSB 0\n"), "RPRT 0\n");
  ASSERT_TRUE(p.WaitFor([&](const std::string& out) {
    const std::size_t dial = out.find("[12;41H", from);
    return dial != std::string::npos && out.find("7087.1 KHZ", dial) != std::string::npos &&
           out.find("LSB", out.find("7087.1 KHZ", dial)) != std::string::npos;
  })) << p.output().substr(from);
  // The contact is logged on the signal's mark: 2125 Hz below the dial.
  std::string adif;
  ASSERT_TRUE(LogContact(p, "k1abc", "599"));
  ASSERT_TRUE(Records(p, 1, adif));
  EXPECT_NE(adif.find("<CALL:5>K1ABC "), std::string::npos) << adif;
  EXPECT_NE(adif.find("<FREQ:5>7.085 <BAND:3>40m"), std::string::npos) << adif;

  // rigctld goes: a notice, and the terminal goes on (a contact logged
  // meanwhile has no frequency rather than a stale one).
  from = p.output().size();
  rig.Stop();
  ASSERT_TRUE(DrawnAfter(p, from, "CONNECTION TO " + where + " LOST")) << p.output().substr(from);
  ASSERT_TRUE(LogContact(p, "w1aw", "73"));
  ASSERT_TRUE(Records(p, 2, adif));
  const std::string second = adif.substr(adif.find("<CALL:4>W1AW"));
  EXPECT_EQ(second.find("<FREQ"), std::string::npos) << second;
  // Back: said, and read again.
  from = p.output().size();
  ASSERT_TRUE(rig.Start());
  ASSERT_TRUE(DrawnAfter(p, from, " ANSWERS AGAIN")) << p.output().substr(from);
  ASSERT_TRUE(DrawnAfter(p, from, "145000.0 KHZ")) << p.output().substr(from);
  rtty::testing::Quit(p);
}

#ifndef RTTY_SOUND_MISSING
// A second of silence as a WAV file, 8000 Hz, 16 bits, mono.
std::string QuietWav() {
  const std::uint32_t samples = 8000, bytes = samples * 2;
  std::string wav = "RIFF";
  auto le = [&](std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) wav.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  le(36 + bytes, 4);
  wav += "WAVEfmt ";
  le(16, 4), le(1, 2), le(1, 2), le(8000, 4), le(16000, 4), le(2, 2), le(16, 2);
  wav += "data";
  le(bytes, 4);
  wav.append(bytes, '\0');
  return wav;
}

TEST(CatProgram, PttAndCatOnOneRigctldShareOneConnection) {
  if (!Rigctld::Installed()) GTEST_SKIP() << "rigctld is not installed";
  Rigctld rig;
  ASSERT_TRUE(rig.Start());
  Program p;
  p.WriteFile("QUIET.WAV", QuietWav());
  const std::string spec = "rigctld:127.0.0.1:" + rig.port();
  ASSERT_NO_FATAL_FAILURE(rtty::testing::StartOnMainScreen(
      p, "TIME=UTC\r\nMODE=A\r\nASCI1=110\r\n",
      {"--com1", "wav:QUIET.WAV", "--tx-audio", "TX.WAV", "--ptt", spec, "--cat", spec}));
  ASSERT_TRUE(p.WaitForText("KHZ FM"));
  p.Send("\x1bOQ");  // F2 keys the transmitter
  ASSERT_TRUE(rig.WaitPtt(1));
  // The test's own connection, and the program's one.
  EXPECT_EQ(rig.Connections(), 2);
  p.Send("\x1bOQ");
  ASSERT_TRUE(rig.WaitPtt(0));
  rtty::testing::Quit(p);
}

TEST(CatProgram, TheLoggedMarkFollowsAltVWhileRunning) {
  if (!Rigctld::Installed()) GTEST_SKIP() << "rigctld is not installed";
  Rigctld rig;
  ASSERT_TRUE(rig.Start());
  Program p;
  p.WriteFile("QUIET.WAV", QuietWav());
  ASSERT_NO_FATAL_FAILURE(rtty::testing::StartOnMainScreen(
      p, "TIME=UTC\r\n", {"--com1", "wav:QUIET.WAV", "--cat", "rigctld:127.0.0.1:" + rig.port()}));
  ASSERT_EQ(rig.Ask("F 7087125\n"), "RPRT 0\n");
  ASSERT_EQ(rig.Ask("M LSB 0\n"), "RPRT 0\n");
  ASSERT_TRUE(p.WaitFor([&](const std::string& out) {
    const std::size_t dial = out.find("7087.1 KHZ");
    return dial != std::string::npos && out.find("LSB", dial) != std::string::npos;
  })) << p.output();
  // Mark on the lower tone, 2125 Hz below the dial.
  std::string adif;
  ASSERT_TRUE(LogContact(p, "k1abc", "599"));
  ASSERT_TRUE(Records(p, 1, adif));
  EXPECT_NE(adif.find("<FREQ:5>7.085 "), std::string::npos) << adif;
  // Alt-V: mark on the upper tone, 2295 Hz. A new mode on the status row
  // (the same sideband) shows a status refresh has read the rig since.
  std::size_t from = p.output().size();
  p.Send("\x1bv");
  ASSERT_TRUE(DrawnAfter(p, from, " REV")) << p.output().substr(from);
  ASSERT_EQ(rig.Ask("M PKTLSB 0\n"), "RPRT 0\n");
  from = p.output().size();
  ASSERT_TRUE(DrawnAfter(p, from, "PKTLSB")) << p.output().substr(from);
  ASSERT_TRUE(LogContact(p, "w1aw", "73"));
  ASSERT_TRUE(Records(p, 2, adif));
  EXPECT_NE(adif.find("<FREQ:7>7.08483 "), std::string::npos) << adif;
  rtty::testing::Quit(p);
}
#endif

}  // namespace
