// The transmitter's state at a glance: a three-cell word on the status row,
// columns 38-40, between the elapsed time and the receive file's name, at
// both widths.
//
// "RX " while receiving, in the colours of the blank status row (so it
// reads apart from the elapsed time before it); keyed: "TX " sending, in
// red; "PSE" with sending paused, in yellow; "LN?" held because the line
// is down and "PT?" held because the PTT is not confirmed, in blinking red
// (the message row says why). The word carries the state on a monochrome
// terminal, where the keyed words also show bold.
#pragma once

#include <string>

namespace rtty {

struct Terminal;

enum class TransmitterState { Receiving, Sending, Paused, HeldForLine, HeldForPtt };

// Keyed counts until the unkey after the drain: the last characters are
// still going out. A hold comes before the pause: it is what the
// operator must act on.
TransmitterState CurrentTransmitterState(const Terminal& t);
// Draws the word when the state changed since it was drawn, or when the
// status row was blanked since (RestoreStatusRow says so). Never over an
// open prompt; the drawing cursor and colour are left alone. Called by the
// status refresh.
void DrawTransmitterState(Terminal& t);
// The same, but only while the word is on the row: called whenever the
// state may have changed (every pass, keying), so that a change shows at
// once, while a blanked row gets its word back with its other fields at
// the next status refresh.
void UpdateTransmitterState(Terminal& t);

}  // namespace rtty
