#include "screen/tuning_aid.h"

#include <algorithm>
#include <string>

#include "core/terminal.h"
#include "screen/display.h"

namespace rtty {

namespace {

// The message row but its last cell, as a message keeps to it.
constexpr int kRowCells = 79;
// Code page 437 glyphs for the spectrum's levels 0..5, and the bar of a
// tone where nothing is heard.
constexpr char kLevels[] = {' ', '\xFA', '\xB0', '\xB1', '\xB2', '\xDB'};
constexpr char kToneBar = '\xB3';

char Glyph(const platform::TuningAid& aid, int cell) {
  const std::uint8_t level = aid.spectrum[static_cast<std::size_t>(cell)];
  const bool tone = cell == aid.markCell || cell == aid.spaceCell;
  if (level == 0) return tone ? kToneBar : ' ';
  return kLevels[level < sizeof kLevels ? level : sizeof kLevels - 1];
}

}  // namespace

void DrawTuningAid(Terminal& t) {
  const ScreenLayout& l = t.layout;
  if (l.width != 80) return;
  if (t.screen.messageShown) {
    t.screen.tuningShown.clear();  // the message covers it; draw again after
    return;
  }
  const platform::TuningAid aid = t.io->TuningIndicator();
  if (aid.readout.empty() && t.screen.tuningShown.empty()) return;
  std::string row(kRowCells, ' ');
  const int cells = static_cast<int>(std::min<std::size_t>(aid.spectrum.size(), kRowCells));
  if (!aid.readout.empty()) {
    for (int i = 0; i < cells; ++i) row[static_cast<std::size_t>(i)] = Glyph(aid, i);
    const std::string readout = aid.readout.substr(0, static_cast<std::size_t>(kRowCells - cells - 1));
    row.replace(row.size() - readout.size(), readout.size(), readout);
  }
  // What is drawn, tone cells included: the same is not drawn again.
  const std::string drawn =
      aid.readout.empty() ? std::string()
                          : row + static_cast<char>(aid.markCell + 1) + static_cast<char>(aid.spaceCell + 1);
  if (drawn == t.screen.tuningShown && !drawn.empty()) return;
  SaveCursor(t);
  Locate(t, l.messageRow, 1);
  SetColour(t, l.keys.reverse);
  Print(t, row);
  if (!aid.readout.empty()) {
    SetColour(t, l.keys.text);
    for (int cell : {aid.markCell, aid.spaceCell}) {
      if (cell < 0 || cell >= cells) continue;
      Locate(t, l.messageRow, cell + 1);
      Print(t, std::string(1, row[static_cast<std::size_t>(cell)]));
    }
  }
  RestoreCursor(t);
  t.screen.tuningShown = drawn;
}

}  // namespace rtty
