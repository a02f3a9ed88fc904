/*
 * Makes a sine whose frequency follows a queue of levels. SendByte and SendLevel append segments
 * that end at half-bit counts from the burst's anchor; for each sample Generate asks LevelAt for a
 * value from 0 (space) to 1 (mark) and steps the phase by the tone in between. LevelAt drops the
 * segments that have ended, so its times must not run backwards.
 */
#include "modem/modulator.h"

#include <cassert>
#include <cmath>
#include <numbers>

namespace modem {

namespace {

// 0 at u = 0 to 1 at u = 1 along half a cosine.
double RaisedCosine(double u) { return 0.5 - 0.5 * std::cos(std::numbers::pi * u); }

}  // namespace

// At the default settings a half bit is 528 samples and a transition 105.6.
Modulator::Modulator(const ModulatorConfig& config)
    : config_(config),
      halfBit_(config.sampleRate / (2 * config.baud)),
      transition_(config.keyingBits * 2 * halfBit_) {
  assert(config.sampleRate >= 8000 && config.sampleRate <= 96000 && config.baud > 0);
  assert(config.keyingBits >= 0 && config.keyingBits <= 1);
}

void Modulator::SendByte(std::uint8_t byte, const Framing& framing) {
  Frame frame = FrameByte(byte, framing);
  for (int i = 0; i < frame.count; ++i) SendLevel(frame.levels[i].mark, frame.levels[i].halfBits);
}

void Modulator::SendLevel(bool mark, int halfBits) {
  assert(halfBits > 0);
  if (queue_.empty()) {
    // A new burst: its first boundary leaves room for a whole transition.
    anchor_ = static_cast<double>(n_) + std::ceil(transition_ / 2);
    frontStart_ = 0;
    firstOfBurst_ = true;
    queue_.push_back(Segment{mark, halfBits});
    return;
  }
  // Ends accumulate from the burst's start, so a level queued before the last segment is dropped
  // follows it without a gap.
  queue_.push_back(Segment{mark, queue_.back().endHalf + halfBits});
}

bool Modulator::Idle() const {
  return queue_.empty() || static_cast<double>(n_) >= Boundary(queue_.back().endHalf);
}

double Modulator::LevelAt(double t) {
  while (!queue_.empty() && t >= Boundary(queue_.front().endHalf)) {
    previousMark_ = queue_.front().mark;
    previousEnd_ = Boundary(queue_.front().endHalf);
    frontStart_ = queue_.front().endHalf;
    firstOfBurst_ = false;
    queue_.pop_front();
  }
  // The level now, the boundary behind with the level before it, and the
  // boundary ahead with the level after it.
  double from = previousMark_ ? 1 : 0;
  double behind = previousEnd_;
  double level = 1;  // idle mark
  double ahead = 1e300;
  double to = 1;
  if (!queue_.empty()) {
    double start = Boundary(frontStart_);
    if (t < start) {  // the quiet before a burst's first boundary
      ahead = start;
      to = queue_.front().mark ? 1 : 0;
    } else {
      // The burst before may have ended on space, but the line has idled on mark since.
      if (firstOfBurst_) from = 1;
      behind = start;
      level = queue_.front().mark ? 1 : 0;
      ahead = Boundary(queue_.front().endHalf);
      if (queue_.size() > 1) to = queue_[1].mark ? 1 : 0;
    }
  }
  double half = transition_ / 2;
  // A boundary's curve comes in two halves: the first while it lies ahead (0 to 0.5), the second
  // once it is behind (0.5 to 1). With a transition of zero length neither test holds, so nothing
  // is divided by zero.
  if (t - behind < half) return from + (level - from) * RaisedCosine((t - behind + half) / transition_);
  if (ahead - t < half) return level + (to - level) * RaisedCosine((t - ahead + half) / transition_);
  return level;
}

void Modulator::Generate(std::span<float> out) {
  const double mark = config_.tones.Mark() / config_.sampleRate;
  const double space = config_.tones.Space() / config_.sampleRate;
  for (float& sample : out) {
    double level = LevelAt(static_cast<double>(n_));
    sample = config_.amplitude * static_cast<float>(std::sin(2 * std::numbers::pi * phase_));
    phase_ += space + (mark - space) * level;
    // Dropping whole cycles leaves the sine unchanged and keeps the phase precise over long runs.
    phase_ -= std::floor(phase_);
    ++n_;
  }
}

}  // namespace modem
