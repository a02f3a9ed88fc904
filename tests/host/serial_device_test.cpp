// The device port against a pseudo-terminal. The pseudo-terminal keeps only
// part of a line's settings (always 8 bits, no parity) and has no modem
// lines, which is itself one of the cases the port must live with.
#include "platform/host/lines/device/serial_device.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/host/lines/device/termios_map.h"

namespace platform::host {
namespace {

constexpr std::uint16_t kCom1 = 0x3F8;
constexpr std::int64_t kPatienceUs = 5000000;  // generous: only a broken port takes this long

struct Pty {
  int master = -1;
  int slave = -1;  // kept open by the test to read the settings back
  std::string path;

  Pty() {
    char name[128] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    path = name;
  }
  ~Pty() {
    CloseMaster();
    if (slave >= 0) close(slave);
  }
  void CloseMaster() {
    if (master >= 0) close(master);
    master = -1;
  }
  void Send(const std::string& bytes) const {
    ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Whatever the far end has received, waiting until count bytes came.
  std::string Receive(std::size_t count) const {
    std::string got;
    const std::int64_t until = MonotonicUs() + kPatienceUs;
    while (got.size() < count && MonotonicUs() < until) {
      pollfd p{master, POLLIN, 0};
      poll(&p, 1, 20);
      char buffer[256];
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }
};

// Programme speed and framing the way the terminal does: DLAB, divisor,
// then the line control value that closes the latch.
void Program(SerialPort& port, std::uint8_t lcr, std::uint16_t divisor) {
  port.PortOut(kCom1 + kRegLcr, 0x80);
  port.PortOut(kCom1 + kRegData, static_cast<std::uint8_t>(divisor & 0xFF));
  port.PortOut(kCom1 + kRegIer, static_cast<std::uint8_t>(divisor >> 8));
  port.PortOut(kCom1 + kRegLcr, lcr);
}

DeviceReadBack Settings(const Pty& pty) {
  DeviceReadBack rb;
  EXPECT_EQ(ReadLineSettings(pty.slave, rb), 0);
  return rb;
}

// Run the port's service until want() or the patience runs out.
template <typename F>
bool ServiceUntil(SerialPort& port, F want, std::int64_t patienceUs = kPatienceUs) {
  const std::int64_t until = MonotonicUs() + patienceUs;
  while (!want()) {
    if (MonotonicUs() > until) return false;
    std::vector<pollfd> fds;
    port.AddPollFds(fds);
    if (poll(fds.data(), fds.size(), 5) <= 0)
      for (pollfd& f : fds) f.revents = 0;
    port.Service(fds.data(), fds.size());
  }
  return true;
}

// The port has its device open (it watches a descriptor).
bool HasDevice(SerialPort& port) {
  std::vector<pollfd> fds;
  port.AddPollFds(fds);
  return !fds.empty();
}

std::string ReadAll(SerialPort& port, std::size_t count, std::vector<int>* errors = nullptr) {
  std::string got;
  ServiceUntil(port, [&] {
    while (port.Waiting() > 0) {
      std::uint8_t b = 0;
      const int e = port.Read(b);
      if (e == kOk) got.push_back(static_cast<char>(b));
      else if (errors) errors->push_back(e);
    }
    return got.size() >= count;
  });
  return got;
}

// What Read gives for bytes as a device delivers them, error marks and all;
// "E57" stands for a line error in place of a byte.
std::string Readings(const std::string& fromDevice) {
  InputQueue queue;
  MarkedInput marks;
  for (char c : fromDevice) marks.Feed(static_cast<std::uint8_t>(c), queue);
  std::string out;
  std::uint8_t b = 0;
  for (int e; (e = queue.Read(b)) != kErrInputPastEnd;) {
    if (e == kOk) out.push_back(static_cast<char>(b));
    else {
      out += 'E';
      out += std::to_string(e);
    }
  }
  return out;
}

TEST(SerialDevice, LineErrorMarksBecomeErrorsInTheirPlace) {
  using namespace std::string_literals;
  EXPECT_EQ(Readings("RY"s), "RY");
  EXPECT_EQ(Readings("R\xFF\x00YZ"s), "RE57Z");         // Y came with a parity or framing error
  EXPECT_EQ(Readings("\xFF\x00\x00" "A"s), "E57A");    // a break
  EXPECT_EQ(Readings("A\xFF\xFF" "B"s), "A\xFF" "B");  // a real 0xFF, doubled
  EXPECT_EQ(Readings("\xFF\xFF\xFF\x00\xFF"s), "\xFF" "E57");  // a marked 0xFF
}

TEST(SerialDevice, FramingAndExactSpeedReachTheDevice) {
  Pty pty;
  std::string error;
  auto port = OpenDevicePort(pty.path, kCom1, error);
  ASSERT_TRUE(port) << error;
  ASSERT_EQ(port->Open(":110,N,7,2,RS,CS0,DS0"), kOk);

  Program(*port, 0x04, 2504);
  DeviceReadBack rb = Settings(pty);
  EXPECT_EQ(rb.cflag & kCsize, kCs8);  // the pseudo-terminal insists on 8 bits
  EXPECT_EQ(rb.cflag & kParenb, 0u);
  EXPECT_NE(rb.cflag & kCstopb, 0u);
  EXPECT_EQ(rb.outputSpeed, 46u);
  EXPECT_EQ(rb.inputSpeed, 46u);

  // A half-written divisor is never applied: the latch is still open.
  port->PortOut(kCom1 + kRegLcr, 0x84);
  port->PortOut(kCom1 + kRegData, 1047 & 0xFF);
  EXPECT_EQ(Settings(pty).outputSpeed, 46u);
  port->PortOut(kCom1 + kRegIer, 1047 >> 8);
  port->PortOut(kCom1 + kRegLcr, 0x3E);
  rb = Settings(pty);
  EXPECT_EQ(rb.outputSpeed, 110u);
  EXPECT_NE(rb.cflag & kCstopb, 0u);
  // 7 bits with space parity: the device gets the same frame as 8 bits
  // without parity, so no received byte is ever dropped for its parity.
  EXPECT_EQ(rb.cflag & (kParenb | kCmspar | kParodd), 0u);
  EXPECT_EQ(port->Write('A'), kOk);
  EXPECT_EQ(port->Write(static_cast<std::uint8_t>('C' | 0x80)), kOk);
  EXPECT_EQ(pty.Receive(2), "AC");  // space parity: the top bit is 0
  Program(*port, 0x1A, 1047);      // 7 bits, even parity, 1 stop
  EXPECT_EQ(port->Write('A'), kOk);
  EXPECT_EQ(port->Write('C'), kOk);
  EXPECT_TRUE(ServiceUntil(*port, [&] { return (port->PortIn(kCom1 + kRegLsr) & 0x20) != 0; }));
  EXPECT_EQ(pty.Receive(2), "A\xC3");

  Program(*port, 0x03, 96);
  rb = Settings(pty);
  EXPECT_EQ(rb.outputSpeed, 1200u);
  EXPECT_EQ(rb.cflag & (kCstopb | kCmspar | kParodd), 0u);
}

TEST(SerialDevice, WithoutModemLinesItSaysSoOnceAndStillWorks) {
  Pty pty;
  std::string error;
  auto port = OpenDevicePort(pty.path, kCom1, error);
  ASSERT_TRUE(port) << error;
  // Handshake asked for: with no modem lines there is nothing to wait for.
  ASSERT_EQ(port->Open(":110,N,7,2"), kOk);
  EXPECT_EQ(port->TakeNotice(), "COM1: NO MODEM LINES");
  Program(*port, 0x03, 96);
  for (std::uint8_t mcr : {0x0B, 0x08, 0x0B, 0x08}) port->PortOut(kCom1 + kRegMcr, mcr);
  EXPECT_EQ(port->uart().mcr, 0x08);
  EXPECT_EQ(port->Write('K'), kOk);
  EXPECT_EQ(pty.Receive(1), "K");
  EXPECT_EQ(port->PortIn(kCom1 + kRegMsr) & 0x30, 0x30);
  EXPECT_EQ(port->TakeNotice(), "");
}

TEST(SerialDevice, WritesLeaveOneAtATimeInOrder) {
  Pty pty;
  std::string error;
  auto port = OpenDevicePort(pty.path, kCom1, error);
  ASSERT_TRUE(port) << error;
  ASSERT_EQ(port->Open(":110,N,7,2,RS,CS0,DS0"), kOk);
  Program(*port, 0x03, 96);  // 1200 baud, 10 bits: 8.33 ms a character
  const double charUs = port->uart().CharTimeUs();

  // Every 5-bit code goes through untouched: 17 and 19 are not flow
  // control, 3 is no interrupt, 13 no line end.
  std::string sent;
  for (int i = 0; i < 32; ++i) sent.push_back(static_cast<char>(i));
  sent += "\xFF\xFF";
  const std::int64_t start = MonotonicUs();
  for (char c : sent) ASSERT_EQ(port->Write(static_cast<std::uint8_t>(c)), kOk);
  // Writing never waits: the bytes queue, and the holding register shows
  // busy until the last of them has started.
  EXPECT_LT(MonotonicUs() - start, static_cast<std::int64_t>(2 * charUs));
  EXPECT_EQ(port->PortIn(kCom1 + kRegLsr) & 0x60, 0);
  EXPECT_TRUE(ServiceUntil(*port, [&] { return (port->PortIn(kCom1 + kRegLsr) & 0x20) != 0; }));
  // Byte n cannot start before n character times have passed.
  EXPECT_GE(MonotonicUs() - start, static_cast<std::int64_t>((sent.size() - 1) * charUs));
  EXPECT_TRUE(ServiceUntil(*port, [&] { return (port->PortIn(kCom1 + kRegLsr) & 0x60) == 0x60; }));
  EXPECT_EQ(pty.Receive(sent.size()), sent);
}

TEST(SerialDevice, BytesFromTheFarEndAreRead) {
  Pty pty;
  std::string error;
  auto port = OpenDevicePort(pty.path, kCom1, error);
  ASSERT_TRUE(port) << error;
  pty.Send("before the channel opened");
  ASSERT_TRUE(ServiceUntil(*port, [&] { return port->Waiting() == 0; }));
  ASSERT_EQ(port->Open(":110,N,7,2,RS,CS0,DS0"), kOk);
  // 0xFF and 0 are ordinary bytes, not the start of an error mark.
  const std::string text = std::string("CQ CQ DE N0CALL\r\n\xFF\x00\xFF\xFF K", 23);
  pty.Send(text);
  std::vector<int> errors;
  EXPECT_EQ(ReadAll(*port, text.size(), &errors), text);
  std::string codes;
  for (int i = 0; i < 32; ++i) codes.push_back(static_cast<char>(i));
  pty.Send(codes);
  EXPECT_EQ(ReadAll(*port, codes.size(), &errors), codes);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(port->PortIn(kCom1 + kRegLsr) & 0x01, 0);
  pty.Send("R");
  EXPECT_TRUE(ServiceUntil(*port, [&] { return (port->PortIn(kCom1 + kRegLsr) & 0x01) != 0; }));
}

TEST(SerialDevice, MoreThanTheQueueHoldsWaitsInTheKernelAndNothingIsLost) {
  Pty pty;
  std::string error;
  auto port = OpenDevicePort(pty.path, kCom1, error);
  ASSERT_TRUE(port) << error;
  ASSERT_EQ(port->Open(":110,N,7,2,RS,CS0,DS0"), kOk);
  // More than the queue holds, while nobody reads the queue: it fills to
  // the brim and the rest stays with the kernel.
  std::string sent;
  for (int i = 0; i < 10; ++i) {
    std::string chunk;
    for (int j = 0; j < 500; ++j) chunk.push_back(static_cast<char>('A' + (i * 500 + j) % 26));
    pty.Send(chunk);
    sent += chunk;
    ServiceUntil(*port, [&] {
      return port->Waiting() >= static_cast<int>(std::min<std::size_t>(sent.size(), InputQueue::kCapacity));
    });
  }
  EXPECT_EQ(port->Waiting(), static_cast<int>(InputQueue::kCapacity));
  // With the queue full the device is not asked for more, so the wait
  // sleeps (watched for input, it would wake at once again and again).
  int woken = 0;
  for (int i = 0; i < 20; ++i) {
    std::vector<pollfd> fds;
    port->AddPollFds(fds);
    if (poll(fds.data(), fds.size(), 10) > 0) ++woken;
    port->Service(fds.data(), fds.size());
  }
  EXPECT_EQ(woken, 0) << "a full queue still wakes the wait";
  // Reading makes room, and the rest comes in order.
  std::string got;
  ServiceUntil(*port, [&] {
    std::uint8_t b = 0;
    while (port->Waiting() > 0) {
      EXPECT_EQ(port->Read(b), kOk);
      got.push_back(static_cast<char>(b));
    }
    return got.size() >= sent.size();
  });
  EXPECT_EQ(got, sent);

  // The queue itself still reports an overflow once, should anything put
  // more into it than it holds.
  InputQueue queue;
  for (std::size_t i = 0; i < InputQueue::kCapacity + 3; ++i) queue.Put('Z');
  std::uint8_t b = 0;
  EXPECT_EQ(queue.Read(b), kErrCommOverflow);
  int ok = 0;
  while (queue.Read(b) == kOk) ++ok;
  EXPECT_EQ(ok, static_cast<int>(InputQueue::kCapacity));
  EXPECT_EQ(queue.Read(b), kErrInputPastEnd);
}

TEST(SerialDevice, ASecondOpenOfTheSameDeviceIsRefused) {
  Pty pty;
  std::string error;
  auto first = OpenDevicePort(pty.path, kCom1, error);
  ASSERT_TRUE(first) << error;
  auto second = OpenDevicePort(pty.path, 0x2F8, error);
  EXPECT_FALSE(second);
  EXPECT_NE(error.find("in use"), std::string::npos) << error;
  // Once the first lets go, the device can be had again.
  first.reset();
  error.clear();
  EXPECT_TRUE(OpenDevicePort(pty.path, 0x2F8, error)) << error;
}

std::string FileText(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(SerialDevice, TheLockFileClaimsTheDeviceForOtherPrograms) {
  Pty pty;
  const std::string lockFile = DevicePort::LockFileName(pty.path);
  ASSERT_EQ(lockFile, "/var/lock/LCK.." + pty.path.substr(5, 3) + "_" + pty.path.substr(9));
  if (access("/var/lock", W_OK) != 0) GTEST_SKIP() << "no lock folder to write in";
  char ours[16];
  std::snprintf(ours, sizeof ours, "%10d\n", static_cast<int>(getpid()));

  std::string error;
  auto port = OpenDevicePort(pty.path, kCom1, error);
  ASSERT_TRUE(port) << error;
  EXPECT_EQ(FileText(lockFile), ours);
  port.reset();
  EXPECT_NE(access(lockFile.c_str(), F_OK), 0);

  // Held by a program that is running: refused, and its lock left alone.
  std::ofstream(lockFile) << "         1\n";
  EXPECT_FALSE(OpenDevicePort(pty.path, kCom1, error));
  EXPECT_NE(error.find("process 1"), std::string::npos) << error;
  EXPECT_EQ(FileText(lockFile), "         1\n");

  // Left by a program that is gone: taken over.
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  std::ofstream(lockFile) << child << "\n";
  error.clear();
  port = OpenDevicePort(pty.path, kCom1, error);
  EXPECT_TRUE(port) << error;
  EXPECT_EQ(FileText(lockFile), ours);
  port.reset();
  unlink(lockFile.c_str());
}

TEST(SerialDevice, AMissingOrWrongDeviceIsRefusedWithAReason) {
  std::string error;
  EXPECT_FALSE(OpenDevicePort("/nonexistent/ttyS9", kCom1, error));
  EXPECT_NE(error.find("/nonexistent/ttyS9"), std::string::npos);
  error.clear();
  EXPECT_FALSE(OpenDevicePort("/dev/null", kCom1, error));
  EXPECT_NE(error.find("not a serial device"), std::string::npos) << error;
}

TEST(SerialDevice, ADeviceThatGoesAwayIsRetriedAndComesBack) {
  // The port knows the device by a name that can be pointed at a new
  // pseudo-terminal, as a USB adapter gets its name back when replugged.
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("serial_device_test." + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path link = dir / "ttyRADIO";
  auto first = std::make_unique<Pty>();
  fs::create_symlink(first->path, link);

  std::string error;
  auto port = OpenDevicePort(link.string(), kCom1, error);
  ASSERT_TRUE(port) << error;
  ASSERT_EQ(port->Open(":110,N,7,2,RS,CS0,DS0"), kOk);
  Program(*port, 0x04, 2504);
  EXPECT_EQ(port->TakeNotice(), "COM1: NO MODEM LINES");
  EXPECT_EQ(port->TakeNotice(), "COM1: NO 5-BIT CODES ON THIS ADAPTER");

  first->CloseMaster();
  close(first->slave);
  first->slave = -1;
  ASSERT_TRUE(ServiceUntil(*port, [&] { return !HasDevice(*port); }));
  EXPECT_EQ(port->TakeNotice(), "COM1 DEVICE LOST");
  // No hang and nothing to read: writes wait for the device (sending is
  // held), waits stay bounded.
  const std::int64_t before = MonotonicUs();
  EXPECT_EQ(port->Write(0x1F), kOk);
  EXPECT_EQ(port->Hold(), SendHold::kLineDown);
  EXPECT_EQ(port->Waiting(), 0);
  EXPECT_LT(MonotonicUs() - before, 1000000);
  EXPECT_GT(port->NextDeadlineUs(), before);
  EXPECT_LE(port->NextDeadlineUs(), before + 1500000);

  Pty second;
  fs::remove(link);
  fs::create_symlink(second.path, link);
  ASSERT_TRUE(ServiceUntil(*port, [&] { return HasDevice(*port); }));
  EXPECT_EQ(port->TakeNotice(), "COM1 DEVICE BACK");
  // The registers were applied to the new device.
  const DeviceReadBack rb = Settings(second);
  EXPECT_EQ(rb.outputSpeed, 46u);
  EXPECT_NE(rb.cflag & kCstopb, 0u);
  EXPECT_EQ(port->Write(0x03), kOk);
  EXPECT_EQ(second.Receive(2), "\x1F\x03") << "what waited goes first, once";
  second.Send("E");
  EXPECT_EQ(ReadAll(*port, 1), "E");

  port.reset();
  fs::remove_all(dir);
}

}  // namespace
}  // namespace platform::host
