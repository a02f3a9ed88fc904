// The run-time parameter file: items separated by commas and line ends,
// keywords tried in a fixed order, values and indices by fixed rules.
//
// LoadSettings reads the whole file (up to a byte 26) and hands the bytes to
// ItemReader, which cuts them into items the way the operator's editor
// left them: blanks before an item skipped, quoted items, CR line ends.
// Each item goes to capitals, is echoed on the screen and is tried against
// the keyword table in order; ApplyItem changes Settings and CodeTables and
// says whether the entry was valid. A bad entry is reported and reading
// goes on; a missing file leaves the defaults standing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rtty {

struct Terminal;
struct Settings;
struct CodeTables;

inline constexpr size_t kMaxItemLength = 255;

// Splits the file's bytes into items by the item rules. Fed bytes, so it
// reads no file itself.
class ItemReader {
 public:
  explicit ItemReader(std::string_view bytes) : bytes_(bytes) {}
  // The next item (possibly empty); false at the end of the bytes.
  bool Next(std::string& item);

 private:
  // Consume a line end or comma after an item; LF quirks included.
  void SkipTerminator();

  std::string_view bytes_;
  size_t pos_ = 0;
};

// A number read from the start of a text by the value rules (sign, decimal
// point, exponent, &H, &O); 0 when there is none. May be infinite.
double ReadNumber(std::string_view text);
// Rounded to the nearest whole number, halves away from zero; false when
// outside -32768..32767 (or not a number at all).
bool ToInteger(double value, int& out);

// Apply one item (already in capitals) to the settings and tables; false
// when the item is invalid. screenWidth is needed for RXLN, com2Base for COM2.
bool ApplyItem(std::string_view item, Settings& settings, CodeTables& tables, int screenWidth,
               std::uint16_t com2Base);

// Choose, open, read and echo the parameter file, then wait (start-up,
// before the layout is computed).
// Never fails: a missing or unreadable file leaves the defaults.
void LoadSettings(Terminal& t);

}  // namespace rtty
