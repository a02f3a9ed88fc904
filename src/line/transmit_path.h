// The transmit path: entering characters into the transmit window and the
// TransmitBuffer ring, and sending them, one per main-loop pass, encoded
// with LTRS/FIGS shifts in BAUDOT line mode.
//
// Entering and sending are decoupled. EnterCharacter draws on the transmit
// window, which works like teleprinter paper with a visible carriage (the
// reverse-coloured cursor cell; the window is an overtype surface, so every
// cell is read back before the cursor is drawn on it or taken off it), and
// appends the code to a ring of 4001 slots. Each slot also remembers the
// column it was drawn in, so backspace can take back unsent text and put
// the screen back as it was. While transmitting, SendNextFromBuffer takes
// one entry per pass and SendCharacter encodes and writes it. The ring
// never lets the write position catch up with the read position: an entry
// that would do so is refused, drawn nowhere and stored nowhere.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace rtty {

struct Terminal;

inline constexpr int kBufferSlots = 4001;  // indices 0..4000
inline constexpr int kBufferFullFill = 3998;
inline constexpr int IdMarker = 254;

// Column markers besides the columns 1..W-1 of characters and CRs.
inline constexpr int kMarkLineFeed = 0;
inline constexpr int kMarkBareLineFeed = 200;
inline constexpr int kMarkNone = -1;

enum class ShiftSent { None, Letters, Figures };

struct RepeatRun {
  enum class State { Idle, AwaitCount, AwaitChar, Active };
  State state = State::Idle;
  int remaining = 0;
  int code = 0;     // the character's code
  int glyph = 0;    // the character to draw
};

struct TransmitBuffer {
  std::array<std::int16_t, kBufferSlots> codes{};
  std::array<std::int16_t, kBufferSlots> columns;
  int readIndex = 0;
  int writeIndex = 0;
  bool full = false;
  int cursorRow = 13;
  int cursorColumn = 1;

  // Entry state.
  int previousCode = 0;
  bool swallowLineFeed = false;
  bool swallowBell = false;
  RepeatRun repeatRun;

  // Sender state.
  ShiftSent shift = ShiftSent::None;
  std::string lastFour;
  bool endRunActive = false;
  int endRunCount = 0;
  int lastBufferCode = 0;
  int lastSendSecond = 0;
  bool paused = false;

  TransmitBuffer() { columns.fill(-1); }
  int Fill() const { return ((writeIndex - readIndex) % kBufferSlots + kBufferSlots) % kBufferSlots; }
  bool Empty() const { return readIndex == writeIndex; }
};

// The keys that the entry rules hand to the command side instead of the
// ring: Ctrl-R inserts the stored message, Ctrl-S asks for a new one.
inline constexpr int kCtrlR = 18;
inline constexpr int kCtrlS = 19;
enum class EntryCommand { None, InsertStoredMessage, AskStoredMessage };

// Where the local echo of a sent character goes: the receive copies, as if
// it had been received (the Terminal points it there).
using LocalEcho = void (*)(Terminal& t, int ch);

// One character into the transmit path: the entry rules, the window, the
// ring. Never fails; an entry the ring has no room for is dropped. Ctrl-R
// and Ctrl-S that get through the entry rules are returned for the caller
// to run (commands/typed_keys.h does).
EntryCommand EnterCharacter(Terminal& t, int c);
// Take one entry from the ring and send it (IdMarker restarts the elapsed
// timer instead). Does nothing while paused or when the ring is empty.
// Line errors go to the trap.
void SendNextFromBuffer(Terminal& t);
// Echo, encode and write one character with its shifts, doubled CR, LTRS
// after LF, "+" run and MARS end run. Line errors go to the trap.
void SendCharacter(Terminal& t, int c);
// The idle character (ASCII 0, the Baudot blank), not echoed.
void SendIdleCharacter(Terminal& t);
// F7 of the second layer: pause or resume sending, shown in label 17.
void TogglePause(Terminal& t);
// F4 of the first layer: flip UOS, shown in label 4.
void ToggleUnshiftOnSpace(Terminal& t);
// The transmit cursor cell in the reverse pair, showing what the cell holds
// (start-up, clear).
void DrawTransmitCursor(Terminal& t);

}  // namespace rtty
