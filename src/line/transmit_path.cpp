#include "line/transmit_path.h"

#include <cstddef>
#include <string>

#include "clock/status_clock.h"
#include "core/terminal.h"
#include "line/character_codes.h"
#include "line/code_tables.h"
#include "line/serial_line.h"
#include "screen/display.h"

namespace rtty {

namespace {

constexpr int kBareLineFeed = 20;   // Ctrl-T
constexpr int kBareReturn = 23;     // Ctrl-W
constexpr int kApostrophe = 39;
constexpr int kPlus = 43;
constexpr int kRepeatEscape = 255;
constexpr int kReturnGlyph = 23;    // up-down arrow on a base
constexpr int kLineFeedGlyph = 20;  // pilcrow
constexpr int kDefaultEndRunChar = 60;  // "<", which is LTRS
constexpr int kEndRunLength = 12;
constexpr int kPlusRunLength = 12;
// Entries the ring can hold: one slot always stays free, so that a full
// ring never looks empty.
constexpr int kRoom = kBufferSlots - 1;

int Next(int i) { return i == kBufferSlots - 1 ? 0 : i + 1; }
int Prev(int i) { return i == 0 ? kBufferSlots - 1 : i - 1; }
std::size_t Slot(int i) { return static_cast<std::size_t>(i); }

int CellChar(Terminal& t, int row, int col) { return t.io->Screen().CharAt(row, col); }

// One glyph at a cell. A 7 would ring the bell and draw nothing, so callers
// that only redraw never hand one in.
void DrawAt(Terminal& t, int row, int col, int ch, ColourPair pair) {
  Locate(t, row, col);
  SetColour(t, pair);
  Print(t, std::string(1, static_cast<char>(ch)));
}

void DrawAtCursor(Terminal& t, int ch, ColourPair pair) {
  DrawAt(t, t.buffer.cursorRow, t.buffer.cursorColumn, ch, pair);
}

bool HasRoom(const TransmitBuffer& b, int entries) { return b.Fill() + entries <= kRoom; }

// Put a code in the write slot and move on.
void Store(TransmitBuffer& b, int stored, int entered) {
  b.codes[Slot(b.writeIndex)] = static_cast<std::int16_t>(stored);
  b.writeIndex = Next(b.writeIndex);
  if (b.Fill() >= kBufferFullFill) b.full = true;
  b.previousCode = entered;
}

// Draw, mark, move the carriage and store one entry.
void PutEntry(Terminal& t, int k, int glyph) {
  TransmitBuffer& b = t.buffer;
  const ScreenLayout& l = t.layout;
  const int under = CellChar(t, b.cursorRow, b.cursorColumn);
  if (k == kBell) {
    // The bell leaves the cell's character alone; only the cursor comes off.
    t.io->Bell();
    DrawAtCursor(t, under, l.transmit.text);
  } else if (k == kLf || k == kBareLineFeed) {
    // A line feed over text must not hide the text.
    DrawAtCursor(t, under == ' ' ? kLineFeedGlyph : under, l.transmit.text);
  } else {
    DrawAtCursor(t, glyph, l.transmit.text);
  }

  b.columns[Slot(b.writeIndex)] = static_cast<std::int16_t>(
      k == kLf ? kMarkLineFeed : k == kBareLineFeed ? kMarkBareLineFeed : b.cursorColumn);

  if (k == kCr || k == kBareReturn) {
    b.cursorColumn = 1;
  } else if (k == kLf || k == kBareLineFeed) {
    ++b.cursorRow;
  } else if (b.cursorColumn >= l.width - 1) {
    b.cursorColumn = 1;
    ++b.cursorRow;
  } else {
    ++b.cursorColumn;
  }

  Store(b, k == kBareLineFeed ? kLf : k == kBareReturn ? kCr : k, k);
}

// From the CR/LF rule on: draw and store, the automatic line feed, the
// apostrophe bell, scrolling, the cursor, the margin bell, and the
// automatic carriage return, which goes round once more.
void EnterFromLineRules(Terminal& t, int k) {
  TransmitBuffer& b = t.buffer;
  const Settings& s = t.settings;
  const ScreenLayout& l = t.layout;
  for (;;) {
    int glyph = k;
    if (k == kCr || k == kLf) {
      if (b.previousCode == kBareLineFeed || b.previousCode == kBareReturn) return;
      glyph = k + 10;
    }
    // A CR always brings its LF, so it needs two slots. Whatever does not
    // fit is refused before anything is drawn: unsent text is never
    // overwritten and the window shows exactly what the ring holds.
    if (!HasRoom(b, k == kCr ? 2 : 1)) return;
    PutEntry(t, k, glyph);

    if (k == kCr) {
      // The automatic line feed moves the carriage but is not drawn.
      b.swallowLineFeed = true;
      b.columns[Slot(b.writeIndex)] = kMarkLineFeed;
      ++b.cursorRow;
      Store(b, kLf, kLf);
    } else if (k == kApostrophe && s.apostropheBell && HasRoom(b, 1)) {
      b.swallowBell = true;
      PutEntry(t, kBell, kBell);
    }

    if (b.cursorRow > l.transmitBottom) {
      b.cursorRow = l.transmitBottom;
      ScrollWindowUp(t, l.transmitTop, l.transmitBottom, l.width, l.transmit.fill);
    }
    DrawTransmitCursor(t);
    if (b.cursorColumn == s.warnColumn) t.io->Bell();

    // Column 1 is where every automatic line feed leaves the carriage, so
    // a line length of 0 would return for ever: it means no automatic CR.
    if (!s.autoCr || s.autoCrColumn <= 1 || b.cursorColumn != s.autoCrColumn) return;
    k = kCr;
  }
}

// Walk back from entry d over the unsent part of its line, drawing each
// entry where it stood, so that text overtyped meanwhile shows again.
void RedrawLine(Terminal& t, int d) {
  TransmitBuffer& b = t.buffer;
  const ScreenLayout& l = t.layout;
  const int lastColumn = l.width - 1;
  for (int i = d;;) {
    const int mark = b.columns[Slot(i)];
    if (mark >= 1 && mark <= lastColumn) b.cursorColumn = mark;
    const int code = b.codes[Slot(i)];
    // A redraw never rings: the bell sounded when the BEL was entered.
    if (code != kLf && code != kBell && b.cursorColumn >= 1 && b.cursorColumn <= lastColumn)
      DrawAtCursor(t, code == kCr ? kReturnGlyph : code, l.transmit.text);
    if (i == b.readIndex) return;
    i = Prev(i);
    const int before = b.codes[Slot(i)];
    if (before == kLf || before == kCr || b.columns[Slot(i)] == lastColumn) return;
  }
}

void SetPreviousCodeFromBuffer(TransmitBuffer& b) {
  const int code = b.codes[Slot(Prev(b.writeIndex))];
  b.previousCode = code == kCr ? kBareReturn : code;
}

// Take back the last unsent entry and put the window back as it was.
void Backspace(Terminal& t) {
  TransmitBuffer& b = t.buffer;
  const ScreenLayout& l = t.layout;
  const ColourPair text = l.transmit.text;
  const ColourPair reverse = l.transmit.reverse;

  if (b.Empty()) {
    // Only a packet controller can still take the character back.
    if (!t.settings.packetMode) return;
    SendCharacter(t, kBackspace);
    if (b.cursorColumn != 1) {
      DrawAtCursor(t, ' ', text);
      --b.cursorColumn;
      DrawAtCursor(t, ' ', reverse);
    }
    return;
  }

  const int old = b.writeIndex;
  b.writeIndex = Prev(b.writeIndex);
  const int d = b.writeIndex;
  const int markD = b.columns[Slot(d)];
  int column = markD;
  bool redraw = true;

  if (markD == kMarkLineFeed || markD == kMarkBareLineFeed) {
    column = b.cursorColumn;
    DrawAtCursor(t, ' ', text);
    --b.cursorRow;
    if (b.cursorRow >= l.transmitTop) {
      DrawTransmitCursor(t);
      SetPreviousCodeFromBuffer(b);
      return;
    }
    b.cursorRow = l.transmitTop;
  } else {
    bool bareReturn = false;
    if (b.columns[Slot(old)] == kMarkLineFeed) {
      // The cursor sits where a removed line feed left it: keep that text.
      DrawAtCursor(t, CellChar(t, b.cursorRow, b.cursorColumn), text);
    } else {
      DrawAtCursor(t, ' ', text);
      if (b.codes[Slot(d)] == kCr) {
        b.columns[Slot(old)] = kMarkNone;
        bareReturn = true;
      }
    }
    if (!bareReturn && markD == l.width - 1) {
      // The character stood in the last column and the carriage had wrapped.
      --b.cursorRow;
      if (b.cursorRow < l.transmitTop)
        b.cursorRow = l.transmitTop;
      else
        redraw = false;
    }
  }

  if (redraw) RedrawLine(t, d);
  if (column >= 1 && column <= l.width - 1) b.cursorColumn = column;
  DrawAtCursor(t, ' ', reverse);
  b.columns[Slot(d)] = kMarkNone;
  SetPreviousCodeFromBuffer(b);
}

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

EntryCommand EnterCharacter(Terminal& t, int c) {
  TransmitBuffer& b = t.buffer;
  const Settings& s = t.settings;
  RepeatRun& run = b.repeatRun;
  int k = c & 0xFF;

  switch (run.state) {
    case RepeatRun::State::Active:
      // A repeated character skips backspace, the controls and the swallow
      // and blank-line rules.
      k = run.code;
      if (--run.remaining <= 0) run = RepeatRun{};
      EnterFromLineRules(t, k);
      return EntryCommand::None;
    case RepeatRun::State::AwaitChar:
      // A count of 0 repeats nothing; the character byte is still taken.
      if (run.remaining <= 0) {
        run = RepeatRun{};
        return EntryCommand::None;
      }
      run.state = RepeatRun::State::Active;
      run.code = k;
      run.glyph = k == kCr ? kReturnGlyph : k;
      return EntryCommand::None;
    case RepeatRun::State::AwaitCount:
      run.remaining = k;
      run.state = RepeatRun::State::AwaitChar;
      return EntryCommand::None;
    case RepeatRun::State::Idle:
      break;
  }

  if (b.swallowLineFeed) {
    b.swallowLineFeed = false;
    if (k == kLf) {
      b.previousCode = kLf;
      return EntryCommand::None;
    }
  }
  // Enter on an empty line gives a blank line of one line feed.
  if (k == kCr && (s.marsMode || s.blankLineLf) && b.cursorColumn == 1) {
    k = kLf;
    b.swallowLineFeed = true;
  }
  if (b.swallowBell) {
    b.swallowBell = false;
    if (k == kBell) {
      b.previousCode = kBell;
      return EntryCommand::None;
    }
  }
  switch (k) {
    case kBackspace:
      Backspace(t);
      return EntryCommand::None;
    case kCtrlR:
      return EntryCommand::InsertStoredMessage;
    case kCtrlS:
      return EntryCommand::AskStoredMessage;
    case kRepeatEscape:
      run.state = RepeatRun::State::AwaitCount;
      return EntryCommand::None;
    default:
      EnterFromLineRules(t, k);
      return EntryCommand::None;
  }
}

void SendNextFromBuffer(Terminal& t) {
  TransmitBuffer& b = t.buffer;
  // Taking from an empty ring would run the read position past the write
  // position and turn stale slots into 4000 entries of text.
  if (b.paused || b.Empty()) return;
  const int c = b.codes[Slot(b.readIndex)];
  b.lastBufferCode = c;
  // The identification marker times the identification from the moment
  // it goes out, not from when it was entered.
  if (c == IdMarker)
    RestartElapsedTimer(t);
  else
    SendCharacter(t, c);
  b.readIndex = Next(b.readIndex);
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

void DrawTransmitCursor(Terminal& t) {
  const TransmitBuffer& b = t.buffer;
  DrawAt(t, b.cursorRow, b.cursorColumn, CellChar(t, b.cursorRow, b.cursorColumn), t.layout.transmit.reverse);
}

}  // namespace rtty
