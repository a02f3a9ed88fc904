// Audio FSK in, bytes out.
//
// Principles. Each sample is mixed down with a complex oscillator at the
// mark tone and one at the space tone and summed over short chunks, a
// fraction of a bit long (up to 32 to the bit). The sum of the last bit's
// worth of chunks is a filter matched to one bit of each tone; comparing
// their magnitudes, (|mark| - |space|) / (|mark| + |space|), gives a soft
// bit value, positive for mark, every chunk: the bit decisions of an ideal
// non-coherent receiver at every timing phase a chunk apart. Levels and
// fades do not matter, being a ratio.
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
// The automatic frequency control (ToneSearch) moves both oscillators by
// the offset of the tone pair it sees. Nothing here does I/O or allocates
// per sample; cost is a few multiplications per sample and one small FFT
// every 85 ms.
#pragma once

#include <complex>
#include <cstdint>
#include <span>
#include <vector>

#include "modem/framing.h"
#include "modem/tone_search.h"
#include "modem/tones.h"

namespace modem {

struct DemodulatorConfig {
  double sampleRate = 48000;  // 8000..96000
  double baud = 1000.0 / 22.0;
  Tones tones;
  Framing framing;
  double afcRangeHz = 100;  // how far the tones may sit off; 0 holds them
};

class Demodulator {
 public:
  explicit Demodulator(const DemodulatorConfig& config);

  // Take samples; the bytes they complete are appended to out, in order.
  void Process(std::span<const float> samples, std::vector<ReceivedByte>& out);
  // The tuning indicator: tone energies and the offset being corrected.
  const Tuning& tuning() const { return search_.tuning(); }
  // The sender's bit length over the nominal one, as measured.
  double speedRatio() const { return ratio_; }
  const DemodulatorConfig& config() const { return config_; }

 private:
  void Retune(double offsetHz);
  void EndChunk(std::vector<ReceivedByte>& out);
  float Soft(std::int64_t chunk) const { return soft_[static_cast<std::size_t>(chunk) & mask_]; }
  // Soft value between two chunks' windows, linearly.
  float SoftAt(double chunk) const;
  // The chunk whose window is cell (0 the start bit) of a frame whose start
  // edge is at the start of chunk edge.
  double CellEnd(double edge, int cell) const;
  // How much a start edge at edge looks like one: the soft values of the
  // bit before (mark), the start bit (space) and the stop bit (mark).
  float Score(double edge) const;
  // A start bit that is space and a score that counts.
  bool Eligible(double edge) const;
  // Look for the next start edge from huntFrom_ and decode its frame; false
  // when more samples are needed first.
  bool Hunt(std::vector<ReceivedByte>& out);
  // The soft values of the bit before a frame and of its cells.
  void ReadCells(double edge, float* cells) const;
  // How many chunks later the frame's level changes lie than edge says.
  double TimingError(double edge, const float* cells) const;
  void Decode(double edge, bool hunted, std::vector<ReceivedByte>& out);

  DemodulatorConfig config_;
  int perBit_;         // chunks to the bit
  double chunkLen_;    // samples to the chunk
  int cells_;
  std::size_t mask_;
  std::vector<std::complex<float>> markChunks_;
  std::vector<std::complex<float>> spaceChunks_;
  std::vector<float> soft_;

  // Oscillators: rotating phasors and their step per sample.
  float markRe_ = 1, markIm_ = 0, markStepRe_ = 1, markStepIm_ = 0;
  float spaceRe_ = 1, spaceIm_ = 0, spaceStepRe_ = 1, spaceStepIm_ = 0;
  float markAccRe_ = 0, markAccIm_ = 0, spaceAccRe_ = 0, spaceAccIm_ = 0;

  std::int64_t n_ = 0;      // samples taken
  std::int64_t chunk_ = 0;  // chunks completed
  double chunkEnd_;         // sample count that completes the current chunk

  std::int64_t huntFrom_;        // earliest start edge (a chunk number) not yet ruled out
  bool locked_ = false;          // following the character clock
  double nextEdge_ = 0;          // where the clock puts the next start edge
  double ratio_ = 1;

  ToneSearch search_;
  double offset_ = 0;
};

}  // namespace modem
