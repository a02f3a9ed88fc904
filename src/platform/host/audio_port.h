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
// Samples move when the port is serviced: a recording is read at real time
// by the clock (a deadline a few tens of milliseconds ahead, no busy
// loop), and the transmitted audio is generated up to the present moment.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "modem/demodulator.h"
#include "modem/modulator.h"
#include "modem/tones.h"
#include "platform/host/ptt.h"
#include "platform/host/sound_file.h"
#include "platform/host/uart_port.h"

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

  // A recording played in as received audio; null with a reason in error.
  static std::unique_ptr<AudioPort> OpenRecording(const std::string& path, std::uint16_t base,
                                                  const AudioOptions& options, std::string& error);

  AudioPort(std::uint16_t base, std::unique_ptr<SoundFileReader> recording, const AudioOptions& options);
  // The PTT is released whatever the way out.
  ~AudioPort() override;

  std::string TuningIndicator() override;
  // The whole recording has been taken in.
  bool RecordingDone() const { return !recording_ || recording_->AtEnd(); }
  bool Keyed() const { return keyed_; }

 protected:
  void ApplyLine() override;
  void ApplyModem() override;
  void PutOnLine(std::uint8_t byte, std::int64_t nowUs) override;
  bool LineDrained(std::int64_t nowUs) override;
  void AddLineFds(std::vector<pollfd>& fds) override;
  void ServiceLine(const pollfd* fds, std::size_t count, std::int64_t nowUs) override;
  std::int64_t LineDeadlineUs(std::int64_t nowUs) override;
  void Opened() override;

 private:
  // Received samples due by nowUs through the demodulator.
  void Receive(std::int64_t nowUs);
  // Transmitted samples up to nowUs out to the sinks.
  void Transmit(std::int64_t nowUs);
  // PTT follows the transmitter: on while keyed or while audio is on its
  // way out, off once the last stop bit has left the sinks.
  void UpdatePtt();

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
};

}  // namespace platform::host
