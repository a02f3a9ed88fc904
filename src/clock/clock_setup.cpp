#include "clock/clock_setup.h"

#include "core/terminal.h"

namespace rtty {

void ClockSetup(Terminal& t) {
  if (t.settings.timeType.empty()) t.settings.timeType = "UTC";
}
std::optional<platform::ClockReading> ParseTimeAnswer(std::string_view, platform::ClockReading) { return std::nullopt; }
std::optional<platform::ClockReading> ParseDateAnswer(std::string_view, platform::ClockReading) { return std::nullopt; }
bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

}  // namespace rtty
