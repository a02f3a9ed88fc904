#include "modem/modulator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace modem {
namespace {

// Power of x at hz (Goertzel over a Hann window, whose low sidelobes keep
// the strong tones out of a measurement far from them), per sample.
double PowerAt(const std::vector<float>& x, double hz, double rate) {
  double w = 2 * std::cos(2 * std::numbers::pi * hz / rate);
  double s1 = 0;
  double s2 = 0;
  const double n = static_cast<double>(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    double hann = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / n);
    double s0 = x[i] * hann + w * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  double power = s1 * s1 + s2 * s2 - w * s1 * s2;
  return power / static_cast<double>(x.size() * x.size());
}

TEST(ModemModulator, IdlesOnMark) {
  for (bool reversed : {false, true}) {
    ModulatorConfig config;
    config.tones.reversed = reversed;
    Modulator modulator(config);
    std::vector<float> x(4800);
    modulator.Generate(x);
    EXPECT_TRUE(modulator.Idle());
    double mark = PowerAt(x, config.tones.Mark(), 48000);
    double space = PowerAt(x, config.tones.Space(), 48000);
    EXPECT_GT(mark, 1000 * space) << reversed;
    EXPECT_NEAR(config.tones.Mark(), reversed ? 2295 : 2125, 1e-9);
  }
}

TEST(ModemModulator, FractionalBitLengthsDoNotDrift) {
  // 1000 Baudot characters at 45.45 baud and 74.2 baud: 1056.1 and 646.9
  // samples to the bit. The line goes idle on the sample where the last
  // stop bit ends, however many characters went before.
  for (double baud : {45.45, 74.2}) {
    ModulatorConfig config;
    config.baud = baud;
    config.keyingBits = 0;
    Modulator modulator(config);
    Framing baudot;
    for (int i = 0; i < 1000; ++i) modulator.SendByte(static_cast<std::uint8_t>(i % 32), baudot);
    std::vector<float> one(1);
    std::int64_t samples = 0;
    while (!modulator.Idle()) {
      modulator.Generate(one);
      ++samples;
    }
    double end = 1000 * 7.5 * 48000 / baud;
    EXPECT_EQ(samples, static_cast<std::int64_t>(std::ceil(end))) << baud;
  }
}

TEST(ModemModulator, PhaseContinuousWithoutClicks) {
  // Between neighbouring samples a sine at f moves at most
  // 2 A sin(pi f / rate); a phase jump at a bit boundary would exceed it.
  for (double keying : {0.0, 0.1}) {
    ModulatorConfig config;
    config.keyingBits = keying;
    config.tones = Tones{1000, 1850, false};
    config.sampleRate = 8000;
    Modulator modulator(config);
    for (int i = 0; i < 64; ++i) modulator.SendByte(static_cast<std::uint8_t>(i * 7), Framing{});
    std::vector<float> x(8000 * 12);
    modulator.Generate(x);
    double limit = 2 * config.amplitude * std::sin(std::numbers::pi * 1850 / 8000) * 1.0001;
    double largest = 0;
    for (std::size_t i = 1; i < x.size(); ++i) largest = std::max(largest, std::fabs(double(x[i]) - x[i - 1]));
    EXPECT_LE(largest, limit) << keying;
  }
}

TEST(ModemModulator, ShapedKeyingKeepsTheSpectrumNarrow) {
  auto splatter = [](double keying) {
    ModulatorConfig config;
    config.keyingBits = keying;
    Modulator modulator(config);
    std::mt19937_64 random(5);
    for (int i = 0; i < 200; ++i) modulator.SendByte(static_cast<std::uint8_t>(random() % 32), Framing{});
    std::vector<float> x(48000 * 10);
    modulator.Generate(x);
    double far = 0;
    for (double hz = 1500; hz <= 1700; hz += 10) far += PowerAt(x, hz, 48000);
    for (double hz = 2700; hz <= 2900; hz += 10) far += PowerAt(x, hz, 48000);
    return far;
  };
  // Hard keying spreads sidebands far from the tones; the raised-cosine
  // transitions cut them by more than 10 dB.
  EXPECT_LT(splatter(0.1), splatter(0) / 10);
}

}  // namespace
}  // namespace modem
