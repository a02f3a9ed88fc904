// Character codes with a meaning of their own on the line, on the screen
// and in files.
#pragma once

namespace rtty {

inline constexpr int kBell = 7;
inline constexpr int kBackspace = 8;
inline constexpr int kLf = 10;
inline constexpr int kCr = 13;

}  // namespace rtty
