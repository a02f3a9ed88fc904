#include "platform/host/lines/sound/audio_port.h"

#include <algorithm>
#include <span>

#include "modem/modem_speed.h"
#include "platform/host/host_io.h"
#include "platform/host/monotonic.h"
#include "platform/platform.h"

namespace platform::host {

namespace {
// At most this much audio is moved at once, should the program have been
// held up (stopped in a terminal, a slow disk): the rest follows.
constexpr std::int64_t kMaxChunkUs = 1000000;
constexpr double kAfcRangeHz = 100;
// While a frame is made, it is made in steps this long, so the end of its
// last stop bit is known to within a millisecond.
constexpr std::size_t kStepSamples = 48;
// Mark tone at the start of every burst before its first frame: the far
// receiver finds the tones and locks in about 100 ms (a PTT relay or a
// VOX has switched by then, too).
constexpr std::int64_t kLeadUs = 150000;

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

std::unique_ptr<AudioPort> AudioPort::OpenCard(const std::string& pcm, std::uint16_t base,
                                               const AudioOptions& options, std::string& error) {
  auto port = std::make_unique<AudioPort>(base, nullptr, options);
  if (!options.txAudio.empty() && !port->txFile_.Open(options.txAudio, kTxRate, error)) return nullptr;
  port->pcm_ = pcm;
  port->TryCard(MonotonicUs());
  return port;
}

AudioPort::AudioPort(std::uint16_t base, std::unique_ptr<SoundFileReader> recording, const AudioOptions& options)
    : UartPort(base), options_(options), recording_(std::move(recording)) {}

AudioPort::~AudioPort() {
  if (options_.ptt) options_.ptt->Set(false);
  if (card_) FileCardAudio(MonotonicUs(), true);
}

void AudioPort::ApplyLine() {
  const platform::LineFrame line = uart_.Frame();
  const double baud = modem::ModemBaud(line.baud);
  if (baud <= 0) return;
  const modem::Framing framing = line.framing;
  if (demod_ && mod_ && baud == baud_ && framing == framing_) return;
  baud_ = baud;
  framing_ = framing;
  modem::DemodulatorConfig rx;
  rx.sampleRate = recording_ ? recording_->sampleRate() : kTxRate;
  rx.baud = baud_;
  rx.tones = options_.tones;
  rx.framing = framing_;
  rx.afcRangeHz = kAfcRangeHz;
  demod_.emplace(rx);
  ModulatorToSpeed();
}

void AudioPort::ModulatorToSpeed() {
  // The framing goes with each byte; only a new speed needs a new
  // modulator (its tone starts afresh, so not for the framing alone), and
  // a frame on its way goes out as it started: the speed waits for it.
  if (mod_ && (mod_->config().baud == baud_ || !mod_->Idle())) return;
  modem::ModulatorConfig tx;
  tx.sampleRate = kTxRate;
  tx.baud = baud_;
  tx.tones = options_.tones;
  mod_.emplace(tx);
}

void AudioPort::ApplyModem() {
  // The channel opens with DTR up, as a PC's serial driver raises it, and
  // the terminal writes its receive pattern a moment later. That is not
  // the terminal keying: the radio must not key for it, so the lines count
  // only once the channel is open.
  const bool keyed = IsOpen() && (uart_.Dtr() || uart_.Rts());
  if (keyed == keyed_) return;
  const std::int64_t now = MonotonicUs();
  if (keyed) {
    keyed_ = true;
    txStartUs_ = now;
    txMade_ = 0;
    if (!Sending(now)) burstMade_ = 0;
  } else {
    Transmit(now);
    keyed_ = false;
  }
  // A card starts its mark tone at the key, and stops once unkeyed and
  // drained.
  if (!pcm_.empty()) {
    if (!mod_) ApplyLine();
    TransmitToCard(now);
  }
  UpdatePtt(now);
}

void AudioPort::PutOnLine(std::uint8_t byte, std::int64_t nowUs) {
  if (!mod_) ApplyLine();
  if (!mod_) return;
  ModulatorToSpeed();
  if (!pcm_.empty()) {
    // No card, no audio: the byte is lost as on a vanished device.
    if (!card_) return;
    held_.push_back({byte, framing_});
    TransmitToCard(nowUs);  // starts playback when it was stopped (VOX)
    UpdatePtt(nowUs);
    return;
  }
  if (!keyed_ && !Sending(nowUs)) {
    // Sent without keying (a station on VOX): the audio starts now.
    txStartUs_ = nowUs;
    txMade_ = 0;
    burstMade_ = 0;
  }
  Transmit(nowUs);
  held_.push_back({byte, framing_});
  UpdatePtt(nowUs);
}

bool AudioPort::Sending(std::int64_t nowUs) {
  if (!mod_) return false;
  if (!held_.empty() || !mod_->Idle()) return true;
  if (pcm_.empty()) return txTotal_ < lastBitEnd_;
  return card_ && card_->Played(nowUs) < lastBitEnd_;
}

bool AudioPort::LineDrained(std::int64_t nowUs) {
  // On a card only what it has played counts; the sender keeps it fed.
  if (pcm_.empty()) Transmit(nowUs);
  const bool drained = !Sending(nowUs);
  if (drained) UpdatePtt(nowUs);
  return drained;
}

void AudioPort::UpdatePtt(std::int64_t nowUs) {
  if (!options_.ptt) return;
  // Without its card a sound line sends nothing, so nothing is keyed.
  const bool audio = pcm_.empty() || card_;
  options_.ptt->Set(audio && (keyed_ || Sending(nowUs)));
}

void AudioPort::AddLineFds(std::vector<pollfd>& fds) {
  cardFds_ = fds.size();
  if (card_) card_->AddPollFds(fds, MonotonicUs());
  cardFds_ = fds.size() - cardFds_;
  pttFds_ = fds.size();
  if (options_.ptt) options_.ptt->AddPollFds(fds);
  pttFds_ = fds.size() - pttFds_;
}

void AudioPort::Opened() {
  if (rxStartUs_ < 0) rxStartUs_ = MonotonicUs();
}

void AudioPort::ServiceLine(const pollfd* fds, std::size_t count, std::int64_t nowUs) {
  const std::size_t mine = std::min(count, cardFds_);
  if (pcm_.empty())
    Receive(nowUs);
  else
    ServiceCard(fds, mine, nowUs);
  Transmit(nowUs);
  UpdatePtt(nowUs);
  if (options_.ptt) {
    options_.ptt->Service(fds + mine, std::min(count - mine, pttFds_), nowUs);
    for (std::string n = options_.ptt->TakeNotice(); !n.empty(); n = options_.ptt->TakeNotice()) Notice(n);
  }
}

std::int64_t AudioPort::LineDeadlineUs(std::int64_t nowUs) {
  std::int64_t deadline = -1;
  if (!pcm_.empty()) {
    // The card's descriptors pace it; a deadline only to look for it again,
    // or for a PCM that would run ahead of the clock.
    deadline = card_ ? card_->DeadlineUs(nowUs) : retryUs_;
  } else {
    const bool receiving = recording_ && !recording_->AtEnd() && rxStartUs_ >= 0;
    if (receiving || keyed_ || Sending(nowUs)) deadline = nowUs + kPeriodUs;
  }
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
  due = std::min(due, SamplesIn(kMaxChunkUs, rate));
  if (due <= 0) return;
  rxBuf_.clear();
  rxTaken_ += static_cast<std::int64_t>(recording_->Read(static_cast<std::size_t>(due), rxBuf_));
  if (recording_->AtEnd()) rxTaken_ = SamplesIn(nowUs - rxStartUs_, rate);
  Demodulate();
}

void AudioPort::Demodulate() {
  if (!demod_ || rxBuf_.empty()) return;
  bytes_.clear();
  demod_->Process(rxBuf_, bytes_);
  for (const auto& b : bytes_) Deliver(b.byte, b.framingError || b.parityError ? kErrDeviceIo : kOk);
}

void AudioPort::ServiceCard(const pollfd* fds, std::size_t count, std::int64_t nowUs) {
  if (!card_) {
    if (retryUs_ >= 0 && nowUs >= retryUs_) TryCard(nowUs);
    return;
  }
  rxBuf_.clear();
  if (!card_->Service(fds, count, nowUs, rxBuf_)) return CardLost(nowUs);
  if (card_->overruns() != overruns_) {
    // Audio was lost: whatever character it held is a line error.
    overruns_ = card_->overruns();
    Deliver(0, kErrDeviceIo);
    if (!overrunNoticed_) {
      overrunNoticed_ = true;
      Notice(name() + ": SOUND CARD OVERRUN, RECEIVED AUDIO LOST");
    }
  }
  Demodulate();
}

void AudioPort::TryCard(std::int64_t nowUs) {
  AlsaSound::Fault fault = AlsaSound::Fault::kNone;
  std::string reason;
  card_ = AlsaSound::Open(pcm_, fault, reason);
  const std::string device = name() + ": SOUND DEVICE " + pcm_;
  if (!card_) {
    retryUs_ = nowUs + kRetryUs;
    const std::string what = fault == AlsaSound::Fault::kBusy      ? "BUSY"
                             : fault == AlsaSound::Fault::kMissing ? "MISSING"
                                                                   : "UNUSABLE: " + NoticeCase(reason);
    // A lost card is missing until it is back: said once.
    if (trouble_ == "LOST" && fault == AlsaSound::Fault::kMissing) return;
    if (what != trouble_) Notice(device + " " + what);
    trouble_ = what;
    return;
  }
  retryUs_ = -1;
  if (!trouble_.empty()) Notice(device + " BACK");
  trouble_.clear();
  overruns_ = 0;
  lastBitEnd_ = 0;
  // Receive starts afresh on the new audio.
  demod_.reset();
  ApplyLine();
}

void AudioPort::CardLost(std::int64_t nowUs) {
  card_.reset();
  txUnfiled_.clear();
  held_.clear();
  // What was on its way is gone with the card, and the terminal hears the
  // line has dropped: nothing stays keyed.
  keyed_ = false;
  mod_.reset();
  lastBitEnd_ = 0;
  if (options_.ptt) options_.ptt->Set(false);
  Dropped();
  Notice(name() + ": SOUND DEVICE " + pcm_ + " LOST");
  trouble_ = "LOST";
  retryUs_ = nowUs + kRetryUs;
}

void AudioPort::TransmitToCard(std::int64_t nowUs) {
  if (!card_ || !mod_) return;
  if (!keyed_ && !Sending(nowUs)) {
    if (card_->Playing()) FileCardAudio(nowUs, true);
    card_->StopPlayback();
    return;
  }
  const std::size_t room = card_->PlayRoom(nowUs);
  if (room == 0) return;
  if (!card_->Playing()) burstMade_ = 0;
  txBuf_.resize(room);
  const std::int64_t end = Modulate(txBuf_);
  if (end >= 0) lastBitEnd_ = card_->Written() + end;
  if (!card_->Play(txBuf_, nowUs)) return CardLost(nowUs);
  if (!txFile_.IsOpen()) return;
  txUnfiled_.insert(txUnfiled_.end(), txBuf_.begin(), txBuf_.end());
  FileCardAudio(nowUs, false);
}

void AudioPort::FileCardAudio(std::int64_t nowUs, bool dropRest) {
  if (!txFile_.IsOpen() || txUnfiled_.empty()) return;
  const std::int64_t filed = card_->Written() - static_cast<std::int64_t>(txUnfiled_.size());
  const auto n = static_cast<std::size_t>(
      std::clamp<std::int64_t>(card_->Played(nowUs) - filed, 0, static_cast<std::int64_t>(txUnfiled_.size())));
  WriteTxFile(std::span<const float>(txUnfiled_).first(n));
  txUnfiled_.erase(txUnfiled_.begin(), txUnfiled_.begin() + static_cast<std::ptrdiff_t>(n));
  if (dropRest) txUnfiled_.clear();
}

void AudioPort::WriteTxFile(std::span<const float> samples) {
  if (samples.empty() || !txFile_.IsOpen() || txFile_.Write(samples) || txFileFailed_) return;
  txFileFailed_ = true;
  Notice(name() + ": CANNOT WRITE THE TRANSMIT AUDIO FILE " + options_.txAudio);
}

void AudioPort::Transmit(std::int64_t nowUs) {
  if (!pcm_.empty()) return TransmitToCard(nowUs);
  if (!mod_ || txStartUs_ < 0) return;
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

std::int64_t AudioPort::Modulate(std::span<float> out) {
  const auto lead = SamplesIn(kLeadUs, kTxRate);
  // The last stop bit counts as gone half a bit after its end: a decoder
  // at the far end decides on a little of the mark that follows it.
  const auto tail = static_cast<std::int64_t>(kTxRate / mod_->config().baud / 2);
  std::int64_t end = -1;
  std::size_t at = 0;
  while (at < out.size()) {
    if (!held_.empty() && burstMade_ >= lead) {
      for (const auto& [byte, framing] : held_) mod_->SendByte(byte, framing);
      held_.clear();
    }
    const bool busy = !mod_->Idle();
    std::size_t n = out.size() - at;
    // While a frame is on its way, small steps find where its last stop
    // bit ends; while one waits for the lead, up to where the lead ends.
    if (busy) n = std::min(n, kStepSamples);
    else if (!held_.empty()) n = std::min(n, static_cast<std::size_t>(lead - burstMade_));
    mod_->Generate(out.subspan(at, n));
    at += n;
    burstMade_ += static_cast<std::int64_t>(n);
    if (busy && mod_->Idle() && held_.empty()) end = static_cast<std::int64_t>(at) + tail;
  }
  return end;
}

std::string AudioPort::TuningIndicator() {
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
