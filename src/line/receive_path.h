// The receive path: one received byte at a time, from the channel's input
// queue through the Baudot decoder or the ASCII filter, the CR/LF folding,
// to the receive file, the printer copy and the receive window.
#pragma once

#include <string>

#include "line/code_tables.h"

namespace rtty {

struct Terminal;

struct ReceiveState {
  Case ShiftState = Case::Letters;
  int PreviousCharacter = 0;
  std::string RecentText;  // at most ten characters
  int cursorRow = 1;
  int cursorColumn = 1;
};

void ReceiveOneCharacter(Terminal& t);
void ProcessDecodedCharacter(Terminal& t, int ch);
void ReceiveWindowPut(Terminal& t, int ch);
bool RecentTextEndsWith(const Terminal& t, const std::string& code);
void ForceLetters(Terminal& t);

}  // namespace rtty
