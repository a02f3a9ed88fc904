// A sound card through ALSA: one PCM, captured and played at once (full
// duplex), mono 16-bit at 48000 Hz; plug layers ("plughw:1,0", "default")
// convert to what the card has.
//
// Principles: both directions are opened non-blocking and nothing here
// ever waits. Capture runs from the open on, in periods of about 40 ms
// in a buffer of about 400 ms, so the host wakes about 25 times a second
// to take it and a busy screen has time to spare before audio is lost.
// Playback runs only while there is audio to send: it is kept full (about
// 100 ms ahead, woken every 20 ms), and stopped (dropped) when the sender
// has nothing more, so an idle terminal wakes for capture only. What has
// really left the card is the count handed to it less the card's delay.
//
// A PCM that is ready at any time (ALSA's "null" device takes and gives
// any amount at once) is held to real time: each direction has a budget
// of samples that the clock refills a little faster than the card's rate,
// and a direction out of budget leaves the wait and names a deadline
// instead, so no PCM can make the host spin. A real card never runs into
// the budget.
//
// An overrun (audio captured faster than taken) or an underrun is
// recovered and counted; a device gone (unplugged, or errors no recovery
// mends) makes Service or Play return false, and the owner lets it go.
#pragma once

#include <poll.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

typedef struct _snd_pcm snd_pcm_t;

namespace platform::host {

class AlsaSound {
 public:
  static constexpr double kRate = 48000;
  static constexpr std::int64_t kCapturePeriodUs = 40000;
  static constexpr std::int64_t kCaptureBufferUs = 400000;
  static constexpr std::int64_t kPlayPeriodUs = 20000;
  static constexpr std::int64_t kPlayBufferUs = 100000;

  // Why a PCM could not be had.
  enum class Fault {
    kNone,
    kMissing,   // no such PCM or card (ENOENT, ENODEV, ENXIO)
    kBusy,      // another program holds it (EBUSY)
    kUnusable,  // it will not do mono 16-bit 48000 Hz, or another error
  };

  // Open pcm both ways and start capturing; null with the fault and ALSA's
  // reason. ALSA's own messages on standard error are silenced for good
  // (they would land on the terminal's screen).
  static std::unique_ptr<AlsaSound> Open(const std::string& pcm, Fault& fault, std::string& reason);

  AlsaSound(const AlsaSound&) = delete;
  AlsaSound& operator=(const AlsaSound&) = delete;
  // Drops what is queued for playback and closes both directions.
  ~AlsaSound();

  // Sizes the card agreed to, in samples.
  std::size_t capturePeriod() const { return capture_.period; }
  std::size_t playPeriod() const { return play_.period; }
  std::size_t playBuffer() const { return play_.buffer; }

  // The host's one wait: capture's descriptors, playback's while playing;
  // a direction out of budget gives none (see DeadlineUs).
  void AddPollFds(std::vector<pollfd>& fds, std::int64_t nowUs);
  // When a direction held back by its budget may move again, or -1.
  std::int64_t DeadlineUs(std::int64_t nowUs) const;
  // After the wait, with the entries AddPollFds gave: the captured samples
  // that are there are appended to captured. False when the device is gone.
  bool Service(const pollfd* fds, std::size_t count, std::int64_t nowUs, std::vector<float>& captured);

  bool Playing() const { return playing_; }
  // Samples Play would take now without waiting.
  std::size_t PlayRoom(std::int64_t nowUs);
  // Queue samples for playback, starting it when stopped; everything given
  // is taken (give no more than PlayRoom). False when the device is gone.
  bool Play(std::span<const float> samples, std::int64_t nowUs);
  // Samples given to Play over the card's life.
  std::int64_t Written() const { return written_; }
  // Of those, the ones that have left the card (or were dropped by a stop):
  // never more than real time allows since playback started.
  std::int64_t Played(std::int64_t nowUs);
  // Drop what is queued and stop playback: its descriptors leave the wait.
  void StopPlayback();

  // Recovered xruns: captured audio lost, and playback that ran dry.
  unsigned overruns() const { return overruns_; }
  unsigned underruns() const { return underruns_; }

 private:
  struct Direction {
    snd_pcm_t* pcm = nullptr;
    std::size_t period = 0, buffer = 0;  // samples
    int fds = 0;                         // descriptors given to the last wait
    bool polled = false;                 // in the last wait at all
    double budget = 0;                   // samples it may still move
    std::int64_t refilledUs = 0;
  };
  AlsaSound() = default;
  void Refill(Direction& d, std::int64_t nowUs);
  // An error of a read or write: recovered (true) or the device is gone.
  bool Recover(Direction& d, long error);
  bool ReadCapture(std::int64_t nowUs, std::vector<float>& captured);

  Direction capture_, play_;
  bool playing_ = false;
  std::int64_t playStartUs_ = 0;  // when playback last started
  std::int64_t written_ = 0;
  std::int64_t startWritten_ = 0;  // written_ when playback last started
  std::int64_t played_ = 0;
  unsigned overruns_ = 0, underruns_ = 0;
  std::vector<std::int16_t> captureBuf_, playBuf_;
};

}  // namespace platform::host
