#include "screen/scrollback.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture.h"

namespace rtty {
namespace {

using testing::TerminalFixture;

constexpr std::uint8_t kPageUp = 73, kPageDown = 81;

// A started terminal in ASCII (rows 1-11 the receive window, 12 the status
// row) that is handed received text as the receive path hands it over.
class ScrollbackTest : public ::testing::Test {
 protected:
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
  std::string Marker() { return f.Row(f.t.layout.statusRow).substr(24, 5); }

  TerminalFixture f;
};

TEST_F(ScrollbackTest, PagesBackThroughWhatScrolledOffAndReturnsToTheLiveView) {
  for (int i = 1; i <= 40; ++i) Receive("LINE " + std::to_string(i) + "\r\n");
  // Live: lines 31-40, then the row the cursor waits on.
  std::vector<std::string> live = Lines(31, 40);
  live.push_back("");
  ASSERT_EQ(Window(), live);
  const std::string statusRow = f.Row(f.t.layout.statusRow);
  EXPECT_EQ(Marker(), "     ");

  // A page is the window less one line: ten lines back each time.
  Key(platform::Key::Extended(kPageUp));
  EXPECT_EQ(Window(), Lines(21, 31));
  EXPECT_EQ(Marker(), " BACK");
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
  EXPECT_EQ(Marker(), " BACK");
  // Down past the end is the live view, marker gone, status row as before.
  Key(platform::Key::Extended(kPageDown));
  EXPECT_EQ(Window(), live);
  EXPECT_EQ(f.Row(f.t.layout.statusRow), statusRow);

  // New received text returns to the live view before it is drawn.
  Key(platform::Key::Extended(kPageUp));
  Receive("MORE");
  live.back() = "MORE";
  EXPECT_EQ(Window(), live);
  EXPECT_EQ(Marker(), "     ");

  // So does a typed key, which is then typed as ever.
  Key(platform::Key::Extended(kPageUp));
  ASSERT_EQ(Marker(), " BACK");
  Key(platform::Key::Char('Q'));
  EXPECT_EQ(Window(), live);
  EXPECT_EQ(f.UnsentText(), "Q");
  // The colours come back as well as the characters.
  EXPECT_EQ(f.io.grid().AttrAt(1, 1), f.t.layout.receive.fill);
}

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
}

TEST_F(ScrollbackTest, AWindowDrawnOverWhileLookingBackIsNotOverwritten) {
  for (int i = 1; i <= 20; ++i) Receive("LINE " + std::to_string(i) + "\r\n");
  Key(platform::Key::Extended(kPageUp));
  ASSERT_EQ(Marker(), " BACK");
  // A restart blanks the window while the operator looks back.
  BlankWindow(f.t, f.t.layout.receiveTop, f.t.layout.receiveBottom, f.t.layout.receive.fill);
  Receive("NEW");
  EXPECT_EQ(f.RowTrimmed(f.t.layout.receiveBottom), "NEW");
  EXPECT_EQ(f.RowTrimmed(1), "");
}

}  // namespace
}  // namespace rtty
