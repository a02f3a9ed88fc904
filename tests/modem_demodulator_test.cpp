#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "modem/demodulator.h"
#include "modem/modulator.h"
#include "modem_channel.h"

namespace modem {
namespace {

using testing::EditDistance;

// A line from the modulator to the demodulator, with seeded white noise
// and a gain over time.
struct Line {
  ModulatorConfig tx;
  DemodulatorConfig rx;
  double snrDb = 100;  // in 2500 Hz
  std::uint64_t seed = 1;
  std::function<double(double seconds)> gain = [](double) { return 1.0; };
  double leadSeconds = 0;  // idle mark before the text
  double tailSeconds = 0.5;

  // Sends bytes back to back and returns what came out.
  std::vector<ReceivedByte> Run(const std::vector<std::uint8_t>& bytes, Demodulator* keep = nullptr) {
    Modulator modulator(tx);
    Demodulator own(rx);
    Demodulator& demodulator = keep != nullptr ? *keep : own;
    std::mt19937_64 random(seed);
    std::normal_distribution<float> noise = testing::WhiteNoise(tx.amplitude, snrDb, tx.sampleRate);
    std::vector<float> block(static_cast<std::size_t>(tx.sampleRate / 100));
    std::vector<ReceivedByte> out;
    auto run = [&](double seconds) {
      for (double t = 0; t < seconds; t += 0.01) {
        modulator.Generate(block);
        for (std::size_t i = 0; i < block.size(); ++i) {
          double at = static_cast<double>(modulator.position() - static_cast<std::int64_t>(block.size() - i)) /
                      tx.sampleRate;
          block[i] = static_cast<float>(block[i] * gain(at)) + noise(random);
        }
        demodulator.Process(block, out);
      }
    };
    run(leadSeconds);
    for (std::uint8_t b : bytes) modulator.SendByte(b, rx.framing);
    while (!modulator.Idle()) run(0.01);
    run(tailSeconds);
    return out;
  }
};

std::vector<std::uint8_t> RandomCodes(int count, int bits, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::vector<std::uint8_t> codes(static_cast<std::size_t>(count));
  for (std::uint8_t& c : codes) c = static_cast<std::uint8_t>(random() % (1u << bits));
  return codes;
}

std::vector<std::uint8_t> Bytes(const std::vector<ReceivedByte>& received, bool dropErrors = true) {
  std::vector<std::uint8_t> bytes;
  for (const ReceivedByte& r : received) {
    if (!dropErrors || !r.framingError) bytes.push_back(r.byte);
  }
  return bytes;
}

// Sets both ends of a line alike.
Line Matched(double sampleRate, double baud, Tones tones, Framing framing = {}) {
  Line line;
  line.tx.sampleRate = line.rx.sampleRate = sampleRate;
  line.tx.baud = line.rx.baud = baud;
  line.tx.tones = line.rx.tones = tones;
  line.rx.framing = framing;
  line.leadSeconds = 0.3;
  return line;
}

TEST(ModemDemodulator, CleanTextToTheByte) {
  struct Row {
    double rate;
    double baud;
    Tones tones;
  };
  const Row rows[] = {
      {48000, 1000.0 / 22, {2125, 2295, false}}, {48000, 1000.0 / 22, {2125, 2295, true}},
      {8000, 1000.0 / 22, {2125, 2295, false}},  {96000, 50, {2125, 2295, false}},
      {44100, 56.9, {1275, 1475, false}},        {48000, 74.2, {2125, 2550, false}},
      {11025, 75, {1275, 2125, true}},           {48000, 1000.0 / 22, {300, 470, false}},
      {22050, 50, {3000, 3170, false}},
  };
  for (const Row& row : rows) {
    Line line = Matched(row.rate, row.baud, row.tones);
    std::vector<std::uint8_t> codes;
    for (int pass = 0; pass < 3; ++pass) {
      for (int c = 0; c < 32; ++c) codes.push_back(static_cast<std::uint8_t>(c));
    }
    std::vector<ReceivedByte> got = line.Run(codes);
    EXPECT_EQ(Bytes(got, false), codes)
        << row.rate << " Hz, " << row.baud << " baud, mark " << row.tones.markHz << " space "
        << row.tones.spaceHz << (row.tones.reversed ? " reversed" : "");
    for (const ReceivedByte& r : got) EXPECT_FALSE(r.framingError || r.parityError);
  }
}

TEST(ModemDemodulator, ReversedShiftNeedsTheReversedSetting) {
  Line line = Matched(48000, 1000.0 / 22, {2125, 2295, true});
  std::vector<std::uint8_t> codes = RandomCodes(40, 5, 7);
  EXPECT_EQ(Bytes(line.Run(codes)), codes);
  line.rx.tones.reversed = false;
  EXPECT_NE(Bytes(line.Run(codes)), codes);
}

TEST(ModemDemodulator, NoisyTextWithinTheErrorBudget) {
  // 1% of 2000 characters at -6 dB, 0.1% at -4.5 dB (SNR in 2500 Hz);
  // bytes with a framing error count as lost.
  struct Row {
    double snrDb;
    double budget;
  };
  for (Row row : {Row{-6, 0.01}, Row{-4.5, 0.001}}) {
    Line line = Matched(48000, 1000.0 / 22, {});
    line.snrDb = row.snrDb;
    line.seed = 11;
    std::vector<std::uint8_t> codes = RandomCodes(2000, 5, 3);
    std::size_t errors = EditDistance(codes, Bytes(line.Run(codes)));
    EXPECT_LE(static_cast<double>(errors) / static_cast<double>(codes.size()), row.budget) << row.snrDb << " dB";
  }
}

TEST(ModemDemodulator, TonesOffTuneAreFollowed) {
  for (double offset : {-75.0, -50.0, 50.0, 75.0}) {
    Line line = Matched(48000, 1000.0 / 22, {});
    line.tx.tones = line.tx.tones.Moved(offset);
    line.snrDb = 0;
    line.leadSeconds = 0;
    // The first two seconds of text let the tone search settle.
    std::vector<std::uint8_t> codes = RandomCodes(200, 5, 5);
    Demodulator demodulator(line.rx);
    std::vector<std::uint8_t> got = Bytes(line.Run(codes, &demodulator));
    std::vector<std::uint8_t> tail(codes.end() - 120, codes.end());
    ASSERT_GE(got.size(), tail.size());
    std::vector<std::uint8_t> gotTail(got.end() - 120, got.end());
    EXPECT_EQ(gotTail, tail) << offset << " Hz";
    EXPECT_TRUE(demodulator.tuning().locked);
    EXPECT_NEAR(demodulator.tuning().offsetHz, offset, 3) << offset << " Hz";
  }
}

TEST(ModemDemodulator, TonesOffTuneWithoutAutomaticControlAreLost) {
  Line line = Matched(48000, 1000.0 / 22, {});
  line.tx.tones = line.tx.tones.Moved(50);
  line.rx.afcRangeHz = 0;
  std::vector<std::uint8_t> codes = RandomCodes(100, 5, 5);
  EXPECT_GT(EditDistance(codes, Bytes(line.Run(codes))), 30u);
}

TEST(ModemDemodulator, SenderTwoPercentOffSpeed) {
  for (double factor : {1.02, 0.98}) {
    Line line = Matched(48000, 1000.0 / 22, {});
    line.tx.baud *= factor;
    line.snrDb = 0;
    std::vector<std::uint8_t> codes = RandomCodes(300, 5, 9);
    Demodulator demodulator(line.rx);
    EXPECT_EQ(Bytes(line.Run(codes, &demodulator)), codes) << factor;
    EXPECT_NEAR(demodulator.speedRatio(), 1 / factor, 0.003);
  }
}

TEST(ModemDemodulator, AsciiAt110BaudWithParity) {
  const std::string text = "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 0123456789 ?!\r\n";
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  // Space parity and two stops (the terminal's ASCII), even, and 8 bits odd.
  for (const Framing framing : {Framing{7, Parity::Space, 4}, Framing{7, Parity::Even, 2}, Framing{8, Parity::Odd, 2}}) {
    Line line = Matched(48000, 110, {2125, 2295, false}, framing);
    line.snrDb = 10;
    std::vector<ReceivedByte> got = line.Run(bytes);
    EXPECT_EQ(Bytes(got, false), bytes) << framing.dataBits << " bits, parity " << int(framing.parity);
    for (const ReceivedByte& r : got)
      EXPECT_FALSE(r.parityError || r.framingError) << framing.dataBits << " bits, parity " << int(framing.parity);
  }
  // Odd parity received as even: every byte flagged, the text still there.
  Line line = Matched(48000, 110, {}, Framing{7, Parity::Even, 4});
  Modulator modulator(line.tx);
  Demodulator demodulator(line.rx);
  Framing odd{7, Parity::Odd, 4};
  std::vector<ReceivedByte> got;
  std::vector<float> block(480);
  for (int i = 0; i < 20; ++i) {
    modulator.Generate(block);
    demodulator.Process(block, got);
  }
  for (std::uint8_t b : bytes) modulator.SendByte(b, odd);
  while (!modulator.Idle() || got.size() < bytes.size()) {
    modulator.Generate(block);
    demodulator.Process(block, got);
  }
  EXPECT_EQ(Bytes(got, false), bytes);
  for (const ReceivedByte& r : got) EXPECT_TRUE(r.parityError);
}

TEST(ModemDemodulator, FramingErrorReported) {
  // A break as long as a frame between two characters: a frame of all
  // space whose stop bit is space too.
  Modulator modulator(ModulatorConfig{});
  Demodulator demodulator(DemodulatorConfig{});
  Framing baudot;
  std::vector<float> block(4800);
  std::vector<ReceivedByte> got;
  auto feed = [&](int blocks) {
    for (int i = 0; i < blocks; ++i) {
      modulator.Generate(block);
      demodulator.Process(block, got);
    }
  };
  feed(1);
  modulator.SendByte(0x03, baudot);
  feed(4);
  modulator.SendLevel(false, 15);
  feed(4);
  modulator.SendByte(0x1A, baudot);
  // Hunting looks two frames past a start edge: the idle after the last
  // frame brings it in.
  feed(8);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].byte, 0x03);
  EXPECT_FALSE(got[0].framingError);
  EXPECT_EQ(got[1].byte, 0x00);
  EXPECT_TRUE(got[1].framingError);
  EXPECT_EQ(got[2].byte, 0x1A);
  EXPECT_FALSE(got[2].framingError);
}

