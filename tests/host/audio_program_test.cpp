// The whole program on a recording: a station's traffic recorded off the
// air shows in the receive window, decoded as the sound line hears it.
#include <signal.h>
#include <sndfile.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/program_harness.h"
#include "modem/modulator.h"

namespace {

using rtty::testing::Clock;
using rtty::testing::kPatience;
using rtty::testing::Program;

// text keyed as 110 baud 8N1 AFSK into a mono WAV, after a second of idle
// mark (the terminal opens the channel while the recording starts).
void WriteRecording(const std::string& path, const std::string& text) {
  modem::ModulatorConfig config;
  config.sampleRate = 22050;
  config.baud = 110;
  modem::Modulator mod(config);
  std::vector<float> samples(22050);
  mod.Generate(samples);
  for (char c : text) mod.SendByte(static_cast<std::uint8_t>(c), {8, modem::Parity::None, 2});
  std::vector<float> block(256);
  while (!mod.Idle()) {
    mod.Generate(block);
    samples.insert(samples.end(), block.begin(), block.end());
  }
  block.assign(11025, 0.0f);
  mod.Generate(block);
  samples.insert(samples.end(), block.begin(), block.end());
  SF_INFO info{};
  info.samplerate = 22050;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  sf_writef_float(f, samples.data(), static_cast<sf_count_t>(samples.size()));
  sf_close(f);
}

TEST(AudioProgram, RecordingShowsInTheReceiveWindow) {
  Program p;
  p.WriteFile("PARMS.RTY", "TIME=UTC\r\nMODE=A\r\nASCI1=110\r\nALCR=3\r\n");
  WriteRecording(p.folder() + "/QSO.WAV", "CQ CQ DE LA1TEST LA1TEST PSE K\r\n");
  p.Start({"--com1", "wav:QSO.WAV"});
  ASSERT_TRUE(p.WaitForText("Press any key to start")) << p.output();
  p.Send(" ");
  // The text shows whole once received; a redraw (SIGWINCH) puts the row
  // out in one piece should it have been drawn in pieces.
  const std::string line = "CQ CQ DE LA1TEST LA1TEST PSE K";
  bool shown = false;
  for (auto end = Clock::now() + kPatience; !shown && Clock::now() < end;) {
    kill(p.pid(), SIGWINCH);
    p.RunningAfter(250);
    shown = p.output().find(line) != std::string::npos;
  }
  EXPECT_TRUE(shown) << p.output();
  // The tuning aid at the right of the message row saw the tones.
  EXPECT_TRUE(p.output().find("MARK") != std::string::npos) << p.output();
}

TEST(AudioProgram, MissingRecordingIsRefusedAtStart) {
  Program p;
  p.Start({"--com1", "wav:NOWHERE.WAV"});
  EXPECT_TRUE(p.WaitForText("NOWHERE.WAV")) << p.output();
}

}  // namespace
