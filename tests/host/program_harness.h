// The whole program under a pseudo-terminal, in a folder of its own: the
// test side of the keyboard and screen. Start() runs the built binary with
// forkpty; what it draws is collected by the waits, which read until a
// condition holds, the program ends or patience runs out.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace rtty::testing {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Bounds on waiting for the program; generous, never a measure of speed.
inline constexpr auto kPatience = std::chrono::seconds(20);

class Program {
 public:
  Program() {
    std::string pattern = (fs::temp_directory_path() / "veltanorisk-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) folder_ = pattern;
  }
  ~Program() {
    Kill();
    if (master_ >= 0) close(master_);
    std::error_code ec;
    if (!folder_.empty()) fs::remove_all(folder_, ec);
  }

  const std::string& folder() const { return folder_; }
  void SetTerm(std::string term) { term_ = std::move(term); }
  void WriteFile(const std::string& name, const std::string& text) {
    std::ofstream(fs::path(folder_) / name, std::ios::binary) << text;
  }
  // A file of the program's folder, or empty when there is none.
  std::string ReadFile(const std::string& name) const {
    std::ifstream in(fs::path(folder_) / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // Start the binary with args on a terminal of rows x cols.
  void Start(const std::vector<std::string>& args, int rows = 25, int cols = 80) {
    struct winsize ws {};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    Kill();  // a program started before goes first
    if (master_ >= 0) close(master_);
    master_ = -1;
    const pid_t parent = getpid();
    // What the terminal was like before the program took it, read before
    // the program starts (it may take the terminal before the parent looks).
    int slave = -1;
    ASSERT_EQ(openpty(&master_, &slave, nullptr, nullptr, &ws), 0);
    tcgetattr(master_, &before_);
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      close(master_);
      if (login_tty(slave) != 0) _exit(123);
      // Should the test die first (a crash, a time-out's SIGKILL), the
      // program goes with it.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(122);
      if (chdir(folder_.c_str()) != 0) _exit(120);
      setenv("TERM", term_.c_str(), 1);
      setenv("LANG", "C.UTF-8", 1);
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(VELTANORISK_BINARY));
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(VELTANORISK_BINARY, argv.data());
      _exit(121);
    }
    close(slave);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  }

  void Send(const std::string& bytes) { ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }

  // Read output until seen(output) holds, the program ends or patience runs out.
  bool WaitFor(const std::function<bool(const std::string&)>& seen) {
    const auto end = Clock::now() + kPatience;
    while (!seen(output_)) {
      if (Clock::now() > end || !ReadSome(100)) return seen(output_);
    }
    return true;
  }
  bool WaitForText(const std::string& text) {
    return WaitFor([&](const std::string& out) { return out.find(text) != std::string::npos; });
  }

  // Still running after reading for a moment.
  bool RunningAfter(int ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) ReadSome(20);
    return waitpid(pid_, nullptr, WNOHANG) == 0;
  }

  // Wait for the end; the wait status, or -1 when it did not end.
  int WaitExit() {
    const auto end = Clock::now() + kPatience;
    for (;;) {
      int status = 0;
      const pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        pid_ = -1;
        while (ReadSome(50)) {
        }
        return status;
      }
      if (Clock::now() > end) return -1;
      ReadSome(20);
    }
  }

  // The program ended at once (SIGKILL) and reaped; nothing if not running.
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }

  pid_t pid() const { return pid_; }
  int master() const { return master_; }
  const std::string& output() const { return output_; }
  const struct termios& before() const { return before_; }

 private:
  // False once the terminal has no writer left.
  bool ReadSome(int ms) {
    struct pollfd p {master_, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return true;
    char buf[4096];
    const ssize_t n = read(master_, buf, sizeof buf);
    if (n > 0) {
      output_.append(buf, static_cast<size_t>(n));
      return true;
    }
    return n < 0 && (errno == EAGAIN || errno == EINTR);
  }

  std::string folder_;
  std::string term_ = "xterm";
  pid_t pid_ = -1;
  int master_ = -1;
  std::string output_;
  struct termios before_ {};
};

// F3 and the answers that open a receive file: its name, and whether it is
// kept in the compressed form. Done once the status row names the file.
inline ::testing::AssertionResult OpenReceiveFile(Program& p, const std::string& name, bool compressed) {
  if (!p.WaitForText("RX FLE")) return ::testing::AssertionFailure() << "no key labels";
  const std::size_t from = p.output().size();
  auto after = [&](const std::string& text) {
    return p.WaitFor([&](const std::string& out) { return out.find(text, from) != std::string::npos; });
  };
  p.Send("\x1bOR");  // F3
  if (!after("ENTER FILENAME FOR RECEIVING")) return ::testing::AssertionFailure() << "no question for the name";
  p.Send(name + "\r");
  if (!after("DO YOU WANT COMPRESSION")) return ::testing::AssertionFailure() << "no question on compression";
  p.Send(compressed ? "Y\r" : "N\r");
  if (!after("RX-" + name)) return ::testing::AssertionFailure() << "the status row never named " << name;
  return ::testing::AssertionSuccess();
}

// The program started with args in a folder whose PARMS.RTY is parms, past
// the title, once the key labels show.
inline void StartOnMainScreen(Program& p, const std::string& parms, const std::vector<std::string>& args) {
  p.WriteFile("PARMS.RTY", parms);
  p.Start(args);
  ASSERT_TRUE(p.WaitForText("Press any key to start")) << p.output();
  p.Send(" ");
  ASSERT_TRUE(p.WaitForText("RX FLE")) << "no key labels\n" << p.output();
}

// Received text as the receive file keeps it, without its line ends and
// the file's closing byte 26.
inline std::string Bare(const std::string& s) {
  std::string out;
  for (const char c : s)
    if (c != '\r' && c != '\n' && c != '\x1a') out += c;
  return out;
}

// Printable traffic of size bytes, numbered line by line.
inline std::string Traffic(std::size_t size) {
  std::string text;
  for (int n = 1; text.size() < size; ++n) {
    char line[80];
    std::snprintf(line, sizeof line, "%05d THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 0123456789\r\n", n);
    text += line;
  }
  text.resize(size);
  return text;
}

// F5 and y: the program ends by itself, status 0.
inline void Quit(Program& p) {
  p.Send("\x1b[15~");
  ASSERT_TRUE(p.WaitForText("QUIT")) << p.output();
  p.Send("y");
  const int status = p.WaitExit();
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace rtty::testing
