#include "screen/scrollback.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture.h"

namespace rtty {
namespace {

using testing::TerminalFixture;

constexpr std::uint8_t kHome = 71, kPageUp = 73, kEnd = 79, kPageDown = 81;

// A started terminal in ASCII (rows 1-11 the receive window, 12 the status
// row) that is handed received text as the receive path hands it over.
class ScrollbackTest : public ::testing::Test {
 protected:
  explicit ScrollbackTest(int width = 80) : f(width) {}
  void SetUp() override {
    f.Start([](Settings& s) { s.mode = LineMode::ASCII; });
    f.Passes(10);  // the new line that start-up asks for
  }

  void Receive(const std::string& text) {
    for (char c : text) ProcessDecodedCharacter(f.t, static_cast<std::uint8_t>(c));
  }
  void Key(platform::Key k) {
    f.io.TypeKey(k);
    f.Passes(1);
  }
  // Receive rows 1-11, trimmed.
  std::vector<std::string> Window() {
    std::vector<std::string> rows;
    for (int r = f.t.layout.receiveTop; r <= f.t.layout.receiveBottom; ++r) rows.push_back(f.RowTrimmed(r));
    return rows;
  }
  static std::vector<std::string> Lines(int first, int last) {
    std::vector<std::string> rows;
    for (int i = first; i <= last; ++i) rows.push_back("LINE " + std::to_string(i));
    return rows;
  }
  // The status row's look-back field (where the date stands), trimmed.
  std::string Field() {
    std::string s = f.Row(f.t.layout.statusRow).substr(14, 15);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }

