// The audio modem on the air: copy against SNR, characters printed from
// noise alone, copy beside a strong neighbour and through fading, and the
// receiver's CPU use.
//
// Every copy run sends random Baudot codes from the modulator at 45.45
// baud, 170 Hz shift, 48 kHz, after a lead of noise alone (10 s unless
// told), through the channel of the table (white Gaussian noise from a
// fixed seed, SNR in 2500 Hz; a neighbour; Watterson fading), into the
// demodulator with its default squelch. Character errors are the edit
// distance between the codes sent and every byte delivered (what noise
// let through before the signal and what the squelch lost count too),
// over the number sent; bytes with a framing error count as lost, as the
// terminal drops them. The ideal column is a non-coherent FSK receiver
// with perfect timing: bit error rate 0.5 exp(-Eb/2N0), 7 bits a character.
//
//   modem_snr [--table snr|noise|neighbour|fading|all] [--chars N] [--minutes M] [--lead S] [--squelch DB]
#include <time.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "modem/demodulator.h"
#include "modem/modulator.h"
#include "modem_channel.h"

namespace {

using modem::testing::EditDistance;

constexpr double kRate = 48000;
constexpr double kBaud = 1000.0 / 22.0;
constexpr std::size_t kBlock = 4800;

int chars = 2000;
double leadSeconds = 10;
int squelch = modem::kDefaultSquelchDb;
std::vector<double> fadingSnrs = {0, 5, 10, 20};
std::vector<double> snrs = {-12, -11, -10, -9, -8, -7, -6, -5, -4, -3, -2, -1, 0};

std::vector<double> List(std::string list) {
  std::vector<double> values;
  for (std::size_t at = 0; at < list.size();) {
    values.push_back(std::atof(list.c_str() + at));
    const std::size_t comma = list.find(',', at);
    at = comma == std::string::npos ? list.size() : comma + 1;
  }
  return values;
}
bool poorOnly = false;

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

struct Channel {
  double snrDb = 0;
  std::optional<double> neighbourHz;
  double neighbourDb = 0;
  double neighbourKeying = 0.3;  // its tone changes, in bits
  std::optional<modem::testing::FadingChannel> fading;
};

struct Copy {
  double cer = 0;
  std::size_t lost = 0;  // of the first characters, before the first one right
  double audioSeconds = 0;
  double receiveSeconds = 0;
};

modem::DemodulatorConfig Receiver() {
  modem::DemodulatorConfig rx;
  rx.sampleRate = kRate;
  rx.baud = kBaud;
  rx.squelchDb = squelch;
  return rx;
}

// Sends `chars` random codes through the channel after the lead of noise.
Copy Measure(const Channel& channel, std::uint64_t seed) {
  modem::ModulatorConfig tx;
  tx.sampleRate = kRate;
  tx.baud = kBaud;
  modem::Modulator modulator(tx);
  modem::Demodulator demodulator(Receiver());
  std::mt19937_64 random(seed);
  std::normal_distribution<float> noise = modem::testing::WhiteNoise(tx.amplitude, channel.snrDb, kRate);
  std::unique_ptr<modem::testing::Neighbour> neighbour;
  if (channel.neighbourHz) {
    neighbour = std::make_unique<modem::testing::Neighbour>(tx, *channel.neighbourHz, channel.neighbourDb,
                                                            channel.neighbourKeying, seed + 77);
  }
  std::unique_ptr<modem::testing::Watterson> fading;
  if (channel.fading) fading = std::make_unique<modem::testing::Watterson>(kRate, *channel.fading, seed + 99);

  std::vector<std::uint8_t> sent(static_cast<std::size_t>(chars));
  for (std::uint8_t& code : sent) code = static_cast<std::uint8_t>(random() % 32);
  std::vector<modem::ReceivedByte> received;
  std::vector<float> block(kBlock);
  Copy copy;
  std::int64_t samples = 0;
  // Lead: the channel without the signal; then the signal keys up with a
  // moment of mark before its text, and stays a second after it.
  const auto lead = static_cast<std::int64_t>(leadSeconds * kRate);
  bool queued = false;
  std::int64_t tail = -1;
  while (tail < 0 || samples < tail) {
    const bool on = samples >= lead;
    if (on) {
      if (!queued && samples >= lead + static_cast<std::int64_t>(0.3 * kRate)) {
        for (std::uint8_t code : sent) modulator.SendByte(code, modem::Framing{});
        queued = true;
      }
      modulator.Generate(block);
      if (queued && tail < 0 && modulator.Idle()) tail = samples + static_cast<std::int64_t>(kRate);
    } else {
      std::fill(block.begin(), block.end(), 0.0f);
    }
    if (fading) {
      for (float& x : block) x = fading->Process(x);
    }
    if (neighbour) neighbour->AddTo(block);
    for (float& x : block) x += noise(random);
    const double t0 = ThreadSeconds();
    demodulator.Process(block, received);
    copy.receiveSeconds += ThreadSeconds() - t0;
    samples += static_cast<std::int64_t>(block.size());
  }
  copy.audioSeconds = static_cast<double>(samples) / kRate;
  std::vector<std::uint8_t> got;
  for (const modem::ReceivedByte& r : received) {
    if (!r.framingError) got.push_back(r.byte);
  }
  copy.cer = static_cast<double>(EditDistance(sent, got)) / static_cast<double>(sent.size());
  return copy;
}

double audioTotal = 0;
double receiveTotal = 0;

Copy Counted(const Channel& channel, std::uint64_t seed) {
  Copy c = Measure(channel, seed);
  audioTotal += c.audioSeconds;
  receiveTotal += c.receiveSeconds;
  return c;
}

void SnrTable() {
  std::printf("\nCopy against SNR: %d characters a point after %.0f s of noise, squelch %d dB\n\n", chars,
              leadSeconds, squelch);
  std::printf("| SNR dB (2500 Hz) | character errors | ideal receiver |\n|---:|---:|---:|\n");
  std::uint64_t seed = 1;
  for (double s : snrs) {
    Channel c;
    c.snrDb = s;
    Copy copy = Counted(c, seed++);
    std::printf("| %.0f | %.2f%% | %.2f%% |\n", s, 100 * copy.cer, 100 * IdealCer(s));
    std::fflush(stdout);
  }
}

void NeighbourTable() {
  std::printf("\nA second station keying beside the wanted one, wanted signal at 0 dB SNR, %d characters\n\n",
              chars);
  std::printf("| neighbour | +10 dB | +20 dB | +10 dB, hard keyed | +20 dB, hard keyed |\n");
  std::printf("|---|---:|---:|---:|---:|\n");
  std::uint64_t seed = 100;
  for (double hz : {250.0, -250.0, 400.0, -400.0}) {
    std::printf("| %+.0f Hz |", hz);
    for (double keying : {0.3, 0.1}) {
      for (double db : {10.0, 20.0}) {
        Channel c;
        c.snrDb = 0;
        c.neighbourHz = hz;
        c.neighbourDb = db;
        c.neighbourKeying = keying;
        std::printf(" %.2f%% |", 100 * Counted(c, seed++).cer);
        std::fflush(stdout);
      }
    }
    std::printf("\n");
  }
}

void FadingTable() {
  std::printf("\nWatterson fading, two equal Rayleigh paths, %d characters\n\n", chars);
  std::printf("| channel | 0 dB | +5 dB | +10 dB | +20 dB |\n|---|---:|---:|---:|---:|\n");
  struct Named {
    const char* name;
    modem::testing::FadingChannel channel;
  };
  std::uint64_t seed = 200;
  for (const Named& n : {Named{"CCIR moderate (1 ms, 0.5 Hz)", modem::testing::kCcirModerate},
                         Named{"CCIR poor (2 ms, 1 Hz)", modem::testing::kCcirPoor}}) {
    if (poorOnly && n.channel.delayMs < 2) continue;
    std::printf("| %s |", n.name);
    for (double snr : fadingSnrs) {
      Channel c;
      c.snrDb = snr;
      c.fading = n.channel;
      std::printf(" %.2f%% |", 100 * Counted(c, seed++).cer);
      std::fflush(stdout);
    }
    std::printf("\n");
  }
}

// Characters delivered from noise alone over `minutes`.
double NoiseRate(const std::function<float()>& source, double minutes) {
  modem::Demodulator demodulator(Receiver());
  std::vector<float> block(kBlock);
  std::vector<modem::ReceivedByte> received;
  const auto blocks = static_cast<std::int64_t>(minutes * 60 * kRate / kBlock);
  for (std::int64_t i = 0; i < blocks; ++i) {
    for (float& x : block) x = source();
    const double t0 = ThreadSeconds();
    demodulator.Process(block, received);
    receiveTotal += ThreadSeconds() - t0;
  }
  audioTotal += minutes * 60;
  std::size_t printed = 0;
  for (const modem::ReceivedByte& r : received) printed += r.framingError ? 0 : 1;
  return static_cast<double>(printed) / minutes;
}

void NoiseTable(double minutes) {
  std::printf("\nNoise alone, %.0f minutes each, squelch %d dB: characters delivered a minute\n\n", minutes,
              squelch);
  std::printf("| noise | characters a minute |\n|---|---:|\n");
  struct Row {
    const char* name;
    float sigma;
    float pole;
  };
  const Row rows[] = {
      {"silence", 0, 0},
      {"white, 0.001 rms (-60 dBFS)", 0.001f, 0},
      {"white, 0.03 rms (-30 dBFS)", 0.03f, 0},
      {"white, 0.3 rms (-10 dBFS)", 0.3f, 0},
      {"coloured, falling to the high tones, 0.05 rms", 0.05f, 0.9f},
      {"coloured, rising to the high tones, 0.05 rms", 0.05f, -0.9f},
  };
  std::uint64_t seed = 300;
  for (const Row& row : rows) {
    modem::testing::ColouredNoise noise(row.sigma, row.pole, seed++);
    std::printf("| %s | %.2f |\n", row.name, NoiseRate([&] { return noise(); }, minutes));
    std::fflush(stdout);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string table = "all";
  double minutes = 10;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--chars") == 0) chars = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--table") == 0) table = argv[i + 1];
    if (std::strcmp(argv[i], "--minutes") == 0) minutes = std::atof(argv[i + 1]);
    if (std::strcmp(argv[i], "--lead") == 0) leadSeconds = std::atof(argv[i + 1]);
    if (std::strcmp(argv[i], "--squelch") == 0) squelch = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--fading") == 0) {
      // The SNRs of the fading table, and "poor:" to run that channel alone.
      std::string list = argv[i + 1];
      if (list.rfind("poor:", 0) == 0) poorOnly = true, list = list.substr(5);
      fadingSnrs = List(list);
    }
    if (std::strcmp(argv[i], "--snr") == 0) snrs = List(argv[i + 1]);
  }
  const bool all = table == "all";
  if (all || table == "snr") SnrTable();
  if (all || table == "noise") NoiseTable(minutes);
  if (all || table == "neighbour") NeighbourTable();
  if (all || table == "fading") FadingTable();
  std::printf("\nReceive CPU at 48 kHz over %.0f s of audio: %.3f%% of one core\n", audioTotal,
              100 * receiveTotal / audioTotal);
  return 0;
}
