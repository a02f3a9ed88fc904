/*
 * Builds the default speed lists and resets a settings record, discarding whatever it held.
 */
#include "config/settings.h"

namespace rtty {

std::vector<SpeedEntry> DefaultBaudotSpeeds() {
  // The whole baud is the label's speed rounded, 45.5 to 46; blanks pad each label to six
  // characters.
  return {{46, "45.5  "}, {50, "50.0  "}, {57, "56.9  "}, {74, "74.2  "}};
}

std::vector<SpeedEntry> DefaultAsciiSpeeds() {
  return {{110, "110   "}, {100, "100   "}, {200, "200   "},
          {300, "300   "}, {400, "400   "}, {1200, "1200  "}};
}

void SetDefaults(Settings& settings, float machineClock, int com1Base) {
  // This must come first, as it would wipe the values set below.
  settings = Settings{};
  settings.uartClock = machineClock;
  settings.comChannel = 1;
  settings.portBase = com1Base;
  settings.baudotSpeeds = DefaultBaudotSpeeds();
  settings.asciiSpeeds = DefaultAsciiSpeeds();
}

}  // namespace rtty
