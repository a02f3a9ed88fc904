// The start-up clock dialog: time type, time, date, February and the zulu
// offset. Setting the time moves the terminal's clock offset only.
#pragma once

#include <optional>
#include <string_view>

#include "platform/platform.h"

namespace rtty {

struct Terminal;

void ClockSetup(Terminal& t);
// "h[:m[:s]]" with ":" or "." separators; nullopt when the clock refuses it.
std::optional<platform::ClockReading> ParseTimeAnswer(std::string_view text, platform::ClockReading base);
// "m-d-y" with "-" or "/" separators; nullopt when the clock refuses it.
std::optional<platform::ClockReading> ParseDateAnswer(std::string_view text, platform::ClockReading base);
bool IsLeapYear(int year);

}  // namespace rtty
