// Finds the received tone pair near the set tones, for the automatic
// frequency control and the tuning indicator.
//
// Samples are cut into blocks of about 85 ms; each block's Hann-windowed
// power spectrum goes into a slow average (seconds) and a fast one (a
// block or two). The offset is where the set mark and space, moved
// together, catch the most power in the slow average, refined by the power
// centroid of the two peaks. It counts only when that power stands clearly
// above the noise floor (the median of the band searched); otherwise the
// last offset holds, so a fade or a quiet channel does not pull the tuning
// away. The indicator compares the fast spectrum at the two tones with the
// floor.
#pragma once

#include <complex>
#include <span>
#include <vector>

#include "modem/fft.h"
#include "modem/tones.h"

namespace modem {

enum class TuneState { None, Mark, Space, Both };

struct Tuning {
  TuneState state = TuneState::None;
  float markDb = 0;     // power at the mark tone above the noise floor
  float spaceDb = 0;    // the same at the space tone
  double offsetHz = 0;  // how far the received tones sit from the set ones
  bool locked = false;  // offsetHz comes from a signal seen
};

class ToneSearch {
 public:
  ToneSearch(double sampleRate, const Tones& tones, double rangeHz);

  // Take one sample; true when a block has been analysed (the offset and
  // the tuning may have changed).
  bool Push(float sample) {
    block_[fill_++] = sample;
    if (fill_ < block_.size()) return false;
    fill_ = 0;
    Analyse();
    return true;
  }
  double offsetHz() const { return tuning_.offsetHz; }
  const Tuning& tuning() const { return tuning_; }

 private:
  void Analyse();
  double PowerAt(const std::vector<float>& spectrum, double hz) const;
  // Power-weighted mean frequency of the lobe around hz above floor; its
  // power in power.
  double Centroid(double hz, double floor, double& power) const;

  Tones tones_;
  double range_;
  Fft fft_;
  double binHz_;
  std::vector<float> window_;
  std::vector<float> block_;
  std::size_t fill_ = 0;
  std::vector<std::complex<float>> work_;
  std::vector<float> slow_;
  std::vector<float> fast_;
  int blocks_ = 0;
  Tuning tuning_;
};

}  // namespace modem
