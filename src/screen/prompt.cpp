#include "screen/prompt.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "core/terminal.h"
#include "platform/rounding.h"
#include "screen/display.h"
#include "screen/waiting.h"

namespace rtty {

namespace {

// Take back the last echoed character.
void EraseBack(Terminal& t) {
  platform::CellGrid& g = t.io->Screen();
  int row = g.row(), col = g.col() - 1;
  if (col < 1) {
    col = g.width();
    row = row > 1 ? row - 1 : 1;
  }
  g.Locate(row, col);
  g.WriteChar(' ');
  g.Locate(row, col);
}

// Cells left for the answer. On the status row only the cells that
// ClearStatusRow blanked may take it: past them the echo would run into the
// transmit window and leave text there, so the answer stops at their end.
int RoomForAnswer(Terminal& t) {
  if (!t.screen.statusPromptOpen) return kMaxLineLength;
  const platform::CellGrid& g = t.io->Screen();
  const int used = (g.row() - t.layout.statusRow) * g.width() + g.col() - 1;
  if (used < 0 || used >= kStatusPromptCells) return 0;
  return kStatusPromptCells - used;
}

}  // namespace

std::string InputLine(Terminal& t, const LineOptions& options) {
  platform::CellGrid& g = t.io->Screen();
  g.ShowCursor(true);
  const int cells = std::min(RoomForAnswer(t), kMaxLineLength);
  // An answer longer than its cells scrolls through them: they show its
  // end, the last one kept for the cursor.
  const bool scrolls = options.longest > cells && cells > 1;
  const size_t longest = static_cast<size_t>(scrolls ? std::min(options.longest, kMaxLineLength) : cells);
  const int startRow = g.row(), startColumn = g.col();
  std::string line;
  auto place = [&](size_t k) {
    const int at = startColumn - 1 + static_cast<int>(k);
    g.Locate(startRow + at / g.width(), at % g.width() + 1);
  };
  auto redraw = [&] {
    const size_t hidden =
        line.size() < static_cast<size_t>(cells) ? 0 : line.size() - static_cast<size_t>(cells - 1);
    std::string shown = line.substr(hidden);
    shown.resize(static_cast<size_t>(cells), ' ');
    place(0);
    g.Write(shown);
    place(line.size() - hidden);
  };
  // False, with the bell, when the answer is as long as it can be.
  auto type = [&](std::uint8_t c) {
    if (line.size() >= longest) {
      t.io->Bell();
      return false;
    }
    line.push_back(static_cast<char>(c));
    if (scrolls) {
      redraw();
    } else {
      g.WriteChar(c);
    }
    return true;
  };
  for (;;) {
    const platform::Key k = t.io->ReadKey();
    if (k.none()) {
      WaitALittle(t);
      continue;
    }
    if (k.kind == platform::Key::Kind::Extended) continue;
    const std::uint8_t c = k.code;
    if (c == 13) break;
    if (c == 8 || c == 127 || c == 27) {
      // Backspace takes back one character, Escape all of them.
      while (!line.empty()) {
        line.pop_back();
        if (!scrolls) EraseBack(t);
        if (c != 27) break;
      }
      if (scrolls) redraw();
      continue;
    }
    if (c == 9 && !options.offered.empty() && options.offered.starts_with(line)) {
      for (size_t i = line.size(); i < options.offered.size(); ++i)
        if (!type(static_cast<std::uint8_t>(options.offered[i]))) break;
      continue;
    }
    if (c < 32) continue;
    type(c);
  }
  g.ShowCursor(false);
  return line;
}

int WaitKey(Terminal& t) {
  for (;;) {
    const platform::Key k = t.io->ReadKey();
    if (!k.none()) return k.kind == platform::Key::Kind::Extended ? 0 : k.code;
    WaitALittle(t);
  }
}

std::optional<std::string> ParseItem(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && line[i] == ' ') ++i;
  std::string item;
  size_t rest;
  if (i < line.size() && line[i] == '"') {
    const size_t close = line.find('"', i + 1);
    if (close == std::string_view::npos) return std::string(line.substr(i + 1));
    item = std::string(line.substr(i + 1, close - i - 1));
    rest = close + 1;
  } else {
    const size_t comma = line.find(',', i);
    const size_t end = comma == std::string_view::npos ? line.size() : comma;
    item = std::string(line.substr(i, end - i));
    while (!item.empty() && item.back() == ' ') item.pop_back();
    rest = end;
  }
  for (size_t j = rest; j < line.size(); ++j)
    if (line[j] != ' ') return std::nullopt;
  return item;
}

std::optional<double> ParseNumber(std::string_view item) {
  while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
  while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
  if (item.empty()) return 0.0;
  std::string text(item);
  if (text.size() > 2 && text[0] == '&' && (text[1] == 'H' || text[1] == 'h' || text[1] == 'O' || text[1] == 'o')) {
    const int base = (text[1] == 'H' || text[1] == 'h') ? 16 : 8;
    char* end = nullptr;
    const long v = std::strtol(text.c_str() + 2, &end, base);
    if (*end != '\0') return std::nullopt;
    return static_cast<double>(v);
  }
  for (char c : text)
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.' || c == 'E' ||
          c == 'e' || c == 'D' || c == 'd'))
      return std::nullopt;
  for (char& c : text)
    if (c == 'D' || c == 'd') c = 'E';
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0' || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::string QuestionText(std::string_view prompt) {
  if (prompt.size() >= 2 && prompt.substr(prompt.size() - 2) == "? ") return std::string(prompt);
  return std::string(prompt) + "? ";
}

std::string AskLine(Terminal& t, std::string_view prompt) {
  Print(t, QuestionText(prompt));
  return InputLine(t);
}

namespace {

// A malformed answer: say so and put the question up again.
void Redo(Terminal& t, PromptPlace place) {
  if (place == PromptPlace::FullScreen) {
    t.io->Screen().NewLine();
    Print(t, "?Redo from start");
    t.io->Screen().NewLine();
    return;
  }
  // On the status row a new line would land in the transmit window, so the
  // complaint goes to the message row and the row is cleared for the retry.
  const int row = t.screen.savedRow, col = t.screen.savedColumn;
  ShowMessage(t, "?Redo from start");
  t.io->Bell();
  t.screen.savedRow = row;
  t.screen.savedColumn = col;
  ClearStatusRow(t);
}

}  // namespace

std::string AskItem(Terminal& t, std::string_view prompt, PromptPlace place, const LineOptions& options) {
  for (;;) {
    Print(t, QuestionText(prompt));
    const std::string line = InputLine(t, options);
    if (auto item = ParseItem(line)) {
      if (place == PromptPlace::FullScreen) t.io->Screen().NewLine();
      return *item;
    }
    Redo(t, place);
  }
}

int AskInteger(Terminal& t, std::string_view prompt, PromptPlace place) {
  for (;;) {
    Print(t, QuestionText(prompt));
    const std::string line = InputLine(t);
    if (auto item = ParseItem(line)) {
      if (auto number = ParseNumber(*item); number && std::fabs(*number) <= 32767.5) {
        if (place == PromptPlace::FullScreen) t.io->Screen().NewLine();
        return static_cast<int>(platform::RoundHalfAway(*number));
      }
    }
    Redo(t, place);
  }
}

}  // namespace rtty
