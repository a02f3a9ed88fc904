// The log book: one fixed-column line per contact appended to LOG.RTY.
//
// Alt-L asks for the call sign and the comments on the status row, then
// appends date, time (the clock as it is kept, no zulu offset), the call in
// a ten-column field and the comments. The file is never read back.
#pragma once

#include <string>

namespace rtty {

struct Terminal;

// The record text without its line end: the call is cut or padded to ten.
std::string LogRecord(const std::string& date, const std::string& time,
                      const std::string& callSign, const std::string& comments);
// Alt-L: ask and append one record. A LOG.RTY that cannot be opened is
// reported by the error trap and nothing is written.
void LogContact(Terminal& t);

}  // namespace rtty
