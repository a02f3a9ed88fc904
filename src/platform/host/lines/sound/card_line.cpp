#include "platform/host/lines/sound/card_line.h"

#include <algorithm>
#include <span>

#include "platform/host/host_io.h"
#include "platform/host/monotonic.h"

namespace platform::host {

std::unique_ptr<CardLine> CardLine::Make(const std::string& pcm, std::uint16_t base,
                                         const AudioOptions& options, std::string& error) {
  auto line = std::make_unique<CardLine>(base, pcm, options);
  if (!options.txAudio.empty() && !line->txFile_.Open(options.txAudio, kTxRate, error)) return nullptr;
  line->TryCard(MonotonicUs());
  return line;
}

CardLine::CardLine(std::uint16_t base, const std::string& pcm, const AudioOptions& options)
    : SoundLine(base, options), pcm_(pcm) {}

CardLine::~CardLine() {
  if (card_) FileCardAudio(MonotonicUs(), true);
}

void CardLine::KeyingChanged(std::int64_t nowUs) {
  // A card starts its mark tone at the key, and stops once unkeyed and
  // drained.
  if (!HasModulator()) ApplyLine();
  Transmit(nowUs);
}

void CardLine::AddAudioFds(std::vector<pollfd>& fds) {
  if (card_) card_->AddPollFds(fds, MonotonicUs());
}

std::int64_t CardLine::AudioDeadlineUs(std::int64_t nowUs) {
  // The card's descriptors pace it; a deadline only to look for it again,
  // or for a PCM that would run ahead of the clock.
  return card_ ? card_->DeadlineUs(nowUs) : retryUs_;
}

void CardLine::ServiceAudio(const pollfd* fds, std::size_t count, std::int64_t nowUs) {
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
  Demodulate(rxBuf_);
}

void CardLine::TryCard(std::int64_t nowUs) {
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
  RestartReceive();
  ApplyModem();  // keyed again if the terminal is
}

void CardLine::CardLost(std::int64_t nowUs) {
  card_.reset();
  txUnfiled_.clear();
  // What was on its way is gone with the card: nothing stays keyed, and
  // sending holds until it is back.
  DropTransmit();
  Dropped();
  Notice(name() + ": SOUND DEVICE " + pcm_ + " LOST");
  trouble_ = "LOST";
  retryUs_ = nowUs + kRetryUs;
}

void CardLine::Transmit(std::int64_t nowUs) {
  if (!card_ || !HasModulator()) return;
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

void CardLine::FileCardAudio(std::int64_t nowUs, bool dropRest) {
  if (!txFile_.IsOpen() || txUnfiled_.empty()) return;
  const std::int64_t filed = card_->Written() - static_cast<std::int64_t>(txUnfiled_.size());
  const auto n = static_cast<std::size_t>(std::clamp<std::int64_t>(
      card_->Played(nowUs) - filed, 0, static_cast<std::int64_t>(txUnfiled_.size())));
  WriteTxFile(std::span<const float>(txUnfiled_).first(n));
  txUnfiled_.erase(txUnfiled_.begin(), txUnfiled_.begin() + static_cast<std::ptrdiff_t>(n));
  if (dropRest) txUnfiled_.clear();
}

}  // namespace platform::host
