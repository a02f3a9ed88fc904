// The run-time parameter file: items separated by commas and line ends,
// keywords tried in a fixed order, values and indices by fixed rules.
//
// LoadSettings reads the whole file (up to a byte 26) and hands the bytes to
// ItemReader (item_reader.h), which cuts them into items the way the
// operator's editor left them. Each item goes to capitals, is echoed on the
// screen and goes to ApplyItem (keyword_table.h), which changes Settings
// and CodeTables by the keyword table and says whether the entry was valid.
// A bad entry is reported and reading goes on; so is a file cut at
// kMaxParameterFileBytes. A missing file leaves the defaults standing.
#pragma once

#include <cstddef>

#include "config/item_reader.h"
#include "config/number_rules.h"
#include "core/keyword_table.h"

namespace rtty {

struct Terminal;

// Far beyond any real parameter file; a longer file (or a device that
// never ends) is read this far, and the cut is reported on the screen.
inline constexpr std::size_t kMaxParameterFileBytes = 1024 * 1024;

// At start-up: choose, open, read and echo the file, then wait.
// Never fails: a missing or unreadable file leaves the defaults.
void LoadSettings(Terminal& t);

}  // namespace rtty
