// A software terminal unit's tuning aid on the message row.
//
// At 80 columns the message row is free while no message is shown, and
// the aid takes it then: the spectrum of the passband across the first
// cells (a block a cell, denser for more energy), the two set tones in the
// key labels' colours so that they stand out (a bar where nothing is
// heard there), and the readout at the right end. A message covers the
// aid; it comes back at the first refresh after the message has gone. At
// 40 columns the message row is the key labels' and nothing is drawn.
#pragma once

namespace rtty {

struct Terminal;

// Draws the line's tuning aid when it changed; called by StatusRefresh.
void DrawTuningAid(Terminal& t);

}  // namespace rtty
