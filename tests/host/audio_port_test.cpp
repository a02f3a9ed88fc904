// The sound line on recordings: what the modulator made comes out of the
// port byte for byte, whatever the recording's rate, channels or offset;
// what the port sends decodes back from its transmit audio file. On ALSA's
// null device (a sound card that takes and gives anything at once): the
// card paces itself to real time, the line drains and the PTT drops only
// once the last stop bit has played, and a card that is missing is a
// notice, looked for again until it comes.
#include <alsa/asoundlib.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "host/audio_decode.h"
#include "modem/modulator.h"
#include "platform/host/lines/sound/card_line.h"
#include "platform/host/lines/sound/recording_line.h"
#include "platform/host/monotonic.h"
#include "program/command_line.h"

namespace platform::host {
namespace {

using rtty::testing::DecodeAudioFile;

constexpr std::uint16_t kCom1 = 0x3F8;
constexpr double kBaud = 110;
const modem::Framing kEightN1{8, modem::Parity::None, 2};

std::string TempPath(const std::string& name) {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/audio_port_test.XXXXXX";
    return std::string(mkdtemp(tmpl));
  }();
  return dir + "/" + name;
}

struct Recording {
  int rate = 48000;
  int channels = 1;
  float dc = 0;        // offset added to every sample
  float gain = 1;      // above 2 the 0.5 tone clips
  double leadS = 0.3;  // idle mark before and after the text
};

// The text keyed at 110 baud 8N1 on the tones into a 16-bit WAV file.
void WriteRecording(const std::string& path, const std::string& text, const Recording& r,
                    const modem::Tones& tones = {}) {
  modem::ModulatorConfig config;
  config.sampleRate = r.rate;
  config.baud = kBaud;
  config.tones = tones;
  modem::Modulator mod(config);
  std::vector<float> lead(static_cast<std::size_t>(r.leadS * r.rate));
  std::vector<float> samples;
  mod.Generate(lead);
  samples.insert(samples.end(), lead.begin(), lead.end());
  for (char c : text) mod.SendByte(static_cast<std::uint8_t>(c), kEightN1);
  std::vector<float> block(256);
  while (!mod.Idle()) {
    mod.Generate(block);
    samples.insert(samples.end(), block.begin(), block.end());
  }
  mod.Generate(lead);
  samples.insert(samples.end(), lead.begin(), lead.end());

  SF_INFO info{};
  info.samplerate = r.rate;
  info.channels = r.channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  sf_command(f, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  std::vector<float> frames;
  for (float s : samples)
    for (int c = 0; c < r.channels; ++c) frames.push_back(std::clamp(s * r.gain + r.dc, -1.0f, 1.0f));
  sf_writef_float(f, frames.data(), static_cast<sf_count_t>(samples.size()));
  sf_close(f);
}

// Services the port at its deadlines until done() or seconds pass.
template <typename Done>
void RunUntil(SoundLine& port, Done done, double seconds) {
  const std::int64_t end = MonotonicUs() + static_cast<std::int64_t>(seconds * 1e6);
  while (!done() && MonotonicUs() < end) {
    std::vector<pollfd> fds;
    port.AddPollFds(fds);
    // A card whose capture is polled wakes the wait by its descriptors
    // alone; otherwise there must be a deadline.
    const std::int64_t deadline = port.NextDeadlineUs();
    ASSERT_TRUE(deadline >= 0 || !fds.empty()) << "nothing to wait for";
    const std::int64_t waitUs =
        deadline >= 0 ? std::max<std::int64_t>(deadline - MonotonicUs(), 0) : std::max<std::int64_t>(end - MonotonicUs(), 0);
    poll(fds.data(), fds.size(), static_cast<int>((waitUs + 999) / 1000));
    port.Service(fds.data(), fds.size());
  }
}

std::string ReadAll(SoundLine& port, std::vector<int>* errors = nullptr) {
  std::string got;
  std::uint8_t b = 0;
  while (port.Waiting() > 0) {
    const int e = port.Read(b);
    if (e == kOk) got.push_back(static_cast<char>(b));
    else if (errors) errors->push_back(e);
  }
  return got;
}

// Writes text as the terminal does: a byte whenever the holding register
// is empty; true once the line has drained after the last one.
template <typename Port>
bool SendText(Port& port, const std::string& text) {
  std::size_t next = 0;
  bool ok = true;
  RunUntil(port, [&] {
    while (next < text.size() && (port.PortIn(kCom1 + kRegLsr) & 0x20))
      ok = port.Write(static_cast<std::uint8_t>(text[next++])) == kOk && ok;
    return next == text.size() && (port.PortIn(kCom1 + kRegLsr) & 0x40);
  }, 10);
  return ok && next == text.size() && (port.PortIn(kCom1 + kRegLsr) & 0x40);
}

// A PTT that keeps what it was told.
class PttLog : public Ptt {
 public:
  void Set(bool on) override {
    if (on != on_) changes.push_back(on);
    on_ = on;
  }
  bool On() const override { return on_; }
  std::vector<bool> changes;

 private:
  bool on_ = false;
};

TEST(AudioPort, RecordingDecodesToTheByteWhateverItsForm) {
  const std::string text = "CQ DE LA1TEST K\r\n";
  struct Case {
    const char* name;
    Recording r;
  } cases[] = {
      {"48 kHz mono", {}},
      {"11025 Hz stereo with an offset", {11025, 2, 0.3f, 1, 0.3}},
      {"8 kHz clipped", {8000, 1, 0, 4, 0.3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = TempPath("rx.wav");
    WriteRecording(path, text, c.r);
    std::string error;
    auto port = RecordingLine::Make(path, kCom1, {}, error);
    ASSERT_TRUE(port) << error;
    ASSERT_EQ(port->Open(":110,N,8,1,CS0,DS0"), kOk);
    std::string got;
    RunUntil(*port, [&] { got += ReadAll(*port); return port->RecordingDone(); }, 10);
    got += ReadAll(*port);
    EXPECT_EQ(got, text);
    EXPECT_TRUE(port->RecordingDone()) << "not played in real time";
    port->Close();
  }
}

TEST(AudioPort, NoiseNeverHangsAndSilenceGivesNothing) {
  const std::string path = TempPath("quiet.wav");
  WriteRecording(path, "", {48000, 1, 0, 0, 1.0});  // silence
  std::string error;
  auto port = RecordingLine::Make(path, kCom1, {}, error);
  ASSERT_TRUE(port) << error;
  ASSERT_EQ(port->Open(":110,N,8,1,CS0,DS0"), kOk);
  port->PortOut(kCom1 + kRegMcr, 0x00);  // not keyed
  std::vector<int> errors;
  std::string got;
  RunUntil(*port, [&] { got += ReadAll(*port, &errors); return port->RecordingDone(); }, 5);
  EXPECT_EQ(got, "");
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(port->TuningIndicator().readout.substr(0, 4), "----");
  EXPECT_EQ(port->NextDeadlineUs(), -1) << "a finished recording and no transmitter want no wake-ups";
}

TEST(AudioPort, BadRecordingsAreRefusedWithTheReason) {
  std::string error;
  EXPECT_FALSE(RecordingLine::Make(TempPath("missing.wav"), kCom1, {}, error));
  EXPECT_NE(error.find("missing.wav"), std::string::npos) << error;

  // A rate below what the modem takes (written plain: the modulator
  // itself does not run there).
  const std::string slow = TempPath("slow.wav");
  {
    SoundFileWriter w;
    ASSERT_TRUE(w.Open(slow, 4000, error)) << error;
    const std::vector<float> quiet(4000, 0.0f);
    ASSERT_TRUE(w.Write(quiet));
  }
  error.clear();
  EXPECT_FALSE(RecordingLine::Make(slow, kCom1, {}, error));
  EXPECT_NE(error.find("4000"), std::string::npos) << error;

  const std::string text = TempPath("text.wav");
  FILE* f = std::fopen(text.c_str(), "w");
  std::fputs("not a sound file\n", f);
  std::fclose(f);
  error.clear();
  EXPECT_FALSE(RecordingLine::Make(text, kCom1, {}, error));
  EXPECT_NE(error.find("text.wav"), std::string::npos) << error;
}

TEST(AudioPort, SentTextDecodesBackFromTheTransmitAudio) {
  const std::string silence = TempPath("silence.wav");
  WriteRecording(silence, "", {48000, 1, 0, 0, 0.2});
  const std::string out = TempPath("out.wav");
  AudioOptions options;
  options.txAudio = out;
  options.tones = {1275, 1475, true};  // reversed: space below mark, another pair
  std::string error;
  auto port = RecordingLine::Make(silence, kCom1, options, error);
  ASSERT_TRUE(port) << error;
  ASSERT_EQ(port->Open(":110,N,8,1,CS0,DS0"), kOk);
  port->PortOut(kCom1 + kRegMcr, 0x00);
  port->PortOut(kCom1 + kRegMcr, 0x03);  // keyed
  ASSERT_TRUE(port->Keyed());
  // A moment of mark tone first, for the far receiver to lock on.
  const std::int64_t leadEnd = MonotonicUs() + 300000;
  RunUntil(*port, [&] { return MonotonicUs() >= leadEnd; }, 1);
  const std::string text = "RYRY THE QUICK BROWN FOX 0123456789\r\n";
  std::size_t next = 0;
  // Written as the terminal writes: while the holding register is empty.
  RunUntil(*port, [&] {
    while (next < text.size() && (port->PortIn(kCom1 + kRegLsr) & 0x20))
      EXPECT_EQ(port->Write(static_cast<std::uint8_t>(text[next++])), kOk);
    return next == text.size() && (port->PortIn(kCom1 + kRegLsr) & 0x40);
  }, 10);
  ASSERT_EQ(next, text.size());
  ASSERT_TRUE(port->PortIn(kCom1 + kRegLsr) & 0x40) << "never drained";
  // Keyed a moment longer: idle mark after the last character.
  const std::int64_t tailEnd = MonotonicUs() + 300000;
  RunUntil(*port, [&] { return MonotonicUs() >= tailEnd; }, 1);
  port->PortOut(kCom1 + kRegMcr, 0x00);  // unkeyed once the last stop bit has gone
  EXPECT_FALSE(port->Keyed());
  port.reset();

  const rtty::testing::DecodedAudio sent = DecodeAudioFile(out, options.tones);
  ASSERT_TRUE(sent.opened) << sent.text;
  EXPECT_EQ(sent.channels, 1);
  EXPECT_EQ(sent.text, text);
  // The stop bit of the last character is in the file, and not much idle
  // after it: the line drained when the audio did.
  const double seconds = static_cast<double>(sent.frames) / sent.sampleRate;
  EXPECT_GT(seconds, static_cast<double>(text.size()) * 10 / kBaud);
}

TEST(AudioPort, CardDrainsAndReleasesPttOnlyOnceTheLastStopBitHasPlayed) {
  const std::string out = TempPath("card.wav");
  auto ptt = std::make_shared<PttLog>();
  AudioOptions options;
  options.txAudio = out;
  options.ptt = ptt;
  std::string error;
  auto port = CardLine::Make("null", kCom1, options, error);
  ASSERT_TRUE(port) << error;
  ASSERT_TRUE(port->card()) << port->TakeNotice();
  EXPECT_EQ(port->TakeNotice(), "");
  ASSERT_EQ(port->Open(":110,N,8,1,CS0,DS0"), kOk);
  // The channel opens with DTR up until the terminal writes its receive
  // pattern: the radio is not keyed for that.
  ASSERT_TRUE(port->PortIn(kCom1 + kRegMcr) & 0x01);
  EXPECT_TRUE(ptt->changes.empty()) << "keyed by the channel's open";
  port->PortOut(kCom1 + kRegMcr, 0x00);
  EXPECT_FALSE(port->card()->Playing()) << "playing while unkeyed";
  EXPECT_TRUE(ptt->changes.empty());
  port->PortOut(kCom1 + kRegMcr, 0x03);  // keyed: the mark tone starts
  EXPECT_TRUE(ptt->On());
  EXPECT_TRUE(port->card()->Playing());
  const std::int64_t leadEnd = MonotonicUs() + 200000;
  RunUntil(*port, [&] { return MonotonicUs() >= leadEnd; }, 1);

  const std::string text = "RYRY DE LA1TEST\r\n";
  ASSERT_TRUE(SendText(*port, text)) << "never drained";
  // What had left the card when the line said it had drained holds the
  // whole text, its last stop bit included.
  const std::int64_t played = port->card()->Played(MonotonicUs());
  EXPECT_TRUE(ptt->On()) << "released while keyed";
  port->PortOut(kCom1 + kRegMcr, 0x00);
  EXPECT_FALSE(ptt->On());
  EXPECT_FALSE(port->card()->Playing()) << "the idle mark after the text plays on unkeyed";
  EXPECT_EQ(ptt->changes, (std::vector<bool>{true, false}));
  EXPECT_EQ(port->card()->underruns(), 0u);
  port.reset();
  EXPECT_EQ(DecodeAudioFile(out, {}, played).text, text);
  EXPECT_EQ(DecodeAudioFile(out).text, text);
}

TEST(AudioPort, CardSentWithoutKeyingHoldsPttUntilPlayedAndNeverSpins) {
  auto ptt = std::make_shared<PttLog>();
  AudioOptions options;
  options.ptt = ptt;
  std::string error;
  auto port = CardLine::Make("null", kCom1, options, error);
  ASSERT_TRUE(port && port->card()) << error;
  ASSERT_EQ(port->Open(":110,N,8,1,CS0,DS0"), kOk);
  port->PortOut(kCom1 + kRegMcr, 0x00);
  ptt->changes.clear();
  // Idle: capture alone wakes the host, about once a period; a card that
  // is always ready must not make that a spin. (A slow machine wakes
  // less often, never more.)
  int wakeUps = 0;
  const std::int64_t idleEnd = MonotonicUs() + 1000000;
  RunUntil(*port, [&] { return ++wakeUps, MonotonicUs() >= idleEnd; }, 2);
  EXPECT_LE(wakeUps, 2 * 1000000 / AlsaSound::kCapturePeriodUs + 5);
  std::vector<int> errors;
  EXPECT_EQ(ReadAll(*port, &errors), "") << "silence decoded as text";
  EXPECT_TRUE(errors.empty());

  // A character sent with the transmitter unkeyed (a VOX station): the
  // audio plays, PTT follows it and drops once it has gone, as does
  // playback.
  ASSERT_TRUE(SendText(*port, "K"));
  EXPECT_EQ(ptt->changes, (std::vector<bool>{true, false}));
  wakeUps = 0;
  const std::int64_t afterEnd = MonotonicUs() + 300000;
  RunUntil(*port, [&] { return ++wakeUps, MonotonicUs() >= afterEnd; }, 1);
  EXPECT_FALSE(port->card()->Playing());
  EXPECT_LE(wakeUps, 2 * 300000 / AlsaSound::kCapturePeriodUs + 5);
}

TEST(AudioPort, MissingCardIsANoticeTriedAgainUntilItComes) {
  // The card is a PCM of a configuration file of this test's own, which
  // does not define it at first.
  const std::string conf = TempPath("asound.conf");
  std::remove(conf.c_str());
  const char* was = std::getenv("ALSA_CONFIG_PATH");
  const std::string before = was ? was : "";
  setenv("ALSA_CONFIG_PATH", (std::string(snd_config_topdir()) + "/alsa.conf:" + conf).c_str(), 1);
  struct Restore {
    bool had;
    std::string value;
    ~Restore() { had ? setenv("ALSA_CONFIG_PATH", value.c_str(), 1) : unsetenv("ALSA_CONFIG_PATH"); }
  } restore{was != nullptr, before};

  auto ptt = std::make_shared<PttLog>();
  AudioOptions options;
  options.ptt = ptt;
  std::string error;
  auto port = CardLine::Make("veltanorisk_card", kCom1, options, error);
  ASSERT_TRUE(port) << "a missing card is no error: " << error;
  EXPECT_FALSE(port->card());
  EXPECT_EQ(port->TakeNotice(), "COM1: SOUND DEVICE veltanorisk_card MISSING");
  ASSERT_EQ(port->Open(":110,N,8,1,CS0,DS0"), kOk);
  port->PortOut(kCom1 + kRegMcr, 0x03);
  EXPECT_FALSE(ptt->On()) << "keyed with no audio to send";
  // What is written waits for the card, with no time-out.
  EXPECT_EQ(port->Hold(), SendHold::kLineDown);
  ASSERT_EQ(port->Write('R'), kOk);
  ASSERT_EQ(port->Write('Y'), kOk);
  const std::int64_t retried = MonotonicUs() + CardLine::kRetryUs + 300000;
  RunUntil(*port, [&] { return MonotonicUs() >= retried; }, 3);
  EXPECT_FALSE(port->card());
  EXPECT_EQ(port->TakeNotice(), "") << "said again";
  EXPECT_EQ(port->Queued(), 2u);

  std::ofstream(conf) << "pcm.veltanorisk_card { type null }\n";
  RunUntil(*port, [&] { return port->card() != nullptr; }, 3);
  ASSERT_TRUE(port->card()) << "never picked up";
  EXPECT_EQ(port->TakeNotice(), "COM1: SOUND DEVICE veltanorisk_card BACK");
  // Still keyed by the terminal: the transmitter keys with the card's tone.
  EXPECT_TRUE(ptt->On());
  EXPECT_TRUE(port->card()->Playing());
  RunUntil(*port, [&] { return port->Queued() == 0; }, 3);
  EXPECT_EQ(port->Queued(), 0u) << "what waited went out";
  std::remove(conf.c_str());
}

// The strongest tone from 300 to 3100 Hz in samples [from, from + count).
double Strongest(const std::vector<float>& x, std::size_t from, std::size_t count, double rate) {
  double best = 0;
  double bestHz = 0;
  for (double hz = 300; hz <= 3100; hz += 2.5) {
    double re = 0;
    double im = 0;
    for (std::size_t n = from; n < from + count && n < x.size(); ++n) {
      re += x[n] * std::cos(2 * std::numbers::pi * hz * static_cast<double>(n) / rate);
      im += x[n] * std::sin(2 * std::numbers::pi * hz * static_cast<double>(n) / rate);
    }
    if (re * re + im * im > best) {
      best = re * re + im * im;
      bestHz = hz;
    }
  }
  return bestHz;
}

std::vector<float> ReadWav(const std::string& path, double& rate) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) return {};
  std::vector<float> x(static_cast<std::size_t>(info.frames));
  sf_readf_float(f, x.data(), info.frames);
  sf_close(f);
  rate = info.samplerate;
  return x;
}

TEST(AudioPort, TonesAreWhatTheCommandLineSaysOnTransmitAndReceive) {
  // --mark is the mark tone, --space (or mark + --shift) the space tone;
  // --reverse swaps them as a terminal unit's reverse switch does: the
  // pair stays where it is.
  struct Row {
    std::vector<std::string> args;
    double mark, space;
  } rows[] = {
      {{}, 2125, 2295},
      {{"--reverse"}, 2295, 2125},
      {{"--mark", "1585", "--reverse"}, 1755, 1585},
      {{"--mark", "1585", "--space", "1415"}, 1585, 1415},
      {{"--mark", "1585", "--space", "1415", "--reverse"}, 1415, 1585},
      {{"--mark", "1275", "--shift", "850", "--reverse"}, 2125, 1275},
  };
  const std::string silence = TempPath("tones_silence.wav");
  WriteRecording(silence, "", {48000, 1, 0, 0, 0.1});
  for (const Row& row : rows) {
    std::string words;
    for (const std::string& w : row.args) words += w + " ";
    SCOPED_TRACE(words);
    CommandLine line;
    std::string error;
    ASSERT_TRUE(ParseCommandLine(row.args, line, error)) << error;

    // Transmit: the lead of mark, then a byte of all space bits.
    line.port.txAudio = TempPath("tones_out.wav");
    auto port = OpenSerialPort("wav:" + silence, kCom1, line.port, error);
    ASSERT_TRUE(port) << error;
    ASSERT_EQ(port->Open(":110,N,8,1,CS0,DS0"), kOk);
    port->PortOut(kCom1 + kRegMcr, 0x00);
    port->PortOut(kCom1 + kRegMcr, 0x03);
    ASSERT_TRUE(SendText(*static_cast<SoundLine*>(port.get()), std::string(1, '\0')));
    port->PortOut(kCom1 + kRegMcr, 0x00);
    port.reset();
    double rate = 0;
    const std::vector<float> sent = ReadWav(line.port.txAudio, rate);
    ASSERT_GT(sent.size(), 0.24 * rate);
    // The lead (150 ms of mark) and the middle of the nine space bits after it.
    EXPECT_NEAR(Strongest(sent, 0, static_cast<std::size_t>(0.1 * rate), rate), row.mark, 3);
    EXPECT_NEAR(
        Strongest(sent, static_cast<std::size_t>(0.17 * rate), static_cast<std::size_t>(0.05 * rate), rate),
        row.space, 3);

    // Receive: a station keyed on exactly that pair.
    const std::string heard = TempPath("tones_in.wav");
    WriteRecording(heard, "RYRY", {}, {row.mark, row.space, false});
    line.port.txAudio.clear();
    auto in = OpenSerialPort("wav:" + heard, kCom1, line.port, error);
    ASSERT_TRUE(in) << error;
    auto& recording = *static_cast<RecordingLine*>(in.get());
    ASSERT_EQ(in->Open(":110,N,8,1,CS0,DS0"), kOk);
    std::string got;
    RunUntil(
        recording,
        [&] {
          got += ReadAll(recording);
          return recording.RecordingDone();
        },
        5);
    EXPECT_EQ(got + ReadAll(recording), "RYRY");
  }
}

TEST(AudioPort, TuningKeysMoveTheTonesOntoTheSignalAndSetTheLine) {
  // A station 60 Hz above the set tones: the aid shows the offset, the
  // right-arrow key moves the tones up 10 Hz at a time until it reads +0HZ,
  // and the transmitted tones have moved with them.
  const std::string heard = TempPath("offset.wav");
  WriteRecording(heard, std::string(40, 'R') + "\r\n", {22050, 1, 0, 1, 0.5}, modem::Tones{}.Moved(60));
  std::string error;
  auto port = RecordingLine::Make(heard, kCom1, {}, error);
  ASSERT_TRUE(port) << error;
  ASSERT_EQ(port->Open(":110,N,8,1,CS0,DS0"), kOk);
  const std::int64_t settled = MonotonicUs() + 1500000;
  RunUntil(
      *port, [&] { return MonotonicUs() >= settled; }, 2);
  // The offset shown, to the hertz the tone search finds it.
  auto offset = [&] {
    const std::string r = port->TuningIndicator().readout;
    const std::size_t at = r.find("HZ");
    EXPECT_EQ(r.substr(0, 4), "M+S ") << r;
    return at == std::string::npos ? 999 : std::atoi(r.substr(4, at - 4).c_str());
  };
  EXPECT_NEAR(offset(), 60, 2);
  const std::string readout = port->TuningIndicator().readout;
  EXPECT_EQ(readout[4], '+') << readout;
  EXPECT_NE(readout.find("DB SQ6 OPEN AFC ON"), std::string::npos) << readout;
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(port->TuningKey(Key::Extended(kKeyTonesUp)));
  EXPECT_EQ(port->tones(), (modem::Tones{2185, 2355, false}));
  EXPECT_NEAR(offset(), 0, 2);
  // The spectrum has the signal on the marked tones now.
  const TuningAid aid = port->TuningIndicator();
  ASSERT_EQ(aid.spectrum.size(), 40u);
  EXPECT_GE(aid.spectrum[static_cast<std::size_t>(aid.markCell)], 3);
  EXPECT_GE(aid.spectrum[static_cast<std::size_t>(aid.spaceCell)], 3);
  EXPECT_LT(aid.markCell, aid.spaceCell);

  // Two steps too far, then onto the signal found in one key.
  port->TuningKey(Key::Extended(kKeyTonesUp));
  port->TuningKey(Key::Extended(kKeyTonesUp));
  EXPECT_NEAR(offset(), -20, 2);
  EXPECT_TRUE(port->TuningKey(Key::Extended(kKeyCentre)));
  EXPECT_NEAR(port->tones().markHz, 2185, 2);
  EXPECT_EQ(port->tones().spaceHz - port->tones().markHz, 170);
  EXPECT_NEAR(offset(), 0, 1);

  // Squelch, AFC and reverse, each shown.
  EXPECT_TRUE(port->TuningKey(Key::Extended(kKeySquelchUp)));
  EXPECT_NE(port->TuningIndicator().readout.find(" SQ7 "), std::string::npos);
  for (int i = 0; i < 8; ++i) port->TuningKey(Key::Extended(kKeySquelchDown));
  EXPECT_EQ(port->squelch(), 0);
  EXPECT_NE(port->TuningIndicator().readout.find(" SQ OFF "), std::string::npos);
  EXPECT_TRUE(port->TuningKey(Key::Extended(kKeyAfc)));
  EXPECT_NE(port->TuningIndicator().readout.find(" AFC OFF"), std::string::npos);
  EXPECT_TRUE(port->TuningKey(Key::Extended(kKeyReverse)));
  EXPECT_TRUE(port->tones().reversed);
  EXPECT_EQ(port->tones().Mark(), port->tones().spaceHz);
  EXPECT_NE(port->TuningIndicator().readout.find(" REV"), std::string::npos);
  // Other keys are the terminal's.
  EXPECT_FALSE(port->TuningKey(Key::Extended(73)));  // PgUp
  EXPECT_FALSE(port->TuningKey(Key::Char('R')));

  // A logger's carrier is the centre of the pair: moved, both tones follow
  // with the shift kept, onto the signal as the keys put them; never past
  // what the line sends.
  EXPECT_NEAR(port->ToneCentreHz(), 2270, 2);
  EXPECT_TRUE(port->MoveToneCentre(2210));
  EXPECT_EQ(port->tones(), (modem::Tones{2125, 2295, true}));
  EXPECT_NEAR(offset(), 60, 2);
  EXPECT_TRUE(port->MoveToneCentre(2270));
  EXPECT_NEAR(offset(), 0, 2);
  EXPECT_FALSE(port->MoveToneCentre(3450));
  EXPECT_FALSE(port->MoveToneCentre(250));
  EXPECT_EQ(port->ToneCentreHz(), 2270);
}

}  // namespace
}  // namespace platform::host
