// The transmit-window editor: one character at a time into the transmit
// window and the TransmitBuffer ring (transmit_path.h).
//
// Text waits in the window in a colour of its own (the layout's
// transmitUnsent) and takes the window's text pair as it goes out.
//
// The window works like teleprinter paper with a visible carriage: the
// reverse-coloured cursor cell. It is an overtype surface (a bare CR or a
// backspace brings the carriage back over text already there), so every
// cell is read back before the cursor is drawn on it or taken off it. The
// entry rules: the repeated-character run, the line feed after a CR and
// the BEL after an apostrophe swallowed, Enter on an empty line as a blank
// line, backspace over unsent text, the automatic CR and LF, the margin
// bell.
#pragma once

namespace rtty {

struct Terminal;

// The keys that the entry rules hand to the command side instead of the
// ring: Ctrl-R inserts the stored message, Ctrl-S asks for a new one.
inline constexpr int kCtrlR = 18;
inline constexpr int kCtrlS = 19;
enum class EntryCommand { None, InsertStoredMessage, AskStoredMessage };

// One character (a byte 0..255, taken as its low 8 bits) or a mark
// (transmit_path.h) into the transmit path: the entry rules, the window,
// the ring. Never fails; an entry the ring has no room for is dropped. Ctrl-R
// and Ctrl-S that get through the entry rules are returned for the caller
// to run (commands/typed_keys.h does).
EntryCommand EnterCharacter(Terminal& t, int c);
// The entry just taken from slot `slot` for sending has gone out: its cell
// changes from the unsent colour to the text pair, unless the cursor or
// later unsent text stands there, or the window has scrolled it away.
void ShowEntrySent(Terminal& t, int slot);
// The transmit cursor cell in the reverse pair, showing what the cell holds
// (start-up, clear).
void DrawTransmitCursor(Terminal& t);

}  // namespace rtty
