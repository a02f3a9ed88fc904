// The whole program on a sound line whose PTT is a real rigctld with the
// dummy rig: keyed while sending, released once the last stop bit has
// gone out and not before, and released on every way out: quit, SIGTERM,
// and a SIGKILL that leaves it to the watchdog.
#include <gtest/gtest.h>
#include <signal.h>
#include <sndfile.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "host/audio_decode.h"
#include "host/program_harness.h"
#include "host/ptt_rigctld.h"

namespace {

using rtty::testing::Clock;
using rtty::testing::kPatience;
using rtty::testing::Program;
using rtty::testing::Quit;
using rtty::testing::Rigctld;

constexpr const char* kF2 = "\x1bOQ";

#define NEED_RIGCTLD() \
  if (!Rigctld::Installed()) GTEST_SKIP() << "rigctld is not installed"

// ASCII at 110 baud, 8 data bits and one stop bit, on a recording of
// silence: nothing is received, and what is sent goes to TX.WAV.
void Prepare(Program& p) {
  p.WriteFile("PARMS.RTY", "TIME=UTC\r\nMODE=A\r\nASCI1=110\r\nALCR=3\r\n");
  SF_INFO info{};
  info.samplerate = 8000;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open((p.folder() + "/QUIET.WAV").c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  const std::vector<float> quiet(16000, 0.0f);
  sf_writef_float(f, quiet.data(), static_cast<sf_count_t>(quiet.size()));
  sf_close(f);
}

// rigctld started, and the program started on the recording of silence
// with rigctld as its PTT, past the title and keyed with F2.
void StartKeyed(Program& p, Rigctld& rig) {
  ASSERT_TRUE(rig.Start());
  ASSERT_NO_FATAL_FAILURE(Prepare(p));
  p.Start({"--com1", "wav:QUIET.WAV", "--tx-audio", "TX.WAV", "--ptt", "rigctld:127.0.0.1:" + rig.port()});
  ASSERT_TRUE(p.WaitForText("Press any key to start")) << p.output();
  p.Send(" ");
  ASSERT_TRUE(p.WaitForText("END")) << "no key labels";
  // The channel opens with DTR up for a moment, which keys nothing.
  EXPECT_EQ(rig.Ptt(), 0) << "keyed before the transmitter";
  p.Send(kF2);
  ASSERT_TRUE(p.WaitForText("XMIT")) << p.output();
  ASSERT_TRUE(rig.WaitPtt(1)) << "F2 did not key the rig";
}

// How much transmit audio has been written.
long Frames(const Program& p) {
  SF_INFO info{};
  SNDFILE* f = sf_open((p.folder() + "/TX.WAV").c_str(), SFM_READ, &info);
  if (f == nullptr) return -1;
  sf_close(f);
  return static_cast<long>(info.frames);
}

// What the transmit audio written so far decodes to.
std::string Sent(const Program& p) {
  std::string text = rtty::testing::DecodeAudioFile(p.folder() + "/TX.WAV").text;
  // Idle characters (byte 0) are not the text.
  std::erase(text, '\0');
  return text;
}

TEST(PttProgram, KeyedWhileSendingAndReleasedOnlyAfterTheLastStopBit) {
  NEED_RIGCTLD();
  Rigctld rig;
  Program p;
  ASSERT_NO_FATAL_FAILURE(StartKeyed(p, rig));

  const std::string text = "RYRYRY DE LA1TEST LA1TEST K";
  p.Send(text);
  // The rig is asked before the audio is read: whatever the audio held
  // then, the rig was keyed while it was made.
  int looks = 0;
  for (auto end = Clock::now() + kPatience; Clock::now() < end; ++looks) {
    const int ptt = rig.Ptt();
    const bool whole = Sent(p).find(text) != std::string::npos;
    ASSERT_EQ(ptt, 1) << "released while sending, look " << looks;
    if (whole) break;
    p.RunningAfter(100);
  }
  ASSERT_NE(Sent(p).find(text), std::string::npos) << "never sent whole: " << Sent(p);
  // The last character and its stop bit have left: still keyed, as the
  // terminal is.
  EXPECT_EQ(rig.Ptt(), 1);

  // Typed and then switched to receive at once: F2 waits for the line to
  // drain, and the rig is released only after the audio of the last stop
  // bit was written. Nothing is written once the rig is released, so the
  // audio read after a release is the audio the release came after.
  p.Send("73 DE LA1TEST SK");
  p.Send(kF2);
  bool released = false;
  long framesAtRelease = -1;
  for (auto end = Clock::now() + kPatience; !released && Clock::now() < end;) {
    released = rig.Ptt() == 0;
    if (released) {
      framesAtRelease = Frames(p);
      ASSERT_NE(Sent(p).find(text), std::string::npos) << "released before the text had gone: " << Sent(p);
    } else {
      p.RunningAfter(20);
    }
  }
  ASSERT_TRUE(released) << "F2 did not release the rig";
  EXPECT_TRUE(p.RunningAfter(500));
  EXPECT_EQ(rig.Ptt(), 0);
  EXPECT_EQ(Frames(p), framesAtRelease) << "audio sent after the release";

  // Quit while keyed: released by the time the program has ended.
  p.Send(kF2);
  ASSERT_TRUE(rig.WaitPtt(1));
  ASSERT_NO_FATAL_FAILURE(Quit(p));
  EXPECT_EQ(rig.Ptt(), 0) << "still keyed after quit";
}

TEST(PttProgram, ReleasedWhenTheTerminalIsStoppedOrKilled) {
  NEED_RIGCTLD();
  for (const int sig : {SIGTERM, SIGHUP, SIGKILL}) {
    SCOPED_TRACE(strsignal(sig));
    Rigctld rig;
    Program p;
    ASSERT_NO_FATAL_FAILURE(StartKeyed(p, rig));
    p.Send("RYRYRYRYRYRYRYRYRYRYRY");
    ASSERT_EQ(kill(p.pid(), sig), 0);
    const int status = p.WaitExit();
    if (sig == SIGKILL) {
      ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
      // Nothing of the terminal is left to release it: the watchdog does.
      EXPECT_TRUE(rig.WaitPtt(0)) << "the watchdog did not release the rig";
    } else {
      ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
      EXPECT_EQ(WEXITSTATUS(status), 128 + sig);
      EXPECT_EQ(rig.Ptt(), 0) << "still keyed after the program ended";
    }
    // Released for good: no stray key later.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(rig.Ptt(), 0);
  }
}

TEST(PttProgram, NoRigctldHoldsTheSendingAndSaysWhy) {
  Program p;
  Prepare(p);
  const std::string port = Rigctld::FreePort();
  p.Start({"--com1", "wav:QUIET.WAV", "--tx-audio", "TX.WAV", "--ptt", "rigctld:127.0.0.1:" + port});
  ASSERT_TRUE(p.WaitForText("Press any key to start")) << p.output();
  p.Send(" ");
  ASSERT_TRUE(p.WaitForText("PTT: NO RIGCTLD AT 127.0.0.1:" + port + ": CONNECTION REFUSED")) << p.output();
  // Keyed with no rig that says so: nothing goes out into the void, and
  // the label and the message row say why.
  p.Send(kF2);
  ASSERT_TRUE(p.WaitForText("HOLD")) << p.output();
  EXPECT_TRUE(p.WaitForText("TX HELD: PTT NOT KEYED")) << p.output();
  p.Send("NO RIG TEST");
  EXPECT_TRUE(p.RunningAfter(1500));
  EXPECT_EQ(Sent(p), "") << "sent with the rig unkeyed";
  // Unkeyed at once: there is nothing on its way to wait for.
  p.Send(kF2);
  EXPECT_TRUE(p.WaitForText("RECV")) << p.output();
  ASSERT_NO_FATAL_FAILURE(Quit(p));
}

TEST(PttProgram, ARigctldRestartedInMidTransmissionKeysTheRigAgainAndNothingGoesOutMeanwhile) {
  NEED_RIGCTLD();
  Rigctld rig;
  Program p;
  ASSERT_NO_FATAL_FAILURE(StartKeyed(p, rig));
  // About 6 s of text at 110 baud.
  const std::string text = "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 0123456789 DE LA1TEST";
  p.Send(text);
  ASSERT_TRUE(p.WaitFor([&](const std::string&) { return Sent(p).size() >= 8; })) << "nothing went out";
  rig.Stop();  // its dummy rig goes with it, unkeyed
  ASSERT_TRUE(p.WaitForText("LOST")) << p.output();
  // Away for a while: what went out before stays all that went out.
  ASSERT_TRUE(p.RunningAfter(500));
  const std::string before = Sent(p);
  ASSERT_TRUE(p.RunningAfter(1500));
  EXPECT_EQ(Sent(p), before) << "sent while the rig could not be keyed";
  EXPECT_LT(before.size(), text.size());
  // Back: keyed again at once, and the text goes on where it stopped.
  ASSERT_TRUE(rig.Start());
  ASSERT_TRUE(rig.WaitPtt(1)) << "the rig was not keyed again";
  // The file may end inside the last frame while it is written: wait for
  // the whole text, or for more than it.
  ASSERT_TRUE(p.WaitFor([&](const std::string&) {
    const std::string sent = Sent(p);
    return sent == text || sent.size() > text.size();
  })) << Sent(p);
  EXPECT_EQ(Sent(p), text) << "lost, doubled or out of order";
  p.Send(kF2);
  EXPECT_TRUE(rig.WaitPtt(0));
  ASSERT_NO_FATAL_FAILURE(Quit(p));
}

TEST(PttProgram, BadPttIsRefusedAtStart) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* says;
  };
  const std::vector<Case> cases = {
      {{"--com1", "wav:QUIET.WAV", "--ptt", "vox"}, 2, "--ptt takes none, DEV:rts"},
      {{"--com1", "sim", "--ptt", "rigctld"}, 2, "--ptt needs a sound line"},
      {{"--com1", "wav:QUIET.WAV", "--ptt", "/nonexistent/ttyUSB9:rts"},
       1,
       "/nonexistent/ttyUSB9: No such file"},
      {{"--com1", "wav:QUIET.WAV", "--ptt", "rig:999999:/dev/ttyUSB0"}, 1, "hamlib has no rig model 999999"},
  };
  for (const Case& c : cases) {
    Program p;
    Prepare(p);
    p.Start(c.args);
    const int status = p.WaitExit();
    ASSERT_TRUE(WIFEXITED(status)) << c.args[3];
    EXPECT_EQ(WEXITSTATUS(status), c.status) << c.args[3];
    EXPECT_NE(p.output().find(c.says), std::string::npos) << p.output();
    EXPECT_EQ(p.output().find("\x1b[?1049h"), std::string::npos) << "the screen was taken";
  }
}

}  // namespace
