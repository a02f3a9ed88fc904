#include "line/transmit_window.h"

#include <string>

#include "core/terminal.h"
#include "line/character_codes.h"
#include "line/line_encoder.h"
#include "screen/display.h"

namespace rtty {

namespace {

constexpr int kBareLineFeed = 20;   // Ctrl-T
constexpr int kBareReturn = 23;     // Ctrl-W
constexpr int kApostrophe = 39;
constexpr int kReturnGlyph = 23;    // up-down arrow on a base
constexpr int kLineFeedGlyph = 20;  // pilcrow
constexpr int kIdMarkerGlyph = 254;  // a small block
constexpr int kUnkeyGlyph = 5;       // code 5's own: it also ends the sending
// Entries the ring can hold: one slot always stays free, so that a full
// ring never looks empty.
constexpr int kRoom = kBufferSlots - 1;

// The glyph of a stored code: a mark shows as a sign of its own, a
// character as itself.
int GlyphOf(int code) {
  if (code == IdMarker) return kIdMarkerGlyph;
  if (code == UnkeyMarker) return kUnkeyGlyph;
  return code;
}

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

// Whether an entry not yet sent stands at a cell of the window. Entries go
// out in order, so the newest one drawn at a cell is the one it shows.
bool UnsentAt(const TransmitBuffer& b, int row, int col) {
  const std::int64_t line = row + b.scrolled;
  for (int i = b.writeIndex; i != b.readIndex;) {
    i = RingPrev(i);
    if (b.drawnColumn[RingSlot(i)] == col && b.drawnLine[RingSlot(i)] == line) return true;
  }
  return false;
}

// The colour a cell's text keeps when the cursor comes off it without
// drawing: sent text in the text pair, unsent text in its own.
ColourPair PairAt(Terminal& t, int row, int col) {
  return UnsentAt(t.buffer, row, col) ? t.layout.transmitUnsent : t.layout.transmit.text;
}

// The entry about to go in slot i is drawn at the cursor (col 0: nowhere).
void NoteDrawn(TransmitBuffer& b, int i, int col) {
  b.drawnLine[RingSlot(i)] = b.cursorRow + b.scrolled;
  b.drawnColumn[RingSlot(i)] = static_cast<std::int16_t>(col);
}

bool HasRoom(const TransmitBuffer& b, int entries) { return b.Fill() + entries <= kRoom; }

// Put a code in the write slot and move on.
void Store(TransmitBuffer& b, int stored, int entered) {
  b.codes[RingSlot(b.writeIndex)] = static_cast<std::int16_t>(stored);
  b.writeIndex = RingNext(b.writeIndex);
  if (b.Fill() >= kBufferFullFill) b.full = true;
  b.previousCode = entered;
}

// Draw, mark, move the carriage and store one entry.
void PutEntry(Terminal& t, int k, int glyph) {
  TransmitBuffer& b = t.buffer;
  const ScreenLayout& l = t.layout;
  const int under = CellChar(t, b.cursorRow, b.cursorColumn);
  const bool overText = k == kBell || ((k == kLf || k == kBareLineFeed) && under != ' ');
  if (overText) {
    // The bell, and a line feed over text, leave the cell's character as
    // it was, sent or not; only the cursor comes off.
    if (k == kBell) t.io->Bell();
    DrawAtCursor(t, under, PairAt(t, b.cursorRow, b.cursorColumn));
    NoteDrawn(b, b.writeIndex, 0);
  } else {
    DrawAtCursor(t, k == kLf || k == kBareLineFeed ? kLineFeedGlyph : glyph, l.transmitUnsent);
    NoteDrawn(b, b.writeIndex, b.cursorColumn);
  }

  b.columns[RingSlot(b.writeIndex)] = static_cast<std::int16_t>(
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
    int glyph = GlyphOf(k);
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
      b.columns[RingSlot(b.writeIndex)] = kMarkLineFeed;
      NoteDrawn(b, b.writeIndex, 0);
      ++b.cursorRow;
      Store(b, kLf, kLf);
    } else if (k == kApostrophe && s.apostropheBell && HasRoom(b, 1)) {
      b.swallowBell = true;
      PutEntry(t, kBell, kBell);
    }

    if (b.cursorRow > l.transmitBottom) {
      b.cursorRow = l.transmitBottom;
      ScrollWindowUp(t, l.transmitTop, l.transmitBottom, l.width, l.transmit.fill);
      ++b.scrolled;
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
    const int mark = b.columns[RingSlot(i)];
    if (mark >= 1 && mark <= lastColumn) b.cursorColumn = mark;
    const int code = b.codes[RingSlot(i)];
    // A redraw never rings: the bell sounded when the BEL was entered.
    if (code != kLf && code != kBell && b.cursorColumn >= 1 && b.cursorColumn <= lastColumn) {
      DrawAtCursor(t, code == kCr ? kReturnGlyph : GlyphOf(code), l.transmitUnsent);
      NoteDrawn(b, i, b.cursorColumn);
    }
    if (i == b.readIndex) return;
    i = RingPrev(i);
    const int before = b.codes[RingSlot(i)];
    if (before == kLf || before == kCr || b.columns[RingSlot(i)] == lastColumn) return;
  }
}

void SetPreviousCodeFromBuffer(TransmitBuffer& b) {
  const int code = b.codes[RingSlot(RingPrev(b.writeIndex))];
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
  b.writeIndex = RingPrev(b.writeIndex);
  const int d = b.writeIndex;
  const int markD = b.columns[RingSlot(d)];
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
    if (b.columns[RingSlot(old)] == kMarkLineFeed) {
      // The cursor sits where a removed line feed left it: keep that text.
      DrawAtCursor(t, CellChar(t, b.cursorRow, b.cursorColumn), PairAt(t, b.cursorRow, b.cursorColumn));
    } else {
      DrawAtCursor(t, ' ', text);
      if (b.codes[RingSlot(d)] == kCr) {
        b.columns[RingSlot(old)] = kMarkNone;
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
  b.columns[RingSlot(d)] = kMarkNone;
  b.drawnColumn[RingSlot(d)] = 0;
  SetPreviousCodeFromBuffer(b);
}

}  // namespace

EntryCommand EnterCharacter(Terminal& t, int c) {
  TransmitBuffer& b = t.buffer;
  const Settings& s = t.settings;
  RepeatRun& run = b.repeatRun;
  // A mark goes straight in: it is no key, so no entry rule applies to it
  // and a repeat run waiting for its count or character goes on waiting.
  if (IsMark(c)) {
    EnterFromLineRules(t, c);
    return EntryCommand::None;
  }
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

void ShowEntrySent(Terminal& t, int slot) {
  const TransmitBuffer& b = t.buffer;
  const ScreenLayout& l = t.layout;
  const int col = b.drawnColumn[RingSlot(slot)];
  const std::int64_t row = b.drawnLine[RingSlot(slot)] - b.scrolled;
  if (col == 0 || row < l.transmitTop || row > l.transmitBottom) return;
  const int r = static_cast<int>(row);
  // The cursor cell stays in the reverse pair; text typed over the cell
  // since and not yet sent keeps its colour.
  if ((r == b.cursorRow && col == b.cursorColumn) || UnsentAt(b, r, col)) return;
  platform::CellGrid& g = t.io->Screen();
  g.SetCell(r, col, {g.CharAt(r, col), AttributeOf(l.transmit.text)});
}

void DrawTransmitCursor(Terminal& t) {
  const TransmitBuffer& b = t.buffer;
  DrawAt(t, b.cursorRow, b.cursorColumn, CellChar(t, b.cursorRow, b.cursorColumn), t.layout.transmit.reverse);
}

}  // namespace rtty
