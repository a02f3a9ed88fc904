// The whole program on a sound line: a station's traffic recorded off the
// air shows in the receive window and lands in the receive file, decoded as
// the sound line hears it; what the operator types and sends comes out as
// tones that decode back to the same text, from a file or a sound card; a
// sound card not there is a notice, and is taken up once it comes.
#include <alsa/asoundlib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/wait.h>

#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "host/audio_decode.h"
#include "host/program_harness.h"
#include "modem/modulator.h"
#include "modem_channel.h"

namespace {

using rtty::testing::Clock;
using rtty::testing::DecodeAudioFile;
using rtty::testing::kPatience;
using rtty::testing::Program;
using rtty::testing::Quit;

// The parameter file of these runs: ASCII at 110 baud, 8 bits, 1 stop bit.
constexpr const char* kParms = "TIME=UTC\r\nMODE=A\r\nASCI1=110\r\nALCR=3\r\n";

// text keyed as 110 baud 8N1 AFSK into a mono WAV, after leadS seconds of
// idle mark (the recording starts when the terminal opens the channel);
// noiseS seconds of band noise alone before it, and noise over it all at
// snrDb (in 2500 Hz) when given.
void WriteRecording(const std::string& path, const std::string& text, double leadS = 1, double noiseS = 0,
                    std::optional<double> snrDb = {}) {
  modem::ModulatorConfig config;
  config.sampleRate = 22050;
  config.baud = 110;
  modem::Modulator mod(config);
  std::vector<float> samples(static_cast<std::size_t>(leadS * 22050));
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
  samples.insert(samples.begin(), static_cast<std::size_t>(noiseS * 22050), 0.0f);
  if (snrDb) {
    std::mt19937_64 random(7);
    std::normal_distribution<float> noise = modem::testing::WhiteNoise(config.amplitude, *snrDb, 22050);
    for (float& x : samples) x += noise(random);
  }
  SF_INFO info{};
  info.samplerate = 22050;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  sf_writef_float(f, samples.data(), static_cast<sf_count_t>(samples.size()));
  sf_close(f);
}

// The text shows whole once received; a redraw (SIGWINCH) puts the row
// out in one piece should it have been drawn in pieces.
bool ShownWhole(Program& p, const std::string& text) {
  for (auto end = Clock::now() + kPatience; Clock::now() < end;) {
    kill(p.pid(), SIGWINCH);
    p.RunningAfter(250);
    if (p.output().find(text) != std::string::npos) return true;
  }
  return false;
}

TEST(AudioProgram, RecordingShowsInTheReceiveWindow) {
  Program p;
  p.WriteFile("PARMS.RTY", kParms);
  WriteRecording(p.folder() + "/QSO.WAV", "CQ CQ DE LA1TEST LA1TEST PSE K\r\n");
  p.Start({"--com1", "wav:QSO.WAV"});
  ASSERT_TRUE(p.WaitForText("Press any key to start")) << p.output();
  p.Send(" ");
  EXPECT_TRUE(ShownWhole(p, "CQ CQ DE LA1TEST LA1TEST PSE K")) << p.output();
  // The tuning aid at the right of the message row saw the tones.
  EXPECT_TRUE(p.output().find("MARK") != std::string::npos) << p.output();
}

TEST(AudioProgram, RecordingLandsInTheReceiveFile) {
  Program p;
  p.WriteFile("PARMS.RTY", kParms);
  // Time enough to open the file before the first character comes.
  WriteRecording(p.folder() + "/QSO.WAV", "QTH OSLO\r\nNAME OLA\r\n", 4);
  p.Start({"--com1", "wav:QSO.WAV"});
  ASSERT_TRUE(p.WaitForText("Press any key to start")) << p.output();
  p.Send(" ");
  ASSERT_TRUE(rtty::testing::OpenReceiveFile(p, "RX.TXT", false)) << p.output();
  ASSERT_TRUE(ShownWhole(p, "NAME OLA")) << p.output();
  p.Send("\x1bOR");  // F3 closes the file
  ASSERT_TRUE(p.RunningAfter(300));
  Quit(p);
  EXPECT_EQ(p.ReadFile("RX.TXT"), "QTH OSLO\r\nNAME OLA\r\n");
}

TEST(AudioProgram, NoiseThenASignalFilesOnlyTheSignalsText) {
  // Five seconds of band noise, then a station at +6 dB SNR keying up
  // with half a second of mark: the squelch lets nothing of the noise
  // through, and none of the text is lost.
  Program p;
  p.WriteFile("PARMS.RTY", kParms);
  WriteRecording(p.folder() + "/BAND.WAV", "CQ CQ DE LA1TEST K\r\n", 0.5, 5, 6);
  p.Start({"--com1", "wav:BAND.WAV"});
  ASSERT_TRUE(p.WaitForText("Press any key to start")) << p.output();
  p.Send(" ");
  ASSERT_TRUE(rtty::testing::OpenReceiveFile(p, "RX.TXT", false)) << p.output();
  ASSERT_TRUE(ShownWhole(p, "DE LA1TEST K")) << p.output();
  ASSERT_TRUE(p.RunningAfter(1500));  // and the noise after it
  p.Send("\x1bOR");                   // F3 closes the file
  ASSERT_TRUE(p.RunningAfter(300));
  Quit(p);
  EXPECT_EQ(p.ReadFile("RX.TXT"), "CQ CQ DE LA1TEST K\r\n");
}

// Past the title to the main loop, then text typed ahead into the
// transmit window and sent with F2; back in receive once it has gone.
void SendTyped(Program& p, const std::string& text) {
  ASSERT_TRUE(p.WaitForText("Press any key to start")) << p.output();
  p.Send(" ");
  // Keys typed before the main loop's first status row are thrown away.
  ASSERT_TRUE(p.WaitForText(" UTC")) << "no status row";
  p.Send(text);
  const std::size_t typed = p.output().size();
  p.Send("\x1bOQ");  // F2
  auto after = [&](std::size_t from, const std::string& shown) {
    return p.WaitFor([&](const std::string& out) { return out.find(shown, from) != std::string::npos; });
  };
  ASSERT_TRUE(after(typed, "XMIT")) << p.output();
  ASSERT_TRUE(after(p.output().find("XMIT", typed), "RECV")) << "never back to receive";
}

TEST(AudioProgram, TypedTextSentDecodesBackFromTheTransmitAudio) {
  Program p;
  p.WriteFile("PARMS.RTY", kParms);
  WriteRecording(p.folder() + "/SILENCE.WAV", "", 0.5);
  p.Start({"--com1", "wav:SILENCE.WAV", "--tx-audio", "OUT.WAV"});
  // Ctrl-E at the text's end, sent like the rest, switches back to receive.
  ASSERT_NO_FATAL_FAILURE(SendTyped(p, "RYRY CQ DE LA1TEST\rPSE K\x05"));
  Quit(p);
  // A carriage return is followed by a line feed, and goes out twice.
  EXPECT_EQ(DecodeAudioFile(p.folder() + "/OUT.WAV").text, "RYRY CQ DE LA1TEST\r\r\nPSE K\x05");
}

TEST(AudioProgram, TypedTextSentThroughTheNullCardDecodesBack) {
  // ALSA's null device as the sound card: it takes the audio at the pace
  // the terminal holds it to, and the transmit audio file keeps a copy.
  Program p;
  p.WriteFile("PARMS.RTY", kParms);
  p.Start({"--com1", "audio:null", "--tx-audio", "OUT.WAV"});
  ASSERT_NO_FATAL_FAILURE(SendTyped(p, "CQ DE LA1TEST K\x05"));
  EXPECT_EQ(p.output().find("SOUND"), std::string::npos) << "a notice on a working card";
  Quit(p);
  EXPECT_EQ(DecodeAudioFile(p.folder() + "/OUT.WAV").text, "CQ DE LA1TEST K\x05");
}

TEST(AudioProgram, MissingSoundDeviceIsANoticeAndPickedUpWhenItComes) {
  // The device is a PCM of a configuration file of this test's own, which
  // names it only later, as an interface plugged in after the start.
  Program p;
  const std::string conf = p.folder() + "/asound.conf";
  const char* was = std::getenv("ALSA_CONFIG_PATH");
  const std::string before = was ? was : "";
  setenv("ALSA_CONFIG_PATH", (std::string(snd_config_topdir()) + "/alsa.conf:" + conf).c_str(), 1);
  p.WriteFile("PARMS.RTY", kParms);
  p.Start({"--com1", "audio:veltanorisk_card"});
  was ? setenv("ALSA_CONFIG_PATH", before.c_str(), 1) : unsetenv("ALSA_CONFIG_PATH");
  ASSERT_TRUE(p.WaitForText("Press any key to start")) << p.output();
  p.Send(" ");
  ASSERT_TRUE(p.WaitForText("COM1: SOUND DEVICE veltanorisk_card MISSING")) << p.output();
  // The terminal goes on: keyed and back, sending held for want of a card.
  p.Send("\x1bOQ");
  ASSERT_TRUE(p.WaitForText("HOLD")) << p.output();
  p.Send("\x1bOQ");
  ASSERT_TRUE(p.RunningAfter(1500));  // looked for again meanwhile
  const std::string& out = p.output();
  EXPECT_EQ(out.find("MISSING"), out.rfind("MISSING")) << "said more than once";
  p.WriteFile("asound.conf", "pcm.veltanorisk_card { type null }\n");
  EXPECT_TRUE(ShownWhole(p, "COM1: SOUND DEVICE veltanorisk_card BACK")) << p.output();
  EXPECT_EQ(out.find("ALSA"), std::string::npos) << "ALSA's own messages on the screen";
  Quit(p);
}

TEST(AudioProgram, MissingRecordingIsRefusedAtStart) {
  Program p;
  p.Start({"--com1", "wav:NOWHERE.WAV"});
  EXPECT_TRUE(p.WaitForText("NOWHERE.WAV")) << p.output();
}

}  // namespace
