#include "platform/host/lines/sound/alsa_sound.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>

#include "platform/host/monotonic.h"

namespace platform::host {

namespace {

// The budget's rate over the card's: enough for a card whose crystal runs
// fast, never enough to spin.
constexpr double kBudgetRate = 1.05;
// Played audio can run ahead of the host's clock by a card's drift only.
constexpr double kDriftRate = 1.002;
// Recoveries in a row with no audio moved between them: the device is as
// good as gone.
constexpr int kMaxRecoveries = 8;

void Silent(const char*, int, const char*, int, const char*, ...) {}

AlsaSound::Fault FaultOf(int error) {
  switch (-error) {
    case ENOENT:
    case ENODEV:
    case ENXIO: return AlsaSound::Fault::kMissing;
    case EBUSY:
    case EAGAIN: return AlsaSound::Fault::kBusy;
    default: return AlsaSound::Fault::kUnusable;
  }
}

// Mono S16 at the modem's rate, with the period and buffer nearest the
// times asked; the sizes the PCM agreed to come back. A negative error.
int Configure(snd_pcm_t* pcm, bool playback, std::int64_t periodUs, std::int64_t bufferUs, std::size_t& period,
              std::size_t& buffer) {
  snd_pcm_hw_params_t* hw = nullptr;
  snd_pcm_hw_params_alloca(&hw);
  int e = snd_pcm_hw_params_any(pcm, hw);
  if (e >= 0) e = snd_pcm_hw_params_set_rate_resample(pcm, hw, 1);
  if (e >= 0) e = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED);
  if (e >= 0) e = snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16);
  if (e >= 0) e = snd_pcm_hw_params_set_channels(pcm, hw, 1);
  if (e >= 0) e = snd_pcm_hw_params_set_rate(pcm, hw, static_cast<unsigned>(AlsaSound::kRate), 0);
  unsigned bufferTime = static_cast<unsigned>(bufferUs), periodTime = static_cast<unsigned>(periodUs);
  int dir = 0;
  if (e >= 0) e = snd_pcm_hw_params_set_buffer_time_near(pcm, hw, &bufferTime, &dir);
  if (e >= 0) e = snd_pcm_hw_params_set_period_time_near(pcm, hw, &periodTime, &dir);
  if (e >= 0) e = snd_pcm_hw_params(pcm, hw);
  if (e < 0) return e;
  snd_pcm_uframes_t p = 0, b = 0;
  snd_pcm_hw_params_get_period_size(hw, &p, &dir);
  snd_pcm_hw_params_get_buffer_size(hw, &b);
  period = std::max<std::size_t>(p, 1);
  buffer = std::max<std::size_t>(b, period);

  snd_pcm_sw_params_t* sw = nullptr;
  snd_pcm_sw_params_alloca(&sw);
  e = snd_pcm_sw_params_current(pcm, sw);
  // Woken once a period is there to take, or room for one to give.
  if (e >= 0) e = snd_pcm_sw_params_set_avail_min(pcm, sw, p);
  // Playback starts with its first period; capture is started by hand.
  if (e >= 0 && playback) e = snd_pcm_sw_params_set_start_threshold(pcm, sw, p);
  if (e >= 0) e = snd_pcm_sw_params(pcm, sw);
  return e;
}

}  // namespace

std::unique_ptr<AlsaSound> AlsaSound::Open(const std::string& name, Fault& fault, std::string& reason) {
  snd_lib_error_set_handler(Silent);
  std::unique_ptr<AlsaSound> s(new AlsaSound);
  fault = Fault::kNone;
  reason.clear();
  auto failed = [&](int e, Fault f) {
    fault = f;
    reason = snd_strerror(e);
    return nullptr;
  };
  for (Direction* d : {&s->capture_, &s->play_}) {
    const bool playback = d == &s->play_;
    int e = snd_pcm_open(&d->pcm, name.c_str(), playback ? SND_PCM_STREAM_PLAYBACK : SND_PCM_STREAM_CAPTURE,
                         SND_PCM_NONBLOCK);
    if (e < 0) {
      d->pcm = nullptr;
      return failed(e, FaultOf(e));
    }
    e = playback ? Configure(d->pcm, true, kPlayPeriodUs, kPlayBufferUs, d->period, d->buffer)
                 : Configure(d->pcm, false, kCapturePeriodUs, kCaptureBufferUs, d->period, d->buffer);
    if (e < 0) return failed(e, e == -EBUSY ? Fault::kBusy : Fault::kUnusable);
  }
  if (const int e = snd_pcm_start(s->capture_.pcm); e < 0) return failed(e, FaultOf(e));
  // Full budgets: the first keying fills the playback buffer at once.
  const std::int64_t now = MonotonicUs();
  for (Direction* d : {&s->capture_, &s->play_}) {
    d->budget = static_cast<double>(d->buffer + d->period);
    d->refilledUs = now;
  }
  return s;
}

