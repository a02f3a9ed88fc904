#include "screen/scrollback.h"

#include <algorithm>

#include "core/terminal.h"
#include "line/character_codes.h"

namespace rtty {

namespace {

constexpr std::uint8_t kPageUp = 73, kPageDown = 81;
constexpr int kMarkerColumn = 25;  // between the date and the elapsed time
constexpr const char* kMarker = " BACK";
constexpr const char* kNoMarker = "     ";

int WindowRows(const Terminal& t) { return t.layout.receiveBottom - t.layout.receiveTop + 1; }

Scrollback::Line ReadRow(Terminal& t, int row) {
  const platform::CellGrid& g = t.io->Screen();
  Scrollback::Line line;
  for (int col = 1; col <= t.layout.width; ++col) line.push_back(g.At(row, col));
  return line;
}

void WriteRow(Terminal& t, int row, const Scrollback::Line& line) {
  platform::CellGrid& g = t.io->Screen();
  for (int col = 1; col <= t.layout.width && col <= static_cast<int>(line.size()); ++col)
    g.SetCell(row, col, line[static_cast<size_t>(col - 1)]);
}

// The status-row marker, drawn without moving the drawing cursor.
void Marker(Terminal& t, bool on) {
  platform::CellGrid& g = t.io->Screen();
  const std::uint8_t attr = AttributeOf(on ? t.layout.status.text : t.layout.status.reverse);
  const char* text = on ? kMarker : kNoMarker;
  for (int i = 0; text[i]; ++i)
    g.SetCell(t.layout.statusRow, kMarkerColumn + i, {static_cast<std::uint8_t>(text[i]), attr});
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
    const Scrollback::Line& line =
        n < kept ? s.lines[static_cast<size_t>(n)] : s.live[static_cast<size_t>(n - kept)];
    WriteRow(t, t.layout.receiveTop + i, line);
    s.shown.push_back(ReadRow(t, t.layout.receiveTop + i));
  }
}

void Page(Terminal& t, int direction) {
  Scrollback& s = t.scrollback;
  const int rows = WindowRows(t);
  const int page = std::max(1, rows - 1);  // one line stays in sight
  const int back = std::clamp(s.back + direction * page, 0, static_cast<int>(s.lines.size()));
  if (back == s.back) return;
  if (back == 0) {
    ScrollbackLive(t);
    return;
  }
  if (s.back == 0) {
    s.live.clear();
    for (int i = 0; i < rows; ++i) s.live.push_back(ReadRow(t, t.layout.receiveTop + i));
  }
  s.back = back;
  Show(t);
  Marker(t, true);
}

}  // namespace

void ScrollbackLive(Terminal& t) {
  Scrollback& s = t.scrollback;
  if (s.back == 0) return;
  s.back = 0;
  bool untouched = static_cast<int>(s.shown.size()) == WindowRows(t);
  for (int i = 0; untouched && i < WindowRows(t); ++i)
    untouched = ReadRow(t, t.layout.receiveTop + i) == s.shown[static_cast<size_t>(i)];
  if (untouched) {
    for (size_t i = 0; i < s.live.size(); ++i) WriteRow(t, t.layout.receiveTop + static_cast<int>(i), s.live[i]);
    Marker(t, false);
  }
  s.live.clear();
  s.shown.clear();
}

void ScrollbackBeforePut(Terminal& t, int ch) {
  ScrollbackLive(t);
  // The same moves as the put itself: a LF, or a character at the last
  // column, takes the cursor down; below the window's bottom it scrolls.
  const ReceiveState& r = t.receive;
  const Settings& st = t.settings;
  const int c = ch & 0xFF;
  if (c == kCr || (c == kBell && st.noBell && st.literalCrLf) || (c == kBackspace && st.packetMode)) return;
  const bool down = c == kLf || r.cursorColumn >= t.layout.width - 1;
  if (!down || r.cursorRow < t.layout.receiveBottom) return;
  Scrollback& s = t.scrollback;
  s.lines.push_back(ReadRow(t, t.layout.receiveTop));
  if (s.lines.size() > kScrollbackLines) s.lines.pop_front();
}

platform::Key ScrollbackKey(Terminal& t, platform::Key key) {
  if (key.kind == platform::Key::Kind::Extended && (key.code == kPageUp || key.code == kPageDown)) {
    Page(t, key.code == kPageUp ? 1 : -1);
    return {};
  }
  if (!key.none()) ScrollbackLive(t);
  return key;
}

}  // namespace rtty
