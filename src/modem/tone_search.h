// Finds the received tone pair near the set tones, for the automatic
// frequency control, the squelch and the tuning aid.
//
// Samples are cut into blocks of about 85 ms; each block's Hann-windowed
// power spectrum goes into a slow average (seconds) and a fast one (a
// block or two). The offset is where the set mark and space, moved
// together, catch the most power in the slow average, counting for each
// offset the weaker of the two tones: a pair must be there, so a strong
// neighbour's tone beside one of ours never draws the tuning to it. The
// offset is refined by the power centroid of the two peaks, and counts
// only when that power stands clearly above the noise floor (the median of
// the band searched); otherwise the last offset holds, so a fade or a
// quiet channel does not pull the tuning away.
//
// The receiver listens where the demodulator says (the set tones, moved by
// the offset while the frequency control is on). For every block the
// search keeps the power at those two places and the noise floor around
// them in that block alone (so a burst of noise raises both alike): the
// squelch weighs a frame's worth of such blocks. The indicator compares
// the fast spectrum at the two places with the slow floor.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <span>
#include <vector>

#include "modem/fft.h"
#include "modem/tones.h"

namespace modem {

// A power ratio in decibels, -60 at the least.
inline double Decibels(double ratio) { return 10 * std::log10(std::max(ratio, 1e-6)); }

enum class TuneState { None, Mark, Space, Both };

struct Tuning {
  TuneState state = TuneState::None;
  float markDb = 0;     // power at the mark tone above the noise floor
  float spaceDb = 0;    // the same at the space tone
  double offsetHz = 0;  // how far the received tones sit from the set ones
  bool locked = false;  // offsetHz comes from a signal seen
};

// One block's power at the two listened tones (their mean) and the noise
// floor per bin around them, the same floor as the power of white noise
// a sample, and the sample count that ended the block.
struct BlockLevel {
  std::int64_t end = 0;
  float tones = 0;
  float floor = 0;
  float noise = 0;
};

class ToneSearch {
 public:
  ToneSearch(double sampleRate, const Tones& tones, double rangeHz);

  // Take one sample; true when a block has been analysed (the offset and
  // the tuning may have changed).
  bool Push(float sample) {
    block_[fill_++] = sample;
    ++taken_;
    if (fill_ < block_.size()) return false;
    fill_ = 0;
    Analyse();
    return true;
  }
  double offsetHz() const { return tuning_.offsetHz; }
  const Tuning& tuning() const { return tuning_; }
  // The last block's levels.
  const BlockLevel& level() const { return level_; }
  std::size_t blockLength() const { return block_.size(); }

  // Where the receiver listens, as an offset from the set tones.
  void Listen(double offsetHz) { listen_ = offsetHz; }
  // New set tones; the offset found moves by the difference, so that it
  // still points at the same signal. The receiver says again where it
  // listens (Listen).
  void SetTones(const Tones& tones);
  // The fast spectrum from lowHz to highHz in count cells, each the
  // strongest bin in it, in decibels above the noise floor (0 when below).
  std::vector<float> Cells(double lowHz, double highHz, int count) const;

 private:
  void Analyse();
  double PowerAt(const std::vector<float>& spectrum, double hz) const;
  // Power-weighted mean frequency of the lobe around hz above floor; its
  // power in power.
  double Centroid(double hz, double floor, double& power) const;
  // Median of spectrum's bins from lowHz to highHz.
  double Median(const std::vector<float>& spectrum, double lowHz, double highHz);

  Tones tones_;
  double range_;
  Fft fft_;
  double binHz_;
  std::vector<float> window_;
  double windowPower_ = 0;  // the sum of the window's squares
  std::vector<float> block_;
  std::size_t fill_ = 0;
  std::int64_t taken_ = 0;
  std::vector<std::complex<float>> work_;
  std::vector<float> raw_;
  std::vector<float> slow_;
  std::vector<float> fast_;
  std::vector<float> band_;
  double floor_ = 0;  // of the slow spectrum
  int blocks_ = 0;
  double listen_ = 0;
  Tuning tuning_;
  BlockLevel level_;
};

}  // namespace modem
