/*
 * Runs a serial port's line as audio: a recording is demodulated into received bytes, and sent
 * bytes are modulated into samples that can go to a file. Both directions are paced by the clock:
 * the samples due are those for the time since the start, less those already moved. ServiceLine
 * does this work regularly, and LineDeadlineUs says when it is next needed. Register changes
 * arrive through ApplyLine and ApplyModem, and the transmitter key follows the keying lines and
 * the modulator.
 */
#include "platform/host/audio_port.h"

#include <algorithm>
#include <span>

#include "modem/modem_speed.h"
#include "platform/host/monotonic.h"
#include "platform/platform.h"

namespace platform::host {

namespace {
// At most this much audio is moved at once, should the program have been
// held up (stopped in a terminal, a slow disk): the rest follows.
constexpr std::int64_t kMaxChunkUs = 1000000;
constexpr double kAfcRangeHz = 100;

// Callers convert the whole time since the start and subtract what is done, so the fraction
// dropped here does not add up over calls. At 8000 Hz, 1500 us gives 12 samples.
std::int64_t SamplesIn(std::int64_t us, double rate) {
  return static_cast<std::int64_t>(static_cast<double>(us) * rate / 1e6);
}
}  // namespace

std::unique_ptr<AudioPort> AudioPort::OpenRecording(const std::string& path, std::uint16_t base,
                                                    const AudioOptions& options, std::string& error) {
  auto reader = std::make_unique<SoundFileReader>();
  if (!reader->Open(path, error)) return nullptr;
  if (reader->sampleRate() < 8000 || reader->sampleRate() > 96000) {
    error = path + ": sample rate " + std::to_string(static_cast<long>(reader->sampleRate())) +
        " Hz, the modem takes 8000 to 96000 Hz";
    return nullptr;
  }
  auto port = std::make_unique<AudioPort>(base, std::move(reader), options);
  if (!options.txAudio.empty() && !port->txFile_.Open(options.txAudio, kTxRate, error)) return nullptr;
  return port;
}

AudioPort::AudioPort(std::uint16_t base, std::unique_ptr<SoundFileReader> recording, const AudioOptions& options)
    : UartPort(base), options_(options), recording_(std::move(recording)) {}

AudioPort::~AudioPort() {
  // Without this the transmitter could stay keyed after the port is gone.
  if (options_.ptt) options_.ptt->Set(false);
}

void AudioPort::ApplyLine() {
  const double baud = modem::ModemBaud(uart_.divisor);
  // A divisor that yields no usable speed leaves the present setup as it is.
  if (baud <= 0) return;
  const modem::Framing framing = modem::FramingFromLineControl(uart_.lcr);
  if (demod_ && mod_ && baud == baud_ && framing == framing_) return;
  baud_ = baud;
  framing_ = framing;
  modem::DemodulatorConfig rx;
  // Receiving runs at the recording's own rate, whereas sending uses the fixed one.
  rx.sampleRate = recording_ ? recording_->sampleRate() : kTxRate;
  rx.baud = baud_;
  rx.tones = options_.tones;
  rx.framing = framing_;
  rx.afcRangeHz = kAfcRangeHz;
  demod_.emplace(rx);
  // A new speed takes effect on the next burst; a frame on its way goes
  // out as it started.
  if (!mod_ || mod_->Idle()) {
    modem::ModulatorConfig tx;
    tx.sampleRate = kTxRate;
    tx.baud = baud_;
    tx.tones = options_.tones;
    mod_.emplace(tx);
  }
}

void AudioPort::ApplyModem() {
  // The low two modem control bits are DTR and RTS; either one keys the transmitter.
  const bool keyed = (uart_.mcr & 0x03) != 0;
  if (keyed == keyed_) return;
  const std::int64_t now = MonotonicUs();
  if (keyed) {
    keyed_ = true;
    txStartUs_ = now;
    txMade_ = 0;
  } else {
    // The audio up to this moment is made while keyed_ is still set; once it is cleared, Transmit
    // returns at once if the modulator is idle.
    Transmit(now);
    keyed_ = false;
  }
  UpdatePtt();
}

void AudioPort::PutOnLine(std::uint8_t byte, std::int64_t nowUs) {
  if (!mod_) ApplyLine();
  if (!mod_) return;
  if (!keyed_ && mod_->Idle()) {
    // Sent without keying (a station on VOX): the audio starts now.
    txStartUs_ = nowUs;
    txMade_ = 0;
  }
  // Time already past is filled first, so that the new byte is queued behind it and not placed too
  // early.
  Transmit(nowUs);
  mod_->SendByte(byte, framing_);
  UpdatePtt();
}

bool AudioPort::LineDrained(std::int64_t nowUs) {
  Transmit(nowUs);
  UpdatePtt();
  // Without a modulator nothing can be pending, which counts as drained.
  return !mod_ || mod_->Idle();
}

void AudioPort::UpdatePtt() {
  if (!options_.ptt) return;
  // The key is held after the lines drop until the modulator has finished its last frame.
  options_.ptt->Set(keyed_ || (mod_ && !mod_->Idle()));
}

void AudioPort::AddLineFds(std::vector<pollfd>& fds) {
  // Holds the old size for a moment, then the number added: 3 entries before and 5 after give 2.
  // ServiceLine uses it to limit what it hands on.
  pttFds_ = fds.size();
  if (options_.ptt) options_.ptt->AddPollFds(fds);
  pttFds_ = fds.size() - pttFds_;
}

void AudioPort::Opened() {
  // Only the first opening starts the recording's clock; opening again does not restart it.
  if (rxStartUs_ < 0) rxStartUs_ = MonotonicUs();
}

void AudioPort::ServiceLine(const pollfd* fds, std::size_t count, std::int64_t nowUs) {
  Receive(nowUs);
  Transmit(nowUs);
  // Comes after Transmit, which may just have finished the last frame and so let the key go.
  UpdatePtt();
  if (options_.ptt) {
    options_.ptt->Service(fds, std::min(count, pttFds_), nowUs);
    // An empty notice marks the end of those waiting.
    for (std::string n = options_.ptt->TakeNotice(); !n.empty(); n = options_.ptt->TakeNotice()) Notice(n);
  }
}

std::int64_t AudioPort::LineDeadlineUs(std::int64_t nowUs) {
  const bool receiving = recording_ && !recording_->AtEnd() && rxStartUs_ >= 0;
  const bool sending = keyed_ || (mod_ && !mod_->Idle());
  // -1 means no deadline; below, the earlier of the two wins and a negative one is passed over.
  std::int64_t deadline = receiving || sending ? nowUs + kPeriodUs : -1;
  if (options_.ptt) {
    const std::int64_t ptt = options_.ptt->NextDeadlineUs(nowUs);
    if (ptt >= 0 && (deadline < 0 || ptt < deadline)) deadline = ptt;
  }
  return deadline;
}

void AudioPort::Receive(std::int64_t nowUs) {
  if (!recording_ || recording_->AtEnd() || rxStartUs_ < 0 || !demod_) return;
  const double rate = recording_->sampleRate();
  std::int64_t due = SamplesIn(nowUs - rxStartUs_, rate) - rxTaken_;
  // What goes beyond the limit stays due, since rxTaken_ grows only by the samples read, and later
  // calls catch up.
  due = std::min(due, SamplesIn(kMaxChunkUs, rate));
  if (due <= 0) return;
  rxBuf_.clear();
  rxTaken_ += static_cast<std::int64_t>(recording_->Read(static_cast<std::size_t>(due), rxBuf_));
  if (recording_->AtEnd()) rxTaken_ = SamplesIn(nowUs - rxStartUs_, rate);
  bytes_.clear();
  demod_->Process(rxBuf_, bytes_);
  // A damaged byte is still delivered, with the error beside it.
  for (const auto& b : bytes_) Deliver(b.byte, b.framingError || b.parityError ? kErrDeviceIo : kOk);
}

void AudioPort::Transmit(std::int64_t nowUs) {
  if (!mod_ || txStartUs_ < 0) return;
  // While keyed, samples are made even with no byte waiting; unkeyed and idle, none are.
  if (!keyed_ && mod_->Idle()) return;
  std::int64_t due = SamplesIn(nowUs - txStartUs_, kTxRate) - txMade_;
  if (due <= 0) return;
  if (due > SamplesIn(kMaxChunkUs, kTxRate)) {
    // Held up for longer than the audio can be late: the time lost is
    // skipped rather than sent in a rush.
    txMade_ += due - SamplesIn(kMaxChunkUs, kTxRate);
    due = SamplesIn(kMaxChunkUs, kTxRate);
  }
  txBuf_.resize(static_cast<std::size_t>(due));
  mod_->Generate(txBuf_);
  txMade_ += due;
  // Later writes are still tried after a failure, but the notice is given only once.
  if (txFile_.IsOpen() && !txFile_.Write(txBuf_) && !txFileFailed_) {
    txFileFailed_ = true;
    Notice(name() + ": CANNOT WRITE THE TRANSMIT AUDIO FILE " + options_.txAudio);
  }
}

std::string AudioPort::TuningIndicator() {
  // Before the line has been set up there is no demodulator, which shows the same as no tone.
  if (!demod_) return "----";
  switch (demod_->tuning().state) {
    case modem::TuneState::Mark: return "MARK";
    case modem::TuneState::Space: return "SPACE";
    case modem::TuneState::Both: return "M+S";
    case modem::TuneState::None: break;
  }
  return "----";
}

}  // namespace platform::host
