// Stand-in channels until the serial device and the simulated line are in:
// the simulated line loops every byte straight back, devices are refused.
// This file goes when serial_device.cpp and sim_line.cpp arrive.
#include <time.h>

#include <deque>

#include "platform/host/serial_port.h"

namespace platform::host {

std::int64_t MonotonicUs() {
  struct timespec ts {};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

namespace {

class LoopPort : public SerialPort {
 public:
  explicit LoopPort(std::uint16_t base) : uart_(base) {}
  Uart8250& uart() override { return uart_; }
  std::uint8_t PortIn(std::uint16_t port) override { return uart_.In(port, MonotonicUs()); }
  void PortOut(std::uint16_t port, std::uint8_t value) override { uart_.Out(port, value, MonotonicUs()); }
  int Open(std::string_view) override { return 0; }
  void Close() override {}
  int Waiting() override { return static_cast<int>(queue_.size()); }
  int Read(std::uint8_t& byte) override {
    if (queue_.empty()) return 62;
    byte = queue_.front();
    queue_.pop_front();
    return 0;
  }
  int Write(std::uint8_t byte) override {
    queue_.push_back(byte);
    return 0;
  }
  int PollFd() const override { return -1; }
  std::int64_t NextDeadlineUs() const override { return -1; }
  void Service() override {}
  std::string TakeNotice() override { return {}; }

 private:
  Uart8250 uart_;
  std::deque<std::uint8_t> queue_;
};

}  // namespace

std::unique_ptr<SerialPort> OpenDevicePort(const std::string& path, std::uint16_t, std::string& error) {
  error = "cannot open " + path + ": serial devices are not supported yet";
  return nullptr;
}

std::unique_ptr<SerialPort> OpenSimPort(std::uint16_t base, const std::string&, std::string&) {
  return std::make_unique<LoopPort>(base);
}

}  // namespace platform::host
