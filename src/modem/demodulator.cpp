#include "modem/demodulator.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <numbers>

namespace modem {

namespace {

// A start edge must score this much (the three soft values of a clean
// frame add up to 3).
constexpr float kStartScore = 0.5f;
// The sender's speed is believed within this fraction of the nominal.
constexpr double kSpeedTolerance = 0.04;

void Step(double hz, double sampleRate, float& re, float& im) {
  double angle = -2 * std::numbers::pi * hz / sampleRate;
  re = static_cast<float>(std::cos(angle));
  im = static_cast<float>(std::sin(angle));
}

}  // namespace

Demodulator::Demodulator(const DemodulatorConfig& config)
    : config_(config),
      perBit_(std::clamp(static_cast<int>(config.sampleRate / config.baud / 4), 4, 32)),
      chunkLen_(config.sampleRate / config.baud / perBit_),
      cells_(config.framing.Cells()),
      chunkEnd_(chunkLen_),
      huntFrom_(perBit_),
      search_(config.sampleRate, config.tones, config.afcRangeHz) {
  assert(config.sampleRate >= 8000 && config.sampleRate <= 96000 && config.baud > 0);
  // Room for a hunt: a frame's worth of bits before the first candidate,
  // a window of one frame, the frame after the last candidate and its
  // cells, at the slowest sender.
  double span = (2 * cells_ + 2) * perBit_ + config.framing.HalfBits() * perBit_;
  std::size_t ring = std::bit_ceil(static_cast<std::size_t>(span * (1 + kSpeedTolerance)) + 1);
  mask_ = ring - 1;
  markChunks_.assign(ring, {});
  spaceChunks_.assign(ring, {});
  soft_.assign(ring, 0.0f);
  Retune(0);
}

void Demodulator::Retune(double offsetHz) {
  offset_ = offsetHz;
  Step(config_.tones.Mark() + offsetHz, config_.sampleRate, markStepRe_, markStepIm_);
  Step(config_.tones.Space() + offsetHz, config_.sampleRate, spaceStepRe_, spaceStepIm_);
}

void Demodulator::Process(std::span<const float> samples, std::vector<ReceivedByte>& out) {
  for (float x : samples) {
    markAccRe_ += x * markRe_;
    markAccIm_ += x * markIm_;
    spaceAccRe_ += x * spaceRe_;
    spaceAccIm_ += x * spaceIm_;
    float re = markRe_ * markStepRe_ - markIm_ * markStepIm_;
    markIm_ = markRe_ * markStepIm_ + markIm_ * markStepRe_;
    markRe_ = re;
    re = spaceRe_ * spaceStepRe_ - spaceIm_ * spaceStepIm_;
    spaceIm_ = spaceRe_ * spaceStepIm_ + spaceIm_ * spaceStepRe_;
    spaceRe_ = re;
    if (search_.Push(x) && config_.afcRangeHz > 0 && search_.offsetHz() != offset_) Retune(search_.offsetHz());
    ++n_;
    if (static_cast<double>(n_) >= chunkEnd_) EndChunk(out);
  }
}

void Demodulator::EndChunk(std::vector<ReceivedByte>& out) {
  std::size_t slot = static_cast<std::size_t>(chunk_) & mask_;
  markChunks_[slot] = {markAccRe_, markAccIm_};
  spaceChunks_[slot] = {spaceAccRe_, spaceAccIm_};
  markAccRe_ = markAccIm_ = spaceAccRe_ = spaceAccIm_ = 0;
  // Keep the oscillators on the unit circle.
  float m = 1 / std::sqrt(markRe_ * markRe_ + markIm_ * markIm_);
  markRe_ *= m;
  markIm_ *= m;
  float s = 1 / std::sqrt(spaceRe_ * spaceRe_ + spaceIm_ * spaceIm_);
  spaceRe_ *= s;
  spaceIm_ *= s;

  // The bit-long matched filters ending with this chunk.
  std::complex<float> mark{};
  std::complex<float> space{};
  for (int i = 0; i < perBit_; ++i) {
    std::size_t k = static_cast<std::size_t>(chunk_ - i) & mask_;
    mark += markChunks_[k];
    space += spaceChunks_[k];
  }
  float a = std::abs(mark);
  float b = std::abs(space);
  soft_[slot] = a + b > 0 ? (a - b) / (a + b) : 0.0f;

  ++chunk_;
  chunkEnd_ = static_cast<double>(chunk_ + 1) * chunkLen_;

  // Follow the character clock while characters come back to back; else
  // hunt for start edges.
  for (;;) {
    if (locked_) {
      if (CellEnd(nextEdge_, cells_ - 1) + 2 >= static_cast<double>(chunk_)) return;
      if (Eligible(nextEdge_)) {
        Decode(nextEdge_, false, out);
        continue;
      }
      // A frame with a bad bit at its edges still counts when the frame
      // after it is sound, or one noisy bit would cost a character.
      const double frame = config_.framing.HalfBits() * perBit_ / 2.0 * ratio_;
      if (CellEnd(nextEdge_ + frame, cells_ - 1) + 2 >= static_cast<double>(chunk_)) return;
      if (Score(nextEdge_) > -1 && Eligible(nextEdge_ + frame)) {
        Decode(nextEdge_, false, out);
        continue;
      }
      // No frame where the clock says: the sender paused, or a fade.
      locked_ = false;
      huntFrom_ = static_cast<std::int64_t>(std::floor(nextEdge_)) - perBit_ / 4;
    }
    if (!Hunt(out)) return;
  }
}

bool Demodulator::Eligible(double edge) const {
  // A change from mark to space, as a UART needs, and a frame around it.
  return SoftAt(edge - 1) > 0 && SoftAt(CellEnd(edge, 0)) < 0 && Score(edge) >= kStartScore;
}

bool Demodulator::Hunt(std::vector<ReceivedByte>& out) {
  // The first candidate that looks like a frame opens a window of one frame
  // length; inside it the candidate whose frame and the frame after it
  // score best wins. A false start inside a character rarely has a good
  // frame following it, so the window ends a resynchronisation at once.
  const double frame = config_.framing.HalfBits() * perBit_ / 2.0 * ratio_;
  const auto window = static_cast<std::int64_t>(std::ceil(frame));
  for (;;) {
    std::int64_t edge = huntFrom_;
    if (CellEnd(static_cast<double>(edge), cells_ - 1) + 2 >= static_cast<double>(chunk_)) return false;
    if (!Eligible(static_cast<double>(edge))) {
      ++huntFrom_;
      continue;
    }
    if (CellEnd(static_cast<double>(edge + window) + frame, cells_ - 1) + 2 >= static_cast<double>(chunk_)) {
      return false;
    }
    // After a frame's worth of mark the first start edge is the start (no
    // edge inside a character has so much mark before it), as a UART takes
    // it: a break or a lone broken frame is then read as it comes, not
    // bettered by a later edge inside it.
    bool idleBefore = true;
    for (int i = 0; idleBefore && i < cells_; ++i) idleBefore = Soft(edge - 1 - i * perBit_) > 0;
    // The first candidate comes up to half a bit early, as soon as the
    // start bit fills half its window; there only the best single score
    // within half a bit counts.
    const std::int64_t end = idleBefore ? edge + perBit_ / 2 + 1 : edge + window;
    std::int64_t best = edge;
    float bestScore = -1e9f;
    for (std::int64_t e = edge; e < end; ++e) {
      if (!Eligible(static_cast<double>(e))) continue;
      float score = Score(static_cast<double>(e)) + (idleBefore ? 0 : Score(static_cast<double>(e) + frame));
      if (score > bestScore) {
        bestScore = score;
        best = e;
      }
    }
    huntFrom_ = best + 1;
    Decode(static_cast<double>(best), true, out);
    return true;
  }
}

float Demodulator::SoftAt(double chunk) const {
  double whole = std::floor(chunk);
  float frac = static_cast<float>(chunk - whole);
  auto k = static_cast<std::int64_t>(whole);
  return Soft(k) * (1 - frac) + Soft(k + 1) * frac;
}

double Demodulator::CellEnd(double edge, int cell) const { return edge + (cell + 1) * perBit_ * ratio_ - 1; }

float Demodulator::Score(double edge) const {
  return SoftAt(edge - 1) - SoftAt(CellEnd(edge, 0)) + SoftAt(CellEnd(edge, cells_ - 1));
}

void Demodulator::ReadCells(double edge, float* cells) const {
  cells[0] = SoftAt(edge - 1);  // the bit before the start edge
  for (int i = 0; i < cells_; ++i) cells[i + 1] = SoftAt(CellEnd(edge, i));
}

double Demodulator::TimingError(double edge, const float* cells) const {
  // A window centred on a change of level holds as much of one bit as of
  // the other; its soft value, signed by the level before, is 2 tau /
  // perBit when the boundary really lies tau chunks later.
  double error = 0;
  int changes = 0;
  for (int i = 0; i < cells_; ++i) {
    if ((cells[i] > 0) == (cells[i + 1] > 0)) continue;
    float middle = SoftAt(CellEnd(edge, i - 1) + perBit_ / 2.0);
    error += (cells[i] > 0 ? middle : -middle) * perBit_ / 2.0;
    ++changes;
  }
  return changes > 0 ? error / changes : 0;
}

void Demodulator::Decode(double edge, bool hunted, std::vector<ReceivedByte>& out) {
  float cells[12];
  ReadCells(edge, cells);
  if (hunted) {
    // The hunt's edge is only as good as a chunk and a noisy peak: move it
    // by the frame's own timing error before reading.
    edge += TimingError(edge, cells);
    ReadCells(edge, cells);
  }
  ReceivedByte r = Unframe(std::span<const float>(cells + 1, static_cast<std::size_t>(cells_)), config_.framing);
  r.sample = static_cast<std::int64_t>(std::ceil(edge * chunkLen_));
  out.push_back(r);

  double error = TimingError(edge, cells);
  double frame = config_.framing.HalfBits() * perBit_ / 2.0;
  ratio_ = std::clamp(ratio_ + 0.05 * error / frame, 1 - kSpeedTolerance, 1 + kSpeedTolerance);
  nextEdge_ = edge + (hunted ? 0.5 : 0.3) * error + frame * ratio_;
  locked_ = true;
  if (r.framingError) {
    // Most likely a false start: look again from just after it.
    locked_ = false;
    huntFrom_ = static_cast<std::int64_t>(std::floor(edge)) + perBit_ / 2;
  }
}

}  // namespace modem
