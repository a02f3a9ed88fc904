// Start-up: from the command tail to the main loop, and the re-entries of
// the restarts.
#pragma once

#include <string>

namespace rtty {

struct Terminal;

enum class RestartKind { None, Full, Soft };

struct ProgramEnd;

// The program: start-up, main loop, restarts. Returns how the program ended
// (quit, fatal stop, termination signal) once every file is closed.
ProgramEnd RunTerminal(Terminal& t, const std::string& commandTail);

// Start-up in two halves, for the tests and the restarts: from the screen
// to the parameter file, layout and station id (a full restart re-enters
// here), then from the reset of the run state to the main loop (the soft
// restart re-enters here).
void StartupToInitialise(Terminal& t);
void Initialise(Terminal& t);

}  // namespace rtty
