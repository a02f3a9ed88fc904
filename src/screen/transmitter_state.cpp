#include "screen/transmitter_state.h"

#include "core/terminal.h"

namespace rtty {

namespace {

constexpr int kColumn = 38;
constexpr int kCells = 3;

// Attribute bytes of the keyed states: on the air is red, whatever the
// status row's colours. All stand on black, so that the word stays apart
// from the elapsed time just before it (a field in the status text pair),
// also on a monochrome terminal, which shows these bold and not reversed.
constexpr std::uint8_t kOnAir = 0x0C;       // bright red on black
constexpr std::uint8_t kHeld = 0x8C;        // the same, blinking
constexpr std::uint8_t kPausedLook = 0x0E;  // yellow on black

struct StateLook {
  TransmitterState state;
  const char* word;
  std::uint8_t attr;  // 0: the status reverse pair, the blank row's colours
};

constexpr StateLook kLooks[] = {
    {TransmitterState::Receiving, "RX ", 0},
    {TransmitterState::Sending, "TX ", kOnAir},
    {TransmitterState::Paused, "PSE", kPausedLook},
    {TransmitterState::HeldForLine, "LN?", kHeld},
    {TransmitterState::HeldForPtt, "PT?", kHeld},
};

const StateLook& LookOf(TransmitterState state) {
  for (const StateLook& look : kLooks)
    if (look.state == state) return look;
  return kLooks[0];
}

}  // namespace

TransmitterState CurrentTransmitterState(const Terminal& t) {
  if (!t.serial.keyed) return TransmitterState::Receiving;
  switch (t.serial.hold) {
    case platform::SendHold::kLineDown:
      return TransmitterState::HeldForLine;
    case platform::SendHold::kPttNotKeyed:
      return TransmitterState::HeldForPtt;
    case platform::SendHold::kNone:
      break;
  }
  return t.buffer.paused ? TransmitterState::Paused : TransmitterState::Sending;
}

void DrawTransmitterState(Terminal& t) {
  if (t.screen.statusPromptOpen) return;
  const TransmitterState state = CurrentTransmitterState(t);
  const int shown = static_cast<int>(state);
  if (t.screen.transmitterStateShown == shown) return;
  t.screen.transmitterStateShown = shown;
  const StateLook& look = LookOf(state);
  const std::uint8_t attr = look.attr != 0 ? look.attr : AttributeOf(t.layout.status.reverse);
  platform::CellGrid& g = t.io->Screen();
  for (int i = 0; i < kCells; ++i)
    g.SetCell(t.layout.statusRow, kColumn + i, {static_cast<std::uint8_t>(look.word[i]), attr});
}

void UpdateTransmitterState(Terminal& t) {
  if (t.screen.transmitterStateShown >= 0) DrawTransmitterState(t);
}

}  // namespace rtty
