// The run-time parameter file: items separated by commas and line ends,
// keywords tried in a fixed order, values and indices by fixed rules.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rtty {

struct Terminal;
struct Settings;
struct CodeTables;

// Splits the file's bytes into items by the item rules. Fed bytes, so it
// reads no file itself.
class ItemReader {
 public:
  explicit ItemReader(std::string_view bytes) : bytes_(bytes) {}
  // The next item; false at the end of the bytes.
  bool Next(std::string& item);

 private:
  std::string_view bytes_;
  size_t pos_ = 0;
};

// A number read from the start of a text by the value rules (sign, decimal
// point, exponent, &H, &O); 0 when there is none.
double ReadNumber(std::string_view text);
// Rounded to the nearest whole number, halves away from zero; false when
// outside -32768..32767.
bool ToInteger(double value, int& out);

// Apply one item (already in capitals) to the settings and tables; false
// when the item is invalid. screenWidth is needed for RXLN.
bool ApplyItem(std::string_view item, Settings& settings, CodeTables& tables, int screenWidth,
               std::uint16_t com2Base);

// Start-up steps 10-12: choose, open, read and echo the file, then wait.
void LoadSettings(Terminal& t);

}  // namespace rtty
