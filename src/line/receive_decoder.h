// The receive decoder: one byte off the line in, the character it stands
// for (or nothing) out. No screen, no files, no platform: the receive step
// on the command side feeds it and hands what comes out to the copies.
//
// ASCII keeps the low seven bits and lets through BELL, BS, LF, CR and
// everything from the blank up (DEL included); other control codes leave
// no trace. Baudot keeps the LTRS/FIGS shift: a shift code that changes
// the case yields nothing, one that repeats the case yields FigsChar or
// LtrsChar for the trigger codes only, as does the blank (code 0); a space
// unshifts first when UOS asks for it. The table entries of codes 0, 27
// and 31 are never consulted.
#pragma once

#include <cstdint>

#include "config/settings.h"
#include "line/code_tables.h"

namespace rtty {

struct Decoded {
  enum class Kind {
    None,        // nothing to show, print, file or remember
    Character,   // a character for the copies and the recent text
    RecentOnly,  // a blank or a repeated shift: counts toward the trigger codes only
  };
  Kind kind = Kind::None;
  int ch = 0;
};

struct ReceiveDecoder {
  Case ShiftState = Case::Letters;  // of the incoming Baudot stream

  // Decode one received byte in a line mode. Cannot fail: a Baudot value
  // above 31 keeps its five code bits.
  Decoded Feed(std::uint8_t byte, LineMode mode, bool unshiftOnSpace, const CodeTables& tables);
};

}  // namespace rtty
