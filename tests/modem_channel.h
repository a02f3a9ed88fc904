// What lies between the modulator and the demodulator in the modem tests
// and the benchmarks, and how a copy is scored. Everything random is drawn
// from a generator seeded by the caller, so that a run repeats exactly.
//
// - White Gaussian noise for a signal-to-noise ratio measured in 2500 Hz.
// - Coloured noise: white noise tilted by a one-pole filter, as a
//   receiver's audio chain shapes band noise.
// - A neighbour: a second keyed signal of its own text, some hertz above
//   or below and some decibels stronger.
// - The Watterson model of an HF channel: two paths of equal mean power a
//   few milliseconds apart, each with a complex gain that fades (Rayleigh)
//   with a Gaussian Doppler spectrum (the CCIR "moderate" and "poor"
//   channels).
// - The edit distance between the codes sent and the codes received.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <numbers>
#include <random>
#include <vector>

#include "modem/framing.h"
#include "modem/modulator.h"

namespace modem::testing {

// Noise for a tone of the given peak amplitude at snrDb, the noise
// measured in 2500 Hz of bandwidth, at the given sample rate.
inline std::normal_distribution<float> WhiteNoise(double amplitude, double snrDb, double sampleRate) {
  const double signalPower = amplitude * amplitude / 2;
  // White noise spreads its power evenly up to half the sample rate.
  const double sigma = std::sqrt(signalPower / std::pow(10, snrDb / 10) / (2500 * 2 / sampleRate));
  return std::normal_distribution<float>(0.0f, static_cast<float>(sigma));
}

// White noise through a one-pole filter: pole above 0 tilts the spectrum
// down towards the high tones (a low-pass), below 0 up (a high-pass). The
// output has the white noise's power at the middle of the band, so the
// level is comparable.
class ColouredNoise {
 public:
  ColouredNoise(float sigma, float pole, std::uint64_t seed)
      : noise_(0.0f, sigma), pole_(pole), random_(seed) {
    // The gain of 1 / (1 - pole z^-1) at a quarter of the sample rate is
    // 1 / sqrt(1 + pole^2).
    gain_ = std::sqrt(1 + pole * pole);
  }
  float operator()() {
    state_ = noise_(random_) + pole_ * state_;
    return state_ / gain_;
  }

 private:
  std::normal_distribution<float> noise_;
  float pole_;
  std::mt19937_64 random_;
  float gain_ = 1;
  float state_ = 0;
};

// A second station keying random codes back to back at its own tones,
// level relative to the wanted signal's.
class Neighbour {
 public:
  // keyingBits: how long its tone changes take, in bits (a transmitter's
  // keying filter).
  Neighbour(const ModulatorConfig& wanted, double offsetHz, double levelDb, double keyingBits,
            std::uint64_t seed)
      : config_(Shifted(wanted, offsetHz, levelDb, keyingBits)), modulator_(config_), random_(seed) {}

  // Adds the neighbour's next samples to block.
  void AddTo(std::vector<float>& block) {
    while (modulator_.Idle()) {
      for (int i = 0; i < 8; ++i) modulator_.SendByte(static_cast<std::uint8_t>(random_() % 32), Framing{});
    }
    buffer_.resize(block.size());
    modulator_.Generate(buffer_);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] += buffer_[i];
  }

 private:
  static ModulatorConfig Shifted(ModulatorConfig c, double offsetHz, double levelDb, double keyingBits) {
    c.keyingBits = keyingBits;
    c.tones = c.tones.Moved(offsetHz);
    c.amplitude = static_cast<float>(c.amplitude * std::pow(10, levelDb / 20));
    // Its own clock: a little slower, so its bits slide past the wanted
    // signal's rather than sitting on them.
    c.baud *= 0.997;
    return c;
  }
  ModulatorConfig config_;
  Modulator modulator_;
  std::mt19937_64 random_;
  std::vector<float> buffer_;
};

// The CCIR channels of the Watterson model.
struct FadingChannel {
  double delayMs;
  double spreadHz;  // Doppler spread: twice the standard deviation of the Gaussian spectrum
};
inline constexpr FadingChannel kCcirModerate{1, 0.5};
inline constexpr FadingChannel kCcirPoor{2, 1};

