// The parameter file's keywords: one table, tried in order, each row a
// keyword, how it is compared, whether it needs a value, and what it does
// to Settings and CodeTables.
#pragma once

#include <cstdint>
#include <string_view>

namespace rtty {

struct Settings;
struct CodeTables;

// Apply one item (already in capitals) to the settings and tables; false
// when the item is invalid. screenWidth is needed for RXLN, com2Base for COM2.
bool ApplyItem(std::string_view item, Settings& settings, CodeTables& tables, int screenWidth,
               std::uint16_t com2Base);

}  // namespace rtty
