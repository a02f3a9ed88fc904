// Audio FSK in, bytes out.
//
// Principles. Each sample is mixed down with a complex oscillator at the
// mark tone and one at the space tone and summed over short chunks, a
// fraction of a bit long (up to 32 to the bit). A filter over the chunks
// of each tone (a bit long in its middle, with tapered ends) gives the
// tone's level every chunk: the bit decisions of a non-coherent receiver
// at every timing phase a chunk apart, with skirts far below those of a
// plain bit-long sum, so that a strong station beside the wanted one does
// not leak into it. Each tone's level is followed (quick to rise, slow to
// fall), and the soft bit value weighs the two against those levels: with
// both tones equally strong it is the plain comparison of the two, and
// when selective fading takes one tone away the decision rests on the one
// that is left (the automatic threshold correction of good terminal
// units). Soft values run from -1 (space) to +1 (mark).
//
// Framing is found as a UART finds it, but with whole frames in view: a
// candidate start edge scores the soft values of the bit before it (mark),
// the start bit (space) and the first stop bit (mark). Hunting, the first
// candidate that scores opens a window one frame long, and the candidate
// in it whose frame and following frame score best is taken; its edge is
// then moved by the frame's own timing error (every change of level read
// with a window centred on it). While characters come back to back a
// character clock (a second-order loop on that timing error, so it learns
// the sender's speed) predicts each next edge; a frame missing there, or
// a framing error, sends the receiver back to hunting.
//
// Bounds. No start edge is ever taken at or before one already decoded,
// and a byte is delivered at most once per frame length (less the speed
// tolerance): a frame with a framing error found by the hunt is held, and
// dropped when a frame starting inside it follows (it was a false start).
// Every call does work in proportion to the samples given. Samples that
// are not finite or beyond any real audio count as silence.
//
// Squelch. Each decoded frame is weighed by the tone search's blocks that
// cover it and a little either side (a quarter of a second at least): the
// power at the two tones against the noise floor around them. Below the
// squelch level the frame is dropped. The frame that opens the squelch
// must also hold a tone in its start bit, so that noise just before a
// station keys up does not make its first character. Once open, the
// squelch holds for frames a few decibels weaker within a moment of the
// last strong one, so that a fade does not close it in mid word. Frames
// wait in a short queue until the blocks that weigh them are in.
//
// The automatic frequency control (ToneSearch) moves both oscillators by
// the offset of the tone pair it finds. Nothing here does I/O or allocates
// per sample.
#pragma once

#include <cmath>
#include <complex>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "modem/framing.h"
#include "modem/tone_search.h"
#include "modem/tones.h"

namespace modem {

// The squelch level when none is set, in decibels of the tones above the
// noise around them.
inline constexpr int kDefaultSquelchDb = 6;
inline constexpr int kMaxSquelchDb = 30;

// No real audio comes near this: a sample beyond it, or not a number, is
// silence (a float file can hold anything, and a filter would keep it).
inline constexpr float kAbsurd = 1000.0f;
inline float SampleOrSilence(float x) { return std::fabs(x) <= kAbsurd ? x : 0.0f; }

// Speeds are held to what a sample rate can carry.
inline constexpr double kLeastBaud = 1;
inline constexpr double kLeastSamplesPerBit = 16;

struct DemodulatorConfig {
  double sampleRate = 48000;  // 8000..96000
  double baud = 1000.0 / 22.0;  // kLeastBaud..sampleRate / kLeastSamplesPerBit
  Tones tones;
  Framing framing;
  double afcRangeHz = 100;            // how far the tone search looks; 0 looks nowhere
  bool afc = true;                    // the oscillators follow what the search finds
  int squelchDb = kDefaultSquelchDb;  // 0: every frame is delivered
};

// What the receiver makes of the channel, for the tuning aid.
struct ReceiverView {
  Tuning tuning;             // tone energies and the offset of the signal found
  float snrDb = 0;           // the listened tones above the noise, lately
  bool squelchOpen = false;  // frames are delivered
};

class Demodulator {
 public:
  explicit Demodulator(const DemodulatorConfig& config);

  // Take samples; the bytes they complete are appended to out, in order.
  void Process(std::span<const float> samples, std::vector<ReceivedByte>& out);
  // The tuning indicator: tone energies and the offset of the signal found.
  const Tuning& tuning() const { return search_.tuning(); }
  ReceiverView view() const;
  // The sender's bit length over the nominal one, as measured.
  double speedRatio() const { return ratio_; }
  const DemodulatorConfig& config() const { return config_; }
  // The tone search, for a spectrum of the band.
  const ToneSearch& search() const { return search_; }

  // New set tones (the operator retuned, or reversed the pair). The signal
  // found stays found: its offset moves by the difference.
  void SetTones(const Tones& tones);
  // The oscillators follow the signal found, or stay on the set tones.
  void SetAfc(bool on);
  // 0 opens the squelch for good.
  void SetSquelch(int db);

