// The start-up clock dialog: time type, time, date, February and the zulu
// offset. Setting the time moves the terminal's clock offset only; the
// machine's own clock is never changed.
//
// The dialog runs on the whole screen unless the TIME setting named the
// time type. An answer the clock cannot take is explained on the next line
// and asked again. February's length comes from the clock's year; the zulu
// difference is asked for when zulu stamps are on and the time is not UTC.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace rtty {

struct Terminal;

// Run the dialog (or only its February and zulu steps when askClock is
// off). Never fails; answers are asked again until the clock takes them.
void ClockSetup(Terminal& t);

// "h[:m[:s]]" with ":" or "." separators on the date of base; nullopt when
// the clock refuses it, with the reason in problem when one is given.
std::optional<platform::ClockReading> ParseTimeAnswer(std::string_view text, platform::ClockReading base,
                                                      std::string* problem = nullptr);
// "m-d-y" with "-" or "/" separators at the time of base; nullopt when the
// clock refuses it, with the reason in problem when one is given.
std::optional<platform::ClockReading> ParseDateAnswer(std::string_view text, platform::ClockReading base,
                                                      std::string* problem = nullptr);

}  // namespace rtty
