// A sound card (or a recording and an audio file standing in for one) as
// the terminal unit behind the emulated 8250.
//
// Receive: samples come from a source, go through the demodulator at the
// speed and framing the UART is programmed to, and the bytes it finds go
// into the input queue as a UART would deliver them; a broken frame is a
// line error. Transmit: the keying lines (DTR or RTS up) key the
// transmitter; while keyed the modulator's samples go to the sinks (mark
// tone between characters, so the far receiver stays locked), and the
// line counts as drained only once the last stop bit has left them.
//
// On a recording, samples move when the port is serviced: the recording
// is read at real time by the clock (a deadline a few tens of milliseconds
// ahead, no busy loop), and the transmitted audio is generated up to the
// present moment. On a sound card the card sets the pace: captured audio
// is taken whenever the card has a period of it, and playback is kept a
// little ahead while keyed or while a frame is on its way; the last stop
// bit has left when the card says it has played it, and only then is the
// line drained and the PTT released. Unkeyed and drained, playback stops.
//
// A sound card missing, busy or gone is a notice, not an error: the port
// drops the keying (PTT released), holds sending, tries the card again
// about once a second, and says so when it is back, keyed again if the
// terminal is. Sending is held too while the PTT has not confirmed it is
// keyed.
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
#include "platform/host/lines/sound/alsa_sound.h"
#include "platform/host/lines/sound/sound_file.h"
#include "platform/host/lines/uart_port.h"

namespace platform::host {

// What a channel's sound line is set up with, beyond its name.
struct AudioOptions {
  std::string txAudio;  // everything sent also written here (WAV), or empty
  modem::Tones tones;
  // What keys the transmitter; null when it keys itself (VOX).
  std::shared_ptr<Ptt> ptt;
};

class AudioPort final : public UartPort {
 public:
  // How often samples are moved while there is something to move.
  static constexpr std::int64_t kPeriodUs = 20000;
  // The sample rate of the transmitted audio when nothing else sets it.
  static constexpr double kTxRate = 48000;
  // How often a missing or lost sound card is looked for again.
  static constexpr std::int64_t kRetryUs = 1000000;

  // A recording played in as received audio; null with a reason in error.
  static std::unique_ptr<AudioPort> OpenRecording(const std::string& path, std::uint16_t base,
                                                  const AudioOptions& options, std::string& error);

  // The sound card of the ALSA PCM pcm ("default", "plughw:1,0"). A card
  // that cannot be had now is a notice and is looked for again later; null
  // with a reason in error only when the transmit audio file cannot be made.
  static std::unique_ptr<AudioPort> OpenCard(const std::string& pcm, std::uint16_t base,
                                             const AudioOptions& options, std::string& error);

  AudioPort(std::uint16_t base, std::unique_ptr<SoundFileReader> recording, const AudioOptions& options);
  // The PTT is released whatever the way out.
  ~AudioPort() override;

  std::string TuningIndicator() override;
  // The whole recording has been taken in.
  bool RecordingDone() const { return !recording_ || recording_->AtEnd(); }
  bool Keyed() const { return keyed_; }
  // The sound card, while it is there (null on a recording).
  AlsaSound* card() { return card_.get(); }

 protected:
  void ApplyLine() override;
  void ApplyModem() override;
  void PutOnLine(std::uint8_t byte, std::int64_t nowUs) override;
  bool LineDrained(std::int64_t nowUs) override;
  bool LineUp() override { return pcm_.empty() || card_ != nullptr; }
  bool PttPending() override { return options_.ptt && options_.ptt->Pending(); }
  void AddLineFds(std::vector<pollfd>& fds) override;
  void ServiceLine(const pollfd* fds, std::size_t count, std::int64_t nowUs) override;
  std::int64_t LineDeadlineUs(std::int64_t nowUs) override;
  void Opened() override;

 private:
  // Received samples due by nowUs through the demodulator.
  void Receive(std::int64_t nowUs);
  // Transmitted samples up to nowUs out to the sinks; on a card, as far
  // ahead as it takes them.
  void Transmit(std::int64_t nowUs);
  void TransmitToCard(std::int64_t nowUs);
  // PTT follows the transmitter: on while keyed or while audio is on its
  // way out, off once the last stop bit has left the sinks.
  void UpdatePtt(std::int64_t nowUs);
  // A frame's audio is still to leave the sinks.
  bool Sending(std::int64_t nowUs);
  // The card: captured audio in, its faults; open it, or let it go.
  void ServiceCard(const pollfd* fds, std::size_t count, std::int64_t nowUs);
  void TryCard(std::int64_t nowUs);
  void CardLost(std::int64_t nowUs);
  // The bytes the demodulator finds in rxBuf_ into the input queue.
  void Demodulate();
  // A modulator at the line's speed, once no frame is on its way.
  void ModulatorToSpeed();
  // Fill out with the modulator's samples; bytes held for the lead go to
  // it once the burst has had its lead of mark. The offset from out's
  // start at which the last frame counts as gone (half a bit after its
  // stop bit), or -1 when no frame ended in out.
  std::int64_t Modulate(std::span<float> out);
  // The transmit audio file gets what has left the card (and, with
  // dropRest, forgets what will not: playback stops or the card goes).
  void FileCardAudio(std::int64_t nowUs, bool dropRest);
  void WriteTxFile(std::span<const float> samples);

  AudioOptions options_;
  std::unique_ptr<SoundFileReader> recording_;
  SoundFileWriter txFile_;
  bool txFileFailed_ = false;
  modem::Framing framing_;
  double baud_ = 1000.0 / 22.0;
  std::optional<modem::Demodulator> demod_;
  std::optional<modem::Modulator> mod_;
  std::int64_t rxStartUs_ = -1;  // when the recording began to play
  std::int64_t rxTaken_ = 0;     // samples of it taken
  std::int64_t txStartUs_ = -1;  // when the transmitter was keyed
  std::int64_t txMade_ = 0;      // samples generated since
  bool keyed_ = false;
  std::vector<float> rxBuf_;
  std::vector<float> txBuf_;
  std::vector<modem::ReceivedByte> bytes_;
  std::size_t pttFds_ = 0;  // how many descriptors the PTT gave to the wait

  std::string pcm_;  // the sound card's PCM; empty on a recording
  std::unique_ptr<AlsaSound> card_;
  std::size_t cardFds_ = 0;     // descriptors the card gave to the wait
  std::int64_t retryUs_ = -1;   // when to look for a missing card again
  std::string trouble_;         // what the last notice said was wrong, or empty
  // Samples made up to half a bit after the last stop bit: of the card's
  // (Written), or of txTotal_ on a recording.
  std::int64_t lastBitEnd_ = 0;
  std::int64_t txTotal_ = 0;  // samples made for the transmit file, on a recording
  unsigned overruns_ = 0;       // the card's overruns already told
  bool overrunNoticed_ = false;
  std::vector<float> txUnfiled_;  // given to the card, not yet in the file
  // Bytes handed over while the burst's lead of mark still plays.
  std::vector<std::pair<std::uint8_t, modem::Framing>> held_;
  std::int64_t burstMade_ = 0;  // samples made since the burst began
};

}  // namespace platform::host
