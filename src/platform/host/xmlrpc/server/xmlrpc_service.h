// The terminal's XML-RPC server, for a logger that drives it (--xmlrpc):
// the module's side of XmlRpcServer.
//
// Principles: one member of the host's one wait, no thread. The listening
// socket and every connection are non-blocking and watched by the wait;
// each wake-up accepts what is waiting, reads one buffer's worth from each
// readable connection and writes what the socket takes. A request is read
// whole (HttpRequestReader, which bounds head and body), parsed by
// xmlrpc-c, and becomes a RemoteCall that waits for the terminal, which
// takes it at its next step boundary (TakeCall) and answers (Answer); the
// answer goes back as the XML-RPC response, a fault for a failed call.
// While its call waits, a connection reads nothing more. The name and
// version of the program are answered here, as they touch nothing of the
// terminal.
//
// Bounds: kMaxConnections at once (a new one beyond them pushes out the
// connection that has been waiting longest for a request of its own, or
// is closed itself); a peer has kPeerTimeoutUs to send a whole request
// from when it connected or its last answer went, and as long again to
// take an answer; a request too large, or no HTTP or no XML-RPC, is
// answered with an error status or a fault and, where the connection can
// no longer be trusted, closed (after a short drain, see kDrainUs).
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/xmlrpc/server/http_request.h"
#include "platform/host/xmlrpc/xmlrpc_server.h"

namespace platform::host {

class XmlRpcService final : public XmlRpcServer {
 public:
  static constexpr std::size_t kMaxConnections = 8;
  static constexpr std::int64_t kPeerTimeoutUs = 10'000'000;
  static constexpr std::size_t kReadChunk = 16 * 1024;
  // How long a connection being closed still takes (and drops) what its
  // peer sends, so that the answer is not lost to a reset.
  static constexpr std::int64_t kDrainUs = 2'000'000;

  // Listen on address; null with a reason in error. name and version answer
  // fldigi.name and fldigi.version.
  static std::unique_ptr<XmlRpcService> Listen(const XmlRpcAddress& address, std::string name,
                                               std::string version, std::string& error);
  ~XmlRpcService() override;
  XmlRpcService(const XmlRpcService&) = delete;
  XmlRpcService& operator=(const XmlRpcService&) = delete;

  // The port listened on (the one asked for, or the one given for port 0).
  int port() const override { return port_; }
  std::size_t connections() const { return connections_.size(); }

  void AddPollFds(std::vector<pollfd>& fds) override;
  void Service(const pollfd* fds, std::size_t count, std::int64_t nowUs) override;
  std::int64_t NextDeadlineUs(std::int64_t nowUs) override;

  bool TakeCall(RemoteCall& call) override;
  void Answer(std::uint64_t id, const RemoteAnswer& answer) override;

 private:
  struct Connection;

  XmlRpcService(int fd, int port, std::string name, std::string version);
  void Accept(std::int64_t nowUs);
  void Read(Connection& c, std::int64_t nowUs);
  void Write(Connection& c, std::int64_t nowUs);
  void Drain(Connection& c);
  // What the reader's state asks for, request after request while each is
  // answered at once: a call, an error status, or nothing yet.
  void Handle(Connection& c, std::int64_t nowUs);
  void Call(Connection& c, const std::string& body, std::int64_t nowUs);
  void Respond(Connection& c, const std::string& xml, std::int64_t nowUs);
  void Close(Connection& c);

  int fd_;
  int port_;
  std::string name_, version_;
  std::vector<std::unique_ptr<Connection>> connections_;
  std::vector<Connection*> polled_;  // the connections of the wait under way, in fds order
  std::deque<RemoteCall> calls_;
  std::uint64_t nextId_ = 1;
};

}  // namespace platform::host
