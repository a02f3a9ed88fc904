#include "line/receive_path.h"

#include "commands/away.h"
#include "commands/receive_file.h"
#include "core/terminal.h"
#include "line/character_codes.h"
#include "line/serial_line.h"
#include "screen/display.h"

namespace rtty {

namespace {

constexpr int kBaudotBlank = 0;
constexpr int kBaudotSpace = 4;
constexpr std::size_t kRecentLength = 10;

bool Collecting(const Terminal& t) { return t.selcal.on || t.notAtKeys; }

void AppendRecent(Terminal& t, int ch) {
  std::string& r = t.receive.RecentText;
  if (r.size() >= kRecentLength) r.erase(0, r.size() - (kRecentLength - 1));
  r.push_back(static_cast<char>(ch));
  t.receive.recentChecked = false;
}

// An empty code would match every byte; it stands for "no code".
bool Seen(const Terminal& t, const std::string& code) { return !code.empty() && RecentTextEndsWith(t, code); }

// Codes found in what came before this byte.
void TriggerChecks(Terminal& t) {
  const Settings& s = t.settings;
  if (!Collecting(t) || t.receive.recentChecked) return;
  t.receive.recentChecked = true;
  const bool baudot = s.mode == LineMode::BAUDOT;
  if (t.selcal.on) {
    const std::string& own = baudot ? s.baudotSelcal : s.asciiSelcal;
    const std::string& group = baudot ? s.baudotGroupSelcal : s.asciiGroupSelcal;
    if (Seen(t, own) || Seen(t, group)) {
      StartSelectiveCopy(t, true, t.selcal.fileName);
    } else if (Seen(t, s.selcalEnd) || Seen(t, s.groupSelcalEnd)) {
      StopSelectiveCopy(t);
    }
  } else if (Seen(t, s.awayTrigger)) {
    AwayReply(t);
  } else if (Seen(t, s.selcalEnd) || Seen(t, s.groupSelcalEnd)) {
    StopSelectiveCopy(t);
  }
}

// What a shift code does: a change of case, or while already in that case
// a shift character for the code matching.
void Shift(Terminal& t, Case to, int shiftChar) {
  if (t.receive.ShiftState != to) {
    t.receive.ShiftState = to;
  } else if (Collecting(t)) {
    AppendRecent(t, shiftChar);
  }
}

void ReceiveBaudot(Terminal& t, int value) {
  // The line is set for 5-bit words; anything wider keeps its five code bits.
  const int code = value & 0x1F;
  switch (code) {
    case kBaudotBlank:
      if (Collecting(t)) AppendRecent(t, kBaudotBlank);
      return;
    case kCodeFigs:
      Shift(t, Case::Figures, FigsChar);
      return;
    case kCodeLtrs:
      Shift(t, Case::Letters, LtrsChar);
      return;
    case kBaudotSpace:
      if (t.settings.unshiftOnSpace) t.receive.ShiftState = Case::Letters;
      break;
    default:
      break;
  }
  ProcessDecodedCharacter(t, DecodeCode(t.codeTables, code, t.receive.ShiftState));
}

bool AsciiKept(int value) { return value == kBell || value == kBackspace || value == kLf || value == kCr || value > 31; }

}  // namespace

void ReceiveOneCharacter(Terminal& t) {
  TriggerChecks(t);
  std::uint8_t byte = 0;
  if (!ReadByte(t, byte)) return;
  const int value = byte & 0x7F;
  if (t.settings.mode == LineMode::BAUDOT) {
    ReceiveBaudot(t, value);
  } else if (AsciiKept(value)) {
    ProcessDecodedCharacter(t, value);
  }
}

void ProcessDecodedCharacter(Terminal& t, int ch) {
  ReceiveState& r = t.receive;
  const int c = ch & 0xFF;
  if (Collecting(t)) AppendRecent(t, c);
  // A run of CRs is one CR.
  if (c == kCr && r.PreviousCharacter == kCr) return;
  if (t.receiveFile.open) {
    // MARS files a bell as "@"; the printer and the screen still get the bell.
    const bool marsBell = t.settings.mode == LineMode::BAUDOT && t.settings.marsMode && c == kBell;
    ReceiveFileWrite(t, c, marsBell ? '@' : c, r.PreviousCharacter);
  }
  int out = c;
  if ((c == kLf || c == kCr) && !t.settings.literalCrLf) {
    if (c == kLf && r.PreviousCharacter == kCr) {
      r.PreviousCharacter = kLf;  // the CR already gave the whole new line
      return;
    }
    if (c == kCr) {
      ReceiveWindowPut(t, kCr);
      if (t.printer.on) PrinterPut(t, kCr);
      out = kLf;
    }
  }
  r.PreviousCharacter = c;
  if (t.printer.on) PrinterPut(t, out);
  ReceiveWindowPut(t, out);
}

void ReceiveWindowPut(Terminal& t, int ch) {
  ScrollbackBeforePut(t, ch);
  ReceiveState& r = t.receive;
  const ScreenLayout& l = t.layout;
  const int c = ch & 0xFF;
  const int lastColumn = l.width - 1;  // the right edge column is never written
  if (c == kCr) {
    r.cursorColumn = 1;
    return;
  }
  if (c == kBell && t.settings.noBell && t.settings.literalCrLf) return;
  if (c == kBackspace && t.settings.packetMode) {
    // Packet controllers echo backspaces: move back over the row end, never
    // above the window, and erase nothing.
    if (--r.cursorColumn < 1) {
      --r.cursorRow;
      r.cursorColumn = lastColumn;
      if (r.cursorRow < l.receiveTop) {
        r.cursorRow = l.receiveTop;
        r.cursorColumn = 1;
      }
    }
    return;
  }
  if (c == kLf) {
    ++r.cursorRow;
  } else {
    platform::CellGrid& g = t.io->Screen();
    g.ShowCursor(false);
    if (c == kBell) {
      t.io->Bell();  // the cell stays as it was, the column still moves on
    } else {
      SetColour(t, l.receive.text);
      g.Locate(r.cursorRow, r.cursorColumn);
      g.WriteChar(static_cast<std::uint8_t>(c));
    }
    if (r.cursorColumn >= lastColumn) {
      ++r.cursorRow;
      r.cursorColumn = 1;
    } else {
      ++r.cursorColumn;
    }
  }
  if (r.cursorRow > l.receiveBottom) {
    r.cursorRow = l.receiveBottom;
    ScrollWindowUp(t, l.receiveTop, l.receiveBottom, l.width, l.receive.fill);
  }
}

bool RecentTextEndsWith(const Terminal& t, const std::string& code) {
  const std::string& r = t.receive.RecentText;
  return r.size() >= code.size() && r.compare(r.size() - code.size(), code.size(), code) == 0;
}

void ForceLetters(Terminal& t) { t.receive.ShiftState = Case::Letters; }

}  // namespace rtty
