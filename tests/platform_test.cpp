#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include "platform/cell_grid.h"
#include "platform/clock_math.h"
#include "platform/file_table.h"
#include "platform/uart8250.h"
#include "platform/virtual/virtual_platform.h"

namespace platform {
namespace {

TEST(CellGrid, WritesWrapAndLineEndsScrollTheTextRows) {
  CellGrid g(40);
  g.SetColour(7, 0);
  g.Clear();
  g.Locate(1, 1);
  g.Write(std::string(60, 'x'));
  EXPECT_EQ(g.row(), 2);
  EXPECT_EQ(g.col(), 21);
  g.Locate(25, 1);
  g.Write("keys");
  g.Locate(24, 1);
  g.Write("last");
  g.NewLine();  // scrolls rows 1-24, the key row stays
  EXPECT_EQ(g.RowText(23).substr(0, 4), "last");
  EXPECT_EQ(g.RowText(25).substr(0, 4), "keys");
  EXPECT_EQ(g.row(), 24);
  const long bells = g.bells();
  g.Locate(5, 5);
  g.Write("\a");
  EXPECT_EQ(g.bells(), bells + 1);
  EXPECT_EQ(g.col(), 5);
}

TEST(CellGrid, AttributesFromColours) {
  EXPECT_EQ(AttributeOf(7, 0), 0x07);
  EXPECT_EQ(AttributeOf(0, 7), 0x70);
  EXPECT_EQ(AttributeOf(30, 2), 0x80 | 0x20 | 14);
  EXPECT_EQ(AttributeOf(3, 9), 0x13);  // bit 3 of the background is ignored
  EXPECT_EQ(AttributeOf(-1, -1), AttributeOf(31, 7));
}

TEST(Uart8250, LineStatusFollowsTheFrameTimes) {
  Uart8250 u(0x3F8);
  // 5 bits, 1.5 stop: 7.5 bits a character; divisor 2504 is 46 baud.
  u.Out(0x3FB, 0x80, 0);
  u.Out(0x3F8, 200, 0);
  u.Out(0x3F9, 9, 0);
  u.Out(0x3FB, 0x04, 0);
  EXPECT_EQ(u.divisor, 2504);
  const double frame = 7.5 * 1e6 * 2504 / 115200;
  EXPECT_NEAR(u.CharTimeUs(), frame, 1);
  EXPECT_EQ(u.In(0x3FD, 0) & 0x60, 0x60);
  u.Transmit(0);
  EXPECT_EQ(u.In(0x3FD, 1) & 0x60, 0x20);  // holding register free, shifting
  u.Transmit(1);
  EXPECT_EQ(u.In(0x3FD, 2) & 0x60, 0x00);  // both full
  EXPECT_EQ(u.In(0x3FD, static_cast<std::int64_t>(frame) + 2) & 0x60, 0x20);
  EXPECT_EQ(u.In(0x3FD, static_cast<std::int64_t>(2 * frame) + 2) & 0x60, 0x60);
  // With DLAB the data and interrupt registers are the latch.
  u.Out(0x3FB, 0x84, 0);
  EXPECT_EQ(u.In(0x3F8, 0), 200);
  EXPECT_EQ(u.In(0x3F9, 0), 9);
}

TEST(Uart8250, TheProgrammedLineDecodedOnce) {
  struct Row {
    std::uint8_t lcr;
    int dataBits;
    Parity parity;
    int stopHalfBits;
    bool breakOn;
  };
  const Row rows[] = {
      // lcr   bits  parity          stop (half bits) break
      {0x04,   5,    Parity::None,   3, false},  // Baudot: 1.5 stops
      {0x00,   5,    Parity::None,   2, false},
      {0x44,   5,    Parity::None,   3, true},   // break does not change the framing
      {0x3E,   7,    Parity::Space,  4, false},  // the ASCII default: parity bit always 0
      {0x03,   8,    Parity::None,   2, false},  // packet
      {0x1A,   7,    Parity::Even,   2, false},
      {0x0B,   8,    Parity::Odd,    2, false},
      {0x2B,   8,    Parity::Mark,   2, false},
      {0x07,   8,    Parity::None,   4, false},
      {0x85,   6,    Parity::None,   4, false},  // DLAB ignored
  };
  for (const Row& row : rows) {
    const LineFrame f = FrameOf(row.lcr, 2504);
    EXPECT_EQ(f.framing.dataBits, row.dataBits) << int(row.lcr);
    EXPECT_EQ(f.framing.parity, row.parity) << int(row.lcr);
    EXPECT_EQ(f.framing.stopHalfBits, row.stopHalfBits) << int(row.lcr);
    EXPECT_EQ(f.breakOn, row.breakOn) << int(row.lcr);
  }
  // The speed is the clock over the divisor; no divisor, no speed.
  EXPECT_DOUBLE_EQ(FrameOf(0x04, 2504).baud, 115200.0 / 2504);
  EXPECT_EQ(FrameOf(0x04, 2504).WholeBaud(), 46u);
  EXPECT_DOUBLE_EQ(FrameOf(0x04, 2432, 111860.625).baud, 111860.625 / 2432);
  EXPECT_EQ(FrameOf(0x03, 0).baud, 0);
  EXPECT_EQ(FrameOf(0x03, 0).WholeBaud(), 0u);
  // The UART offers what it was programmed to.
  Uart8250 u(0x3F8);
  u.Out(0x3FB, 0x80, 0);
  u.Out(0x3F8, 0x17, 0);
  u.Out(0x3F9, 0x04, 0);
  EXPECT_TRUE(u.DivisorLatchOpen());
  u.Out(0x3FB, 0x3E, 0);
  EXPECT_FALSE(u.DivisorLatchOpen());
  EXPECT_EQ(u.Frame(), FrameOf(0x3E, 1047));
  EXPECT_EQ(u.Frame().WholeBaud(), 110u);
  u.Out(0x3FC, 0x02, 0);
  EXPECT_FALSE(u.Dtr());
  EXPECT_TRUE(u.Rts());
}

TEST(Uart8250, ChannelOpenOptions) {
  Uart8250 u(0x2F8);
  ApplyOpen(u, ParseCommOptions(":110,N,7,2,RS,CS0,DS0"), 0);
  EXPECT_EQ(u.lcr, 0x06);
  EXPECT_EQ(u.divisor, 1047);
  EXPECT_EQ(u.mcr, 0x09);
  EXPECT_EQ(u.ier, 0x0D);
  const CommOptions o = ParseCommOptions(":110,N,7,2");
  EXPECT_TRUE(o.waitCts);
  EXPECT_TRUE(o.waitDsr);
  EXPECT_FALSE(o.noRts);
  ApplyOpen(u, o, 0);
  EXPECT_EQ(u.mcr, 0x0B);
}

TEST(ClockMath, DaysAndReadingsRoundTrip) {
  for (const ClockReading r : {ClockReading{1984, 12, 31, 23, 59, 59}, ClockReading{2000, 2, 29, 0, 0, 0},
                               ClockReading{1900, 1, 1, 12, 0, 0}, ClockReading{2100, 3, 1, 1, 2, 3}}) {
    EXPECT_EQ(ReadingOf(SecondsOf(r)), r);
    EXPECT_TRUE(ValidReading(r));
  }
  EXPECT_FALSE(ValidReading({2100, 2, 29, 0, 0, 0}));
  EXPECT_FALSE(ValidReading({1984, 13, 1, 0, 0, 0}));
  EXPECT_FALSE(ValidReading({1984, 4, 31, 0, 0, 0}));
  EXPECT_FALSE(ValidReading({1984, 4, 30, 24, 0, 0}));
}

class FileTableTest : public ::testing::Test {
 protected:
  VirtualPlatform io;  // gives a fresh folder
  FileTable files{io.folder()};
};

TEST_F(FileTableTest, ErrorNumbers) {
  int h = 0;
  EXPECT_EQ(files.Open("MISSING.TXT", FileMode::Input, h), kErrFileNotFound);
  EXPECT_EQ(files.Open("", FileMode::Input, h), kErrBadFileName);
  EXPECT_EQ(files.Open("NODIR/X.TXT", FileMode::Append, h), kErrPathNotFound);
  EXPECT_EQ(files.Open("NODIR/X.TXT", FileMode::Input, h), kErrPathNotFound);
  ::mkdir((io.folder() + "/SUB").c_str(), 0755);
  EXPECT_EQ(files.Open("SUB", FileMode::Append, h), kErrBadFileName);
  EXPECT_EQ(files.Open("SUB", FileMode::Input, h), kErrBadFileName);
  ASSERT_EQ(files.Open("A.TXT", FileMode::Append, h), kOk);
  int other = 0;
  EXPECT_EQ(files.Open("A.TXT", FileMode::Input, other), kErrFileAlreadyOpen);
  EXPECT_EQ(files.Open("./A.TXT", FileMode::Append, other), kErrFileAlreadyOpen);
  files.Close(h);
  if (::geteuid() != 0) {
    io.WriteFile("LOCKED.TXT", "x");
    ::chmod((io.folder() + "/LOCKED.TXT").c_str(), 0);
    EXPECT_EQ(files.Open("LOCKED.TXT", FileMode::Input, h), kErrPermissionDenied);
  }
}

TEST_F(FileTableTest, OutputClosesWithByte26AppendDoesNot) {
  int h = 0;
  ASSERT_EQ(files.Open("OUT.TXT", FileMode::Output, h), kOk);
  files.Write(h, "AB");
  files.Close(h);
  EXPECT_EQ(io.ReadFile("OUT.TXT"), "AB\x1A");
  ASSERT_EQ(files.Open("LOG.TXT", FileMode::Append, h), kOk);
  files.Write(h, "1\r\n");
  files.Close(h);
  ASSERT_EQ(files.Open("LOG.TXT", FileMode::Append, h), kOk);
  files.Write(h, "2\r\n");
  files.Close(h);
  EXPECT_EQ(io.ReadFile("LOG.TXT"), "1\r\n2\r\n");
  ASSERT_EQ(files.Open("LOG.TXT", FileMode::Input, h), kOk);
  std::string read;
  std::uint8_t b;
  while (files.Read(h, b) == kOk) read.push_back(static_cast<char>(b));
  EXPECT_EQ(read, "1\r\n2\r\n");
  EXPECT_TRUE(files.Eof(h));
}

// A read that fails is an error, not the end of the file: the process's
// own memory file fails at address 0 with an input/output error.
TEST_F(FileTableTest, AFailedReadIsAnErrorNotTheEnd) {
  ASSERT_EQ(::symlink("/proc/self/mem", (io.folder() + "/MEM").c_str()), 0);
  int h = 0;
  ASSERT_EQ(files.Open("MEM", FileMode::Input, h), kOk);
  std::uint8_t b = 0;
  EXPECT_EQ(files.Read(h, b), kErrDeviceIo);
  EXPECT_FALSE(files.Eof(h));
  files.Close(h);
}

// A record goes in whole or not at all: a write that the disk stops part
// way (a file size limit cuts it as a full disk would) is taken back out.
TEST_F(FileTableTest, ARecordIsAppendedWholeOrNotAtAll) {
  int h = 0;
  ASSERT_EQ(files.Open("LOG.ADI", FileMode::Append, h), kOk);
  ASSERT_EQ(files.AppendRecord(h, "<CALL:5>K1ABC <EOR>\n"), kOk);
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 30;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const int full = files.AppendRecord(h, "<CALL:4>W1AW <COMMENT:3>TNX <EOR>\n");
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(full, kErrDiskFull);
  EXPECT_EQ(io.ReadFile("LOG.ADI"), "<CALL:5>K1ABC <EOR>\n");
  EXPECT_EQ(files.AppendRecord(h, "<CALL:4>W1AW <EOR>\n"), kOk);
  EXPECT_EQ(io.ReadFile("LOG.ADI"), "<CALL:5>K1ABC <EOR>\n<CALL:4>W1AW <EOR>\n");
  files.Close(h);
  // Only a file opened for appending takes records.
  ASSERT_EQ(files.Open("LOG.ADI", FileMode::Input, h), kOk);
  EXPECT_EQ(files.AppendRecord(h, "x"), kErrBadFileNumber);
  files.Close(h);
}

TEST(VirtualPlatform, WritesArePacedByTheUart) {
  VirtualPlatform io;
  ASSERT_EQ(io.OpenComm(1, ":110,N,7,2,RS,CS0,DS0"), kOk);
  io.CommWrite('A');
  io.CommWrite('B');
  io.CommWrite('C');
  ASSERT_EQ(io.writes().size(), 3u);
  const double frame = io.uart(1).CharTimeUs();
  EXPECT_NEAR(static_cast<double>(io.writes()[1].startUs - io.writes()[0].startUs), frame, 2);
  EXPECT_NEAR(static_cast<double>(io.writes()[2].startUs - io.writes()[1].startUs), frame, 2);
  // The third byte waited only until the second left the holding register.
  EXPECT_LT(static_cast<double>(io.NowUs()), 2 * frame + 2);
}

TEST(VirtualPlatform, InputQueueOverflowsAsTheHostsDoes) {
  VirtualPlatform io;
  ASSERT_EQ(io.OpenComm(1, ":110,N,7,2"), kOk);
  io.SetInputQueueLimit(2);
  io.FeedLineError();
  io.FeedLine("XYZ");
  // Two entries and the overflow waiting; the overflow is said first, once.
  EXPECT_EQ(io.CommWaiting(), 3);
  std::uint8_t byte = 0;
  EXPECT_EQ(io.CommRead(byte), kErrCommOverflow);
  EXPECT_EQ(io.CommRead(byte), kErrDeviceIo);  // X came with a line error
  EXPECT_EQ(io.CommRead(byte), kOk);
  EXPECT_EQ(byte, 'Y');
  EXPECT_EQ(io.CommRead(byte), kErrInputPastEnd);
  EXPECT_EQ(io.CommWaiting(), 0);
}

TEST(VirtualPlatform, HandshakeTimeOut) {
  VirtualPlatform io;
  ASSERT_EQ(io.OpenComm(1, ":110,N,7,2"), kOk);
  io.SetModemStatus(0x00);
  EXPECT_EQ(io.CommWrite('A'), kErrDeviceTimeout);
  io.SetModemStatus(0x30);
  EXPECT_EQ(io.CommWrite('A'), kOk);
}

}  // namespace
}  // namespace platform
