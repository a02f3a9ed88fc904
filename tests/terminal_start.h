// The start-up of a terminal on the virtual platform, as the program runs
// it, shared by the scenario tests and the fuzz targets (so it must not
// need the test framework).
#pragma once

#include <functional>

#include "core/startup.h"
#include "core/terminal.h"
#include "line/serial_line.h"
#include "screen/layout.h"

namespace rtty::testing {

// The whole start-up. Unless clockDialog is asked for, the time type is
// UTC and the clock dialog is skipped. configure runs after the parameter
// file, as a parameter file would, and what depends on the settings is
// worked out again from its changes.
inline void StartTerminal(Terminal& t, const std::function<void(Settings&)>& configure = {},
                          bool clockDialog = false) {
  StartupToInitialise(t);
  if (!clockDialog) {
    t.settings.askClock = false;
    t.settings.timeType = "UTC";
  }
  if (configure) {
    configure(t.settings);
    DeriveLinePatterns(t);
    t.layout = ComputeLayout(t.ScreenWidth, t.settings);
  }
  Initialise(t);
}

}  // namespace rtty::testing
