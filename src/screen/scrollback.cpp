#include "screen/scrollback.h"

#include <algorithm>
#include <string>

#include "core/terminal.h"
#include "line/character_codes.h"
#include "platform/scan_codes.h"

namespace rtty {

namespace {

using platform::scan::kEnd, platform::scan::kHome, platform::scan::kPageDown, platform::scan::kPageUp;
// The status-row field: where the date stands and the blanks after it, up
// to the elapsed time. The date is the one field an operator looking back
// can spare; the clock and the time since the last identification stay.
constexpr int kFieldColumn = 15, kFieldCells = 15;
constexpr int kMostCounted = 9999;

int WindowRows(const Terminal& t) { return t.layout.receiveBottom - t.layout.receiveTop + 1; }

Scrollback::Line ReadRow(const platform::CellGrid& g, const Terminal& t, int row) {
  Scrollback::Line line;
  for (int col = 1; col <= t.layout.width; ++col) line.push_back(g.At(row, col));
  return line;
}

void WriteRow(Terminal& t, int row, const Scrollback::Line& line) {
  platform::CellGrid& g = t.io->Screen();
  for (int col = 1; col <= t.layout.width && col <= static_cast<int>(line.size()); ++col)
    g.SetCell(row, col, line[static_cast<size_t>(col - 1)]);
}

// Draw text in the status field, blanks after it, without moving the
// drawing cursor. Not while the status row is a prompt.
void DrawField(Terminal& t, const std::string& text) {
  if (t.screen.statusPromptOpen) return;
  platform::CellGrid& g = t.io->Screen();
  const std::uint8_t textAttr = AttributeOf(t.layout.status.text);
  const std::uint8_t blankAttr = AttributeOf(t.layout.status.reverse);
  for (int i = 0; i < kFieldCells; ++i) {
    const bool inText = i < static_cast<int>(text.size());
    g.SetCell(t.layout.statusRow, kFieldColumn + i,
              {static_cast<std::uint8_t>(inText ? text[static_cast<size_t>(i)] : ' '), inText ? textAttr : blankAttr});
  }
}

void DrawMarker(Terminal& t) {
  const int n = t.scrollback.newLines;
  if (n == 0) return DrawField(t, "BACK");
  DrawField(t, "BACK " + (n > kMostCounted ? std::to_string(kMostCounted) + "+" : std::to_string(n)) + " NEW");
}

// The window as the look back drew it: nothing else has drawn over it.
bool Untouched(Terminal& t) {
  const Scrollback& s = t.scrollback;
  if (static_cast<int>(s.shown.size()) != WindowRows(t)) return false;
  const platform::CellGrid& g = t.io->Screen();
  for (int i = 0; i < WindowRows(t); ++i)
    for (int col = 1; col <= t.layout.width; ++col)
      if (!(g.At(t.layout.receiveTop + i, col) == s.shown[static_cast<size_t>(i)][static_cast<size_t>(col - 1)]))
        return false;
  return true;
}

// Ends the look back; the live rows are drawn when `draw` is set.
void EndLookBack(Terminal& t, bool draw) {
  Scrollback& s = t.scrollback;
  if (draw)
    for (int i = 0; i < WindowRows(t); ++i)
      WriteRow(t, t.layout.receiveTop + i, ReadRow(s.live, t, t.layout.receiveTop + i));
  s.back = 0;
  s.live = platform::CellGrid{};
  s.shown.clear();
  s.newLines = 0;
  s.rowCounted = false;
  DrawField(t, t.screen.DateShown);
}

// A look back that something else drew over is over.
void CheckLookBack(Terminal& t) {
  if (t.scrollback.back > 0 && !Untouched(t)) EndLookBack(t, false);
}

// Draw the window `back` lines up from the live view.
void Show(Terminal& t) {
  Scrollback& s = t.scrollback;
  const int rows = WindowRows(t);
  const int kept = static_cast<int>(s.lines.size());
  s.shown.clear();
  for (int i = 0; i < rows; ++i) {
    // Line i of the window in the kept lines followed by the live rows.
    const int n = kept - s.back + i;
    WriteRow(t, t.layout.receiveTop + i,
             n < kept ? s.lines[static_cast<size_t>(n)] : ReadRow(s.live, t, t.layout.receiveTop + n - kept));
    s.shown.push_back(ReadRow(t.io->Screen(), t, t.layout.receiveTop + i));
  }
}

// To `back` lines above the live view (bounded by what is kept).
void MoveTo(Terminal& t, int back) {
  Scrollback& s = t.scrollback;
  back = std::clamp(back, 0, static_cast<int>(s.lines.size()));
  if (back == s.back) return;
  if (back == 0) return ScrollbackLive(t);
  if (s.back == 0) {
    s.live = t.io->Screen();
    s.live.ClearScrollLog();
    s.newLines = 0;
    s.rowCounted = false;
  }
  s.back = back;
  Show(t);
  DrawMarker(t);
}

}  // namespace

platform::CellGrid& ReceiveWindowGrid(Terminal& t) {
  return t.scrollback.back > 0 ? t.scrollback.live : t.io->Screen();
}

void ScrollbackLive(Terminal& t) {
  if (t.scrollback.back == 0) return;
  EndLookBack(t, Untouched(t));
}

void ScrollbackRedrawStatus(Terminal& t) {
  CheckLookBack(t);
  if (t.scrollback.back > 0) DrawMarker(t);
}

void ScrollbackBeforePut(Terminal& t, int ch) {
  CheckLookBack(t);
  // The same moves as the put itself: a LF, or a character at the last
  // column, takes the cursor down; below the window's bottom it scrolls.
  const ReceiveState& r = t.receive;
  const Settings& st = t.settings;
  const int c = ch & 0xFF;
  if (c == kCr || (c == kBell && st.noBell && st.literalCrLf) || (c == kBackspace && st.packetMode)) return;
  Scrollback& s = t.scrollback;
  if (s.back > 0 && c != kLf && c != kBell && !s.rowCounted) {
    s.rowCounted = true;
    ++s.newLines;
    DrawMarker(t);
  }
  const bool down = c == kLf || r.cursorColumn >= t.layout.width - 1;
  if (!down) return;
  s.rowCounted = false;
  if (r.cursorRow < t.layout.receiveBottom) return;
  s.lines.push_back(ReadRow(ReceiveWindowGrid(t), t, t.layout.receiveTop));
  const bool dropped = s.lines.size() > kScrollbackLines;
  if (dropped) s.lines.pop_front();
  if (s.back == 0) return;
  // The view keeps its lines: one more now stands between it and the live
  // view. Only when its oldest line was dropped does it move.
  if (++s.back > static_cast<int>(s.lines.size())) {
    s.back = static_cast<int>(s.lines.size());
    Show(t);
  }
}

platform::Key ScrollbackKey(Terminal& t, platform::Key key) {
  if (key.none()) return key;
  CheckLookBack(t);
  Scrollback& s = t.scrollback;
  if (key.kind == platform::Key::Kind::Extended) {
    const int page = std::max(1, WindowRows(t) - 1);  // one line stays in sight
    switch (key.code) {
      case kPageUp:
        MoveTo(t, s.back + page);
        return {};
      case kPageDown:
        MoveTo(t, s.back - page);
        return {};
      case kHome:
        MoveTo(t, static_cast<int>(s.lines.size()));
        return {};
      case kEnd:
        ScrollbackLive(t);
        return {};
      default:
        break;
    }
  }
  ScrollbackLive(t);
  return key;
}

}  // namespace rtty
