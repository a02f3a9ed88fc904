// A transmit audio file read back and demodulated: what a sound line sent,
// at the speed and framing the sound line tests send at (110 baud, 8 data
// bits and one stop bit).
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <string>
#include <vector>

#include "modem/demodulator.h"

namespace rtty::testing {

struct DecodedAudio {
  bool opened = false;
  std::string text;  // the bytes decoded whole; when the file did not open, why not
  int sampleRate = 0;
  int channels = 0;
  std::int64_t frames = 0;  // in the whole file, decoded or not
};

// The first count frames of the file at path (all when count < 0), its
// first channel decoded with tones.
inline DecodedAudio DecodeAudioFile(const std::string& path, const modem::Tones& tones = {},
                                    std::int64_t count = -1) {
  DecodedAudio d;
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (f == nullptr) {
    d.text = "(" + path + ": " + sf_strerror(nullptr) + ")";
    return d;
  }
  d.opened = true;
  d.sampleRate = info.samplerate;
  d.channels = info.channels;
  d.frames = info.frames;
  if (count < 0 || count > info.frames) count = info.frames;
  const auto channels = static_cast<std::size_t>(info.channels);
  std::vector<float> frames(static_cast<std::size_t>(count) * channels);
  sf_readf_float(f, frames.data(), count);
  sf_close(f);
  // A second of silence after it: the receiver weighs the last characters
  // with what follows them.
  std::vector<float> samples(static_cast<std::size_t>(count + info.samplerate), 0.0f);
  for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) samples[i] = frames[i * channels];

  modem::DemodulatorConfig config;
  config.sampleRate = info.samplerate;
  config.baud = 110;
  config.tones = tones;
  config.framing = {8, modem::Parity::None, 2};  // one stop bit: two halves
  modem::Demodulator demod(config);
  std::vector<modem::ReceivedByte> bytes;
  demod.Process(samples, bytes);
  // A broken frame is a line error, as the terminal takes it.
  for (const auto& b : bytes) {
    if (!b.framingError) d.text.push_back(static_cast<char>(b.byte));
  }
  return d;
}

}  // namespace rtty::testing
