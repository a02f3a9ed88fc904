#include "commands/log_book.h"

#include "core/terminal.h"

namespace rtty {

std::string LogRecord(const std::string&, const std::string&, const std::string&, const std::string&) { return {}; }
void LogContact(Terminal&) {}

}  // namespace rtty
