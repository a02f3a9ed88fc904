#include "modem/tone_search.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace modem {

namespace {

// A pair of tones counts as seen when it holds 1 + kDetect / sqrt(blocks
// averaged) times the power of the noise floor at the same two places.
constexpr double kDetect = 6;
// A tone shows on the indicator at this many times the floor.
constexpr double kShow = 4.0;

}  // namespace

ToneSearch::ToneSearch(double sampleRate, const Tones& tones, double rangeHz)
    : tones_(tones),
      range_(rangeHz),
      fft_(std::bit_ceil(static_cast<std::size_t>(sampleRate / 12))),
      binHz_(sampleRate / static_cast<double>(fft_.size())),
      window_(fft_.size()),
      block_(fft_.size()),
      work_(fft_.size()),
      slow_(fft_.size() / 2, 0.0f),
      fast_(fft_.size() / 2, 0.0f) {
  for (std::size_t i = 0; i < window_.size(); ++i) {
    window_[i] = static_cast<float>(
        0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(window_.size())));
  }
}

double ToneSearch::PowerAt(const std::vector<float>& spectrum, double hz) const {
  double bin = hz / binHz_;
  if (bin < 0 || bin >= static_cast<double>(spectrum.size() - 1)) return 0;
  std::size_t k = static_cast<std::size_t>(bin);
  double frac = bin - static_cast<double>(k);
  return spectrum[k] * (1 - frac) + spectrum[k + 1] * frac;
}

// Power-weighted mean frequency of the main lobe around hz, above floor.
double ToneSearch::Centroid(double hz, double floor, double& power) const {
  double centre = hz / binHz_;
  auto first = static_cast<std::ptrdiff_t>(std::floor(centre - 2));
  auto last = static_cast<std::ptrdiff_t>(std::ceil(centre + 2));
  double sum = 0;
  double weighted = 0;
  for (std::ptrdiff_t k = std::max<std::ptrdiff_t>(first, 0);
       k <= last && k < static_cast<std::ptrdiff_t>(slow_.size()); ++k) {
    double p = std::max(0.0, slow_[static_cast<std::size_t>(k)] - floor);
    sum += p;
    weighted += p * static_cast<double>(k);
  }
  power = sum;
  return sum > 0 ? weighted / sum * binHz_ : hz;
}

void ToneSearch::Analyse() {
  for (std::size_t i = 0; i < block_.size(); ++i) work_[i] = {block_[i] * window_[i], 0.0f};
  fft_.Forward(work_);
  double slowRate = std::max(0.04, 1.0 / (blocks_ + 1));
  ++blocks_;
  for (std::size_t k = 0; k < slow_.size(); ++k) {
    float p = std::norm(work_[k]);
    slow_[k] += static_cast<float>(slowRate) * (p - slow_[k]);
    fast_[k] += 0.5f * (p - fast_[k]);
  }

  double low = std::min(tones_.Mark(), tones_.Space());
  double high = std::max(tones_.Mark(), tones_.Space());
  auto firstBin = static_cast<std::size_t>(std::max(1.0, (low - range_ - 60) / binHz_));
  auto lastBin = static_cast<std::size_t>(std::min((high + range_ + 60) / binHz_, slow_.size() - 1.0));
  if (lastBin <= firstBin) return;
  std::vector<float> band(slow_.begin() + static_cast<std::ptrdiff_t>(firstBin),
                          slow_.begin() + static_cast<std::ptrdiff_t>(lastBin) + 1);
  std::nth_element(band.begin(), band.begin() + static_cast<std::ptrdiff_t>(band.size() / 2), band.end());
  double floor = band[band.size() / 2];
  if (floor <= 0) return;

  if (range_ > 0) {
    double step = binHz_ / 8;
    double best = 0;
    double bestOffset = 0;
    for (double offset = -range_; offset <= range_; offset += step) {
      double p = PowerAt(slow_, tones_.Mark() + offset) + PowerAt(slow_, tones_.Space() + offset);
      if (p > best) {
        best = p;
        bestOffset = offset;
      }
    }
    // Early blocks average little noise away: ask more of them.
    double averaged = std::min(blocks_, 49);
    if (blocks_ >= 4 && best >= 2 * floor * (1 + kDetect / std::sqrt(averaged))) {
      double markPower = 0;
      double spacePower = 0;
      double mark = Centroid(tones_.Mark() + bestOffset, floor, markPower) - tones_.Mark();
      double space = Centroid(tones_.Space() + bestOffset, floor, spacePower) - tones_.Space();
      // Weighted by power, so that a lone tone (an idle mark) does not
      // lean on the empty place of the other.
      if (markPower + spacePower > 0) {
        tuning_.offsetHz =
            std::clamp((mark * markPower + space * spacePower) / (markPower + spacePower), -range_, range_);
        tuning_.locked = true;
      }
    }
  }

  // The indicator's floor comes from the slow spectrum, which a keyed
  // signal hardly moves; its tones from the fast one.
  double mark = PowerAt(fast_, tones_.Mark() + tuning_.offsetHz) / floor;
  double space = PowerAt(fast_, tones_.Space() + tuning_.offsetHz) / floor;
  tuning_.markDb = static_cast<float>(10 * std::log10(std::max(mark, 1e-6)));
  tuning_.spaceDb = static_cast<float>(10 * std::log10(std::max(space, 1e-6)));
  bool markSeen = mark >= kShow;
  bool spaceSeen = space >= kShow;
  tuning_.state = markSeen && spaceSeen ? TuneState::Both
                  : markSeen           ? TuneState::Mark
                  : spaceSeen          ? TuneState::Space
                                       : TuneState::None;
}

}  // namespace modem