TEST(ModemDemodulator, ResynchronisesWithinTwoCharactersAfterAFade) {
  // The sender keeps sending while the signal fades to nothing for three
  // seconds; copy must be exact again from the third character after.
  const double charSeconds = 7.5 * 22e-3;
  const double fadeFrom = 0.3 + 40 * charSeconds;
  for (std::uint64_t seed : {1, 2, 3, 4}) {
    Line line = Matched(48000, 1000.0 / 22, {});
    line.snrDb = 6;
    line.seed = seed;
    line.gain = [&](double t) { return t >= fadeFrom && t < fadeFrom + 3 ? 0.0 : 1.0; };
    std::vector<std::uint8_t> codes = RandomCodes(120, 5, seed);
    std::vector<ReceivedByte> got = line.Run(codes);
    std::vector<std::uint8_t> before;
    std::vector<std::uint8_t> after;
    for (const ReceivedByte& r : got) {
      double t = static_cast<double>(r.sample) / 48000;
      if (t < fadeFrom - charSeconds) before.push_back(r.byte);
      if (t > fadeFrom + 3 + 2 * charSeconds) after.push_back(r.byte);
    }
    EXPECT_EQ(before, std::vector<std::uint8_t>(codes.begin(), codes.begin() + static_cast<std::ptrdiff_t>(before.size())));
    ASSERT_GE(after.size(), 40u);
    EXPECT_EQ(after, std::vector<std::uint8_t>(codes.end() - static_cast<std::ptrdiff_t>(after.size()), codes.end()))
        << "seed " << seed;
  }
}

