#include "screen/display.h"

#include "core/terminal.h"

namespace rtty {

namespace {
platform::CellGrid& Grid(Terminal& t) { return t.io->Screen(); }
}  // namespace

void SetColour(Terminal& t, ColourPair pair) { Grid(t).SetColour(pair.foreground, pair.background); }

void Locate(Terminal& t, int row, int col) { Grid(t).Locate(row, col); }

void Print(Terminal& t, std::string_view text) { Grid(t).Write(text); }

void ScrollWindowUp(Terminal& t, int topRow, int bottomRow, int width, int fillAttribute) {
  ScrollWindowUp(Grid(t), topRow, bottomRow, width, fillAttribute);
}

void ScrollWindowUp(platform::CellGrid& g, int topRow, int bottomRow, int width, int fillAttribute) {
  g.ScrollUp(topRow & 0xFF, bottomRow & 0xFF, width & 0xFF,
                   static_cast<std::uint8_t>(fillAttribute & 0xFF));
}

void BlankWindow(Terminal& t, int topRow, int bottomRow, int fillAttribute) {
  // One scroll per row is enough to clear any window; 25 covers them all.
  for (int i = 0; i < 25; ++i) ScrollWindowUp(t, topRow, bottomRow, t.layout.width, fillAttribute);
}

void DrawKeyLabels(Terminal& t) {
  t.refreshKeyLabels(t);
  const ScreenLayout& l = t.layout;
  if (l.width == 40 && t.screen.messageShown) return;
  SaveCursor(t);
  Locate(t, l.keyRow, 1);
  const int first = t.keys.layer == KeyLayer::First ? 1 : 11;
  for (int i = 0; i < 10; ++i) {
    const int n = first + i;
    SetColour(t, l.keys.reverse);
    Print(t, std::string(1, static_cast<char>('0' + n % 10)));
    SetColour(t, l.keys.text);
    std::string label = t.keys.KeyLabels[static_cast<size_t>(n)];
    label.resize(6, ' ');
    Print(t, label);
    if (i == 9) break;
    if (l.width == 80 || (i + 1) % 5 != 0) {
      SetColour(t, l.keys.reverse);
      Print(t, " ");
    } else {
      Locate(t, l.keyRow + 1, 1);  // the second label row at 40 columns
    }
  }
  RestoreCursor(t);
  // Go on in the colour of the cell the cursor is back on.
  const std::uint8_t attr = Grid(t).AttrAt(Grid(t).row(), Grid(t).col());
  Grid(t).SetColour((attr & 0x0F) + ((attr & 0x80) ? 16 : 0), (attr >> 4) & 0x07);
}

void SaveCursor(Terminal& t) {
  t.screen.savedRow = Grid(t).row();
  t.screen.savedColumn = Grid(t).col();
}

void RestoreCursor(Terminal& t) { Locate(t, t.screen.savedRow, t.screen.savedColumn); }

void ClearStatusRow(Terminal& t) {
  Locate(t, t.layout.statusRow, 1);
  SetColour(t, t.layout.status.reverse);
  // 79 blanks at any width: at 40 columns they run on into the second
  // status row and clear it too, up to its column 39.
  Print(t, std::string(kStatusPromptCells, ' '));
  SetColour(t, t.layout.status.text);
  Locate(t, t.layout.statusRow, 1);
  t.screen.statusPromptOpen = true;
}

void RestoreStatusRow(Terminal& t) {
  ClearStatusRow(t);
  t.screen.statusPromptOpen = false;
  t.screen.DateShown = DateText(t);
  Locate(t, t.layout.statusRow, 15);
  SetColour(t, t.layout.status.text);
  Print(t, t.screen.DateShown);
  ScrollbackRedrawStatus(t);
  // The transmitter state comes back with the other fields at the next
  // status refresh.
  t.screen.transmitterStateShown = -1;
}

std::vector<std::string> MessageParts(std::string_view text, int cells) {
  const size_t width = static_cast<size_t>(cells);
  std::vector<std::string> parts;
  for (;;) {
    if (text.size() <= width) {
      parts.emplace_back(text);
      return parts;
    }
    // Break at the last blank that leaves the part no longer than a row,
    // dropping the blanks before it. With no word before such a blank the
    // text starts with a word longer than a row, cut at the row's end.
    const size_t blank = text.substr(0, width + 1).find_last_of(' ');
    // (find_last_not_of's npos plus one is 0.)
    const size_t kept = blank == std::string_view::npos ? 0 : text.find_last_not_of(' ', blank) + 1;
    if (kept == 0) {
      parts.emplace_back(text.substr(0, width));
      text.remove_prefix(width);
    } else {
      parts.emplace_back(text.substr(0, kept));
      text.remove_prefix(blank);
    }
    const size_t next = text.find_first_not_of(' ');
    if (next == std::string_view::npos) return parts;
    text.remove_prefix(next);
  }
}

namespace {

// One row's worth of message, erased by the status refresh about five
// seconds later.
void DrawMessage(Terminal& t, std::string_view part) {
  Locate(t, t.layout.messageRow, 1);
  SetColour(t, t.layout.message.reverse);
  Print(t, std::string(static_cast<size_t>(t.layout.width - 1), ' '));
  Locate(t, t.layout.messageRow, 1);
  SetColour(t, t.layout.message.text);
  Print(t, part);
  int erase = ReadClockSeconds(t).field + 5;
  if (erase > 59) erase -= 60;
  t.screen.messageEraseSecond = erase;
  t.screen.messageShown = true;
}

}  // namespace

void ShowMessage(Terminal& t, std::string_view text) {
  SaveCursor(t);
  // A message keeps to the cells the blanking before it covers, the row
  // but its last cell: more would wrap onto the key labels below.
  std::vector<std::string> parts = MessageParts(text, t.layout.width - 1);
  DrawMessage(t, parts.front());
  parts.erase(parts.begin());
  t.screen.messageParts = std::move(parts);
}

void EraseMessage(Terminal& t) {
  if (!t.screen.messageParts.empty()) {
    // The next part in the same place; the cursor stays where it was.
    SaveCursor(t);
    DrawMessage(t, t.screen.messageParts.front());
    t.screen.messageParts.erase(t.screen.messageParts.begin());
    RestoreCursor(t);
    return;
  }
  if (t.layout.width == 40) {
    t.screen.messageShown = false;
    DrawKeyLabels(t);
    return;
  }
  SaveCursor(t);
  Locate(t, t.layout.messageRow, 1);
  SetColour(t, t.layout.keys.reverse);
  Print(t, std::string(79, ' '));
  RestoreCursor(t);
  DrawKeyLabels(t);
  t.screen.messageShown = false;
}

}  // namespace rtty
