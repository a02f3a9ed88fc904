// The XML-RPC server itself on a real socket, driven by its own wait: a
// peer that sends a flood of requests in one write.
#include "platform/host/xmlrpc/server/xmlrpc_service.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/monotonic.h"

namespace platform::host {
namespace {

std::string Post(const std::string& method, bool close = false) {
  const std::string body = "<methodCall><methodName>" + method + "</methodName></methodCall>";
  return "POST / HTTP/1.1\r\n" + std::string(close ? "Connection: close\r\n" : "") +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The server's wait, run on a stack of its own filled with a pattern
// beforehand, until stop: how deep that stack was used.
class PatternedStack {
 public:
  static constexpr std::size_t kSize = 4 << 20;
  static constexpr unsigned char kFill = 0xA5;

  PatternedStack() : base_(static_cast<unsigned char*>(std::aligned_alloc(4096, kSize))) {}
  ~PatternedStack() { std::free(base_); }

  std::size_t Run(XmlRpcService& server, const std::atomic<bool>& stop) {
    std::memset(base_, kFill, kSize);
    Job job{&server, &stop};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstack(&attr, base_, kSize);
    pthread_t thread;
    EXPECT_EQ(pthread_create(&thread, &attr, &Pump, &job), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    // The stack grows down: the lowest byte written marks its depth.
    std::size_t untouched = 0;
    while (untouched < kSize && base_[untouched] == kFill) ++untouched;
    return kSize - untouched;
  }

 private:
  struct Job {
    XmlRpcService* server;
    const std::atomic<bool>* stop;
  };
  static void* Pump(void* arg) {
    const Job& job = *static_cast<Job*>(arg);
    while (!job.stop->load()) {
      std::vector<pollfd> fds;
      job.server->AddPollFds(fds);
      poll(fds.data(), fds.size(), 20);
      job.server->Service(fds.data(), fds.size(), MonotonicUs());
    }
    return nullptr;
  }

  unsigned char* base_;
};

// A connection to the server, reading with a bound on each wait.
int Connect(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0) << std::strerror(errno);
  const timeval patience{20, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
  return fd;
}

// What the server sends until it closes the connection, or until count
// answers have come.
std::string ReadAnswers(int fd, std::size_t count) {
  static const std::string kEnd = "</methodResponse>";
  std::string got;
  std::size_t answers = 0, counted = 0;
  char buffer[65536];
  for (;;) {
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return got;
    got.append(buffer, static_cast<std::size_t>(n));
    for (std::size_t at; (at = got.find(kEnd, counted)) != std::string::npos; counted = at + kEnd.size()) ++answers;
    if (answers >= count) return got;
  }
}

TEST(XmlRpcServer, ManyRequestsInOneWriteAreAnsweredInOrderOnAStackThatDoesNotGrow) {
  std::string error;
  auto server = XmlRpcService::Listen(XmlRpcAddress{"127.0.0.1", 0}, "veltanorisk", "1.2", error);
  ASSERT_TRUE(server) << error;
  PatternedStack stack;
  const int fd = Connect(server->port());

  // One request: the stack one answer takes.
  std::atomic<bool> stop{false};
  std::size_t one = 0;
  {
    std::thread pump([&] { one = stack.Run(*server, stop); });
    const std::string request = Post("fldigi.name");
    EXPECT_EQ(send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    EXPECT_NE(ReadAnswers(fd, 1).find("<string>veltanorisk</string>"), std::string::npos);
    stop = true;
    pump.join();
  }

  // Then a flood in one write, names and versions by turns, each answered
  // at once; the last closes the connection.
  constexpr int kRequests = 10000;
  std::string flood;
  for (int i = 0; i < kRequests; ++i)
    flood += Post(i % 2 ? "fldigi.version" : "fldigi.name", i == kRequests - 1);
  std::string answers;
  std::size_t many = 0;
  stop = false;
  {
    std::thread pump([&] { many = stack.Run(*server, stop); });
    std::thread writer([&] { EXPECT_EQ(send(fd, flood.data(), flood.size(), MSG_NOSIGNAL), ssize_t(flood.size())); });
    answers = ReadAnswers(fd, kRequests + 1);  // to the close
    writer.join();
    stop = true;
    pump.join();
  }
  close(fd);

  int count = 0;
  std::size_t at = 0;
  for (std::size_t next; (next = answers.find("<string>", at)) != std::string::npos; at = next + 1, ++count) {
    const std::string expected = count % 2 ? "<string>1.2</string>" : "<string>veltanorisk</string>";
    if (answers.compare(next, expected.size(), expected) != 0) {
      ADD_FAILURE() << "answer " << count << " out of order: " << answers.substr(next, 40);
      break;
    }
  }
  EXPECT_EQ(count, kRequests);
  // The answers are written one after another, never each from within the
  // last: the flood takes no more stack than one request did.
  EXPECT_LE(many, one + 4096) << "one request took " << one << " bytes of stack, the flood " << many;
}

// The server's wait in this thread until done() holds (bounded).
template <typename Done>
bool PumpUntil(XmlRpcService& server, Done done) {
  for (int turn = 0; turn < 1000; ++turn) {
    if (done()) return true;
    std::vector<pollfd> fds;
    server.AddPollFds(fds);
    poll(fds.data(), fds.size(), 20);
    server.Service(fds.data(), fds.size(), MonotonicUs());
  }
  return false;
}

TEST(XmlRpcServer, TheTerminalsTextIsAnsweredInUtf8) {
  std::string error;
  auto server = XmlRpcService::Listen(XmlRpcAddress{"127.0.0.1", 0}, "veltanorisk", "1.2", error);
  ASSERT_TRUE(server) << error;
  const int fd = Connect(server->port());
  const std::string request = Post("log.get_call", true);
  ASSERT_EQ(send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
  RemoteCall call;
  ASSERT_TRUE(PumpUntil(*server, [&] { return server->TakeCall(call); }));
  EXPECT_EQ(call.method, "log.get_call");
  // Code page 437: 0x82 is e acute, 0xE1 sharp s, 0xC4 a box-drawing line.
  server->Answer(call.id, RemoteAnswer{std::string("R\x82SUM\xE1 \xC4"), false, {}});
  std::string answer;
  std::thread reader([&] { answer = ReadAnswers(fd, 2); });
  PumpUntil(*server, [&] { return server->connections() == 0; });
  reader.join();
  close(fd);
  EXPECT_NE(answer.find("<string>R\u00e9SUM\u00df \u2500</string>"), std::string::npos) << answer;
}

}  // namespace
}  // namespace platform::host
