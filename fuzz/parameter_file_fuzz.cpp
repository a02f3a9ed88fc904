// Feeds arbitrary file contents through the item reader and every item
// through the keyword table, as start-up does with a parameter file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "config/settings.h"
#include "core/parameter_file.h"
#include "line/code_tables.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first byte picks the screen width.
  if (size == 0) return 0;
  const int width = data[0] & 1 ? 40 : 80;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  rtty::Settings settings;
  rtty::SetDefaults(settings, 115200.0f, 0x3F8);
  rtty::CodeTables tables;
  rtty::ItemReader reader(bytes);
  std::string item;
  std::size_t items = 0;
  while (reader.Next(item)) {
    if (item.size() > rtty::kMaxItemLength) __builtin_trap();
    // Every item takes at least one byte, so the reader always ends.
    if (++items > bytes.size() + 1) __builtin_trap();
    for (char& c : item)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    rtty::ApplyItem(item, settings, tables, width, 0x2F8);
    if (settings.baudotSpeeds.size() > rtty::kMaxSpeeds || settings.asciiSpeeds.size() > rtty::kMaxSpeeds)
      __builtin_trap();
  }
  return 0;
}
