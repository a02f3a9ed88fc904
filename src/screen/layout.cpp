/*
 * Works out the screen's rows and colours from its width and the settings. The transmit window
 * ends at row 23 whatever the settings, so a line more for receiving is one less for transmitting.
 * Colour numbers are wrapped into range before other colours are derived from them.
 */
#include "screen/layout.h"

#include "platform/cell_grid.h"

namespace rtty {

namespace {

// Colour settings can be any 16-bit number; reduce them into the ranges
// the screen can show (foreground 0-31, background 0-15).
int Wrap(int value, int modulus) { return ((value % modulus) + modulus) % modulus; }

RegionColours Region(int f, int b, bool window) {
  RegionColours colours;
  colours.text = {Wrap(f, 32), Wrap(b, 8)};
  colours.reverse = {Wrap(b, 32), Wrap(f, 8)};
  // The fill drops the foreground's blink: 30 on 1 gives 1 * 16 + 14 = 0x1E.
  if (window) colours.fill = static_cast<std::uint8_t>(Wrap(b, 8) * 16 + Wrap(f, 16));
  return colours;
}

}  // namespace

ColourPair OtherIntensity(ColourPair text) {
  int foreground = text.foreground ^ 8;
  // Only a dimmed colour can match the background: 9 on 1 becomes 1, which is flipped to 6.
  if ((foreground & 8) == 0 && (foreground & 7) == (text.background & 7)) foreground ^= 7;
  return {foreground, text.background};
}

std::uint8_t AttributeOf(ColourPair pair) {
  return platform::AttributeOf(pair.foreground, pair.background);
}

ScreenLayout ComputeLayout(int width, const Settings& settings) {
  ScreenLayout layout;
  const int r = settings.rxLines;
  layout.width = width;
  layout.receiveTop = 1;
  layout.receiveBottom = r;
  layout.statusRow = r + 1;
  layout.statusRow2 = width == 40 ? r + 2 : 0;
  layout.transmitTop = width == 40 ? r + 3 : r + 2;
  layout.transmitBottom = 23;
  layout.messageRow = 24;
  // At 40 columns the labels take rows 24 and 25, sharing the first with messages.
  layout.keyRow = width == 40 ? 24 : 25;
  layout.transmit = Region(settings.txForeground, settings.txBackground, true);
  // Must follow the transmit colours, whose wrapped text pair it reads.
  layout.transmitUnsent = OtherIntensity(layout.transmit.text);
  layout.receive = Region(settings.rxForeground, settings.rxBackground, true);
  layout.status = Region(settings.statusForeground, settings.statusBackground, false);
  layout.keys = Region(settings.keysForeground, settings.keysBackground, false);
  layout.message = Region(settings.messageForeground, settings.messageBackground, false);
  return layout;
}

}  // namespace rtty
