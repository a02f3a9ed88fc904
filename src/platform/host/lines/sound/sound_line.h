// The part every sound line shares: the modem behind the emulated 8250.
//
// Receive: the samples a kind of line takes in go through the demodulator
// at the speed and framing the UART is programmed to, and the bytes it
// finds go into the input queue as a UART would deliver them; a broken
// frame is a line error. Transmit: the keying lines (DTR or RTS up) key
// the transmitter; while keyed the modulator's samples go out (mark tone
// between characters, so the far receiver stays locked, and a lead of mark
// before the first character of a burst), and the line counts as drained
// only once the last stop bit has left. The PTT follows: on while keyed or
// while a frame is on its way, off once its last stop bit has gone.
//
// Tuning belongs to the line, as the knobs of a terminal unit do: the two
// tones (moved 10 Hz at a time, or onto the signal the tone search found),
// the reverse switch, the automatic frequency control and the squelch,
// each set by a key the host hands over (TuningKey), for receive and
// transmit alike. The tuning aid shows the passband's spectrum with the set
// tones marked, the energy at the tones, the signed offset of the signal
// found, the squelch and the settings; while sending, that it is sending.
//
// A kind of line (a recording, a sound card) supplies where samples come
// from and go to through the hooks below.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "modem/demodulator.h"
#include "modem/modulator.h"
#include "modem/tones.h"
#include "platform/host/lines/ptt/ptt.h"
#include "platform/host/lines/sound/sound_file.h"
#include "platform/host/lines/uart_port.h"

namespace platform::host {

// What a channel's sound line is set up with, beyond its name.
struct AudioOptions {
  std::string txAudio;  // everything sent also written here (WAV), or empty
  modem::Tones tones;
  int squelch = modem::kDefaultSquelchDb;  // 0 off
  // What keys the transmitter; null when it keys itself (VOX).
  std::shared_ptr<Ptt> ptt;
};

// The keys that tune a sound line (PC scan codes of extended keys).
inline constexpr std::uint8_t kKeyTonesDown = 75;    // Left
inline constexpr std::uint8_t kKeyTonesUp = 77;      // Right
inline constexpr std::uint8_t kKeySquelchUp = 72;    // Up
inline constexpr std::uint8_t kKeySquelchDown = 80;  // Down
inline constexpr std::uint8_t kKeyCentre = 33;       // Alt+F: onto the signal found
inline constexpr std::uint8_t kKeyAfc = 22;          // Alt+U: AFC on or off
inline constexpr std::uint8_t kKeyReverse = 47;      // Alt+V: reverse

class SoundLine : public UartPort {
 public:
  // The sample rate of the transmitted audio.
  static constexpr double kTxRate = 48000;
  // How far the tones move for a key, and where they may go.
  static constexpr double kTuneStepHz = 10;
  static constexpr double kLowestToneHz = 200;
  static constexpr double kHighestToneHz = 3500;

  // The PTT is released whatever the way out.
  ~SoundLine() override;

  TuningAid TuningIndicator() override;
  bool TuningKey(const Key& key) override;
  // The centre between the two tones; moving it moves both, the shift kept,
  // for receive and transmit alike (false when a tone would leave the
  // range the line sends).
  double ToneCentreHz() override { return (tones_.Low() + tones_.High()) / 2; }
  bool MoveToneCentre(double hz) override;
  double MarkToneHz() override { return tones_.Mark(); }
  bool Keyed() const { return keyed_; }
  const modem::Tones& tones() const { return tones_; }
  bool afc() const { return afc_; }
  int squelch() const { return squelch_; }

 protected:
  SoundLine(std::uint16_t base, const AudioOptions& options);

