/*
 * Turns clock readings into padded text and second counts. AppendPadded writes the numbers of both
 * texts; the Terminal overloads take a fresh reading and hand it to the overload that formats it,
 * so a caller who needs a matching time and date must format one reading twice.
 */
#include "clock/clock_reading.h"

#include <algorithm>
#include <cstdio>

#include "core/terminal.h"

namespace rtty {

void AppendPadded(std::string& out, int value, int width, char pad) {
  char digits[16];
  int n = 0;
  if (value < 0) {
    // Not a clock's field; printf's own form, sign and all.
    n = std::snprintf(digits, sizeof digits, pad == '0' ? "%0*d" : "%*d", width, value);
    out.append(digits, static_cast<std::size_t>(std::max(n, 0)));
    return;
  }
  // Digits come out lowest first, so the last loop pushes them in reverse; testing at the end lets
  // 0 yield one digit. In width 2, 7 padded with '0' becomes 07, while 123 keeps all its digits.
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  for (int i = n; i < width; ++i) out.push_back(pad);
  while (n > 0) out.push_back(digits[--n]);
}

std::string TimeText(const platform::ClockReading& r) {
  std::string text;
  text.reserve(8);
  AppendPadded(text, r.hour, 2, '0');
  text.push_back(':');
  AppendPadded(text, r.minute, 2, '0');
  text.push_back(':');
  AppendPadded(text, r.second, 2, '0');
  return text;
}

std::string DateText(const platform::ClockReading& r) {
  std::string text;
  text.reserve(10);
  AppendPadded(text, r.month, 2, '0');
  text.push_back('-');
  AppendPadded(text, r.day, 2, '0');
  text.push_back('-');
  AppendPadded(text, r.year % 10000, 4, '0');
  return text;
}

ClockSeconds ReadClockSeconds(Terminal& t) {
  const platform::ClockReading r = t.io->Now();
  return {static_cast<double>(r.hour * 3600 + r.minute * 60 + r.second), r.second};
}

std::string TimeText(Terminal& t) { return TimeText(t.io->Now()); }

std::string DateText(Terminal& t) { return DateText(t.io->Now()); }

}  // namespace rtty
