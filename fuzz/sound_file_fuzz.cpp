// A recording as the sound line reads it (any file libsndfile takes: WAV,
// AIFF, FLAC, ... with whatever header, sample rate, channels and samples,
// NaN and infinities in a float file included), through the demodulator
// the line builds for it.
//
// Checks: opening never fails but with a reason; reading never gives more
// samples than asked; the demodulator takes whatever it is given and
// gives no more bytes than the samples could hold, each a byte of the
// framing it was built for.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "modem/demodulator.h"
#include "platform/host/lines/sound/sound_file.h"

#define FUZZ_CHECK(cond)           \
  do {                             \
    if (!(cond)) __builtin_trap(); \
  } while (0)

namespace {
// Samples looked at, at most: a header may promise far more than is there.
constexpr std::size_t kMaxSamples = 1 << 18;
constexpr std::size_t kChunk = 4096;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // The first byte picks the line's framing and speed; the rest is the file.
  const std::uint8_t pick = data[0];
  const int fd = memfd_create("recording", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (write(fd, data + 1, size - 1) != static_cast<ssize_t>(size - 1)) {
    close(fd);
    return 0;
  }
  lseek(fd, 0, SEEK_SET);
  platform::host::SoundFileReader reader;
  std::string error;
  const bool opened = reader.Open("/proc/self/fd/" + std::to_string(fd), error);
  close(fd);
  if (!opened) {
    FUZZ_CHECK(!error.empty());
    return 0;
  }
  // The sound line refuses a recording at a rate the demodulator is not
  // built for (8000 to 96000 Hz), and so does this target.
  if (reader.sampleRate() < 8000 || reader.sampleRate() > 96000) return 0;
  modem::DemodulatorConfig config;
  config.sampleRate = reader.sampleRate();  // as the sound line does
  config.baud = (pick & 1) ? 1000.0 / 22.0 : 110.0;
  config.framing.dataBits = 5 + (pick >> 1) % 4;
  config.framing.stopHalfBits = 2 + (pick >> 3) % 3;
  modem::Demodulator demod(config);
  std::vector<float> samples;
  std::vector<modem::ReceivedByte> bytes;
  std::size_t taken = 0;
  while (!reader.AtEnd() && taken < kMaxSamples) {
    samples.clear();
    const std::size_t n = reader.Read(kChunk, samples);
    FUZZ_CHECK(n <= kChunk && samples.size() == n);
    taken += n;
    demod.Process(samples, bytes);
    if (n == 0) break;
  }
  // A frame is at least seven bits long, and a bit at least a sample.
  FUZZ_CHECK(bytes.size() <= taken / 7 + 1);
  for (const modem::ReceivedByte& b : bytes) FUZZ_CHECK(b.byte < (1u << config.framing.dataBits));
  return 0;
}
