#include "platform/host/lines/sound/sound_file.h"

#include <sndfile.h>

#include <algorithm>

#include "modem/demodulator.h"

namespace platform::host {

namespace {
// Pole of the DC blocker: a corner of a few hertz at the usual rates.
constexpr float kDcPole = 0.9995f;
}  // namespace

SoundFileReader::~SoundFileReader() {
  if (file_) sf_close(file_);
}

bool SoundFileReader::Open(const std::string& path, std::string& error) {
  SF_INFO info{};
  file_ = sf_open(path.c_str(), SFM_READ, &info);
  if (!file_) {
    error = path + ": " + sf_strerror(nullptr);
    return false;
  }
  rate_ = info.samplerate;
  channels_ = std::max(1, info.channels);
  // Clipped recordings stay clipped rather than wrapping around.
  sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  return true;
}

std::size_t SoundFileReader::Read(std::size_t count, std::vector<float>& out) {
  if (!file_ || end_ || count == 0) return 0;
  frames_.resize(count * static_cast<std::size_t>(channels_));
  const sf_count_t got = sf_readf_float(file_, frames_.data(), static_cast<sf_count_t>(count));
  if (got < static_cast<sf_count_t>(count)) end_ = true;
  const auto n = static_cast<std::size_t>(std::max<sf_count_t>(got, 0));
  const float scale = 1.0f / static_cast<float>(channels_);
  for (std::size_t i = 0; i < n; ++i) {
    float sum = 0;
    for (int c = 0; c < channels_; ++c) sum += frames_[i * static_cast<std::size_t>(channels_) + static_cast<std::size_t>(c)];
    // A sample that is not a number, or beyond any real audio (a float
    // file can hold anything), is silence: the blocker would keep it.
    const float x = modem::SampleOrSilence(sum * scale);
    lastOut_ = x - lastIn_ + kDcPole * lastOut_;
    lastIn_ = x;
    out.push_back(lastOut_);
  }
  return n;
}

SoundFileWriter::~SoundFileWriter() {
  if (file_) sf_close(file_);
}

bool SoundFileWriter::Open(const std::string& path, double sampleRate, std::string& error) {
  SF_INFO info{};
  info.samplerate = static_cast<int>(sampleRate);
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  file_ = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file_) {
    error = path + ": " + sf_strerror(nullptr);
    return false;
  }
  // The header follows every write, so the file is whole however the
  // program ends.
  sf_command(file_, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
  return true;
}

bool SoundFileWriter::Write(std::span<const float> samples) {
  if (!file_) return false;
  const auto n = static_cast<sf_count_t>(samples.size());
  return sf_write_float(file_, samples.data(), n) == n;
}

}  // namespace platform::host