// Two Rayleigh-faded paths of equal mean power (1/2 each, so the mean
// power of the signal is kept), the second delayed. A real signal is made
// analytic by a Hilbert transformer, each path's complex gain multiplies
// it, and the real part goes out; the output is late by the transformer's
// half length.
class Watterson {
 public:
  Watterson(double sampleRate, FadingChannel channel, std::uint64_t seed)
      : delay_(static_cast<std::size_t>(std::lround(channel.delayMs * 1e-3 * sampleRate))), random_(seed) {
    // Hilbert transformer: odd taps 2 / (pi n), Blackman-windowed.
    hilbert_.assign(2 * kHalf + 1, 0.0f);
    for (int n = -kHalf; n <= kHalf; ++n) {
      if (n % 2 == 0) continue;
      const double w = 0.42 + 0.5 * std::cos(std::numbers::pi * n / (kHalf + 1)) +
                       0.08 * std::cos(2 * std::numbers::pi * n / (kHalf + 1));
      hilbert_[static_cast<std::size_t>(n + kHalf)] = static_cast<float>(2 / (std::numbers::pi * n) * w);
    }
    history_.assign(hilbert_.size(), 0.0f);
    analytic_.assign(delay_ + 1, {});
    // The gains are drawn at a low rate and followed by linear
    // interpolation. A Gaussian power spectrum of standard deviation s has
    // the Gaussian filter exp(-(2 pi s t)^2) as its square root.
    const double sigma = channel.spreadHz / 2;
    gainStep_ = 1.0 / kGainRate;
    samplesPerGain_ = sampleRate / kGainRate;
    const double tSigma = 1 / (2 * std::numbers::pi * sigma * std::sqrt(2.0));  // of the filter's taps
    const int half = static_cast<int>(std::ceil(4 * tSigma * kGainRate));
    double energy = 0;
    for (int k = -half; k <= half; ++k) {
      const double t = k * gainStep_;
      const double h = std::exp(-std::pow(2 * std::numbers::pi * sigma * t, 2));
      shaping_.push_back(h);
      energy += h * h;
    }
    // Each path's gain has mean power 1/2: white complex noise of unit
    // power through taps of unit energy.
    for (double& h : shaping_) h /= std::sqrt(2 * energy);
    for (Path& p : paths_) {
      p.noise.assign(shaping_.size(), {});
      for (auto& z : p.noise) z = Draw();
      p.now = Filtered(p);
      Advance(p);
    }
  }

  float Process(float x) {
    // The transformer's centre tap is the delayed input; the rest is the
    // quadrature part.
    history_[at_] = x;
    at_ = (at_ + 1) % history_.size();
    float quadrature = 0;
    for (std::size_t k = 0; k < hilbert_.size(); ++k)
      quadrature += hilbert_[k] * history_[(at_ + k) % history_.size()];
    const float inPhase = history_[(at_ + kHalf) % history_.size()];
    analytic_.push_front({inPhase, quadrature});
    analytic_.pop_back();
    // Gains along their interpolation.
    if (++sinceGain_ >= samplesPerGain_) {
      sinceGain_ -= samplesPerGain_;
      for (Path& p : paths_) Advance(p);
    }
    const double u = sinceGain_ / samplesPerGain_;
    std::complex<float> out{};
    const std::complex<float> direct = analytic_.front();
    const std::complex<float> late = analytic_.back();
    const std::complex<double> g0 = paths_[0].now + (paths_[0].next - paths_[0].now) * u;
    const std::complex<double> g1 = paths_[1].now + (paths_[1].next - paths_[1].now) * u;
    out = std::complex<float>(g0) * direct + std::complex<float>(g1) * late;
    return out.real();
  }

 private:
  static constexpr int kHalf = 127;
  static constexpr double kGainRate = 200;  // gains a second
  struct Path {
    std::vector<std::complex<double>> noise;  // the filter's input, newest last
    std::complex<double> now, next;
  };
  std::complex<double> Draw() {
    return {normal_(random_) / std::numbers::sqrt2, normal_(random_) / std::numbers::sqrt2};
  }
  std::complex<double> Filtered(const Path& p) const {
    std::complex<double> sum{};
    for (std::size_t k = 0; k < shaping_.size(); ++k) sum += shaping_[k] * p.noise[k];
    return sum;
  }
  void Advance(Path& p) {
    p.noise.erase(p.noise.begin());
    p.noise.push_back(Draw());
    p.now = p.next;
    p.next = Filtered(p);
    if (p.now == std::complex<double>{}) p.now = p.next;
  }

  std::size_t delay_;
  std::mt19937_64 random_;
  std::normal_distribution<double> normal_{0.0, 1.0};
  std::vector<float> hilbert_;
  std::vector<float> history_;
  std::size_t at_ = 0;
  std::deque<std::complex<float>> analytic_;
  std::vector<double> shaping_;
  double gainStep_ = 0;
  double samplesPerGain_ = 1;
  double sinceGain_ = 0;
  Path paths_[2];
};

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