TEST(ModemDemodulator, TuningIndicator) {
  Demodulator demodulator(DemodulatorConfig{});
  ModulatorConfig tx;
  tx.tones = tx.tones.Moved(30);
  Modulator modulator(tx);
  std::vector<float> block(4800);
  std::vector<ReceivedByte> got;
  std::mt19937_64 random(3);
  std::normal_distribution<float> noise(0.0f, 0.05f);
  auto feed = [&](double seconds, double signal) {
    for (double t = 0; t < seconds; t += 0.1) {
      modulator.Generate(block);
      for (float& x : block) x = static_cast<float>(x * signal) + noise(random);
      demodulator.Process(block, got);
    }
  };
  feed(2, 0);
  EXPECT_EQ(demodulator.tuning().state, TuneState::None);
  EXPECT_FALSE(demodulator.tuning().locked);
  for (std::uint8_t c : RandomCodes(11, 5, 1)) modulator.SendByte(c, Framing{});
  feed(1.8, 1);
  EXPECT_EQ(demodulator.tuning().state, TuneState::Both);
  EXPECT_NEAR(demodulator.tuning().offsetHz, 30, 3);
  feed(2, 1);  // idle: the mark tone alone
  EXPECT_EQ(demodulator.tuning().state, TuneState::Mark);
  EXPECT_GT(demodulator.tuning().markDb, 10);
  EXPECT_LT(demodulator.tuning().spaceDb, 6);
  for (int i = 0; i < 40; ++i) modulator.SendLevel(false, 30);  // a long break: space alone
  feed(2, 1);
  EXPECT_EQ(demodulator.tuning().state, TuneState::Space);
  feed(3, 0);  // gone: the offset holds
  EXPECT_EQ(demodulator.tuning().state, TuneState::None);
  EXPECT_NEAR(demodulator.tuning().offsetHz, 30, 3);
}

