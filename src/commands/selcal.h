// Selective calling: the Alt-S dialog and the state the receive path reads.
//
// While on, the receive path compares the last received characters with the
// start codes of the line mode and the end codes, and calls
// StartSelectiveCopy / StopSelectiveCopy; this state says where the copy
// goes. Switching off does not stop a copy that is running.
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

// Alt-S: switch SELCAL off, or on with the question where the copy goes.
// An empty answer leaves it off; an unknown one asks again.
void SelcalToggle(Terminal& t);

}  // namespace rtty