  TerminalFixture f;
};

TEST_F(ScrollbackTest, PagesBackThroughWhatScrolledOffAndReturnsToTheLiveView) {
  for (int i = 1; i <= 40; ++i) Receive("LINE " + std::to_string(i) + "\r\n");
  // Live: lines 31-40, then the row the cursor waits on.
  std::vector<std::string> live = Lines(31, 40);
  live.push_back("");
  ASSERT_EQ(Window(), live);
  const std::string statusRow = f.Row(f.t.layout.statusRow);
  EXPECT_EQ(Field(), f.t.screen.DateShown);

  // A page is the window less one line: ten lines back each time.
  Key(platform::Key::Extended(kPageUp));
  EXPECT_EQ(Window(), Lines(21, 31));
  EXPECT_EQ(Field(), "BACK");
  Key(platform::Key::Extended(kPageUp));
  EXPECT_EQ(Window(), Lines(11, 21));
  Key(platform::Key::Extended(kPageUp));
  EXPECT_EQ(Window(), Lines(1, 11));
  // The oldest kept line is the empty one start-up's new line pushed out;
  // the last page stops there.
  std::vector<std::string> top = Lines(1, 10);
  top.insert(top.begin(), "");
  Key(platform::Key::Extended(kPageUp));
  EXPECT_EQ(Window(), top);
  Key(platform::Key::Extended(kPageUp));
  EXPECT_EQ(Window(), top);
  Key(platform::Key::Extended(kPageDown));
  EXPECT_EQ(Window(), Lines(10, 20));
  Key(platform::Key::Extended(kPageDown));
  Key(platform::Key::Extended(kPageDown));
  EXPECT_EQ(Window(), Lines(30, 40));
  EXPECT_EQ(Field(), "BACK");
  // Down past the end is the live view, marker gone, status row as before.
  Key(platform::Key::Extended(kPageDown));
  EXPECT_EQ(Window(), live);
  EXPECT_EQ(f.Row(f.t.layout.statusRow), statusRow);

  // Home goes to the oldest line, End back to the live view.
  Key(platform::Key::Extended(kHome));
  EXPECT_EQ(Window(), top);
  Key(platform::Key::Extended(kEnd));
  EXPECT_EQ(Window(), live);
  EXPECT_EQ(f.Row(f.t.layout.statusRow), statusRow);

  // A typed key returns to the live view, and is then typed as ever.
  Key(platform::Key::Extended(kPageUp));
  ASSERT_EQ(Field(), "BACK");
  Key(platform::Key::Char('Q'));
  EXPECT_EQ(Window(), live);
  EXPECT_EQ(f.UnsentText(), "Q");
  EXPECT_EQ(f.Row(f.t.layout.statusRow), statusRow);
  // The colours come back as well as the characters.
  EXPECT_EQ(f.io.grid().AttrAt(1, 1), f.t.layout.receive.fill);
  EXPECT_EQ(f.io.grid().AttrAt(1, 1 + 1), AttributeOf(f.t.layout.receive.text));
}

// Text arriving on the line while the operator looks back, at both widths:
// the view stays where it was put, the status row counts the rows with new
// text, the text is filed and printed as it comes, and the way down shows
// every line in order.
class ScrollbackArrivingTest : public ScrollbackTest, public ::testing::WithParamInterface<int> {
 protected:
  ScrollbackArrivingTest() : ScrollbackTest(GetParam()) {}
  // Bytes on the line, taken in by the main loop.
  void Arrive(const std::string& bytes) {
    f.io.FeedLine(bytes);
    for (int i = 0; i < 100000 && f.io.CommWaiting() > 0; ++i) f.Passes(1);
    f.Passes(2);
  }
};

TEST_P(ScrollbackArrivingTest, TheViewStaysWhileTextArrivesAndTheWayDownShowsItAllInOrder) {
  const int rows = f.t.layout.receiveBottom - f.t.layout.receiveTop + 1;
  ASSERT_EQ(rows, 11);
  // Every row the window has drawn, oldest first: start-up's new line
  // left the first one empty.
  std::vector<std::string> drawn = {""};
  std::string line;
  for (int i = 1; i <= 30; ++i) {
    line += "LINE " + std::to_string(i) + "\r\n";
    drawn.push_back("LINE " + std::to_string(i));
  }
  drawn.push_back("");
  Arrive(line);
  // The view `back` lines up from the live window.
  auto view = [&](int back) {
    const auto end = drawn.end() - back;
    return std::vector<std::string>(end - rows, end);
  };
  ASSERT_EQ(Window(), view(0));

  f.io.PressFunctionKey(6);  // PRT: printer copy on
  f.Passes(1);
  Key(platform::Key::Extended(kPageUp));
  const std::vector<std::string> looked = Window();
  ASSERT_EQ(looked, view(10));
  EXPECT_EQ(Field(), "BACK");

  // Fifteen lines and a part of one arrive.
  std::string more;
  drawn.pop_back();
  for (int i = 1; i <= 15; ++i) {
    more += "NEW " + std::to_string(i) + "\r\n";
    drawn.push_back("NEW " + std::to_string(i));
  }
  Arrive(more);
  EXPECT_EQ(Window(), looked);
  EXPECT_EQ(Field(), "BACK 15 NEW");
  Arrive("PART");
  drawn.push_back("PART");
  EXPECT_EQ(Window(), looked);
  EXPECT_EQ(Field(), "BACK 16 NEW");
  // Received and printed as it came (printer copy turns CR LF into CR LF).
  EXPECT_NE(f.io.printerOutput().find("NEW 1\r\n"), std::string::npos);
  EXPECT_NE(f.io.printerOutput().find("NEW 15\r\nPART"), std::string::npos);

  // PgDn steps down through the new lines too; past the newest is live.
  Key(platform::Key::Extended(kPageDown));
  EXPECT_EQ(Window(), view(15));
  EXPECT_EQ(Field(), "BACK 16 NEW");
  Key(platform::Key::Extended(kPageDown));
  EXPECT_EQ(Window(), view(5));
  Key(platform::Key::Extended(kPageDown));
  EXPECT_EQ(Window(), view(0));
  EXPECT_EQ(Field(), f.t.screen.DateShown);

  // Text goes on arriving in the live view, on the row it left.
  Arrive(" AND MORE\r\n");
  drawn.back() += " AND MORE";
  drawn.push_back("");
  EXPECT_EQ(Window(), view(0));
}

TEST_P(ScrollbackArrivingTest, EndReturnsToTheLiveViewWithEverythingThatArrived) {
  std::string text;
  for (int i = 1; i <= 20; ++i) text += "LINE " + std::to_string(i) + "\r\n";
  Arrive(text);
  Key(platform::Key::Extended(kPageUp));
  const std::vector<std::string> looked = Window();
  ASSERT_EQ(looked, Lines(1, 11));
  text.clear();
  for (int i = 21; i <= 40; ++i) text += "LINE " + std::to_string(i) + "\r\n";
  Arrive(text);
  EXPECT_EQ(Window(), looked);
  EXPECT_EQ(Field(), "BACK 20 NEW");
  // The oldest lines are still where the operator left them.
  Key(platform::Key::Extended(kPageUp));
  EXPECT_EQ(Window(), (std::vector<std::string>{"", "LINE 1", "LINE 2", "LINE 3", "LINE 4", "LINE 5", "LINE 6",
                                                "LINE 7", "LINE 8", "LINE 9", "LINE 10"}));
  Key(platform::Key::Extended(kEnd));
  std::vector<std::string> live = Lines(31, 40);
  live.push_back("");
  EXPECT_EQ(Window(), live);
  EXPECT_EQ(Field(), f.t.screen.DateShown);
}

TEST_P(ScrollbackArrivingTest, AStatusRowRestoredWhileLookingBackKeepsTheCount) {
  std::string text;
  for (int i = 1; i <= 20; ++i) text += "LINE " + std::to_string(i) + "\r\n";
  Arrive(text);
  Key(platform::Key::Extended(kPageUp));
  Arrive("A\r\nB\r\n");
  ASSERT_EQ(Field(), "BACK 2 NEW");
  // A prompt takes the status row and gives it back.
  ClearStatusRow(f.t);
  EXPECT_EQ(Field(), "");
  RestoreStatusRow(f.t);
  EXPECT_EQ(Field(), "BACK 2 NEW");
}

INSTANTIATE_TEST_SUITE_P(Widths, ScrollbackArrivingTest, ::testing::Values(80, 40));

TEST_F(ScrollbackTest, KeepsEveryRowThatScrollsOffUpToTheLimit) {
  // Lines wrap after column 79; a bell takes a column but draws nothing; a
  // line that fills its last row exactly leaves an empty row after it.
  // The kept lines and the window together are every row drawn.
  std::vector<std::string> drawn;
  for (int i = 0; i < 2100; ++i) {
    const std::string text = std::to_string(i) + std::string(static_cast<size_t>(i % 160), 'x');
    Receive(text + "\a\r\r\n");
    const std::string cells = text + " ";
    for (size_t at = 0; at < cells.size(); at += 79) {
      std::string row = cells.substr(at, 79);
      while (!row.empty() && row.back() == ' ') row.pop_back();
      drawn.push_back(row);
    }
    if (cells.size() % 79 == 0) drawn.push_back("");
  }
  drawn.push_back("");
  const Scrollback& s = f.t.scrollback;
  ASSERT_EQ(s.lines.size(), kScrollbackLines);
  std::vector<std::string> kept;
  for (const Scrollback::Line& line : s.lines) {
    std::string text;
    for (const platform::Cell& c : line) text.push_back(static_cast<char>(c.ch));
    while (!text.empty() && text.back() == ' ') text.pop_back();
    kept.push_back(text);
  }
  std::vector<std::string> all = kept;
  for (const std::string& row : Window()) all.push_back(row);
  const std::vector<std::string> last(drawn.end() - static_cast<long>(all.size()), drawn.end());
  EXPECT_EQ(all, last);

  // Looking at the oldest line while more arrives: the oldest lines go,
  // the view shows the oldest still kept, and nothing grows.
  auto firstKept = [&] {
    std::vector<std::string> rows;
    for (size_t i = 0; i < 11; ++i) {
      std::string text;
      for (const platform::Cell& c : s.lines[i]) text.push_back(static_cast<char>(c.ch));
      while (!text.empty() && text.back() == ' ') text.pop_back();
      rows.push_back(text);
    }
    return rows;
  };
  Key(platform::Key::Extended(kHome));
  ASSERT_EQ(Window(), firstKept());
  for (int i = 0; i < 30; ++i) Receive("MORE\r\n");
  EXPECT_EQ(s.lines.size(), kScrollbackLines);
  EXPECT_EQ(s.back, static_cast<int>(kScrollbackLines));
  EXPECT_EQ(Window(), firstKept());
  EXPECT_EQ(Field(), "BACK 30 NEW");
}

TEST_F(ScrollbackTest, AWindowDrawnOverWhileLookingBackIsNotOverwritten) {
  for (int i = 1; i <= 20; ++i) Receive("LINE " + std::to_string(i) + "\r\n");
  Key(platform::Key::Extended(kPageUp));
  ASSERT_EQ(Field(), "BACK");
  // A restart blanks the window while the operator looks back, and gives
  // the status row back without the look-back field.
  BlankWindow(f.t, f.t.layout.receiveTop, f.t.layout.receiveBottom, f.t.layout.receive.fill);
  RestoreStatusRow(f.t);
  EXPECT_EQ(Field(), f.t.screen.DateShown);
  Receive("NEW");
  EXPECT_EQ(f.RowTrimmed(f.t.layout.receiveBottom), "NEW");
  EXPECT_EQ(f.RowTrimmed(1), "");
  // The look back is over: the date is back, and the next text is live.
  EXPECT_EQ(Field(), f.t.screen.DateShown);
  Receive("ER");
  EXPECT_EQ(f.RowTrimmed(f.t.layout.receiveBottom), "NEWER");
}

}  // namespace
}  // namespace rtty
