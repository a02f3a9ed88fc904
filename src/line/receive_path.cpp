#include "line/receive_path.h"

#include "commands/remote_control.h"
#include "core/terminal.h"
#include "line/character_codes.h"
#include "screen/display.h"

namespace rtty {

namespace {
constexpr std::size_t kRecentLength = 10;
}  // namespace

void ReceiveWindowPut(Terminal& t, int ch) {
  ScrollbackBeforePut(t, ch);
  RecordReceived(t, ch);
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
    t.io->Screen().ShowCursor(false);
    if (c == kBell) {
      t.io->Bell();  // the cell stays as it was, the column still moves on
    } else {
      // The screen, or the live window while the operator looks back.
      platform::CellGrid& g = ReceiveWindowGrid(t);
      g.SetColour(l.receive.text.foreground, l.receive.text.background);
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
    ScrollWindowUp(ReceiveWindowGrid(t), l.receiveTop, l.receiveBottom, l.width, l.receive.fill);
  }
}

bool RecentTextEndsWith(const Terminal& t, const std::string& code) {
  const std::string& r = t.receive.RecentText;
  return r.size() >= code.size() && r.compare(r.size() - code.size(), code.size(), code) == 0;
}

void AppendRecentText(ReceiveState& r, int ch) {
  std::string& text = r.RecentText;
  if (text.size() >= kRecentLength) text.erase(0, text.size() - (kRecentLength - 1));
  text.push_back(static_cast<char>(ch));
  r.recentChecked = false;
}

void ForceLetters(Terminal& t) { t.receive.decoder.ShiftState = Case::Letters; }

}  // namespace rtty
