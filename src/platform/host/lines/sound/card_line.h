// A sound card (ALSA) as a sound line: it hears the radio and keys it.
//
// The card sets the pace: captured audio is taken whenever the card has a
// period of it, and playback is kept a little ahead while keyed or while a
// frame is on its way; the last stop bit has left when the card says it
// has played it, and only then is the line drained and the PTT released.
// Unkeyed and drained, playback stops. The transmit audio file, if there
// is one, gets what has left the card.
//
// A card missing, busy or gone is a notice, not an error: the line drops
// the keying (PTT released), holds sending, tries the card again about
// once a second, and says so when it is back, keyed again if the terminal
// is.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/lines/sound/alsa_sound.h"
#include "platform/host/lines/sound/sound_line.h"

namespace platform::host {

class CardLine final : public SoundLine {
 public:
  // How often a missing or lost sound card is looked for again.
  static constexpr std::int64_t kRetryUs = 1000000;

  // The sound card of the ALSA PCM pcm ("default", "plughw:1,0"). A card
  // that cannot be had now is a notice and is looked for again later; null
  // with a reason in error only when the transmit audio file cannot be made.
  static std::unique_ptr<CardLine> Make(const std::string& pcm, std::uint16_t base,
                                        const AudioOptions& options, std::string& error);

  CardLine(std::uint16_t base, const std::string& pcm, const AudioOptions& options);
  ~CardLine() override;

  // The sound card, while it is there.
  AlsaSound* card() { return card_.get(); }

 protected:
  double ReceiveRate() const override { return AlsaSound::kRate; }
  bool AudioOut() const override { return card_ != nullptr; }
  bool LineUp() override { return card_ != nullptr; }
  std::int64_t AudioGone(std::int64_t nowUs) override { return card_ ? card_->Played(nowUs) : 0; }
  void Transmit(std::int64_t nowUs) override;
  void KeyingChanged(std::int64_t nowUs) override;
  void AddAudioFds(std::vector<pollfd>& fds) override;
  void ServiceAudio(const pollfd* fds, std::size_t count, std::int64_t nowUs) override;
  std::int64_t AudioDeadlineUs(std::int64_t nowUs) override;

 private:
  void TryCard(std::int64_t nowUs);
  void CardLost(std::int64_t nowUs);
  // The transmit audio file gets what has left the card (and, with
  // dropRest, forgets what will not: playback stops or the card goes).
  void FileCardAudio(std::int64_t nowUs, bool dropRest);

  std::string pcm_;
  std::unique_ptr<AlsaSound> card_;
  std::int64_t retryUs_ = -1;  // when to look for a missing card again
  std::string trouble_;        // what the last notice said was wrong, or empty
  unsigned overruns_ = 0;      // the card's overruns already told
  bool overrunNoticed_ = false;
  std::vector<float> rxBuf_;
  std::vector<float> txBuf_;
  std::vector<float> txUnfiled_;  // given to the card, not yet in the file
};

}  // namespace platform::host
