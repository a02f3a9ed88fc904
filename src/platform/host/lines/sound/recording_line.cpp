#include "platform/host/lines/sound/recording_line.h"

#include <algorithm>

#include "platform/host/monotonic.h"

namespace platform::host {

namespace {
// At most this much audio is moved at once, should the program have been
// held up (stopped in a terminal, a slow disk): the rest follows.
constexpr std::int64_t kMaxChunkUs = 1000000;
// The silence after a recording.
constexpr std::int64_t kTailUs = 1000000;

}  // namespace

std::unique_ptr<RecordingLine> RecordingLine::Make(const std::string& path, std::uint16_t base,
                                                   const AudioOptions& options, std::string& error) {
  auto reader = std::make_unique<SoundFileReader>();
  if (!reader->Open(path, error)) return nullptr;
  if (reader->sampleRate() < 8000 || reader->sampleRate() > 96000) {
    error = path + ": sample rate " + std::to_string(static_cast<long>(reader->sampleRate())) +
            " Hz, the modem takes 8000 to 96000 Hz";
    return nullptr;
  }
  auto line = std::make_unique<RecordingLine>(base, std::move(reader), options);
  if (!options.txAudio.empty() && !line->txFile_.Open(options.txAudio, kTxRate, error)) return nullptr;
  return line;
}

RecordingLine::RecordingLine(std::uint16_t base, std::unique_ptr<SoundFileReader> recording,
                             const AudioOptions& options)
    : SoundLine(base, options), recording_(std::move(recording)) {}

void RecordingLine::Opened() {
  if (rxStartUs_ < 0) rxStartUs_ = MonotonicUs();
}

void RecordingLine::StartBurst(std::int64_t nowUs) {
  txStartUs_ = nowUs;
  txMade_ = 0;
}

void RecordingLine::ServiceAudio(const pollfd*, std::size_t, std::int64_t nowUs) {
  if (recording_->AtEnd() || rxStartUs_ < 0) return;
  const double rate = recording_->sampleRate();
  std::int64_t due = SamplesIn(nowUs - rxStartUs_, rate) - rxTaken_;
  due = std::min(due, SamplesIn(kMaxChunkUs, rate));
  if (due <= 0) return;
  rxBuf_.clear();
  rxTaken_ += static_cast<std::int64_t>(recording_->Read(static_cast<std::size_t>(due), rxBuf_));
  if (recording_->AtEnd()) {
    rxTaken_ = SamplesIn(nowUs - rxStartUs_, rate);
    // The recording ends in silence: what the receiver still weighs (the
    // last characters, the squelch's view of them) comes out.
    rxBuf_.resize(rxBuf_.size() + static_cast<std::size_t>(SamplesIn(kTailUs, rate)), 0.0f);
  }
  Demodulate(rxBuf_);
}

std::int64_t RecordingLine::AudioDeadlineUs(std::int64_t nowUs) {
  const bool receiving = !recording_->AtEnd() && rxStartUs_ >= 0;
  return receiving || keyed_ || Sending(nowUs) ? nowUs + kPeriodUs : -1;
}

bool RecordingLine::LineDrained(std::int64_t nowUs) {
  Transmit(nowUs);
  return SoundLine::LineDrained(nowUs);
}

void RecordingLine::Transmit(std::int64_t nowUs) {
  if (!HasModulator() || txStartUs_ < 0) return;
  if (!keyed_ && !Sending(nowUs)) return;
  std::int64_t due = SamplesIn(nowUs - txStartUs_, kTxRate) - txMade_;
  if (due <= 0) return;
  if (due > SamplesIn(kMaxChunkUs, kTxRate)) {
    // Held up for longer than the audio can be late: the time lost is
    // skipped rather than sent in a rush.
    txMade_ += due - SamplesIn(kMaxChunkUs, kTxRate);
    due = SamplesIn(kMaxChunkUs, kTxRate);
  }
  txBuf_.resize(static_cast<std::size_t>(due));
  const std::int64_t end = Modulate(txBuf_);
  if (end >= 0) lastBitEnd_ = txTotal_ + end;
  txMade_ += due;
  txTotal_ += due;
  WriteTxFile(txBuf_);
}

}  // namespace platform::host