AlsaSound::~AlsaSound() {
  for (Direction* d : {&capture_, &play_}) {
    if (!d->pcm) continue;
    snd_pcm_drop(d->pcm);
    snd_pcm_close(d->pcm);
  }
}

void AlsaSound::Refill(Direction& d, std::int64_t nowUs) {
  const double cap = static_cast<double>(d.buffer + d.period);
  if (nowUs > d.refilledUs)
    d.budget = std::min(cap, d.budget + static_cast<double>(nowUs - d.refilledUs) * kRate * kBudgetRate / 1e6);
  d.refilledUs = nowUs;
}

void AlsaSound::AddPollFds(std::vector<pollfd>& fds, std::int64_t nowUs) {
  for (Direction* d : {&capture_, &play_}) {
    d->fds = 0;
    Refill(*d, nowUs);
    d->polled = (d == &capture_ || playing_) && d->budget >= static_cast<double>(d->period);
    if (!d->polled) continue;
    const int n = snd_pcm_poll_descriptors_count(d->pcm);
    if (n <= 0) continue;
    const std::size_t at = fds.size();
    fds.resize(at + static_cast<std::size_t>(n));
    d->fds = std::max(0, snd_pcm_poll_descriptors(d->pcm, &fds[at], static_cast<unsigned>(n)));
    fds.resize(at + static_cast<std::size_t>(d->fds));
  }
}

std::int64_t AlsaSound::DeadlineUs(std::int64_t nowUs) const {
  std::int64_t next = -1;
  for (const Direction* d : {&capture_, &play_}) {
    if (d->polled || (d == &play_ && !playing_)) continue;
    const double missing = static_cast<double>(d->period) - d->budget;
    const std::int64_t at =
        d->refilledUs + static_cast<std::int64_t>(std::ceil(std::max(0.0, missing) * 1e6 / (kRate * kBudgetRate)));
    const std::int64_t t = std::max(at, nowUs);
    if (next < 0 || t < next) next = t;
  }
  return next;
}

bool AlsaSound::Service(const pollfd* fds, std::size_t count, std::int64_t nowUs, std::vector<float>& captured) {
  bool takeCapture = !capture_.polled;  // held back: its deadline brought us here
  std::size_t at = 0;
  for (Direction* d : {&capture_, &play_}) {
    if (d->fds == 0) continue;
    const std::size_t n = static_cast<std::size_t>(d->fds);
    if (at + n > count) break;  // not the entries this wait was given
    unsigned short revents = 0;
    // A copy: the PCM may rewrite what it is shown.
    std::vector<pollfd> mine(fds + at, fds + at + n);
    if (snd_pcm_poll_descriptors_revents(d->pcm, mine.data(), static_cast<unsigned>(n), &revents) < 0)
      revents = POLLERR;
    if (d == &capture_ && (revents & (POLLIN | POLLERR))) takeCapture = true;
    if (d == &play_ && (revents & (POLLERR | POLLNVAL)) && snd_pcm_state(d->pcm) == SND_PCM_STATE_DISCONNECTED)
      return false;
    at += n;
  }
  return !takeCapture || ReadCapture(nowUs, captured);
}

