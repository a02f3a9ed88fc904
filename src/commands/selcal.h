// Selective calling: the Alt-S dialog and the state the receive path reads.
#pragma once

#include <string>

namespace rtty {

struct Terminal;

struct SelcalState {
  bool on = false;
  bool toPrinter = false;
  bool toDisk = false;
  std::string fileName;
};

void SelcalToggle(Terminal& t);

}  // namespace rtty
