// The PC display character set on a Unicode terminal.
//
// Every screen cell holds a code-page-437 code; the host shows it as the
// glyph the PC's character generator drew for that code (smileys, arrows,
// accented letters, box drawing, Greek). Codes 0 and 32 are blank, and so
// is 255, which the PC drew as an empty cell. Typed Unicode characters that
// exist in the upper half of the set come back as their codes.
#pragma once

#include <cstdint>
#include <string>

namespace platform::host {

// The Unicode glyph of a code.
char32_t Cp437Glyph(std::uint8_t code);
// The code 128-255 of a typed character, or -1 when the set has no such
// glyph there (ASCII is typed as itself and never comes here).
int Cp437CodeOf(char32_t glyph);
// c appended to out in UTF-8 (the renderer's glyphs, the text the XML-RPC
// server answers with).
void AppendUtf8(std::string& out, char32_t c);
// A printable ASCII stand-in for hosts whose locale cannot show Unicode:
// lines as - | +, shades and blocks as #, the rest as ?.
char Cp437Ascii(std::uint8_t code);

// Whether the host terminal takes UTF-8, by the locale the environment
// names for characters: LC_ALL, else LC_CTYPE, else LANG (each may be null
// or empty), as in "C.UTF-8" or "de_DE.utf8". Read from the names, so that
// no locale has to be loaded for it.
bool LocaleIsUtf8(const char* lcAll, const char* lcCtype, const char* lang);

}  // namespace platform::host