bool AlsaSound::ReadCapture(std::int64_t nowUs, std::vector<float>& captured) {
  Refill(capture_, nowUs);
  for (int recoveries = 0;;) {
    const auto want = static_cast<snd_pcm_uframes_t>(std::min(capture_.budget, static_cast<double>(capture_.buffer)));
    if (want == 0) return true;
    // Silence where a PCM reads without writing (the null device).
    captureBuf_.assign(want, 0);
    const snd_pcm_sframes_t n = snd_pcm_readi(capture_.pcm, captureBuf_.data(), want);
    if (n == -EAGAIN) return true;
    if (n < 0) {
      if (++recoveries > kMaxRecoveries || !Recover(capture_, n)) return false;
      continue;
    }
    recoveries = 0;
    for (snd_pcm_sframes_t i = 0; i < n; ++i) captured.push_back(static_cast<float>(captureBuf_[i]) * (1.0f / 32768));
    capture_.budget -= static_cast<double>(n);
    if (static_cast<snd_pcm_uframes_t>(n) < want) return true;
  }
}

bool AlsaSound::Recover(Direction& d, long error) {
  const bool capture = &d == &capture_;
  if (error == -ENODEV) return false;
  if (error == -EPIPE) ++(capture ? overruns_ : underruns_);
  int e = snd_pcm_recover(d.pcm, static_cast<int>(error), 1);
  // What recovery does not know: set the PCM up afresh.
  if (e < 0 && snd_pcm_state(d.pcm) != SND_PCM_STATE_DISCONNECTED) e = snd_pcm_prepare(d.pcm);
  if (e < 0) return false;
  if (capture) return snd_pcm_start(d.pcm) >= 0;
  return true;
}

std::size_t AlsaSound::PlayRoom(std::int64_t nowUs) {
  Refill(play_, nowUs);
  snd_pcm_sframes_t avail = snd_pcm_avail(play_.pcm);
  if (avail < 0) {
    if (!Recover(play_, avail)) return 0;  // Play finds the device gone
    avail = snd_pcm_avail(play_.pcm);
  }
  if (avail <= 0) return 0;
  return static_cast<std::size_t>(std::min(static_cast<double>(avail), std::floor(play_.budget)));
}

bool AlsaSound::Play(std::span<const float> samples, std::int64_t nowUs) {
  if (samples.empty()) return true;
  if (!playing_) {
    playing_ = true;
    playStartUs_ = nowUs;
    startWritten_ = written_;
  }
  playBuf_.resize(samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i)
    playBuf_[i] = static_cast<std::int16_t>(std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f));
  Refill(play_, nowUs);
  play_.budget -= static_cast<double>(samples.size());
  // Everything given counts as written: what the card would not take is
  // as good as played, so the sender's count of what has gone never stalls.
  written_ += static_cast<std::int64_t>(samples.size());
  std::size_t done = 0;
  for (int recoveries = 0; done < samples.size();) {
    const snd_pcm_sframes_t n = snd_pcm_writei(play_.pcm, playBuf_.data() + done, samples.size() - done);
    if (n == -EAGAIN) break;
    if (n < 0) {
      if (++recoveries > kMaxRecoveries || !Recover(play_, n)) return false;
      continue;
    }
    recoveries = 0;
    done += static_cast<std::size_t>(n);
  }
  return snd_pcm_state(play_.pcm) != SND_PCM_STATE_DISCONNECTED;
}

std::int64_t AlsaSound::Played(std::int64_t nowUs) {
  if (!playing_) return written_;
  snd_pcm_sframes_t delay = 0;
  if (snd_pcm_delay(play_.pcm, &delay) < 0 || delay < 0) delay = 0;  // an underrun: all of it has gone
  std::int64_t p = written_ - static_cast<std::int64_t>(delay);
  const auto byClock = startWritten_ + static_cast<std::int64_t>(static_cast<double>(nowUs - playStartUs_) *
                                                                  kRate * kDriftRate / 1e6);
  p = std::clamp(std::min(p, byClock), played_, written_);
  played_ = p;
  return p;
}

void AlsaSound::StopPlayback() {
  if (!playing_) return;
  snd_pcm_drop(play_.pcm);
  snd_pcm_prepare(play_.pcm);
  playing_ = false;
  play_.polled = false;
  played_ = written_;
}

}  // namespace platform::host
