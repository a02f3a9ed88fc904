#include "platform/host/lines/sound/sound_line.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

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
// The spectrum row: this many cells, each at least this wide.
constexpr int kSpectrumCells = 40;
constexpr double kLeastCellHz = 30;
// The energy at the tones, by modem::TuneState (None, Mark, Space, Both).
constexpr const char* kEnergy[] = {"----", "MARK", "SPACE", "M+S"};
// Levels of the spectrum cells: decibels above the noise floor for 1..5.
constexpr float kSpectrumSteps[] = {3, 6, 10, 15, 20};

std::string Signed(long hz) {
  char text[16];
  std::snprintf(text, sizeof text, "%+ldHZ", hz);
  return text;
}
}  // namespace

SoundLine::SoundLine(std::uint16_t base, const AudioOptions& options)
    : UartPort(base), options_(options), tones_(options.tones), squelch_(options.squelch) {}

SoundLine::~SoundLine() {
  if (options_.ptt) options_.ptt->Set(false);
}

void SoundLine::ApplyLine() {
  const platform::LineFrame line = uart_.Frame();
  const double baud = modem::ModemBaud(line.baud);
  if (baud <= 0) return;
  const modem::Framing framing = line.framing;
  if (demod_ && mod_ && baud == baud_ && framing == framing_) return;
  baud_ = baud;
  framing_ = framing;
  modem::DemodulatorConfig rx;
  rx.sampleRate = ReceiveRate();
  rx.baud = baud_;
  rx.tones = tones_;
  rx.framing = framing_;
  rx.afcRangeHz = kAfcRangeHz;
  rx.afc = afc_;
  rx.squelchDb = squelch_;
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
  tx.tones = tones_;
  mod_.emplace(tx);
}

void SoundLine::ApplyModem() {
  // The channel opens with DTR up, as a PC's serial driver raises it, and
  // the terminal writes its receive pattern a moment later. That is not
  // the terminal keying: the radio must not key for it, so the lines count
  // only once the channel is open.
  const bool keyed = IsOpen() && (uart_.Dtr() || uart_.Rts());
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
    if (busy)
      n = std::min(n, kStepSamples);
    else if (!held_.empty())
      n = std::min(n, static_cast<std::size_t>(lead - burstMade_));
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

// --- Tuning ------------------------------------------------------------------

void SoundLine::SetTones(const modem::Tones& tones) {
  tones_ = tones;
  if (demod_) demod_->SetTones(tones_);
  if (mod_) mod_->SetTones(tones_);
}

bool SoundLine::MoveToneCentre(double hz) {
  const double by = hz - ToneCentreHz();
  if (!std::isfinite(hz) || tones_.Low() + by < kLowestToneHz || tones_.High() + by > kHighestToneHz) return false;
  SetTones(tones_.Moved(by));
  return true;
}

bool SoundLine::TuningKey(const Key& key) {
  if (key.kind != Key::Kind::Extended) return false;
  modem::Tones t = tones_;
  auto move = [&](double hz) {
    // Both tones together, kept within what the line sends.
    SetTones(t.Moved(std::clamp(hz, kLowestToneHz - t.Low(), kHighestToneHz - t.High())));
  };
  switch (key.code) {
    case kKeyTonesDown:
      move(-kTuneStepHz);
      return true;
    case kKeyTonesUp:
      move(kTuneStepHz);
      return true;
    case kKeyCentre:
      if (demod_ && demod_->tuning().locked) move(std::round(demod_->tuning().offsetHz));
      return true;
    case kKeyReverse:
      t.reversed = !t.reversed;
      SetTones(t);
      return true;
    case kKeyAfc:
      afc_ = !afc_;
      if (demod_) demod_->SetAfc(afc_);
      return true;
    case kKeySquelchUp:
    case kKeySquelchDown:
      squelch_ = std::clamp(squelch_ + (key.code == kKeySquelchUp ? 1 : -1), 0, modem::kMaxSquelchDb);
      if (demod_) demod_->SetSquelch(squelch_);
      return true;
    default:
      return false;
  }
}

std::pair<double, double> SoundLine::Passband() const {
  // The pair in the middle, with room either side for a signal off tune
  // and for its neighbours.
  const double width = std::max(kSpectrumCells * kLeastCellHz, tones_.High() - tones_.Low() + 800);
  const double middle = (tones_.Low() + tones_.High()) / 2;
  return {middle - width / 2, middle + width / 2};
}

TuningAid SoundLine::TuningIndicator() {
  TuningAid aid;
  std::string readout;
  if (keyed_ || Sending(MonotonicUs())) {
    readout = "TRANSMITTING";
  } else if (!demod_) {
    readout = "----";
  } else {
    const modem::ReceiverView v = demod_->view();
    readout = kEnergy[static_cast<int>(v.tuning.state)];
    readout += ' ' + Signed(std::lround(v.tuning.offsetHz));
    readout += ' ' + std::to_string(std::lround(v.snrDb)) + "DB";
    readout +=
        squelch_ == 0 ? " SQ OFF" : " SQ" + std::to_string(squelch_) + (v.squelchOpen ? " OPEN" : " SHUT");
  }
  readout += afc_ ? " AFC ON" : " AFC OFF";
  if (tones_.reversed) readout += " REV";
  aid.readout = readout;

  const auto [low, high] = Passband();
  const double cellHz = (high - low) / kSpectrumCells;
  auto cell = [&, from = low](double hz) {
    return std::clamp(static_cast<int>((hz - from) / cellHz), 0, kSpectrumCells - 1);
  };
  aid.markCell = cell(tones_.Mark());
  aid.spaceCell = cell(tones_.Space());
  aid.spectrum.assign(kSpectrumCells, 0);
  if (demod_) {
    const std::vector<float> db = demod_->search().Cells(low, high, kSpectrumCells);
    for (std::size_t i = 0; i < db.size(); ++i) {
      std::uint8_t level = 0;
      for (float step : kSpectrumSteps) level = static_cast<std::uint8_t>(level + (db[i] >= step ? 1 : 0));
      aid.spectrum[i] = level;
    }
  }
  return aid;
}

}  // namespace platform::host
