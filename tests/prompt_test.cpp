#include <gtest/gtest.h>

#include <string>

#include "fixture.h"
#include "screen/prompt.h"

namespace rtty {
namespace {

using testing::TerminalFixture;

// An answer longer than the prompt line stops at the last cell that
// ClearStatusRow blanked, with a bell for every key refused: nothing runs
// into the transmit window and nothing lands in the status row's last
// column (at 40 columns the line goes on in the second status row).
TEST(Prompt, LongAnswerStopsAtTheEndOfThePromptLine) {
  const std::string question = "ENTER FILENAME FOR RECEIVING ? ";
  for (const int width : {80, 40}) {
    SCOPED_TRACE(width);
    TerminalFixture f(width);
    f.Start();
    const ScreenLayout& l = f.t.layout;
    const std::string transmitTop = f.Row(l.transmitTop);
    const std::string answer(100, 'A');
    const long bellsBefore = f.io.grid().bells();
    f.io.PressFunctionKey(3);
    std::string seenRows;
    // Look at the prompt line as it stands when Enter is about to be read.
    f.io.TypeKeys(answer);
    f.io.onIdle = [&] {
      if (!seenRows.empty()) return;
      for (int row = l.statusRow; row < l.transmitTop; ++row) seenRows += f.Row(row);
      f.io.TypeKeys("\r\r");
    };
    f.Passes(1);
    f.io.onIdle = nullptr;
    const size_t room = kStatusPromptCells - question.size();
    std::string expected = question + std::string(room, 'A');
    expected.resize(static_cast<size_t>(width) * static_cast<size_t>(l.transmitTop - l.statusRow), ' ');
    EXPECT_EQ(seenRows, expected);
    EXPECT_EQ(f.io.grid().bells() - bellsBefore, static_cast<long>(answer.size() - room));
    EXPECT_EQ(f.Row(l.transmitTop), transmitTop);
    EXPECT_EQ(f.io.grid().CharAt(l.transmitTop - 1, width), ' ');
    EXPECT_TRUE(f.t.receiveFile.open);
    EXPECT_EQ(f.t.receiveFile.name, std::string(room, 'A'));
  }
}

// Backspace at the end of a full prompt line takes the last character back
// and frees its cell for another.
TEST(Prompt, FullAnswerCanBeEditedAtItsEnd) {
  TerminalFixture f;
  f.Start();
  f.io.TypeKeys(std::string(100, 'B') + "\bC\r");
  ClearStatusRow(f.t);
  const std::string question = "ENTER MESSAGE TO STORE ? ";
  const std::string answer = AskLine(f.t, question);
  EXPECT_EQ(answer, std::string(kStatusPromptCells - question.size() - 1, 'B') + "C");
  EXPECT_EQ(f.io.grid().CharAt(f.t.layout.statusRow, 80), ' ');
}

// The start-up dialogs use the whole screen: their answers are not held to
// the status row.
TEST(Prompt, FullScreenAnswersAreNotCut) {
  TerminalFixture f;
  f.Start();
  RestoreStatusRow(f.t);
  Locate(f.t, f.t.layout.statusRow, 1);
  const std::string name(120, 'N');
  f.io.TypeKeys(name + "\r");
  EXPECT_EQ(AskItem(f.t, "ENTER THE TIME TYPE ", PromptPlace::FullScreen), name);
}

}  // namespace
}  // namespace rtty
