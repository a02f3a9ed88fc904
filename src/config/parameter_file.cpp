/*
 * Strips leading spaces from the command tail and records whether anything is left, so a tail of
 * blanks counts as no parameter file given.
 */
#include "config/parameter_file.h"

#include "core/terminal.h"

namespace rtty {

bool ItemReader::Next(std::string&) { return false; }
double ReadNumber(std::string_view) { return 0; }
bool ToInteger(double, int&) { return false; }
bool ApplyItem(std::string_view, Settings&, CodeTables&, int, std::uint16_t) { return false; }
void LoadSettings(Terminal& t) {
  while (!t.CommandTail.empty() && t.CommandTail.front() == ' ') t.CommandTail.erase(0, 1);
  t.parameterFileGiven = !t.CommandTail.empty();
}

}  // namespace rtty
