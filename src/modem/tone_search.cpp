#include "modem/tone_search.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace modem {

namespace {

// A pair of tones counts as seen when each holds 1 + kDetect / sqrt(blocks
// averaged) times the power of the noise floor.
constexpr double kDetect = 6;
// Each tone of a pair holds this much more power than the gap between them.
constexpr double kOverGap = 1.5;
// A tone shows on the indicator at this many times the floor.
constexpr double kShow = 4.0;
// The squelch's floor is taken this far either side of the tone pair,
constexpr double kFloorMarginHz = 350;
// ... leaving out this much beside each tone (the signal's own sidebands).
constexpr double kFloorGapHz = 60;

}  // namespace

ToneSearch::ToneSearch(double sampleRate, const Tones& tones, double rangeHz)
    : tones_(tones),
      range_(rangeHz),
      fft_(std::bit_ceil(static_cast<std::size_t>(sampleRate / 12))),
      binHz_(sampleRate / static_cast<double>(fft_.size())),
      window_(fft_.size()),
      block_(fft_.size()),
      work_(fft_.size()),
      raw_(fft_.size() / 2, 0.0f),
      slow_(fft_.size() / 2, 0.0f),
      fast_(fft_.size() / 2, 0.0f) {
  for (std::size_t i = 0; i < window_.size(); ++i) {
    window_[i] = static_cast<float>(
        0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(window_.size())));
    windowPower_ += window_[i] * window_[i];
  }
}

void ToneSearch::SetTones(const Tones& tones) {
  const double moved = tones.Low() - tones_.Low();
  tones_ = tones;
  tuning_.offsetHz -= moved;
}

double ToneSearch::PowerAt(const std::vector<float>& spectrum, double hz) const {
  double bin = hz / binHz_;
  if (bin < 0 || bin >= static_cast<double>(spectrum.size() - 1)) return 0;
  std::size_t k = static_cast<std::size_t>(bin);
  double frac = bin - static_cast<double>(k);
  return spectrum[k] * (1 - frac) + spectrum[k + 1] * frac;
}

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

double ToneSearch::Median(const std::vector<float>& spectrum, double lowHz, double highHz) {
  auto first = static_cast<std::size_t>(std::max(1.0, lowHz / binHz_));
  auto last = static_cast<std::size_t>(std::clamp(highHz / binHz_, 1.0, spectrum.size() - 1.0));
  if (last <= first) return 0;
  band_.assign(spectrum.begin() + static_cast<std::ptrdiff_t>(first),
               spectrum.begin() + static_cast<std::ptrdiff_t>(last) + 1);
  std::nth_element(band_.begin(), band_.begin() + static_cast<std::ptrdiff_t>(band_.size() / 2), band_.end());
  return band_[band_.size() / 2];
}

