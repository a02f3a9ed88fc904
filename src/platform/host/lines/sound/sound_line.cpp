#include "platform/host/lines/sound/sound_line.h"

#include <algorithm>

#include "modem/modem_speed.h"
#include "platform/host/monotonic.h"
#include "platform/platform.h"

namespace platform::host {

namespace {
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

SoundLine::SoundLine(std::uint16_t base, const AudioOptions& options)
    : UartPort(base), options_(options) {}

SoundLine::~SoundLine() {
  if (options_.ptt) options_.ptt->Set(false);
}

void SoundLine::ApplyLine() {
  const double baud = modem::ModemBaud(uart_.divisor);
  if (baud <= 0) return;
  const modem::Framing framing = modem::FramingFromLineControl(uart_.lcr);
  if (demod_ && mod_ && baud == baud_ && framing == framing_) return;
  baud_ = baud;
  framing_ = framing;
  modem::DemodulatorConfig rx;
  rx.sampleRate = ReceiveRate();
  rx.baud = baud_;
  rx.tones = options_.tones;
  rx.framing = framing_;
  rx.afcRangeHz = kAfcRangeHz;
  rx.squelchDb = options_.squelch;
  demod_.emplace(rx);
  ModulatorToSpeed();
}

void SoundLine::RestartReceive() {
  demod_.reset();
  ApplyLine();
}

void SoundLine::ModulatorToSpeed() {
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

void SoundLine::ApplyModem() {
  // The channel opens with DTR up, as a PC's serial driver raises it, and
  // the terminal writes its receive pattern a moment later. That is not
  // the terminal keying: the radio must not key for it, so the lines count
  // only once the channel is open.
  const bool keyed = IsOpen() && (uart_.mcr & 0x03) != 0;
  if (keyed == keyed_) return;
  const std::int64_t now = MonotonicUs();
  if (keyed) {
    keyed_ = true;
    StartBurst(now);
    if (!Sending(now)) burstMade_ = 0;
  } else {
    Transmit(now);
    keyed_ = false;
  }
  KeyingChanged(now);
  UpdatePtt(now);
}

void SoundLine::PutOnLine(std::uint8_t byte, std::int64_t nowUs) {
  if (!mod_) ApplyLine();
  if (!mod_) return;
  ModulatorToSpeed();
  // Nowhere for the audio to go: the byte is lost as on a vanished device.
  if (!AudioOut()) return;
  if (!keyed_ && !Sending(nowUs)) {
    // Sent without keying (a station on VOX): the audio starts now.
    StartBurst(nowUs);
    burstMade_ = 0;
  }
  Transmit(nowUs);
  held_.push_back({byte, framing_});
  Transmit(nowUs);  // a sink that runs ahead takes the byte's lead now
  UpdatePtt(nowUs);
}

bool SoundLine::Sending(std::int64_t nowUs) {
  if (!mod_) return false;
  if (!held_.empty() || !mod_->Idle()) return true;
  return AudioOut() && AudioGone(nowUs) < lastBitEnd_;
}

bool SoundLine::LineDrained(std::int64_t nowUs) {
  const bool drained = !Sending(nowUs);
  if (drained) UpdatePtt(nowUs);
  return drained;
}

void SoundLine::UpdatePtt(std::int64_t nowUs) {
  if (!options_.ptt) return;
  // Without anywhere for its audio a sound line sends nothing, so nothing
  // is keyed.
  options_.ptt->Set(AudioOut() && (keyed_ || Sending(nowUs)));
}

void SoundLine::DropTransmit() {
  held_.clear();
  keyed_ = false;
  mod_.reset();
  lastBitEnd_ = 0;
  if (options_.ptt) options_.ptt->Set(false);
}

void SoundLine::AddLineFds(std::vector<pollfd>& fds) {
  audioFds_ = fds.size();
  AddAudioFds(fds);
  audioFds_ = fds.size() - audioFds_;
  pttFds_ = fds.size();
  if (options_.ptt) options_.ptt->AddPollFds(fds);
  pttFds_ = fds.size() - pttFds_;
}

void SoundLine::ServiceLine(const pollfd* fds, std::size_t count, std::int64_t nowUs) {
  const std::size_t mine = std::min(count, audioFds_);
  ServiceAudio(fds, mine, nowUs);
  Transmit(nowUs);
  UpdatePtt(nowUs);
  if (options_.ptt) {
    options_.ptt->Service(fds + mine, std::min(count - mine, pttFds_), nowUs);
    for (std::string n = options_.ptt->TakeNotice(); !n.empty(); n = options_.ptt->TakeNotice()) Notice(n);
  }
}

std::int64_t SoundLine::LineDeadlineUs(std::int64_t nowUs) {
  std::int64_t deadline = AudioDeadlineUs(nowUs);
  if (options_.ptt) {
    const std::int64_t ptt = options_.ptt->NextDeadlineUs(nowUs);
    if (ptt >= 0 && (deadline < 0 || ptt < deadline)) deadline = ptt;
  }
  return deadline;
}

void SoundLine::Demodulate(std::span<const float> samples) {
  if (!demod_ || samples.empty()) return;
  bytes_.clear();
  demod_->Process(samples, bytes_);
  for (const auto& b : bytes_) Deliver(b.byte, b.framingError || b.parityError ? kErrDeviceIo : kOk);
}

std::int64_t SoundLine::Modulate(std::span<float> out) {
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

void SoundLine::WriteTxFile(std::span<const float> samples) {
  if (samples.empty() || !txFile_.IsOpen() || txFile_.Write(samples) || txFileFailed_) return;
  txFileFailed_ = true;
  Notice(name() + ": CANNOT WRITE THE TRANSMIT AUDIO FILE " + options_.txAudio);
}

std::string SoundLine::TuningIndicator() {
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
