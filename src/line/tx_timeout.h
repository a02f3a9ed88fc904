// The transmit time-out: a transmitter left keyed with nothing going out
// blocks the frequency for everyone, and an unattended station must stop.
//
// When the platform gives a time-out (the operator's --tx-timeout, in
// minutes; 0 is off), a transmitter that has been keyed that long with
// nothing typed, no function key pressed and nothing waiting to go out (a
// paused buffer counts as nothing going out) is unkeyed as by F2: the
// message row says "TX TIME-OUT" with a bell, and the unsent text stays in
// the buffer for when the operator keys again.
#pragma once

namespace rtty {

struct Terminal;

struct TxTimeOut {
  double quietSince = -1;  // clock seconds since midnight; -1 while not keyed
};

// Once a pass, after its steps: activity is true when the pass took a key,
// ran a function key, sent a character or fed a source.
void WatchTransmitter(Terminal& t, bool activity);

}  // namespace rtty
