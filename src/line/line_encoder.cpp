#include "line/line_encoder.h"

#include <string>

#include "core/terminal.h"
#include "line/character_codes.h"
#include "line/code_tables.h"
#include "line/serial_line.h"
#include "line/transmit_window.h"
#include "screen/display.h"

namespace rtty {

namespace {

constexpr int kPlus = 43;
constexpr int kDefaultEndRunChar = 60;  // "<", which is LTRS
constexpr int kEndRunLength = 12;
constexpr int kPlusRunLength = 12;

// The NCHR character, or LTRS when the setting cannot be encoded.
int EndRunCharacter(const Settings& s) {
  return s.marsEndChar >= 0 && s.marsEndChar <= 127 ? s.marsEndChar : kDefaultEndRunChar;
}

void Write(Terminal& t, int byte) { WriteByte(t, static_cast<std::uint8_t>(byte)); }

// Where sending a character goes on after each step.
enum class Step { Write, Count, LineEnds, Again, Done };

// Baudot: byte becomes the character's code, after the LTRS or FIGS its
// case needs. A typed shift character is the shift itself and goes out
// once; a character without a code sends nothing.
Step EncodeBaudot(Terminal& t, int c, int& byte) {
  TransmitBuffer& b = t.buffer;
  // Characters above 127 have no table entry: the Baudot blank.
  const int e = c >= 0 && c <= 127 ? EncodeChar(t.codeTables, c) : EitherCase;
  const int flags = e & 0xC0;
  byte = e & 0x3F;
  if (flags == EitherCase) return Step::Write;
  int shiftCode = -1;
  if (flags == NeedLetters && b.shift != ShiftSent::Letters) {
    shiftCode = kCodeLtrs;
    b.shift = ShiftSent::Letters;
  } else if (flags == NeedFigures && b.shift != ShiftSent::Figures) {
    shiftCode = kCodeFigs;
    b.shift = ShiftSent::Figures;
  }
  if (shiftCode >= 0) Write(t, shiftCode);
  if (shiftCode >= 0 && byte == shiftCode) return b.endRunActive ? Step::Count : Step::LineEnds;
  return byte == 0 ? Step::Done : Step::Write;
}

// The character's own byte, unless it is a line feed that SPLF keeps off
// the line.
Step WriteCharacter(Terminal& t, int c, int byte) {
  if (c == kLf && t.settings.suppressLineFeed) return Step::Done;
  Write(t, byte);
  return Step::Count;
}

// The MARS end run: after NNNN the NCHR character goes out twelve times.
// Again sends c (changed to the run's character) once more.
Step CountRuns(Terminal& t, int& c) {
  TransmitBuffer& b = t.buffer;
  if (b.endRunActive) {
    if (--b.endRunCount > 0) return Step::Again;
    b.endRunActive = false;
    return Step::Done;
  }
  if (t.settings.marsMode) {
    b.lastFour.push_back(static_cast<char>(c & 0xDF));
    if (b.lastFour.size() > 4) b.lastFour.erase(0, 1);
    if (b.lastFour == "NNNN") {
      b.endRunActive = true;
      b.endRunCount = kEndRunLength;
      b.lastFour.clear();
      c = EndRunCharacter(t.settings);
      b.lastBufferCode = c;
      return Step::Again;
    }
  }
  return Step::LineEnds;
}

// What follows a character on the line: a second CR (not to a packet
// controller), LTRS after a Baudot LF, and a "+" as a run of twelve.
void SendLineEnds(Terminal& t, int c, int byte) {
  const Settings& s = t.settings;
  const bool baudot = s.mode == LineMode::BAUDOT;
  if (c == kCr && !s.packetMode) {
    Write(t, byte);
  } else if (c == kLf && baudot && !s.marsMode) {
    Write(t, kCodeLtrs);
    t.buffer.shift = ShiftSent::Letters;
  }
  if (c == kPlus && baudot && !s.european)
    for (int i = 1; i < kPlusRunLength; ++i) Write(t, byte);
}

// Send c; echo is off only for the idle character. Each time round sends
// c once: more than once only in an end run.
void Send(Terminal& t, int c, bool echo) {
  Step step = Step::Done;
  do {
    if (echo && t.settings.localEcho) t.localEcho(t, c);
    int byte = c & 0xFF;
    step = t.settings.mode == LineMode::BAUDOT ? EncodeBaudot(t, c, byte) : Step::Write;
    if (step == Step::Write) step = WriteCharacter(t, c, byte);
    if (step == Step::Count) step = CountRuns(t, c);
    if (step == Step::LineEnds) SendLineEnds(t, c, byte);
  } while (step == Step::Again);
  // An end run whose character sends nothing (no code, a suppressed line
  // feed) must not stay armed and repeat the next character instead.
  t.buffer.endRunActive = false;
  t.buffer.lastSendSecond = ReadClockSeconds(t).field;
}

}  // namespace

void SendNextFromBuffer(Terminal& t) {
  TransmitBuffer& b = t.buffer;
  // Taking from an empty ring would run the read position past the write
  // position and turn stale slots into 4000 entries of text.
  if (b.paused || b.Empty()) return;
  const int c = b.codes[RingSlot(b.readIndex)];
  b.lastBufferCode = c;
  // A mark sends nothing; the main loop sees it as the last buffer code
  // (the identification marker restarts the elapsed timer, the unkey mark
  // goes back to receive).
  if (!IsMark(c)) SendCharacter(t, c);
  const int sent = b.readIndex;
  b.readIndex = RingNext(b.readIndex);
  ShowEntrySent(t, sent);
  b.full = b.Fill() >= kBufferFullFill;
}

void SendCharacter(Terminal& t, int c) { Send(t, c, true); }

void SendIdleCharacter(Terminal& t) { Send(t, 0, false); }

void TogglePause(Terminal& t) {
  t.buffer.paused = !t.buffer.paused;
  DrawKeyLabels(t);
}

void ToggleUnshiftOnSpace(Terminal& t) {
  t.settings.unshiftOnSpace = !t.settings.unshiftOnSpace;
  DrawKeyLabels(t);
}

}  // namespace rtty
