#include "modem/demodulator.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <iterator>
#include <numbers>

namespace modem {

namespace {

// A start edge must score this much (the three soft values of a clean
// frame add up to 3).
constexpr float kStartScore = 0.5f;
// The sender's speed is believed within this fraction of the nominal.
constexpr double kSpeedTolerance = 0.04;
// Once open, the squelch holds for frames this much weaker (a power ratio)
// within this long of the last frame over the level.
constexpr double kHoldRatio = 2;
constexpr double kHangSeconds = 0.6;
// The start bit of the frame that opens it holds a tone this far above the
// noise (a power ratio, in the tone filter's band).
constexpr double kStartOverNoise = 4;
// The squelch weighs at least this many blocks, and keeps this many.
constexpr int kLeastBlocks = 3;
constexpr std::size_t kKeptBlocks = 64;
// A tone's level rises to a new one within this much of a bit and falls
// within this long: a tone that fades takes its level with it within a
// few bits, and a tone that comes back is followed at once.
constexpr double kRiseBits = 0.25;
constexpr double kFallSeconds = 0.06;
// How far the two levels are drawn towards their mean.
constexpr float kDrawTogether = 0.3f;

void Step(double hz, double sampleRate, float& re, float& im) {
  double angle = -2 * std::numbers::pi * hz / sampleRate;
  re = static_cast<float>(std::cos(angle));
  im = static_cast<float>(std::sin(angle));
}

// The filter over one tone's chunks: a Hann window two bits long, the bit
// in its middle and half a bit either side. Its sidelobes lie 31 dB down
// and fall 18 dB an octave (a bit-long sum's lie 13 dB down and fall 6 dB
// an octave), so that a station 10 or 20 dB stronger beside the wanted
// one, with a tone 80 Hz from one of ours, leaks in some 20 dB below our
// tone instead of above it. The price: an isolated bit reaches 82% of its
// level, a fraction of a decibel in noise.
std::vector<float> ChannelFilter(int perBit) {
  const int length = perBit + 2 * (perBit / 2);
  std::vector<float> taps(static_cast<std::size_t>(length));
  double sum = 0;
  for (int i = 0; i < length; ++i) {
    const double x = (i + 0.5) / length;
    taps[static_cast<std::size_t>(i)] = static_cast<float>(0.5 - 0.5 * std::cos(2 * std::numbers::pi * x));
    sum += taps[static_cast<std::size_t>(i)];
  }
  for (float& t : taps) t = static_cast<float>(t / sum);
  return taps;
}

}  // namespace

DemodulatorConfig Demodulator::Sane(DemodulatorConfig config) {
  assert(config.sampleRate >= 8000 && config.sampleRate <= 96000 && config.baud > 0);
  config.baud = std::clamp(config.baud, kLeastBaud, config.sampleRate / kLeastSamplesPerBit);
  config.squelchDb = std::clamp(config.squelchDb, 0, kMaxSquelchDb);
  return config;
}

Demodulator::Demodulator(const DemodulatorConfig& config)
    : config_(Sane(config)),
      perBit_(std::clamp(static_cast<int>(config_.sampleRate / config_.baud / 4), 4, 32)),
      chunkLen_(config_.sampleRate / config_.baud / perBit_),
      cells_(config_.framing.Cells()),
      chunkEnd_(chunkLen_),
      huntFrom_(perBit_),
      search_(config_.sampleRate, config_.tones, config_.afcRangeHz) {
  taps_ = ChannelFilter(perBit_);
  delay_ = perBit_ / 2;
  // Across a change of level the soft value moves by twice the middle tap
  // a chunk.
  const std::size_t middle = taps_.size() / 2;
  slope_ = taps_.size() % 2 ? 2 * taps_[middle] : taps_[middle - 1] + taps_[middle];
  frame_ = config_.framing.HalfBits() * perBit_ / 2.0;
  minGap_ = frame_ * (1 - kSpeedTolerance);
  rise_ = static_cast<float>(1 - std::exp(-1 / (kRiseBits * perBit_)));
  fall_ = static_cast<float>(1 - std::exp(-1 / (kFallSeconds * config_.baud * perBit_)));
  // Room for a hunt: a frame's worth of bits before the first candidate,
  // a window of one frame, the frame after the last candidate and its
  // cells, at the slowest sender; and the filter's length.
  double span =
      (2 * cells_ + 2) * perBit_ + config_.framing.HalfBits() * perBit_ + static_cast<double>(taps_.size());
  std::size_t ring = std::bit_ceil(static_cast<std::size_t>(span * (1 + kSpeedTolerance)) + 1);
  mask_ = ring - 1;
  markChunks_.assign(ring, {});
  spaceChunks_.assign(ring, {});
  soft_.assign(ring, 0.0f);
  power_.assign(ring, 0.0f);
  double squares = 0;
  for (float t : taps_) squares += t * t;
  noiseGain_ = chunkLen_ * squares;
  Retune(0);
}

void Demodulator::Retune(double offsetHz) {
  offset_ = offsetHz;
  Step(config_.tones.Mark() + offsetHz, config_.sampleRate, markStepRe_, markStepIm_);
  Step(config_.tones.Space() + offsetHz, config_.sampleRate, spaceStepRe_, spaceStepIm_);
  search_.Listen(offset_);
}

void Demodulator::SetTones(const Tones& tones) {
  const Tones was = config_.tones;
  config_.tones = tones;
  search_.SetTones(tones);
  if (tones.Mark() == was.Space() && tones.Space() == was.Mark()) std::swap(markLevel_, spaceLevel_);
  Retune(config_.afc ? search_.offsetHz() : 0);
}

void Demodulator::SetAfc(bool on) {
  config_.afc = on;
  Retune(on ? search_.offsetHz() : 0);
}

void Demodulator::SetSquelch(int db) { config_.squelchDb = std::clamp(db, 0, kMaxSquelchDb); }

ReceiverView Demodulator::view() const {
  ReceiverView v;
  v.tuning = search_.tuning();
  v.snrDb = lately_ > 0 ? static_cast<float>(std::max(0.0, Decibels(lately_))) : 0.0f;
  v.squelchOpen = config_.squelchDb == 0 || shown_.open;
  return v;
}

void Demodulator::Process(std::span<const float> samples, std::vector<ReceivedByte>& out) {
  for (float x : samples) {
    x = SampleOrSilence(x);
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
    ++n_;
    if (search_.Push(x)) BlockDone(out);
    if (static_cast<double>(n_) >= chunkEnd_) EndChunk();
  }
  Release(out);
}

void Demodulator::BlockDone(std::vector<ReceivedByte>& out) {
  blocks_.push_back(search_.level());
  if (blocks_.size() > kKeptBlocks) blocks_.pop_front();
  if (config_.afc && config_.afcRangeHz > 0 && search_.offsetHz() != offset_) Retune(search_.offsetHz());
  // The signal lately and the squelch state shown: the rule for frames, on
  // the latest blocks.
  const double end = static_cast<double>(blocks_.back().end);
  lately_ = SignalOver(end - kLeastBlocks * static_cast<double>(search_.blockLength()) + 1, end);
  Squelch(shown_, end, lately_, true);
  Release(out);
}

void Demodulator::EndChunk() {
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
  ++chunk_;
  chunkEnd_ = static_cast<double>(chunk_ + 1) * chunkLen_;

  // Each tone through its filter, ending with this chunk.
  std::complex<float> mark{};
  std::complex<float> space{};
  for (std::size_t i = 0; i < taps_.size(); ++i) {
    std::size_t k = static_cast<std::size_t>(chunk_ - 1 - static_cast<std::int64_t>(i)) & mask_;
    mark += taps_[i] * markChunks_[k];
    space += taps_[i] * spaceChunks_[k];
  }
  const float a = std::abs(mark);
  const float b = std::abs(space);
  markLevel_ += (a > markLevel_ ? rise_ : fall_) * (a - markLevel_);
  spaceLevel_ += (b > spaceLevel_ ? rise_ : fall_) * (b - spaceLevel_);
  // Decide for mark when ml a - sl b > (ml^2 - sl^2) / 2, ml and sl the
  // levels: with equal levels that is a > b, and with one tone faded away
  // the other alone against half its level. The levels are drawn a little
  // together, which costs nothing in a fade and keeps a noisy estimate of
  // one from tipping decisions in steady noise. Scaled so that clean bits
  // give +-1.
  const float mean = (markLevel_ + spaceLevel_) / 2;
  const float ml = markLevel_ + kDrawTogether * (mean - markLevel_);
  const float sl = spaceLevel_ + kDrawTogether * (mean - spaceLevel_);
  const float scale = (ml * ml + sl * sl) / 2;
  float value = 0;
  if (scale > 0) value = std::clamp((ml * a - sl * b - (ml * ml - sl * sl) / 2) / scale, -1.0f, 1.0f);
  soft_[static_cast<std::size_t>(chunk_ - 1 - delay_) & mask_] = value;
  power_[static_cast<std::size_t>(chunk_ - 1 - delay_) & mask_] = std::max(a, b) * std::max(a, b);
  softEnd_ = chunk_ - delay_;

  // Follow the character clock while characters come back to back; else
  // hunt for start edges.
  for (;;) {
    SettlePending();
    if (locked_) {
      if (CellEnd(nextEdge_, cells_ - 1) + 2 >= static_cast<double>(softEnd_)) return;
      if (Eligible(nextEdge_)) {
        Decode(nextEdge_, false);
        continue;
      }
      // A frame with a bad bit at its edges still counts when the frame
      // after it is sound, or one noisy bit would cost a character.
      const double frame = frame_ * ratio_;
      if (CellEnd(nextEdge_ + frame, cells_ - 1) + 2 >= static_cast<double>(softEnd_)) return;
      if (Score(nextEdge_) > -1 && Eligible(nextEdge_ + frame)) {
        Decode(nextEdge_, false);
        continue;
      }
      // No frame where the clock says: the sender paused, or a fade.
      locked_ = false;
      huntFrom_ = static_cast<std::int64_t>(std::floor(nextEdge_)) - perBit_ / 4;
    }
    if (!Hunt()) return;
  }
}

bool Demodulator::Eligible(double edge) const {
  // A change from mark to space, as a UART needs, and a frame around it.
  return SoftAt(edge - 1) > 0 && SoftAt(CellEnd(edge, 0)) < 0 && Score(edge) >= kStartScore;
}

bool Demodulator::Hunt() {
  // The first candidate that looks like a frame opens a window of one frame
  // length; inside it the candidate whose frame and the frame after it
  // score best wins. A false start inside a character rarely has a good
  // frame following it, so the window ends a resynchronisation at once.
  const double frame = frame_ * ratio_;
  const auto window = static_cast<std::int64_t>(std::ceil(frame));
  // Never an edge at or before one already taken.
  huntFrom_ = std::max(huntFrom_, static_cast<std::int64_t>(std::ceil(floorEdge_)));
  if (pending_) huntFrom_ = std::max(huntFrom_, static_cast<std::int64_t>(std::floor(pending_->edge)) + 1);
  for (;;) {
    std::int64_t edge = huntFrom_;
    if (CellEnd(static_cast<double>(edge), cells_ - 1) + 2 >= static_cast<double>(softEnd_)) return false;
    if (!Eligible(static_cast<double>(edge))) {
      ++huntFrom_;
      continue;
    }
    if (CellEnd(static_cast<double>(edge + window) + frame, cells_ - 1) + 2 >=
        static_cast<double>(softEnd_)) {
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
    Decode(static_cast<double>(best), true);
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
  // the other; its soft value, signed by the level before, is slope tau
  // when the boundary really lies tau chunks later.
  double error = 0;
  int changes = 0;
  for (int i = 0; i < cells_; ++i) {
    if ((cells[i] > 0) == (cells[i + 1] > 0)) continue;
    float middle = SoftAt(CellEnd(edge, i - 1) + perBit_ / 2.0);
    error += (cells[i] > 0 ? middle : -middle) / slope_;
    ++changes;
  }
  return changes > 0 ? std::clamp(error / changes, -perBit_ / 2.0, perBit_ / 2.0) : 0;
}

void Demodulator::Decode(double edge, bool hunted) {
  // Never at or before a frame already taken or held.
  const double least = pending_ ? std::max(floorEdge_, pending_->edge + 1) : floorEdge_;
  edge = std::max(edge, least);
  float cells[12];
  ReadCells(edge, cells);
  const std::span<const float> frame(cells + 1, static_cast<std::size_t>(cells_));
  ReceivedByte r = Unframe(frame, config_.framing);
  if (hunted) {
    // The hunt's edge is only as good as a chunk and a noisy peak: move it
    // by the frame's own timing error before reading, unless that breaks
    // a sound frame (a first frame before the levels are known).
    const double moved = std::max(edge + TimingError(edge, cells), least);
    float again[12];
    ReadCells(moved, again);
    const ReceivedByte r2 = Unframe(std::span<const float>(again + 1, frame.size()), config_.framing);
    if (!r2.framingError || r.framingError) {
      edge = moved;
      r = r2;
      std::copy(std::begin(again), std::end(again), cells);
    }
  }
  r.sample = static_cast<std::int64_t>(std::ceil(edge * chunkLen_));

  const Held taken{r, edge, Power(static_cast<std::int64_t>(std::lround(CellEnd(edge, 0))))};
  // A held frame that this one starts inside of was a false start.
  if (pending_) {
    if (edge >= pending_->edge + minGap_) Accept(*pending_);
    pending_.reset();
  }
  if (r.framingError) {
    // Most likely a false start: held, and looked for again from just
    // after it.
    pending_ = taken;
    locked_ = false;
    huntFrom_ = static_cast<std::int64_t>(std::floor(edge)) + std::max(1, perBit_ / 2);
    return;
  }
  Accept(taken);
  double error = TimingError(edge, cells);
  ratio_ = std::clamp(ratio_ + 0.05 * error / frame_, 1 - kSpeedTolerance, 1 + kSpeedTolerance);
  nextEdge_ = std::max(edge + (hunted ? 0.5 : 0.3) * error + frame_ * ratio_, floorEdge_);
  locked_ = true;
}

void Demodulator::Accept(const Held& frame) {
  held_.push_back(frame);
  floorEdge_ = frame.edge + minGap_;
}

void Demodulator::SettlePending() {
  if (pending_ && !locked_ && static_cast<double>(huntFrom_) >= pending_->edge + minGap_) {
    Accept(*pending_);
    pending_.reset();
  }
}

bool Demodulator::Squelch(SquelchGate& gate, double at, double ratio, bool mayOpen) const {
  const double threshold = std::pow(10, config_.squelchDb / 10.0);
  if (ratio >= threshold && (gate.open || mayOpen)) {
    gate.open = true;
    gate.lastStrong = at;
  } else if (!(gate.open && ratio >= threshold / kHoldRatio &&
               at - gate.lastStrong <= kHangSeconds * config_.sampleRate)) {
    gate.open = false;
  }
  return gate.open;
}

double Demodulator::SignalOver(double from, double to) const {
  if (blocks_.empty() || static_cast<double>(blocks_.back().end) < to) return -1;
  const auto length = static_cast<double>(search_.blockLength());
  double tones = 0;
  double floor = 0;
  for (const BlockLevel& b : blocks_) {
    const auto end = static_cast<double>(b.end);
    if (end <= from || end - length >= to) continue;
    tones += b.tones;
    floor += b.floor;
  }
  return floor > 0 ? tones / floor : 0;
}

void Demodulator::Release(std::vector<ReceivedByte>& out) {
  const double frame = frame_ * chunkLen_;
  const double least = kLeastBlocks * static_cast<double>(search_.blockLength());
  while (!held_.empty()) {
    const ReceivedByte& r = held_.front().byte;
    if (config_.squelchDb > 0) {
      // The frame and a little either side, at least the least number of
      // blocks: a frame that starts as the signal goes (the last one, read
      // from what follows) is weighed mostly by what follows. To open, its
      // start bit must hold a tone as well: a frame whose start is noise
      // just before a signal keys up is not the signal's.
      const double at = static_cast<double>(r.sample);
      const double half = std::max(0.6 * frame, least / 2);
      const double ratio = SignalOver(at + frame / 2 - half, at + frame / 2 + half);
      if (ratio < 0) return;  // its blocks are still to come
      const double noise = blocks_.back().noise * noiseGain_;
      if (!Squelch(frames_, at, ratio, held_.front().startPower >= kStartOverNoise * noise)) {
        held_.pop_front();
        continue;
      }
    }
    out.push_back(r);
    held_.pop_front();
  }
}

}  // namespace modem
