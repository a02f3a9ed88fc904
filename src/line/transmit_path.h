// The transmit path: entering characters into the transmit window and the
// TransmitBuffer ring, and sending them, one per main-loop pass, encoded
// with LTRS/FIGS shifts in BAUDOT line mode.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace rtty {

struct Terminal;

inline constexpr int kBufferSlots = 4001;  // indices 0..4000
inline constexpr int kBufferFullFill = 3998;
inline constexpr int IdMarker = 254;

enum class ShiftSent { None, Letters, Figures };

struct RepeatRun {
  enum class State { Idle, AwaitCount, AwaitChar, Active };
  State state = State::Idle;
  int remaining = 0;
  int code = 0;     // the character's code
  int glyph = 0;    // the character to draw
};

struct TransmitBuffer {
  int capacity = 4000;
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

void EnterCharacter(Terminal& t, int c);
void SendNextFromBuffer(Terminal& t);
void SendCharacter(Terminal& t, int c);
void SendIdleCharacter(Terminal& t);
void TogglePause(Terminal& t);
void ToggleUnshiftOnSpace(Terminal& t);
// The transmit cursor cell in the reverse pair (start-up, clear).
void DrawTransmitCursor(Terminal& t);

}  // namespace rtty
