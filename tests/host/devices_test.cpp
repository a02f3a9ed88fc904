/*
 * Printer ports are driven through real files and a named pipe in a throwaway folder: opened by
 * LPT name, written byte by byte, closed, and the file then read back. Failures come back as error
 * codes, those of the system matched through ErrnoToError. The host clock is compared with local
 * time after both readings are turned into seconds.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/clock_math.h"
#include "platform/file_table.h"
#include "platform/host/host_clock.h"
#include "platform/host/printer.h"

namespace platform::host {
namespace {

namespace fs = std::filesystem;

// Owns its folder and removes it with all its contents at the end of the test. Declared before the
// ports, it is destroyed after them.
struct TempFolder {
  TempFolder() {
    // mkdtemp writes the chosen name over the six X's, so it needs a buffer it may change.
    std::string pattern = (fs::temp_directory_path() / "lpt-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~TempFolder() { fs::remove_all(path); }
  std::string operator/(const std::string& name) const { return (fs::path(path) / name).string(); }
  // A missing file reads as "", just like an empty one, so a test that cares about the difference
  // must ask fs::exists.
  std::string Read(const std::string& name) const {
    std::ifstream in(*this / name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string path;
};

// Case does not matter and one colon at the end is optional, but a second colon, or a number
// outside 1 to 3, is refused.
TEST(PrinterPorts, NamesMapToPathsOrDefaultFiles) {
  PrinterPorts p({"", "/dev/usb/lp0", ""});
  EXPECT_EQ(p.PathOf("LPT1:"), "./LPT1.PRN");
  EXPECT_EQ(p.PathOf("lpt2:"), "/dev/usb/lp0");
  EXPECT_EQ(p.PathOf("LPT3"), "./LPT3.PRN");
  for (const char* bad : {"LPT4:", "LPT0:", "COM1:", "PRN", "", "LPT1::"}) {
    EXPECT_EQ(p.PathOf(bad), "") << bad;
    EXPECT_EQ(p.Open(bad), kErrBadFileName) << bad;
  }
}

TEST(PrinterPorts, AppendsAcrossOpensAndReportsErrors) {
  TempFolder dir;
  // A path that was given is opened by Open itself, so LPT2's missing folder shows there and not
  // at the first write.
  PrinterPorts p({dir / "paper.txt", dir / "no/such/folder/x", ""});
  EXPECT_EQ(p.Write('x'), kErrBadFileNumber) << "not open yet";
  ASSERT_EQ(p.Open("LPT1:"), kOk);
  for (char c : std::string("CQ\r\n")) EXPECT_EQ(p.Write(static_cast<std::uint8_t>(c)), kOk);
  p.Close();
  ASSERT_EQ(p.Open("LPT1:"), kOk);
  EXPECT_EQ(p.Write('K'), kOk);
  p.Close();
  EXPECT_EQ(dir.Read("paper.txt"), "CQ\r\nK");
  EXPECT_EQ(p.Open("LPT2:"), ErrnoToError(ENOENT));
  EXPECT_EQ(p.Write('x'), kErrBadFileNumber) << "the failed open left nothing open";
}

TEST(PrinterPorts, TheDefaultFileAppearsWithTheFirstByte) {
  TempFolder dir;
  PrinterPorts p({"", "", ""}, dir.path);
  ASSERT_EQ(p.Open("LPT3:"), kOk);
  EXPECT_FALSE(fs::exists(dir / "LPT3.PRN")) << "opening alone leaves no empty file";
  EXPECT_EQ(p.Write('R'), kOk);
  EXPECT_EQ(p.Write('Y'), kOk);
  p.Close();
  EXPECT_EQ(dir.Read("LPT3.PRN"), "RY");
  EXPECT_EQ(p.Write('x'), kErrBadFileNumber) << "closed";
  // A default file that cannot be made is an error of the write.
  PrinterPorts q({"", "", ""}, dir / "missing");
  ASSERT_EQ(q.Open("LPT1:"), kOk);
  EXPECT_EQ(q.Write('x'), ErrnoToError(ENOENT));
}

TEST(PrinterPorts, ADeviceThatCannotTakeMoreAnswersAtOnce) {
  // A pipe whose reader never reads stands for a printer that is off.
  TempFolder dir;
  const std::string fifo = dir / "lp";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  PrinterPorts p({fifo, "", ""});
  EXPECT_NE(p.Open("LPT1:"), kOk) << "no reader: the open fails instead of waiting";
  // Opened without blocking, since a plain open for reading would wait for a writer that comes
  // only afterwards.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_EQ(p.Open("LPT1:"), kOk);
  int result = kOk;
  // The bound of 4194304 bytes is far above a pipe's usual capacity, and ends the loop if no write
  // ever fails.
  for (int i = 0; i < (1 << 22) && result == kOk; ++i) result = p.Write('x');
  EXPECT_EQ(result, kErrDeviceTimeout);
  p.Close();
  close(reader);
}

TEST(HostClock, SetMovesAnOffsetAndRefusesBadReadings) {
  HostClock clock;
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  // tm counts years from 1900 and months from 0.
  const ClockReading local{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
  EXPECT_LE(std::abs(SecondsOf(clock.Now()) - SecondsOf(local)), 2) << "starts at local time";

  const ClockReading set{1984, 12, 14, 9, 30, 15};
  ASSERT_TRUE(clock.Set(set));
  EXPECT_LE(std::abs(SecondsOf(clock.Now()) - SecondsOf(set)), 2);
  // 1985 is no leap year, and hours end at 23.
  EXPECT_FALSE(clock.Set({1985, 2, 29, 0, 0, 0}));
  EXPECT_FALSE(clock.Set({1985, 1, 1, 24, 0, 0}));
  EXPECT_LE(std::abs(SecondsOf(clock.Now()) - SecondsOf(set)), 2) << "a refused reading changes nothing";
}

}  // namespace
}  // namespace platform::host
