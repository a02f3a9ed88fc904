#include "modem/framing.h"

#include <gtest/gtest.h>

#include <vector>

#include "modem/modem_speed.h"

namespace modem {
namespace {

// One soft value per cell of the frame of byte, as a clean line gives them.
std::vector<float> Cells(std::uint8_t byte, const Framing& framing) {
  Frame frame = FrameByte(byte, framing);
  std::vector<float> cells;
  for (int i = 0; i < frame.count; ++i) cells.push_back(frame.levels[i].mark ? 1.0f : -1.0f);
  return cells;
}

TEST(ModemFraming, FramesLeastSignificantBitFirst) {
  // Baudot E (code 1): start, 1 0 0 0 0, one and a half stops: 7.5 bits.
  Framing baudot;
  Frame e = FrameByte(0x01, baudot);
  ASSERT_EQ(e.count, 7);
  const bool marks[] = {false, true, false, false, false, false, true};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(e.levels[i].mark, marks[i]) << i;
  EXPECT_EQ(e.levels[6].halfBits, 3);
  EXPECT_EQ(baudot.HalfBits(), 15);

  // ASCII "A" as the terminal runs it: 7 data bits, parity always 0, two
  // stops: 11 bits.
  Framing ascii{7, Parity::Space, 4};
  Frame a = FrameByte('A', ascii);
  ASSERT_EQ(a.count, 10);
  const bool asciiMarks[] = {false, true, false, false, false, false, false, true, false, true};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(a.levels[i].mark, asciiMarks[i]) << i;
  EXPECT_EQ(a.levels[9].halfBits, 4);
  EXPECT_EQ(ascii.HalfBits(), 22);
}

TEST(ModemFraming, EveryByteRoundTripsAtEveryFraming) {
  for (int bits = 5; bits <= 8; ++bits) {
    for (Parity parity : {Parity::None, Parity::Odd, Parity::Even, Parity::Mark, Parity::Space}) {
      Framing f{bits, parity, bits == 5 ? 3 : 4};
      for (int byte = 0; byte < (1 << bits); ++byte) {
        ReceivedByte r = Unframe(Cells(static_cast<std::uint8_t>(byte), f), f);
        EXPECT_EQ(r.byte, byte);
        EXPECT_FALSE(r.framingError);
        EXPECT_FALSE(r.parityError) << bits << " " << int(parity) << " " << byte;
      }
    }
  }
}

TEST(ModemFraming, ParityBitValues) {
  struct Row {
    Parity parity;
    std::uint8_t byte;
    bool bit;
  };
  const Row rows[] = {
      {Parity::Even, 0x41, false}, {Parity::Even, 0x43, true}, {Parity::Odd, 0x41, true},
      {Parity::Odd, 0x43, false},  {Parity::Mark, 0x41, true}, {Parity::Space, 0x43, false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(ParityBit(row.byte, Framing{7, row.parity, 2}), row.bit) << int(row.parity) << " " << int(row.byte);
  }
}

TEST(ModemFraming, BrokenFramesAreFlagged) {
  Framing f{7, Parity::Even, 4};
  std::vector<float> cells = Cells('K', f);
  cells.back() = -1;  // stop bit space
  EXPECT_TRUE(Unframe(cells, f).framingError);

  cells = Cells('K', f);
  cells.front() = 1;  // no start bit
  EXPECT_TRUE(Unframe(cells, f).framingError);

  cells = Cells('K', f);
  cells[3] = -cells[3];  // one data bit flipped
  ReceivedByte r = Unframe(cells, f);
  EXPECT_TRUE(r.parityError);
  EXPECT_FALSE(r.framingError);
  EXPECT_EQ(r.byte, 'K' ^ 0x04);
}

TEST(ModemSpeed, DivisorsToModemSpeeds) {
  struct Row {
    int divisor;
    double clock;
    double baud;
  };
  const Row rows[] = {
      // The Baudot list at the standard clock and at the PCjr's.
      {2504, 115200, 1000.0 / 22},
      {2304, 115200, 50},
      {2021, 115200, 56.9},
      {1557, 115200, 74.2},
      {2432, 111860.625, 1000.0 / 22},
      {2237, 111860.625, 50},
      {1962, 111860.625, 56.9},
      {1512, 111860.625, 74.2},
      // The ASCII list.
      {1047, 115200, 110},
      {1152, 115200, 100},
      {1017, 111860.625, 110},
      {1119, 111860.625, 100},
      {1536, 115200, 75},
      // Not near a standard speed: the programmed speed itself.
      {576, 115200, 200},
      {384, 115200, 300},
      {96, 115200, 1200},
      {1800, 115200, 64},
      {2717, 125000, 1000.0 / 22},      // 46.006: 1.2% from 45.45
      {2560, 115200, 1000.0 / 22},      // 45.0: 1.0% from 45.45
      {2600, 115200, 115200.0 / 2600},  // 44.3: 2.5% off, left alone
      {0, 115200, 0},
  };
  for (const Row& row : rows) {
    EXPECT_DOUBLE_EQ(ModemBaud(row.divisor != 0 ? row.clock / row.divisor : 0), row.baud)
        << row.divisor << " at " << row.clock;
  }
}

}  // namespace
}  // namespace modem
