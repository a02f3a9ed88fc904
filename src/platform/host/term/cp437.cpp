/*
 * Translates between one-byte screen codes and Unicode through a single table indexed by code,
 * which the reverse lookup searches as well. For terminals that cannot show these glyphs, a
 * separate path picks an ASCII character by ranges of codes. The locale test tells whether UTF-8
 * is in use, and the encoder turns a glyph into the bytes for it. Nothing here keeps state between
 * calls.
 */
#include "platform/host/term/cp437.h"

#include <array>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <string>

namespace platform::host {

namespace {

// The character generator's glyphs, sixteen codes to a line.
constexpr std::array<char32_t, 256> kGlyph = {
    // 0x00: control codes shown as the PC's symbols; 0 is blank
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    // 0x10
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    // 0x20-0x7E: ASCII
    ' ', '!', '"', '#', '$', '%', '&', '\'', '(', ')', '*', '+', ',', '-', '.', '/',
    '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', ':', ';', '<', '=', '>', '?',
    '@', 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O',
    'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z', '[', '\\', ']', '^', '_',
    '`', 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o',
    'p', 'q', 'r', 's', 't', 'u', 'v', 'w', 'x', 'y', 'z', '{', '|', '}', '~', 0x2302,
    // 0x80: accented letters
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    // 0x90
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    // 0xA0
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    // 0xB0: shades and box drawing
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    // 0xC0
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    // 0xD0
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    // 0xE0: Greek and mathematics
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    // 0xF0; 0xFF is the blank the PC drew for it
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x0020,
};

}  // namespace

// Needs no range check: the code's type covers exactly the table's 256 entries.
char32_t Cp437Glyph(std::uint8_t code) { return kGlyph[code]; }

// Searches only the upper half, so 0x00E9 gives 0x82, while ASCII and the symbols of the control
// codes give -1. Code 0xFF is left out of the loop because its entry is an ordinary space.
int Cp437CodeOf(char32_t glyph) {
  if (glyph == 0x00A0) return 0xFF;  // the no-break space it stood for
  for (int code = 0x80; code < 0xFF; ++code)
    if (kGlyph[static_cast<std::size_t>(code)] == glyph) return code;
  return -1;
}

char Cp437Ascii(std::uint8_t code) {
  if (code >= 0x20 && code < 0x7F) return static_cast<char>(code);
  if (code == 0 || code == 0xFF) return ' ';
  if ((code >= 0xB0 && code <= 0xB2) || (code >= 0xDB && code <= 0xDF)) return '#';
  // The straight lines are picked out before the range below, which holds 0xBA, 0xC4 and 0xCD too
  // and would turn them into '+'.
  if (code == 0xB3 || code == 0xBA) return '|';
  if (code == 0xC4 || code == 0xCD) return '-';
  if (code >= 0xB4 && code <= 0xDA) return '+';
  return '?';
}

bool LocaleIsUtf8(const char* lcAll, const char* lcCtype, const char* lang) {
  // The first setting that is not empty decides alone, in the order POSIX gives them: "C" in lcAll
  // means no UTF-8 even when lang is "en_US.UTF-8". Null counts as empty.
  const char* name = lcAll && *lcAll ? lcAll : lcCtype && *lcCtype ? lcCtype : lang ? lang : "";
  // The code set follows the dot, up to a modifier: "UTF-8", "utf8".
  const char* set = std::strchr(name, '.');
  if (set == nullptr) return false;
  std::string code;
  // Hyphens and case are ignored, so "de_DE.UTF-8@euro" is compared as "utf8". The cast is needed
  // because tolower is undefined for negative values.
  for (const char* c = set + 1; *c && *c != '@'; ++c)
    if (*c != '-') code.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(*c))));
  return code == "utf8";
}

// The first byte tells the length, and each later one carries six bits under 0x80. 0x00E9 becomes
// C3 A9, and the shade 0x2592 becomes E2 96 92.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace platform::host
