// The transmit path: characters entered into the transmit window and the
// TransmitBuffer ring, and sent from it, one per main-loop pass.
//
// Entering and sending are decoupled, and are two components around this
// record: transmit_window.h enters (EnterCharacter draws on the transmit
// window, which works like teleprinter paper with a visible carriage, and
// appends the code to a ring of 4001 slots; each slot also remembers the
// column it was drawn in, so backspace can take back unsent text and put
// the screen back as it was), and line_encoder.h sends (while
// transmitting, SendNextFromBuffer takes one entry per pass and
// SendCharacter encodes and writes it, with LTRS/FIGS shifts in BAUDOT line
// mode). Each entry also remembers the cell its glyph was drawn in, so
// that the cell can change from unsent to sent when the entry goes out,
// wherever wrapping and scrolling have taken it meanwhile. The ring never lets the write position catch up with the read
// position: an entry that would do so is refused, drawn nowhere and stored
// nowhere.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace rtty {

struct Terminal;

inline constexpr int kBufferSlots = 4001;  // indices 0..4000
inline constexpr int kBufferFullFill = 3998;
// Marks: entries that send nothing and stand for something else than a
// character. Their codes lie above the bytes 0..255 (a slot holds 16 bits),
// so that no byte of text, typed, read from a file or sent by a peer, is
// ever taken for one.
//
// The identification marker ends the station identification: once it is
// taken, the elapsed timer restarts.
inline constexpr int IdMarker = 0x100;
// Once it is taken, the terminal goes back to receive after what went
// before it has left the line (a logger's "^r").
inline constexpr int UnkeyMarker = 0x101;
inline constexpr bool IsMark(int code) { return code == IdMarker || code == UnkeyMarker; }

// Text on its way into the transmit path (the InsertQueue, the station
// identification): each element a byte of text, 0..255, or a mark.
using TransmitText = std::u16string;

// Bytes as transmit text, each byte as itself.
inline TransmitText TextOf(std::string_view bytes) {
  TransmitText text;
  text.reserve(bytes.size());
  for (const char c : bytes) text.push_back(static_cast<unsigned char>(c));
  return text;
}

// Column markers besides the columns 1..W-1 of characters and CRs.
inline constexpr int kMarkLineFeed = 0;
inline constexpr int kMarkBareLineFeed = 200;
inline constexpr int kMarkNone = -1;

enum class ShiftSent { None, Letters, Figures };

// Entered, 255 starts a repeat: a count, then the character to enter
// that many times.
inline constexpr int kRepeatEscape = 255;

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

  // Where each entry's glyph stands: a line number counted with the
  // window's scrolls (the screen row is drawnLine - scrolled) and a column,
  // 0 for an entry drawn nowhere (the automatic line feed, a BEL, a line
  // feed over text).
  std::array<std::int64_t, kBufferSlots> drawnLine{};
  std::array<std::int16_t, kBufferSlots> drawnColumn{};
  std::int64_t scrolled = 0;  // scrolls of the transmit window so far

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

// Where the local echo of a sent character goes (line_encoder.h): the receive copies, as if
// it had been received (the Terminal points it there).
using LocalEcho = void (*)(Terminal& t, int ch);

// Ring positions: the one after i, the one before, and i as an index.
inline int RingNext(int i) { return i == kBufferSlots - 1 ? 0 : i + 1; }
inline int RingPrev(int i) { return i == 0 ? kBufferSlots - 1 : i - 1; }
inline std::size_t RingSlot(int i) { return static_cast<std::size_t>(i); }

}  // namespace rtty
