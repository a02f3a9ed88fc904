#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture.h"
#include "screen/display.h"

namespace rtty {
namespace {

using testing::TerminalFixture;

Settings WithColours(int txf, int txb, int rxf, int rxb, int stf, int stb, int kf, int kb, int mf, int mb) {
  Settings s;
  s.txForeground = txf, s.txBackground = txb, s.rxForeground = rxf, s.rxBackground = rxb;
  s.statusForeground = stf, s.statusBackground = stb, s.keysForeground = kf, s.keysBackground = kb;
  s.messageForeground = mf, s.messageBackground = mb;
  return s;
}

// The colours of the preset, on settings that keep everything else.
void UseColourPreset(Settings& s) {
  s.txForeground = 11, s.txBackground = 1, s.rxForeground = 14, s.rxBackground = 2;
  s.statusForeground = 0, s.statusBackground = 6, s.keysForeground = 0, s.keysBackground = 3;
  s.messageForeground = 12, s.messageBackground = 0;
}

TEST(Colours, AttributeBytesOfEachRegion) {
  struct Case {
    const char* name;
    Settings settings;
    // transmit text, reverse, fill; receive text, fill; status text, reverse;
    // keys text, reverse; message text, reverse
    int tt, tr, tf, rt, rf, st, sr, kt, kr, mt, mr;
  };
  const Case cases[] = {
      {"defaults", Settings{}, 0x07, 0x70, 0x07, 0x07, 0x07, 0x70, 0x07, 0x70, 0x07, 0x70, 0x07},
      {"colour preset", WithColours(11, 1, 14, 2, 0, 6, 0, 3, 12, 0),
       0x1B, 0x31, 0x1B, 0x2E, 0x2E, 0x60, 0x06, 0x30, 0x03, 0x0C, 0x40},
      // Blinking foregrounds set bit 7 of text attributes, never of a fill;
      // a background of 9 shows as 1 but is a bright foreground in reverse.
      {"blink", WithColours(27, 9, 30, 0, 16, 7, 0, 7, 0, 7),
       0x9B, 0x39, 0x1B, 0x8E, 0x0E, 0xF0, 0x07, 0x70, 0x07, 0x70, 0x07},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScreenLayout l = ComputeLayout(80, c.settings);
    EXPECT_EQ(AttributeOf(l.transmit.text), c.tt);
    EXPECT_EQ(AttributeOf(l.transmit.reverse), c.tr);
    EXPECT_EQ(l.transmit.fill, c.tf);
    EXPECT_EQ(AttributeOf(l.receive.text), c.rt);
    EXPECT_EQ(l.receive.fill, c.rf);
    EXPECT_EQ(AttributeOf(l.status.text), c.st);
    EXPECT_EQ(AttributeOf(l.status.reverse), c.sr);
    EXPECT_EQ(AttributeOf(l.keys.text), c.kt);
    EXPECT_EQ(AttributeOf(l.keys.reverse), c.kr);
    EXPECT_EQ(AttributeOf(l.message.text), c.mt);
    EXPECT_EQ(AttributeOf(l.message.reverse), c.mr);
  }
}

TEST(Screen, RegionsAfterStartUpWithThePreset) {
  TerminalFixture f;
  f.Start(UseColourPreset);
  auto& g = f.io.grid();
  EXPECT_EQ(g.AttrAt(1, 1), 0x2E);    // receive fill
  EXPECT_EQ(g.AttrAt(11, 80), 0x2E);
  EXPECT_EQ(g.AttrAt(12, 2), 0x06);   // status row blanked in its reverse pair
  EXPECT_EQ(g.AttrAt(12, 15), 0x60);  // the date in the status text pair
  EXPECT_EQ(g.AttrAt(13, 1), 0x31);   // transmit cursor
  EXPECT_EQ(g.AttrAt(13, 2), 0x1B);   // transmit fill
  EXPECT_EQ(g.AttrAt(25, 1), 0x03);   // key digit
  EXPECT_EQ(g.AttrAt(25, 2), 0x30);   // key label
}

TEST(KeyStrip, AtStartUpAtBothWidths) {
  TerminalFixture wide;
  wide.Start();
  EXPECT_EQ(wide.Row(25),
            "1KEYS   2RECV N 3RX FLE 4UOS OF 5END    6PRT OF 745.5   8BAUDOT 9NEW LN 0LTRS   ");
  EXPECT_EQ(wide.io.grid().AttrAt(25, 80), 0x07);  // column 80 untouched
  EXPECT_EQ(wide.io.grid().AttrAt(25, 73), 0x07);  // the digit 0, reverse pair
  EXPECT_EQ(wide.Row(25).substr(72, 7), "0LTRS  ");

  TerminalFixture narrow(40);
  narrow.Start();
  EXPECT_EQ(narrow.Row(24), "1KEYS   2RECV N 3RX FLE 4UOS OF 5END    ");
  EXPECT_EQ(narrow.Row(25), "6PRT OF 745.5   8BAUDOT 9NEW LN 0LTRS   ");
}

TEST(Messages, ShownAtSecond57AreErasedAtSecond2) {
  TerminalFixture f;
  f.Start();
  f.io.SetClockReading({1984, 12, 14, 9, 30, 57});
  ShowMessage(f.t, "FILE NOT FOUND");
  EXPECT_EQ(f.RowTrimmed(24), "FILE NOT FOUND");
  EXPECT_EQ(f.t.screen.messageEraseSecond, 2);
  f.io.SetClockReading({1984, 12, 14, 9, 31, 1});
  StatusRefresh(f.t);
  EXPECT_TRUE(f.t.screen.messageShown);
  f.io.SetClockReading({1984, 12, 14, 9, 31, 2});
  StatusRefresh(f.t);
  EXPECT_FALSE(f.t.screen.messageShown);
  EXPECT_EQ(f.RowTrimmed(24), "");
  EXPECT_EQ(f.io.grid().AttrAt(24, 1), 0x07);  // blanked in the key reverse pair
}

TEST(Messages, AtWidth40ALabelChangeWaitsForTheErase) {
  TerminalFixture f(40);
  f.Start();
  ShowMessage(f.t, "SELCAL TURNED OFF");
  f.t.printer.on = true;
  DrawKeyLabels(f.t);
  EXPECT_EQ(f.t.keys.KeyLabels[6], "PRT ON");
  EXPECT_EQ(f.RowTrimmed(24), "SELCAL TURNED OFF");
  EXPECT_EQ(f.Row(25).substr(0, 7), "6PRT OF");
  EraseMessage(f.t);
  EXPECT_EQ(f.Row(24), "1KEYS   2RECV N 3RX FLE 4UOS OF 5END    ");
  EXPECT_EQ(f.Row(25).substr(0, 7), "6PRT ON");
}

// A row's text followed by its attribute bytes, to compare cells whole.
std::string Cells(TerminalFixture& f, int row) {
  std::string cells = f.Row(row);
  for (int col = 1; col <= f.t.layout.width; ++col)
    cells.push_back(static_cast<char>(f.io.grid().AttrAt(row, col)));
  return cells;
}

TEST(Messages, TooLongForTheRowAreShownInPartsAndLeaveTheLabelsAlone) {
  struct Case {
    int width;
    std::string text;
    std::vector<std::string> parts;  // the message row as each part shows
  };
  const std::vector<Case> cases = {
      {80, "DISK FULL", {"DISK FULL"}},
      {80, "rfc2217://shack-pi.local:2217: THE SERVER TAKES NO LINE SETTINGS, THE LINE RUNS",
       {"rfc2217://shack-pi.local:2217: THE SERVER TAKES NO LINE SETTINGS, THE LINE RUNS"}},
      {80,
       "rfc2217://shack:2217: THE SERVER TAKES NO LINE SETTINGS, SO THE LINE RUNS AS THE SERVER WAS SET",
       {"rfc2217://shack:2217: THE SERVER TAKES NO LINE SETTINGS, SO THE LINE RUNS AS",
        "THE SERVER WAS SET"}},
      {80,
       "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0-and-a-very-long-name-indeed: LOST",
       {"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0-and-a-very-long-",
        "name-indeed: LOST"}},
      {40, "DISK FULL", {"DISK FULL"}},
      {40, "COM1: THE SERVER TAKES NO LINE SETTINGS", {"COM1: THE SERVER TAKES NO LINE SETTINGS"}},
      // A blank just past the row's end is a break like any other.
      {40,
       "COM1: THE SERVER TAKES NO LINE SETTINGS AGAIN",
       {"COM1: THE SERVER TAKES NO LINE SETTINGS", "AGAIN"}},
      {40, "rfc2217://shack:2000: THE SERVER TAKES NO LINE SETTINGS",
       {"rfc2217://shack:2000: THE SERVER TAKES", "NO LINE SETTINGS"}},
      {40, "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0: NO 5-BIT CODES ON THIS ADAPTER",
       {"/dev/serial/by-id/usb-FTDI_FT232R_USB_U", "ART_A50285BI-if00-port0: NO 5-BIT CODES",
        "ON THIS ADAPTER"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " columns: " + c.text);
    TerminalFixture f(c.width);
    f.Start(UseColourPreset);  // labels and messages in colours of their own
    const int messageRow = f.t.layout.messageRow;
    const std::string labels24 = Cells(f, 24), labels25 = Cells(f, 25);
    int second = 10;
    f.io.SetClockReading({1984, 12, 14, 9, 30, second});
    ShowMessage(f.t, c.text);
    for (const std::string& part : c.parts) {
      SCOPED_TRACE(part);
      ASSERT_TRUE(f.t.screen.messageShown);
      std::string row = part;
      row.resize(static_cast<size_t>(c.width - 1), ' ');
      EXPECT_EQ(f.Row(messageRow).substr(0, row.size()), row);
      EXPECT_EQ(f.io.grid().AttrAt(messageRow, 1), 0x0C);  // message text
      EXPECT_EQ(f.io.grid().AttrAt(messageRow, c.width - 1), part.size() < row.size() ? 0x40 : 0x0C);
      EXPECT_EQ(Cells(f, 25), labels25);  // never run on into the labels
      if (c.width == 80) {
        // The last cell stays free.
        EXPECT_EQ(f.io.grid().AttrAt(24, 80), static_cast<std::uint8_t>(labels24.back()));
      }
      // Each part stays its time, then the next takes the row.
      f.io.SetClockReading({1984, 12, 14, 9, 30, second + 4});
      StatusRefresh(f.t);
      EXPECT_EQ(f.Row(messageRow).substr(0, row.size()), row);
      second += 5;
      f.io.SetClockReading({1984, 12, 14, 9, 30, second});
      StatusRefresh(f.t);
    }
    // The last part gone: the labels whole again at 40 columns; at 80 the
    // row blank in the key strip's reverse colours.
    EXPECT_FALSE(f.t.screen.messageShown);
    if (c.width == 40) {
      EXPECT_EQ(Cells(f, 24), labels24);
    } else {
      EXPECT_EQ(f.RowTrimmed(24), "");
      EXPECT_EQ(f.io.grid().AttrAt(24, 1), 0x03);
    }
    EXPECT_EQ(Cells(f, 25), labels25);
  }
}

TEST(Messages, ANewMessageReplacesThePartsStillToCome) {
  TerminalFixture f(40);
  f.Start();
  f.io.SetClockReading({1984, 12, 14, 9, 30, 10});
  ShowMessage(f.t, "rfc2217://shack:2000: THE SERVER TAKES NO LINE SETTINGS");
  ShowMessage(f.t, "DISK FULL");
  EXPECT_EQ(f.RowTrimmed(24), "DISK FULL");
  f.io.SetClockReading({1984, 12, 14, 9, 30, 15});
  StatusRefresh(f.t);
  EXPECT_FALSE(f.t.screen.messageShown);
  EXPECT_EQ(f.Row(24), "1KEYS   2RECV N 3RX FLE 4UOS OF 5END    ");
}

TEST(Messages, PartsBreakAtBlanksAndDropThem) {
  const struct {
    const char* text;
    std::vector<std::string> parts;
  } cases[] = {
      {"", {""}},
      {"A   B", {"A   B"}},                       // fits: blanks inside are kept
      {"ABC   DEF  GHI", {"ABC", "DEF", "GHI"}},  // every blank at a break goes
      {"ABCD  ", {"ABCD"}},
      {"  ABCDEFGH", {"  ABC", "DEFGH"}},          // only blanks before a long word: it is cut
      {"ABCDEFGHIJK L", {"ABCDE", "FGHIJ", "K L"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(MessageParts(c.text, 5), c.parts);
  }
}

TEST(ScrollWindowUp, LeavesEveryOtherRow) {
  TerminalFixture f;
  f.Start();
  auto& g = f.io.grid();
  for (int r = 1; r <= 25; ++r) {
    g.Locate(r, 1);
    g.Write(std::string(3, static_cast<char>('A' + r - 1)));
  }
  std::vector<std::string> before;
  for (int r = 1; r <= 25; ++r) before.push_back(f.Row(r));
  ScrollWindowUp(f.t, f.t.layout.transmitTop, f.t.layout.transmitBottom, 80, 0x1B);
  for (int r = 1; r <= 25; ++r) {
    SCOPED_TRACE(r);
    if (r < 13 || r > 23) {
      EXPECT_EQ(f.Row(r), before[static_cast<size_t>(r - 1)]);
    } else if (r < 23) {
      EXPECT_EQ(f.Row(r), before[static_cast<size_t>(r)]);
    }
  }
  EXPECT_EQ(f.RowTrimmed(23), "");
  EXPECT_EQ(g.AttrAt(23, 80), 0x1B);
}

TEST(StatusRow, ClearStatusRowAtWidth40ReachesTheSecondRow) {
  TerminalFixture f(40);
  f.Start();
  auto& g = f.io.grid();
  g.Locate(13, 1);
  g.Write("RX-NAME.TXT");
  ClearStatusRow(f.t);
  EXPECT_EQ(f.RowTrimmed(12), "");
  EXPECT_EQ(f.RowTrimmed(13), "");
  EXPECT_EQ(g.AttrAt(13, 39), 0x07);
  EXPECT_EQ(g.row(), 12);
  EXPECT_EQ(g.col(), 1);
}

TEST(DrawKeyLabels, GoesOnInTheColourOfTheCellUnderTheCursor) {
  TerminalFixture f;
  f.Start(UseColourPreset);
  auto& g = f.io.grid();
  g.Locate(f.t.layout.transmitTop, 1);  // the transmit cursor cell
  DrawKeyLabels(f.t);
  EXPECT_EQ(g.colour(), 0x31);
  g.Locate(f.t.layout.transmitTop, 5);
  DrawKeyLabels(f.t);
  EXPECT_EQ(g.colour(), 0x1B);
}

}  // namespace
}  // namespace rtty
