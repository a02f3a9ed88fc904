// The log book: one fixed-column line per contact appended to LOG.RTY.
#pragma once

#include <string>

namespace rtty {

struct Terminal;

// The record text without its line end.
std::string LogRecord(const std::string& date, const std::string& time,
                      const std::string& callSign, const std::string& comments);
void LogContact(Terminal& t);

}  // namespace rtty
