// The host terminal's terminfo entry, read with the terminfo library
// alone. The program draws its own frames and sets its own terminal modes,
// so it needs no curses: only the control strings of the terminal it runs
// on, by their terminfo names ("cup", "smcup", "setaf").
//
// The entry is loaded once for the process (the library keeps it);
// loading another replaces it.
#pragma once

#include <string>

namespace platform::host {

// Load the entry of the terminal named term (null: $TERM) that fd is;
// false with a reason in error when there is none.
bool LoadTerminfo(const char* term, int fd, std::string& error);

// A string capability, or null when the terminal has none.
const char* TermString(const char* name);
// A numeric capability, or -1 when the terminal has none.
int TermNumber(const char* name);
// A boolean capability.
bool TermFlag(const char* name);
// A string capability with its parameters put in; empty when cap is null.
std::string TermParam(const char* cap, int p1, int p2 = 0);

}  // namespace platform::host
