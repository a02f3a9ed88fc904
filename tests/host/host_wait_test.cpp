// The host's one wait: one poll for every member, each serviced with its
// own entries in the order it joined, deadlines, members that join or
// leave while a wait is under way, and lines held while they stream.
#include "platform/host/host_wait.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "platform/host/monotonic.h"

namespace platform::host {
namespace {

// A pipe; the member watches its read end.
struct Pipe {
  int fd[2] = {-1, -1};
  Pipe() { EXPECT_EQ(pipe2(fd, O_NONBLOCK | O_CLOEXEC), 0); }
  ~Pipe() {
    for (int f : fd) ::close(f);
  }
  void Put(const std::string& bytes) {
    ASSERT_EQ(::write(fd[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }
  // Reads what is there; the count.
  int Drain() {
    char buf[256];
    const ssize_t n = ::read(fd[0], buf, sizeof buf);
    return n > 0 ? static_cast<int>(n) : 0;
  }
};

struct Member : WaitMember {
  Member(std::string name, std::string& log) : name(std::move(name)), log(log) {}
  void AddPollFds(std::vector<pollfd>& fds) override {
    if (pipe) fds.push_back({pipe->fd[0], POLLIN, 0});
    fds.push_back({-1, POLLIN, 0});  // a second entry: the member gets its own back
  }
  void Service(const pollfd* fds, std::size_t count, std::int64_t nowUs) override {
    EXPECT_EQ(count, pipe ? 2u : 1u) << name;
    const bool readable = pipe && (fds[0].revents & POLLIN);
    log += name + (readable ? "+ " : " ");
    if (readable) pipe->Drain();
    serviced = nowUs;
    if (then) then();
  }
  std::int64_t NextDeadlineUs(std::int64_t) override { return deadline; }

  std::string name;
  std::string& log;
  Pipe* pipe = nullptr;
  std::int64_t deadline = -1;
  std::int64_t serviced = -1;
  std::function<void()> then;
};

TEST(HostWait, EveryMemberIsServicedInJoinOrderWithItsOwnEntries) {
  std::string log;
  Pipe pa, pc;
  Member a("a", log), b("b", log), c("c", log);
  a.pipe = &pa;
  c.pipe = &pc;
  HostWait wait;
  wait.Join(a);
  wait.Join(b);
  wait.Join(c);
  wait.Join(a);  // once is enough
  pc.Put("x");
  const std::int64_t now = wait.Wait(true, false);  // c is readable: no wait
  EXPECT_EQ(log, "a b c+ ");
  EXPECT_EQ(c.serviced, now);

  log.clear();
  b.deadline = MonotonicUs();  // due: a blocking wait ends at once
  wait.Wait(true, false);
  EXPECT_EQ(log, "a b c ");

  log.clear();
  wait.Leave(b);
  pa.Put("y");
  wait.Wait(false, false);
  EXPECT_EQ(log, "a+ c ");
}

TEST(HostWait, AStoppingWaitPollsNothingButServicesEveryMember) {
  std::string log;
  Pipe p;
  Member a("a", log);
  a.pipe = &p;
  HostWait wait;
  wait.Join(a);
  p.Put("x");
  wait.Wait(true, true);
  EXPECT_EQ(log, "a ") << "no wait and nothing read";
}

TEST(HostWait, MembersJoinForTheNextWaitAndLeaveAtOnce) {
  std::string log;
  Pipe p;
  Member a("a", log), b("b", log), c("c", log);
  HostWait wait;
  wait.Join(a);
  wait.Join(b);
  // a takes a connection (c) and closes another (b) while serviced.
  a.then = [&] {
    wait.Join(c);
    wait.Leave(b);
    a.then = nullptr;
  };
  wait.Wait(false, false);
  EXPECT_EQ(log, "a ") << "b left before its turn, c comes next time";
  log.clear();
  c.pipe = &p;
  p.Put("x");
  wait.Wait(false, false);
  EXPECT_EQ(log, "a c+ ");
}

// A line over a pipe: what a look finds goes into its input queue.
class PipeLine : public SerialPort {
 public:
  explicit PipeLine(Pipe& pipe) : pipe_(pipe) {}
  Uart8250& uart() override { return uart_; }
  std::uint8_t PortIn(std::uint16_t) override { return 0; }
  void PortOut(std::uint16_t, std::uint8_t) override {}
  int Open(std::string_view) override { return 0; }
  void Close() override {}
  int Waiting() override { return waiting_; }
  int Read(std::uint8_t&) override { return 0; }
  int Write(std::uint8_t) override { return 0; }
  void AddPollFds(std::vector<pollfd>& fds) override { fds.push_back({pipe_.fd[0], POLLIN, 0}); }
  void Service(const pollfd* fds, std::size_t count) override {
    looks_ += count == 1 && (fds[0].revents & POLLIN) ? 1 : 0;
    if (count == 1 && (fds[0].revents & POLLIN)) waiting_ += pipe_.Drain();
  }
  std::int64_t NextDeadlineUs() override { return -1; }
  std::string TakeNotice() override { return {}; }
  int looks() const { return looks_; }

 private:
  Pipe& pipe_;
  Uart8250 uart_{0x3F8};
  int waiting_ = 0;
  int looks_ = 0;
};

TEST(HostWait, AStreamingLineIsHeldUntilTheFrameWhileOtherMembersAreNot) {
  std::string log;
  Pipe linePipe, keys;
  PipeLine line(linePipe);
  Member keyboard("k", log);
  keyboard.pipe = &keys;
  HostWait wait;
  wait.JoinLine(line);
  wait.Join(keyboard);

  // One byte drawn at once: not a stream.
  wait.Drawn(MonotonicUs() - HostWait::kFrameUs);
  linePipe.Put("a");
  wait.Wait(true, false);
  EXPECT_EQ(line.Waiting(), 1);
  EXPECT_FALSE(wait.Paced());
  // Several bytes in one look within a frame of the last draw (ahead of
  // now, so that a slow machine cannot make the look late): a stream.
  wait.Drawn(MonotonicUs() + 60000000);
  linePipe.Put("bcd");
  wait.Wait(false, false);
  EXPECT_EQ(line.Waiting(), 4);
  ASSERT_TRUE(wait.Paced());

  // Paced, with the next frame far off: a key ends the wait, the line is
  // left to gather.
  wait.Drawn(MonotonicUs() + 60000000);
  linePipe.Put("ef");
  keys.Put("k");
  log.clear();
  wait.Wait(true, false);
  EXPECT_EQ(log, "k+ ");
  EXPECT_EQ(line.Waiting(), 4) << "held";
  EXPECT_TRUE(wait.Paced()) << "a look that did not read the line changes nothing";
  // The frame is up: the line is read in one go.
  wait.Drawn(MonotonicUs() - HostWait::kFrameUs);
  wait.Wait(true, false);
  EXPECT_EQ(line.Waiting(), 6);
  EXPECT_EQ(line.looks(), 3);
}

}  // namespace
}  // namespace platform::host
