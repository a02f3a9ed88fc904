// Phase-continuous audio FSK from framed levels.
//
// Levels are queued (a whole byte frame, or single levels for a break) and
// come out as float samples at the sample rate. One oscillator runs all the
// time; its frequency slides between the tones with a raised-cosine curve
// centred on each bit boundary, so keying makes no clicks and the spectrum
// stays narrow. Bit boundaries are placed by multiplication from the start
// of the burst (a count of half bits times the half-bit length in samples),
// so fractional bit lengths never drift. With nothing queued the line idles
// on the mark tone; a frame queued while idle starts half a transition
// later.
#pragma once

#include <cstdint>
#include <deque>
#include <span>

#include "modem/framing.h"
#include "modem/tones.h"

namespace modem {

struct ModulatorConfig {
  double sampleRate = 48000;  // 8000..96000
  double baud = 1000.0 / 22.0;
  Tones tones;
  float amplitude = 0.5f;
  double keyingBits = 0.1;  // length of a tone transition in bits
};

class Modulator {
 public:
  explicit Modulator(const ModulatorConfig& config);

  // Queue the frame of one byte.
  void SendByte(std::uint8_t byte, const Framing& framing);
  // Queue one level for a number of half bits (a break is a long space).
  void SendLevel(bool mark, int halfBits);
  // Fill out with the next samples.
  void Generate(std::span<float> out);
  // New tones from the next sample on (the phase runs on).
  void SetTones(const Tones& tones) { config_.tones = tones; }
  // Nothing queued and the last level sent: the line idles on mark.
  bool Idle() const;
  // Samples generated so far.
  std::int64_t position() const { return n_; }
  const ModulatorConfig& config() const { return config_; }

 private:
  struct Segment {
    bool mark;
    std::int64_t endHalf;  // half bits from the burst start to its end
  };
  double Boundary(std::int64_t half) const { return anchor_ + static_cast<double>(half) * halfBit_; }
  double LevelAt(double t);

  ModulatorConfig config_;
  double halfBit_;     // samples per half bit
  double transition_;  // samples per tone transition
  std::deque<Segment> queue_;  // front is the level on the line
  double anchor_ = 0;          // sample at which the burst started
  std::int64_t frontStart_ = 0;  // half bits from the burst start to the front's start
  bool previousMark_ = true;     // level before the front
  double previousEnd_ = -1e18;   // where that level ended
  bool firstOfBurst_ = false;    // the front follows idle mark
  std::int64_t n_ = 0;
  double phase_ = 0;  // cycles, in [0, 1)
};

}  // namespace modem