void ToneSearch::Analyse() {
  for (std::size_t i = 0; i < block_.size(); ++i) work_[i] = {block_[i] * window_[i], 0.0f};
  fft_.Forward(work_);
  double slowRate = std::max(0.04, 1.0 / (blocks_ + 1));
  ++blocks_;
  for (std::size_t k = 0; k < slow_.size(); ++k) {
    float p = std::norm(work_[k]);
    raw_[k] = p;
    slow_[k] += static_cast<float>(slowRate) * (p - slow_[k]);
    fast_[k] += 0.5f * (p - fast_[k]);
  }

  // The squelch's view of this block: the listened tones against the
  // floor around them, both from this block alone (the median of single
  // bins of noise is ln 2 of their mean).
  const double low = tones_.Low() + listen_;
  const double high = tones_.High() + listen_;
  const double mark = tones_.Mark() + listen_;
  const double space = tones_.Space() + listen_;
  level_.end = taken_;
  level_.tones = static_cast<float>((PowerAt(raw_, mark) + PowerAt(raw_, space)) / 2);
  // The floor below the pair and the one above it: their geometric mean
  // follows noise that rises or falls across the band, and the lower of
  // the two stands when they differ much (a neighbour beside the pair).
  const double below = Median(raw_, low - kFloorMarginHz, low - kFloorGapHz);
  const double above = Median(raw_, high + kFloorGapHz, high + kFloorMarginHz);
  const double floor =
      std::max(below, above) > 4 * std::min(below, above) ? std::min(below, above) : std::sqrt(below * above);
  floor_ = Median(slow_, tones_.Low() - range_ - 60, tones_.High() + range_ + 60);
  // Not below half the floor of seconds past: a stretch of silence in the
  // audio does not make a tone in the blocks around it stand out more.
  level_.floor = static_cast<float>(std::max(floor / std::numbers::ln2, floor_ / 2));
  level_.noise = static_cast<float>(level_.floor / windowPower_);
  if (floor_ <= 0) return;

  if (range_ > 0) {
    double step = binHz_ / 8;
    double best = 0;
    double bestOffset = 0;
    for (double offset = -range_; offset <= range_; offset += step) {
      double p = std::min(PowerAt(slow_, tones_.Mark() + offset), PowerAt(slow_, tones_.Space() + offset));
      if (p > best) {
        best = p;
        bestOffset = offset;
      }
    }
    // Early blocks average little noise away: ask more of them. A pair
    // stands above the gap between its tones (two places on the skirts of
    // one strong tone do not).
    double averaged = std::min(blocks_, 49);
    const double gap = PowerAt(slow_, (tones_.Mark() + tones_.Space()) / 2 + bestOffset);
    if (blocks_ >= 4 && best >= floor_ * (1 + kDetect / std::sqrt(averaged)) && best >= kOverGap * gap) {
      double markPower = 0;
      double spacePower = 0;
      double m = Centroid(tones_.Mark() + bestOffset, floor_, markPower) - tones_.Mark();
      double s = Centroid(tones_.Space() + bestOffset, floor_, spacePower) - tones_.Space();
      if (markPower + spacePower > 0) {
        tuning_.offsetHz =
            std::clamp((m * markPower + s * spacePower) / (markPower + spacePower), -range_, range_);
        tuning_.locked = true;
      }
    }
  }

  // The indicator's floor comes from the slow spectrum, which a keyed
  // signal hardly moves; its tones from the fast one.
  double markPower = PowerAt(fast_, mark) / floor_;
  double spacePower = PowerAt(fast_, space) / floor_;
  tuning_.markDb = static_cast<float>(Decibels(markPower));
  tuning_.spaceDb = static_cast<float>(Decibels(spacePower));
  bool markSeen = markPower >= kShow;
  bool spaceSeen = spacePower >= kShow;
  tuning_.state = markSeen && spaceSeen ? TuneState::Both
                  : markSeen           ? TuneState::Mark
                  : spaceSeen          ? TuneState::Space
                                       : TuneState::None;
}

std::vector<float> ToneSearch::Cells(double lowHz, double highHz, int count) const {
  std::vector<float> cells(static_cast<std::size_t>(std::max(count, 0)), 0.0f);
  if (floor_ <= 0 || count <= 0 || highHz <= lowHz) return cells;
  const double width = (highHz - lowHz) / count;
  for (int i = 0; i < count; ++i) {
    const double from = (lowHz + i * width) / binHz_;
    const double to = (lowHz + (i + 1) * width) / binHz_;
    float strongest = 0;
    for (auto k = static_cast<std::ptrdiff_t>(std::ceil(from)); k <= static_cast<std::ptrdiff_t>(to); ++k) {
      if (k >= 0 && k < static_cast<std::ptrdiff_t>(fast_.size()))
        strongest = std::max(strongest, fast_[static_cast<std::size_t>(k)]);
    }
    // A cell narrower than a bin takes the bin it lies in.
    if (strongest == 0) strongest = static_cast<float>(PowerAt(fast_, (from + to) / 2 * binHz_));
    cells[static_cast<std::size_t>(i)] =
        static_cast<float>(std::max(0.0, Decibels(strongest / floor_)));
  }
  return cells;
}

}  // namespace modem
