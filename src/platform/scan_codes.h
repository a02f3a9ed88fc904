// The PC keyboard's scan codes: what an extended key carries
// (Key::Extended), as the host's key decoder makes them and the terminal's
// commands and scrollback read them. The one table of them.
#pragma once

#include <array>
#include <cstdint>

namespace platform::scan {

// Alt with a letter, a to z.
inline constexpr std::array<std::uint8_t, 26> kAltLetter = {
    //  a   b   c   d   e   f   g   h   i   j   k   l   m
       30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
    //  n   o   p   q   r   s   t   u   v   w   x   y   z
       49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,
};
// The scan code of Alt with letter ('a' to 'z', or 'A' to 'Z').
constexpr std::uint8_t AltLetter(char letter) {
  return kAltLetter[static_cast<std::size_t>((letter >= 'a' ? letter - 'a' : letter - 'A') % 26)];
}

// Alt+1 .. Alt+9, Alt+0: ten codes from kAltDigitFirst.
inline constexpr std::uint8_t kAltDigitFirst = 120;
inline constexpr std::uint8_t kAltMinus = 130;
inline constexpr std::uint8_t kAltEquals = 131;

// The cursor block, and Shift-Tab.
inline constexpr std::uint8_t kUp = 72, kDown = 80, kLeft = 75, kRight = 77;
inline constexpr std::uint8_t kHome = 71, kEnd = 79, kPageUp = 73, kPageDown = 81;
inline constexpr std::uint8_t kInsert = 82, kDelete = 83, kBackTab = 15;

// F1 with Shift, Ctrl and Alt (F2..F10 follow), and F11 with each (F12
// follows); plain F1-F10 are function-key events, not scan codes.
inline constexpr std::uint8_t kShiftF1 = 84, kCtrlF1 = 94, kAltF1 = 104;
inline constexpr std::uint8_t kF11 = 133, kShiftF11 = 135, kCtrlF11 = 137, kAltF11 = 139;

}  // namespace platform::scan
