// Copy of the audio modem at low signal-to-noise ratios, and its CPU use.
//
// For each condition and each SNR from -12 to 0 dB (and -4.5 dB) a random
// run of Baudot codes is sent through the modulator at 45.45 baud, 170 Hz
// shift, 48 kHz, white Gaussian noise is added from a fixed seed (SNR in a
// 2500 Hz bandwidth), and the demodulator's output is compared with what
// was sent: character errors are the edit distance between the two code
// runs over the number sent. Bytes with a framing error count as lost, as
// the terminal drops them. The ideal column is a non-coherent FSK receiver
// with perfect timing: bit error rate 0.5 exp(-Eb/2N0), 7 bits a character.
//
//   modem_snr [--chars N] [--only on|offset|speed|fade] [--afc HZ] [--keying BITS]
//
// Conditions: on tune; the signal 50 Hz above the set tones; the sender 2%
// fast; a 3-second fade to nothing and back every 120 characters (the
// characters the fade touches and the two after it are not counted).
#include <time.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "modem/demodulator.h"
#include "modem/modulator.h"
#include "modem_channel.h"

namespace {

constexpr double kRate = 48000;
constexpr double kBaud = 1000.0 / 22.0;
constexpr int kPreamble = 12;  // characters sent before the counted text
double afcRange = 100;
double keyingBits = 0.1;

double ThreadSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double IdealCer(double snrDb) {
  double ebn0 = std::pow(10, snrDb / 10) * 2500 / kBaud;
  double ber = 0.5 * std::exp(-ebn0 / 2);
  return 1 - std::pow(1 - ber, 7);
}

enum class Condition { OnTune, Offset, Speed, Fade };

struct Run {
  double cer = 0;
  std::size_t counted = 0;
  double audioSeconds = 0;
  double receiveSeconds = 0;
  double transmitSeconds = 0;
};

Run Measure(Condition condition, double snrDb, int chars, std::uint64_t seed) {
  modem::ModulatorConfig tx;
  tx.sampleRate = kRate;
  tx.baud = condition == Condition::Speed ? kBaud * 1.02 : kBaud;
  tx.keyingBits = keyingBits;
  if (condition == Condition::Offset) tx.tones.markHz += 50;
  modem::Modulator modulator(tx);
  modem::DemodulatorConfig rx;
  rx.sampleRate = kRate;
  rx.baud = kBaud;
  rx.afcRangeHz = afcRange;
  modem::Demodulator demodulator(rx);

  modem::Framing baudot;
  std::mt19937_64 random(seed);
  const double charSamples = baudot.HalfBits() * kRate / (2 * tx.baud);
  // With a fade every 120 characters, send enough to count `chars`.
  int total = kPreamble + chars + (condition == Condition::Fade ? (chars / 110 + 1) * 25 : 0);
  std::vector<int> sent(static_cast<std::size_t>(total));
  for (int& code : sent) code = static_cast<int>(random() % 32);
  for (int code : sent) modulator.SendByte(static_cast<std::uint8_t>(code), baudot);
  const double first = std::ceil(tx.keyingBits * charSamples / baudot.HalfBits());  // the modulator's anchor
  auto startOf = [&](int i) { return first + i * charSamples; };

  // Fades: 3 s of nothing between 50 ms ramps, starting every 120
  // characters after the preamble; the gain and the windows not counted.
  const double fadeEvery = 120 * charSamples;
  const double ramp = 0.05 * kRate;
  const double fadeLength = 3 * kRate + 2 * ramp;
  auto fadeStartOf = [&](double t) {
    double since = t - startOf(kPreamble + 60);
    if (condition != Condition::Fade || since < 0) return -1.0;
    return startOf(kPreamble + 60) + std::floor(since / fadeEvery) * fadeEvery;
  };
  auto gain = [&](double t) {
    double start = fadeStartOf(t);
    if (start < 0) return 1.0;
    double in = t - start;
    if (in >= fadeLength) return 1.0;
    if (in < ramp) return 1 - in / ramp;
    if (in > fadeLength - ramp) return (in - (fadeLength - ramp)) / ramp;
    return 0.0;
  };
  // A character is not counted when any of it is in a fade, nor in the two
  // characters after one.
  auto inFade = [&](double t) {
    double start = fadeStartOf(t);
    return start >= 0 && t - start < fadeLength + 2 * charSamples;
  };
  auto counted = [&](double t) {
    if (t < startOf(kPreamble) - charSamples / 2) return false;
    return !inFade(t) && !inFade(t + charSamples);
  };

  std::normal_distribution<float> noise = modem::testing::WhiteNoise(tx.amplitude, snrDb, kRate);

  Run run;
  std::vector<float> block(4800);
  std::vector<modem::ReceivedByte> received;
  const std::int64_t end = static_cast<std::int64_t>(startOf(total) + 2 * charSamples);
  for (std::int64_t n = 0; n < end; n += static_cast<std::int64_t>(block.size())) {
    double t0 = ThreadSeconds();
    modulator.Generate(block);
    double t1 = ThreadSeconds();
    for (std::size_t i = 0; i < block.size(); ++i) {
      block[i] = static_cast<float>(block[i] * gain(static_cast<double>(n) + static_cast<double>(i))) + noise(random);
    }
    double t2 = ThreadSeconds();
    demodulator.Process(block, received);
    double t3 = ThreadSeconds();
    run.transmitSeconds += t1 - t0;
    run.receiveSeconds += t3 - t2;
  }
  run.audioSeconds = static_cast<double>(end) / kRate;

  std::vector<int> want;
  for (int i = 0; i < total; ++i) {
    if (counted(startOf(i))) want.push_back(sent[static_cast<std::size_t>(i)]);
  }
  std::vector<int> got;
  // A received byte is placed by its start edge on the nearest character
  // slot, so that both sides leave out the same slots.
  for (const modem::ReceivedByte& r : received) {
    double slot = std::round((static_cast<double>(r.sample) - first) / charSamples);
    if (!r.framingError && counted(startOf(static_cast<int>(slot)))) got.push_back(r.byte);
  }
  run.counted = want.size();
  run.cer = static_cast<double>(modem::testing::EditDistance(want, got)) / static_cast<double>(want.size());
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  int chars = 2000;
  std::string only;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--chars") == 0) chars = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--only") == 0) only = argv[i + 1];
    if (std::strcmp(argv[i], "--afc") == 0) afcRange = std::atof(argv[i + 1]);
    if (std::strcmp(argv[i], "--keying") == 0) keyingBits = std::atof(argv[i + 1]);
  }
  struct Named {
    Condition condition;
    const char* key;
    const char* title;
  };
  const Named conditions[] = {
      {Condition::OnTune, "on", "on tune"},
      {Condition::Offset, "offset", "signal 50 Hz above the set tones"},
      {Condition::Speed, "speed", "sender 2% fast"},
      {Condition::Fade, "fade", "3 s fade to nothing and back every 120 characters"},
  };
  std::vector<double> snrs;
  for (int s = -12; s <= 0; ++s) {
    snrs.push_back(s);
    if (s == -5) snrs.push_back(-4.5);
  }
  double audio = 0;
  double receive = 0;
  double transmit = 0;
  std::uint64_t seed = 1;
  for (const Named& c : conditions) {
    if (!only.empty() && only != c.key) continue;
    std::printf("\n%s: 45.45 baud, 170 Hz shift, %d characters a point\n", c.title, chars);
    std::printf("  SNR dB    our CER    ideal CER\n");
    for (double snr : snrs) {
      Run run = Measure(c.condition, snr, chars, seed++);
      std::printf("  %6.1f   %8.3f%%   %8.3f%%   (%zu counted)\n", snr, 100 * run.cer, 100 * IdealCer(snr),
                  run.counted);
      std::fflush(stdout);
      audio += run.audioSeconds;
      receive += run.receiveSeconds;
      transmit += run.transmitSeconds;
    }
  }
  std::printf("\nCPU at 48 kHz over %.0f s of audio: receive %.3f%% of one core, transmit %.3f%%\n", audio,
              100 * receive / audio, 100 * transmit / audio);
  return 0;
}
