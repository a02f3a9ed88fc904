/*
 * Reads a number from the front of a text and fits it to a signed 16-bit range. ReadNumber gathers
 * characters while they can belong to a number and ignores the rest; ToInteger refuses what the
 * range cannot hold and then leaves out untouched.
 */
#include "config/number_rules.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/rounding.h"

namespace rtty {

double ReadNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };

  // &H1F gives 1 * 16 + 15 = 31. &O18 stops at the 8, which is no octal digit, and gives 1.
  if (i + 1 < text.size() && text[i] == '&' && (upper(text[i + 1]) == 'H' || upper(text[i + 1]) == 'O')) {
    const int base = upper(text[i + 1]) == 'H' ? 16 : 8;
    double value = 0;
    for (i += 2; i < text.size(); ++i) {
      const char c = upper(text[i]);
      int digit = -1;
      if (c >= '0' && c <= '9') digit = c - '0';
      if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      if (digit < 0 || digit >= base) break;
      value = value * base + digit;
    }
    return value;
  }

  std::string number;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) number.push_back(text[i++]);
  bool digits = false, point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      digits = true;
      number.push_back(c);
    } else if (c == '.' && !point) {
      point = true;
      number.push_back(c);
    } else {
      break;
    }
  }
  if (!digits) return 0;
  // An exponent counts only when a digit follows its letter (and sign).
  if (i < text.size() && (upper(text[i]) == 'E' || upper(text[i]) == 'D')) {
    size_t j = i + 1;
    // The letter D becomes E here because strtod knows no D exponent: 1D3 is passed on as 1E3 and
    // gives 1000.
    std::string exponent = "E";
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) exponent.push_back(text[j++]);
    const size_t firstDigit = j;
    while (j < text.size() && text[j] >= '0' && text[j] <= '9') exponent.push_back(text[j++]);
    if (j > firstDigit) number += exponent;
  }
  return std::strtod(number.c_str(), nullptr);
}

bool ToInteger(double value, int& out) {
  if (!std::isfinite(value)) return false;
  // Tested before rounding, so a huge value never reaches the integer conversion. 32767.5 passes
  // here, rounds to 32768 and is refused by the second test.
  if (value < -32768.5 || value > 32767.5) return false;
  const std::int64_t r = platform::RoundHalfAway(value);
  if (r < -32768 || r > 32767) return false;
  out = static_cast<int>(r);
  return true;
}

}  // namespace rtty
