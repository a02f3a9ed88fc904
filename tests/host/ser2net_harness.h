// A terminal server on this machine for the tests: ser2net on 127.0.0.1,
// on a free port, in front of a pseudo-terminal that plays the serial
// device at the remote station. The test holds both ends of the
// pseudo-terminal: the master is the radio side of the line, the slave
// stays open so its settings can be read back after the terminal
// programmed them. Stop() ends ser2net with SIGTERM; Start() again brings
// it back on the same port, as a restarted server would.
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/host/lines/device/termios_map.h"

namespace rtty::testing {

class Ser2Net {
 public:
  enum Mode { kRfc2217, kRaw };
  static constexpr auto kPatience = std::chrono::seconds(10);

  explicit Ser2Net(Mode mode) : mode_(mode) {
    std::string pattern = (std::filesystem::temp_directory_path() / "ser2net-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) folder_ = pattern;
    char name[128] = {};
    if (openpty(&master_, &slave_, name, nullptr, nullptr) == 0) {
      fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
      platform::host::MakeRaw(slave_);
      std::filesystem::create_symlink(name, folder_ + "/line");
    }
    port_ = FreePort();
  }
  ~Ser2Net() {
    Stop();
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
  }

  int port() const { return port_; }
  int master() const { return master_; }
  int slave() const { return slave_; }
  std::string Address() const {
    return (mode_ == kRfc2217 ? "rfc2217://127.0.0.1:" : "tcp:127.0.0.1:") + std::to_string(port_);
  }

  // Start ser2net and wait until it takes connections; false when it
  // cannot be run.
  bool Start() {
    if (master_ < 0 || port_ <= 0) return false;
    {
      std::ofstream config(folder_ + "/ser2net.yaml");
      config << "connection: &line\n"
             << "  accepter: " << (mode_ == kRfc2217 ? "telnet(rfc2217),tcp," : "tcp,") << "127.0.0.1," << port_
             << "\n"
             << "  connector: serialdev," << folder_ << "/line,9600n81,local\n"
             << "  options:\n"
             << "    kickolduser: true\n";
    }
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      const int log = open((folder_ + "/ser2net.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      if (log >= 0) {
        dup2(log, 1);
        dup2(log, 2);
      }
      const std::string config = folder_ + "/ser2net.yaml", pid = folder_ + "/ser2net.pid";
      execlp("ser2net", "ser2net", "-n", "-d", "-c", config.c_str(), "-P", pid.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    const auto until = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < until) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      if (Listening()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    const auto until = std::chrono::steady_clock::now() + kPatience;
    while (waitpid(pid_, nullptr, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > until) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
  }

  // What the radio side sends into the line.
  void Send(const std::string& bytes) const {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // What reached the radio side, reading until count bytes came or
  // patience ran out; pump runs between reads (the terminal's own wait).
  template <typename Pump>
  std::string Receive(std::size_t count, Pump pump) const {
    std::string got;
    const auto until = std::chrono::steady_clock::now() + kPatience;
    while (got.size() < count && std::chrono::steady_clock::now() < until) {
      pump();
      char buffer[256];
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }
  // The line's settings as the pseudo-terminal holds them.
  platform::host::DeviceReadBack Settings() const {
    platform::host::DeviceReadBack rb;
    platform::host::ReadLineSettings(slave_, rb);
    return rb;
  }
  std::string Log() const {
    std::ifstream in(folder_ + "/ser2net.log");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // A port on 127.0.0.1 that nothing listens on (for the moment).
  static int FreePort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = -1;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
      port = ntohs(a.sin_port);
    close(s);
    return port;
  }

 private:
  bool Listening() const {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port_));
    const bool up = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    return up;
  }

  Mode mode_;
  std::string folder_;
  int master_ = -1;
  int slave_ = -1;
  int port_ = -1;
  pid_t pid_ = -1;
};

// A test with an RFC 2217 ser2net of its own, skipped where ser2net
// cannot be run.
struct Rfc2217ServerTest : ::testing::Test {
  Ser2Net server{Ser2Net::kRfc2217};
  void SetUp() override {
    if (!server.Start()) GTEST_SKIP() << "ser2net cannot be run here:\n" << server.Log();
  }
};

}  // namespace rtty::testing
