#include "commands/selcal.h"

#include "core/terminal.h"

namespace rtty {

void SelcalToggle(Terminal&) {}

}  // namespace rtty
