// Feeds the demodulator audio of the input's making under settings of the
// input's choosing (sample rate, speed, tones, framing, frequency control,
// squelch), in pieces of the input's sizes, with NaN, infinite and absurd
// samples and changes of tones, AFC and squelch between pieces. The audio
// is the input's own 16-bit samples plus, when the input asks, a keyed
// signal of its bytes at the receiver's settings, so that the decoder's
// framing and character clock are reached too.
//
// The invariant is the receiver's bound: every call returns, bytes come at
// most once per frame length less the speed tolerance (their start samples
// that far apart), never from samples not yet given, and what the tuning
// aid reads stays finite.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <vector>

#include "modem/demodulator.h"
#include "modem/modulator.h"

namespace {

struct Input {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  bool Empty() const { return at >= size; }
  std::uint8_t Byte() { return at < size ? data[at++] : 0; }
  std::uint16_t Word() { return static_cast<std::uint16_t>(Byte() | Byte() << 8); }
};

constexpr double kRates[] = {8000, 11025, 16000, 22050, 44100, 48000, 96000};
constexpr double kBauds[] = {1000.0 / 22, 50, 56.9, 74.2, 75, 100, 110, 150, 300, 600, 1200, 10, 1, 45};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in{data, size};
  modem::DemodulatorConfig config;
  config.sampleRate = kRates[in.Byte() % std::size(kRates)];
  config.baud = kBauds[in.Byte() % std::size(kBauds)];
  const double top = config.sampleRate / 2 - 100;
  config.tones.markHz = 100 + std::fmod(in.Word() * 0.37, top - 100);
  config.tones.spaceHz = 100 + std::fmod(in.Word() * 0.37, top - 100);
  const std::uint8_t flags = in.Byte();
  config.tones.reversed = flags & 1;
  config.afc = flags & 2;
  config.framing.dataBits = 5 + (flags >> 2 & 3);
  config.framing.parity = static_cast<modem::Parity>((flags >> 4) % 5);
  config.framing.stopHalfBits = 2 + (flags >> 6) % 3;
  config.afcRangeHz = in.Byte() * 2;
  config.squelchDb = in.Byte() % 40;  // beyond the top too: clamped
  const float gain = static_cast<float>(std::ldexp(1.0, in.Byte() % 24 - 20));

  modem::Demodulator demodulator(config);
  // The receiver's own speed: what it makes of the configured one.
  const double baud = demodulator.config().baud;
  const double frameSamples = config.framing.HalfBits() / 2.0 * config.sampleRate / baud;
  const double leastGap = frameSamples * 0.96 - 2;

  modem::ModulatorConfig tx;
  tx.sampleRate = config.sampleRate;
  tx.baud = std::max(baud, 1.0);
  tx.tones = config.tones;
  tx.amplitude = gain * 16384;
  modem::Modulator modulator(tx);
  bool keyed = false;

  std::vector<float> piece;
  std::vector<modem::ReceivedByte> out;
  std::int64_t given = 0;
  // Enough audio for several frames at the slowest common speed, and no
  // more: the bound is per call, and more of the same only slows the run.
  constexpr std::int64_t kMostSamples = 1 << 15;
  while (!in.Empty() && given < kMostSamples) {
    const std::uint8_t op = in.Byte();
    piece.clear();
    switch (op) {
      case 0xF0:
        piece.push_back(std::numeric_limits<float>::quiet_NaN());
        break;
      case 0xF1:
        piece.push_back(std::numeric_limits<float>::infinity());
        break;
      case 0xF2:
        piece.push_back(-1e30f);
        break;
      case 0xF3:
        demodulator.SetAfc(!demodulator.config().afc);
        continue;
      case 0xF4: {
        modem::Tones t = demodulator.config().tones;
        t.reversed = !t.reversed;
        demodulator.SetTones(t);
        continue;
      }
      case 0xF5: {
        modem::Tones t = demodulator.config().tones;
        const double step = (in.Byte() % 21 - 10) * 10.0;
        t.markHz += step;
        t.spaceHz += step;
        demodulator.SetTones(t);
        continue;
      }
      case 0xF6:
        demodulator.SetSquelch(in.Byte() % 40);
        continue;
      case 0xF7:
        keyed = true;
        modulator.SendByte(in.Byte(), config.framing);
        continue;
      default:
        if (op < 0x80) {
          // (op + 1) * 64 samples of the keyed signal alone.
          piece.assign(static_cast<std::size_t>(op + 1) * 64, 0.0f);
          if (keyed) modulator.Generate(piece);
        } else {
          // The input's words over the keyed signal.
          piece.assign(static_cast<std::size_t>(op - 0x7F) * 16, 0.0f);
          if (keyed) modulator.Generate(piece);
          for (float& x : piece) {
            if (in.Empty()) break;
            x += static_cast<float>(static_cast<std::int16_t>(in.Word())) * gain;
          }
        }
        break;
    }
    const std::size_t before = out.size();
    demodulator.Process(piece, out);
    given += static_cast<std::int64_t>(piece.size());
    for (std::size_t i = before; i < out.size(); ++i) {
      if (out[i].sample > given) __builtin_trap();
      if (i > 0 && static_cast<double>(out[i].sample - out[i - 1].sample) < leastGap) __builtin_trap();
    }
    const modem::ReceiverView v = demodulator.view();
    if (!std::isfinite(v.snrDb) || !std::isfinite(v.tuning.offsetHz) || !std::isfinite(v.tuning.markDb)) {
      __builtin_trap();
    }
  }
  if (static_cast<double>(out.size()) > static_cast<double>(given) / (frameSamples * 0.96) + 2)
    __builtin_trap();
  return 0;
}
