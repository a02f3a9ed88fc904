// Where everything sits on the 25-row screen, and in which colours.
//
// ComputeLayout turns the screen width and the settings into a fixed
// ScreenLayout: receive window at the top, status row (also the prompt
// line), at width 40 a second status row for file names, the transmit
// window, the message row and the key-label strip.
#pragma once

#include <cstdint>

#include "config/settings.h"

namespace rtty {

struct ColourPair {
  int foreground = 7;  // 0-31, 16-31 blinking
  int background = 0;  // 0-15, bit 3 ignored
  bool operator==(const ColourPair&) const = default;
};

// The attribute byte a pair draws with.
std::uint8_t AttributeOf(ColourPair pair);

struct RegionColours {
  ColourPair text;
  ColourPair reverse;
  std::uint8_t fill = 0x07;  // windows only
};

struct ScreenLayout {
  int width = 80;
  int receiveTop = 1;
  int receiveBottom = 11;
  int statusRow = 12;
  int statusRow2 = 0;  // width 40 only
  int transmitTop = 13;
  int transmitBottom = 23;
  int messageRow = 24;
  int keyRow = 25;

  RegionColours transmit, receive, status, keys, message;
  // Typed text not yet sent: the transmit text colour in its other
  // intensity, which a monochrome terminal shows as bold or not.
  ColourPair transmitUnsent;
};

// The other intensity of a text pair's foreground (blink kept). Where that
// would be the background itself, the foreground's opposite colour is
// taken, in the same other intensity, so unsent text never vanishes.
ColourPair OtherIntensity(ColourPair text);

ScreenLayout ComputeLayout(int width, const Settings& settings);

}  // namespace rtty
