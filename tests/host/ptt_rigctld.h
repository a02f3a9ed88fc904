// A real rigctld with hamlib's dummy rig, started by a test on a free
// port of 127.0.0.1: the far end of the rigctld and hamlib PTTs, asked
// for the rig's PTT with the protocol's "t". It ends with the test, or
// with the test program should that die first.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace rtty::testing {

class Rigctld {
 public:
  static bool Installed() { return std::system("command -v rigctld >/dev/null 2>&1") == 0; }

  // A port of 127.0.0.1 that nothing listens on just now.
  static std::string FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return std::to_string(ntohs(a.sin_port));
  }

  Rigctld() : port_(FreePort()) {}
  ~Rigctld() { Stop(); }

  const std::string& port() const { return port_; }

  // Starts it on port(); true once it takes connections.
  bool Start() {
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      execlp("rigctld", "rigctld", "-m", "1", "-P", "RIG", "-T", "127.0.0.1", "-t", port_.c_str(), nullptr);
      _exit(127);
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
      if (Ptt() >= 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  void Stop() {
    Disconnect();
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  // The rig's PTT as rigctld has it: 0 or 1, or -1 when it does not answer.
  int Ptt() const {
    const std::string answer = Ask("t\n");
    if (answer == "0\n") return 0;
    if (answer == "1\n") return 1;
    return -1;
  }

  // Connections established to it just now (the test's own among them),
  // as the kernel lists them.
  int Connections() const {
    std::ifstream tcp("/proc/net/tcp");
    char wanted[16];
    std::snprintf(wanted, sizeof wanted, ":%04X", std::stoi(port_));
    int n = 0;
    std::string line;
    std::getline(tcp, line);
    while (std::getline(tcp, line)) {
      std::istringstream words(line);
      std::string slot, local, remote, state;
      words >> slot >> local >> remote >> state;
      if (local.size() > 5 && local.substr(local.size() - 5) == wanted && state == "01") ++n;
    }
    return n;
  }

  // Asks until the PTT reads want, with generous patience.
  bool WaitPtt(int want) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
      if (Ptt() == want) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  // One command on the test's own connection, made at the first question
  // and again after a failure; the first line of the answer. A connection
  // a question is not wanted: rigctld listens with a backlog of four and
  // refuses connections while its threads catch up.
  std::string Ask(const std::string& command) const {
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (fd_ < 0) fd_ = Connect();
      std::string answer;
      if (fd_ >= 0 && send(fd_, command.data(), command.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(command.size())) {
        pollfd p{fd_, POLLIN, 0};
        char c;
        // Byte by byte, so that nothing of a later answer is read here.
        while (poll(&p, 1, 5000) == 1 && recv(fd_, &c, 1, 0) == 1) {
          answer.push_back(c);
          if (c == '\n') return answer;
        }
      }
      Disconnect();
    }
    return {};
  }

 private:
  int Connect() const {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(std::stoi(port_)));
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
    close(fd);
    return -1;
  }
  void Disconnect() const {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

  std::string port_;
  mutable int fd_ = -1;
  pid_t pid_ = -1;
};

}  // namespace rtty::testing