TEST(ModemDemodulator, NoiseAloneNeitherHangsNorFloods) {
  Demodulator demodulator(DemodulatorConfig{});
  std::mt19937_64 random(17);
  std::normal_distribution<float> noise(0.0f, 0.3f);
  std::vector<float> block(48000);
  std::vector<ReceivedByte> got;
  for (int second = 0; second < 20; ++second) {
    for (float& x : block) x = noise(random);
    demodulator.Process(block, got);
  }
  // A character takes 165 ms; noise cannot make them come faster than
  // one a bit or so.
  EXPECT_LT(got.size(), 20 * 45u);
  EXPECT_FALSE(demodulator.tuning().locked);
}

}  // namespace
}  // namespace modem

namespace modem {
namespace {

using testing::EditDistance;

// The frame of Baudot at 45.45 baud and 48 kHz, in samples, less the speed
// the receiver allows a sender: no two bytes start closer than this.
constexpr double kLeastBaudotGap = 7.5 * 48000 * 22e-3 * 0.96 - 2;

TEST(ModemDemodulator, StrongNeighbourNeitherRunsAwayNorDrawsTheTuning) {
  // A second station 250 Hz up, 10 dB stronger and hard keyed, over a
  // wanted signal at 0 dB SNR: the receiver used to decode one start edge
  // over and over here (17 s in), one call never returning.
  ModulatorConfig tx;
  Modulator wanted(tx);
  testing::Neighbour neighbour(tx, 250, 10, 0.1, 1);
  Demodulator demodulator(DemodulatorConfig{});
  std::mt19937_64 random(1);
  std::normal_distribution<float> noise = testing::WhiteNoise(tx.amplitude, 0, tx.sampleRate);
  std::vector<std::uint8_t> sent;
  std::vector<ReceivedByte> got;
  std::vector<float> block(4800);
  for (int i = 0; i < 250; ++i) {
    if (i == 3) {
      for (int k = 0; k < 140; ++k) sent.push_back(static_cast<std::uint8_t>(random() % 32));
      for (std::uint8_t c : sent) wanted.SendByte(c, Framing{});
    }
    wanted.Generate(block);
    neighbour.AddTo(block);
    for (float& x : block) x += noise(random);
    const std::size_t before = got.size();
    demodulator.Process(block, got);
    ASSERT_LE(got.size() - before, 2u) << "a tenth of a second holds less than a frame";
    for (std::size_t k = std::max<std::size_t>(before, 1); k < got.size(); ++k)
      ASSERT_GE(static_cast<double>(got[k].sample - got[k - 1].sample), kLeastBaudotGap);
    ASSERT_LT(std::fabs(demodulator.tuning().offsetHz), 10) << "drawn towards the neighbour at block " << i;
  }
  EXPECT_LE(EditDistance(sent, Bytes(got)), 2u);
}

TEST(ModemDemodulator, NotANumberInfiniteAndAbsurdSamplesAreSilence) {
  // Text with single bad samples in it and a stretch of them: the copy goes
  // on, losing at most the characters the stretch covers.
  ModulatorConfig tx;
  Modulator modulator(tx);
  Demodulator demodulator(DemodulatorConfig{});
  std::vector<std::uint8_t> sent = RandomCodes(60, 5, 4);
  std::vector<float> block(4800);
  std::vector<ReceivedByte> got;
  modulator.Generate(block);
  demodulator.Process(block, got);
  for (std::uint8_t c : sent) modulator.SendByte(c, Framing{});
  const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity(), 3e38f, -1e6f};
  for (int i = 0; !modulator.Idle() || i < 10; ++i) {
    modulator.Generate(block);
    if (i % 7 == 3) block[static_cast<std::size_t>(i * 613) % block.size()] = bad[i % 5];
    if (i == 50) std::fill(block.begin() + 1000, block.begin() + 1400, bad[0]);
    demodulator.Process(block, got);
    ASSERT_TRUE(std::isfinite(demodulator.view().snrDb));
    ASSERT_TRUE(std::isfinite(demodulator.tuning().offsetHz));
  }
  EXPECT_LE(EditDistance(sent, Bytes(got)), 1u);
  // And after all of it, still receiving.
  EXPECT_GT(got.size(), 55u);
  EXPECT_EQ(Bytes(got).back(), sent.back());
}

// What the receiver delivers from noise alone, and from a weak signal that
// starts after it.
TEST(ModemDemodulator, SquelchShutOnNoiseOpenOnAWeakSignal) {
  struct Noise {
    const char* name;
    float sigma;
    float pole;
  };
  for (const Noise& n : {Noise{"white, loud", 0.3f, 0}, Noise{"white, faint", 0.0003f, 0},
                         Noise{"falling to the high tones", 0.05f, 0.9f}, Noise{"silence", 0, 0}}) {
    testing::ColouredNoise noise(n.sigma, n.pole, 5);
    Demodulator demodulator(DemodulatorConfig{});
    Demodulator open = [] {
      DemodulatorConfig c;
      c.squelchDb = 0;
      return Demodulator(c);
    }();
    std::vector<float> block(48000);
    std::vector<ReceivedByte> got, unsquelched;
    for (int second = 0; second < 60; ++second) {
      for (float& x : block) x = noise();
      demodulator.Process(block, got);
      if (second < 10) open.Process(block, unsquelched);
    }
    EXPECT_EQ(Bytes(got).size(), 0u) << n.name;
    EXPECT_FALSE(demodulator.view().squelchOpen) << n.name;
    if (n.sigma > 0) {
      EXPECT_GT(Bytes(unsquelched).size(), 20u) << n.name << ": without the squelch noise prints";
    }
  }

  // -6 dB after ten seconds of the same noise: the text, and little lost at
  // its start.
  Line line = Matched(48000, 1000.0 / 22, {});
  line.snrDb = -6;
  line.seed = 21;
  line.leadSeconds = 10;
  line.gain = [](double t) { return t < 9.7 ? 0.0 : 1.0; };  // keys up 0.3 s before the text
  Demodulator demodulator(line.rx);
  std::vector<std::uint8_t> sent = RandomCodes(300, 5, 8);
  std::vector<std::uint8_t> got = Bytes(line.Run(sent, &demodulator));
  EXPECT_LE(EditDistance(sent, got), 4u);
  ASSERT_GE(got.size(), 10u);
  const std::vector<std::uint8_t> start(sent.begin() + 2, sent.begin() + 10);
  EXPECT_NE(std::search(got.begin(), got.begin() + 10, start.begin(), start.end()), got.begin() + 10)
      << "more than the first two characters lost, or something before them";
  EXPECT_TRUE(demodulator.view().squelchOpen);
}

}  // namespace
}  // namespace modem
