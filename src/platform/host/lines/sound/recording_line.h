// A recording as the received audio of a sound line, and a file (or
// nothing) for what it sends.
//
// Samples move when the port is serviced: the recording is read at real
// time by the clock (a deadline a few tens of milliseconds ahead, no busy
// loop), and the transmitted audio is generated up to the present moment
// and written to the transmit audio file, if there is one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/lines/sound/sound_file.h"
#include "platform/host/lines/sound/sound_line.h"

namespace platform::host {

class RecordingLine final : public SoundLine {
 public:
  // How often samples are moved while there is something to move.
  static constexpr std::int64_t kPeriodUs = 20000;

  // The recording at path played in as received audio; null with a reason
  // in error (no such file, not a sound file, a rate the modem does not
  // take, a transmit audio file that cannot be made).
  static std::unique_ptr<RecordingLine> Make(const std::string& path, std::uint16_t base,
                                             const AudioOptions& options, std::string& error);

  RecordingLine(std::uint16_t base, std::unique_ptr<SoundFileReader> recording, const AudioOptions& options);

  // The whole recording has been taken in.
  bool RecordingDone() const { return recording_->AtEnd(); }

 protected:
  double ReceiveRate() const override { return recording_->sampleRate(); }
  std::int64_t AudioGone(std::int64_t /*nowUs*/) override { return txTotal_; }
  void Transmit(std::int64_t nowUs) override;
  void StartBurst(std::int64_t nowUs) override;
  void ServiceAudio(const pollfd* fds, std::size_t count, std::int64_t nowUs) override;
  std::int64_t AudioDeadlineUs(std::int64_t nowUs) override;
  bool LineDrained(std::int64_t nowUs) override;
  void Opened() override;

 private:
  std::unique_ptr<SoundFileReader> recording_;
  std::int64_t rxStartUs_ = -1;  // when the recording began to play
  std::int64_t rxTaken_ = 0;     // samples of it taken
  std::int64_t txStartUs_ = -1;  // when the transmit clock started
  std::int64_t txMade_ = 0;      // samples generated since
  std::int64_t txTotal_ = 0;     // samples generated in all
  std::vector<float> rxBuf_;
  std::vector<float> txBuf_;
};

}  // namespace platform::host