  // --- Hooks of a kind of sound line ------------------------------------
  // The sample rate of the received audio.
  virtual double ReceiveRate() const = 0;
  // There is somewhere for transmitted audio to go (a card that is there).
  virtual bool AudioOut() const { return true; }
  // Samples of the transmitted stream that have left the line so far.
  virtual std::int64_t AudioGone(std::int64_t nowUs) = 0;
  // Move transmitted audio out, up to now (or as far ahead as the sink takes).
  virtual void Transmit(std::int64_t nowUs) = 0;
  // A transmit clock starts (keyed, or a byte sent while idle).
  virtual void StartBurst(std::int64_t /*nowUs*/) {}
  // The keying changed (keyed_ already says how).
  virtual void KeyingChanged(std::int64_t /*nowUs*/) {}
  // The line's own descriptors, their service, and its deadline.
  virtual void AddAudioFds(std::vector<pollfd>& /*fds*/) {}
  virtual void ServiceAudio(const pollfd* fds, std::size_t count, std::int64_t nowUs) = 0;
  virtual std::int64_t AudioDeadlineUs(std::int64_t nowUs) = 0;

  // --- For the kinds of sound line --------------------------------------
  // Whole samples at rate in us microseconds.
  static std::int64_t SamplesIn(std::int64_t us, double rate) {
    return static_cast<std::int64_t>(static_cast<double>(us) * rate / 1e6);
  }
  // Received samples through the demodulator; the bytes into the input queue.
  void Demodulate(std::span<const float> samples);
  // Fill out with the modulator's samples; bytes held for the lead go to
  // it once the burst has had its lead of mark. The offset from out's
  // start at which the last frame counts as gone (half a bit after its
  // stop bit), or -1 when no frame ended in out.
  std::int64_t Modulate(std::span<float> out);
  // A frame's audio is still to leave the line.
  bool Sending(std::int64_t nowUs);
  void UpdatePtt(std::int64_t nowUs);
  void WriteTxFile(std::span<const float> samples);
  // Receive starts afresh (new audio from a card back again).
  void RestartReceive();
  // What was on its way is gone (a card lost): nothing stays keyed.
  void DropTransmit();
  bool HasModulator() const { return mod_.has_value(); }

  // UartPort hooks, shared.
  void ApplyLine() override;
  void ApplyModem() override;
  void PutOnLine(std::uint8_t byte, std::int64_t nowUs) override;
  bool LineDrained(std::int64_t nowUs) override;
  // Sending holds while the PTT has not confirmed the keying.
  bool PttPending() override { return options_.ptt && options_.ptt->Pending(); }
  void AddLineFds(std::vector<pollfd>& fds) override;
  void ServiceLine(const pollfd* fds, std::size_t count, std::int64_t nowUs) override;
  std::int64_t LineDeadlineUs(std::int64_t nowUs) override;

  AudioOptions options_;
  SoundFileWriter txFile_;
  bool keyed_ = false;
  // Samples made up to half a bit after the last stop bit, counted as
  // AudioGone counts them.
  std::int64_t lastBitEnd_ = 0;
  std::int64_t burstMade_ = 0;  // samples made since the burst began

 private:
  // A modulator at the line's speed, once no frame is on its way.
  void ModulatorToSpeed();
  // New set tones for receive and transmit.
  void SetTones(const modem::Tones& tones);
  // The passband the spectrum shows, in hertz.
  std::pair<double, double> Passband() const;

  modem::Tones tones_;
  bool afc_ = true;
  int squelch_;
  bool txFileFailed_ = false;
  modem::Framing framing_;
  double baud_ = 1000.0 / 22.0;
  std::optional<modem::Demodulator> demod_;
  std::optional<modem::Modulator> mod_;
  std::vector<modem::ReceivedByte> bytes_;
  std::size_t audioFds_ = 0;  // descriptors the line gave to the wait
  std::size_t pttFds_ = 0;    // and the PTT
  // Bytes handed over while the burst's lead of mark still plays.
  std::vector<std::pair<std::uint8_t, modem::Framing>> held_;
};

}  // namespace platform::host