 private:
  static DemodulatorConfig Sane(DemodulatorConfig config);
  struct Held {
    ReceivedByte byte;
    double edge = 0;       // in chunks
    float startPower = 0;  // the stronger tone's power in the start bit
  };
  struct SquelchGate {
    bool open = false;
    double lastStrong = -1e18;  // sample of the last weighing over the level
  };

  void Retune(double offsetHz);
  void BlockDone(std::vector<ReceivedByte>& out);
  void EndChunk();
  float Soft(std::int64_t chunk) const { return soft_[static_cast<std::size_t>(chunk) & mask_]; }
  float Power(std::int64_t chunk) const { return power_[static_cast<std::size_t>(chunk) & mask_]; }
  // Soft value between two chunks' windows, linearly.
  float SoftAt(double chunk) const;
  // The chunk whose window is cell (0 the start bit, -1 the bit before) of
  // a frame whose start edge is at the start of chunk edge.
  double CellEnd(double edge, int cell) const;
  // How much a start edge at edge looks like one: the soft values of the
  // bit before (mark), the start bit (space) and the stop bit (mark).
  float Score(double edge) const;
  // A start bit that is space and a score that counts.
  bool Eligible(double edge) const;
  // Look for the next start edge from huntFrom_ and decode its frame; false
  // when more samples are needed first.
  bool Hunt();
  // The soft values of the bit before a frame and of its cells.
  void ReadCells(double edge, float* cells) const;
  // How many chunks later the frame's level changes lie than edge says.
  double TimingError(double edge, const float* cells) const;
  void Decode(double edge, bool hunted);
  // A decoded frame stands: on to the squelch.
  void Accept(const Held& frame);
  // A held frame with a framing error stands once nothing can replace it.
  void SettlePending();
  // Frames whose blocks are in, through the squelch to out.
  void Release(std::vector<ReceivedByte>& out);
  // The squelch's rule, for frames and for the state shown: a power ratio
  // of tones to floor weighed at sample at opens the gate at the set level
  // (if it may open), and once open holds it for ratios a few decibels
  // weaker within a moment of the last one at the level. True when open.
  bool Squelch(SquelchGate& gate, double at, double ratio, bool mayOpen) const;
  // The power ratio of tones to floor over the blocks from sample from to
  // sample to; negative when not all of them are in.
  double SignalOver(double from, double to) const;

  DemodulatorConfig config_;
  int perBit_;       // chunks to the bit
  double chunkLen_;  // samples to the chunk
  int cells_;
  int delay_;      // chunks the filter's middle lies behind its newest chunk, beyond a bit's
  double frame_;   // chunks to the nominal frame
  double minGap_;  // least chunks between two frames' start edges
  std::vector<float> taps_;
  double slope_;  // soft value per chunk across a change of level
  std::size_t mask_;
  std::vector<std::complex<float>> markChunks_;
  std::vector<std::complex<float>> spaceChunks_;
  std::vector<float> soft_;
  std::vector<float> power_;  // the stronger tone's filtered power, as soft_ is indexed
  double noiseGain_;          // white noise of unit power a sample, through a tone's filter

  // Oscillators: rotating phasors and their step per sample.
  float markRe_ = 1, markIm_ = 0, markStepRe_ = 1, markStepIm_ = 0;
  float spaceRe_ = 1, spaceIm_ = 0, spaceStepRe_ = 1, spaceStepIm_ = 0;
  float markAccRe_ = 0, markAccIm_ = 0, spaceAccRe_ = 0, spaceAccIm_ = 0;

  // Each tone's level, and how fast it rises and falls a chunk.
  float markLevel_ = 0, spaceLevel_ = 0;
  float rise_, fall_;

  std::int64_t n_ = 0;        // samples taken
  std::int64_t chunk_ = 0;    // chunks completed
  std::int64_t softEnd_ = 0;  // soft values there are (chunks)
  double chunkEnd_;           // sample count that completes the current chunk

  std::int64_t huntFrom_;  // earliest start edge (a chunk number) not yet ruled out
  bool locked_ = false;    // following the character clock
  double nextEdge_ = 0;    // where the clock puts the next start edge
  double ratio_ = 1;
  double floorEdge_ = -1e18;     // no start edge before this: a frame after the last one taken
  std::optional<Held> pending_;  // a hunted frame with a framing error

  ToneSearch search_;
  double offset_ = 0;  // the oscillators' offset from the set tones

  // Squelch: the blocks' levels, frames waiting for theirs, and the state
  // for frames and the one shown (on the latest blocks, whose ratio is
  // lately_).
  std::deque<BlockLevel> blocks_;
  std::deque<Held> held_;
  SquelchGate frames_;
  SquelchGate shown_;
  double lately_ = 0;
};

}  // namespace modem
