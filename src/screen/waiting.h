// Waiting without spinning. Every wait of the terminal (a prompt for a
// key or a line, the seconds after keying the transmitter, the title
// screen) is written with WaitALittle: the screen is shown, and the
// platform idles until a key, a line byte, a signal or the clock's next
// second (the virtual platform advances its clock instead).
#pragma once

namespace rtty {

struct Terminal;

// Let a little time pass waiting for input; never spins. A stop the
// platform was asked for (a termination signal) ends the program here.
void WaitALittle(Terminal& t);
// Wait for a key (thrown away) or until the seconds field reaches
// now + seconds (mod 60).
void TimedWait(Terminal& t, int seconds);

}  // namespace rtty
