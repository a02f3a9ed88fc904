// Audio files through libsndfile: a recording read as if off the air, and
// the transmitted audio written out. Mono float samples either way.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

typedef struct sf_private_tag SNDFILE;

namespace platform::host {

// A recording (WAV, FLAC or anything libsndfile reads); several channels
// are mixed down to one, and a DC blocker takes out any offset.
class SoundFileReader {
 public:
  SoundFileReader() = default;
  SoundFileReader(const SoundFileReader&) = delete;
  SoundFileReader& operator=(const SoundFileReader&) = delete;
  ~SoundFileReader();

  // False with a reason in error.
  bool Open(const std::string& path, std::string& error);
  double sampleRate() const { return rate_; }
  // Up to count samples appended to out; fewer at the end of the file.
  std::size_t Read(std::size_t count, std::vector<float>& out);
  bool AtEnd() const { return end_; }

 private:
  SNDFILE* file_ = nullptr;
  double rate_ = 0;
  int channels_ = 1;
  bool end_ = false;
  float lastIn_ = 0, lastOut_ = 0;  // the DC blocker's state
  std::vector<float> frames_;
};

// A mono 16-bit WAV file being written.
class SoundFileWriter {
 public:
  SoundFileWriter() = default;
  SoundFileWriter(const SoundFileWriter&) = delete;
  SoundFileWriter& operator=(const SoundFileWriter&) = delete;
  ~SoundFileWriter();

  bool Open(const std::string& path, double sampleRate, std::string& error);
  bool IsOpen() const { return file_ != nullptr; }
  // False when the file refused them.
  bool Write(std::span<const float> samples);

 private:
  SNDFILE* file_ = nullptr;
};

}  // namespace platform::host
