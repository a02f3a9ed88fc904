// The parameter file's number rules: how a value text becomes a number
// and an integer field takes it.
#pragma once

#include <string_view>

namespace rtty {

// A number read from the start of a text by the value rules (sign, decimal
// point, exponent, &H, &O); 0 when there is none. May be infinite.
double ReadNumber(std::string_view text);
// Rounded to the nearest whole number, halves away from zero; false when
// outside -32768..32767 (or not a number at all).
bool ToInteger(double value, int& out);

}  // namespace rtty
