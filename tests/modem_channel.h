// What lies between the modulator and the demodulator in the modem tests
// and the SNR benchmark, and how a copy is scored: white Gaussian noise
// for a signal-to-noise ratio, drawn from the caller's seeded generator so
// that a run repeats exactly, and the edit distance between the codes sent
// and the codes received.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

namespace modem::testing {

// Noise for a tone of the given peak amplitude at snrDb, the noise
// measured in 2500 Hz of bandwidth, at the given sample rate.
inline std::normal_distribution<float> WhiteNoise(double amplitude, double snrDb, double sampleRate) {
  const double signalPower = amplitude * amplitude / 2;
  // White noise spreads its power evenly up to half the sample rate.
  const double sigma = std::sqrt(signalPower / std::pow(10, snrDb / 10) / (2500 * 2 / sampleRate));
  return std::normal_distribution<float>(0.0f, static_cast<float>(sigma));
}

// The fewest insertions, deletions and substitutions that turn a into b:
// a lost or an extra character costs one, not a shifted tail.
template <typename Code>
std::size_t EditDistance(const std::vector<Code>& a, const std::vector<Code>& b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = up;
    }
  }
  return row[b.size()];
}

}  // namespace modem::testing
