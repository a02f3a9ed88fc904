/*
 * Serves XML-RPC over HTTP on a set of connections, each with its own stage, reader and deadline.
 * AddPollFds lists the sockets and Service matches the results to connections by position through
 * polled_. Read feeds the reader, Handle acts on the reader's state, and Call answers at once or
 * queues a RemoteCall, which TakeCall hands out and Answer matches to its connection by id.
 * Respond and Write send the reply and move the reader on. Close just marks a connection; the
 * object stays until a sweep in AddPollFds or Service, because polled_ holds raw pointers.
 */
#include "platform/host/xmlrpc/server/xmlrpc_service.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <xmlrpc-c/base.hpp>
#include <xmlrpc-c/xml.hpp>

#include "platform/host/monotonic.h"
#include "platform/host/term/cp437.h"

namespace platform::host {

// A connection goes from kReading to kWriting, by way of kWaiting when the terminal has to answer.
// From kWriting it returns to kReading, or goes to kDraining when closeAfter is set.
struct XmlRpcService::Connection {
  // kDraining: the last answer went and our side is shut; what the peer
  // still sends is read and dropped until it closes, so that closing never
  // throws away the answer on its way to it.
  enum class Stage { kReading, kWaiting, kWriting, kDraining };
  int fd = -1;
  HttpRequestReader reader;
  Stage stage = Stage::kReading;
  // Has a meaning in kWaiting alone: the id by which Answer finds this connection and Close finds
  // its queued call.
  std::uint64_t callId = 0;
  std::string out;
  // How much of out the socket has taken; Write resumes from here.
  std::size_t sent = 0;
  bool closeAfter = false;
  bool closed = false;
  std::int64_t deadlineUs = 0;  // the request must be whole, or the answer gone, by then
};

namespace {

// A terminal text (code page 437) as UTF-8, as XML wants it: ASCII as it
// is, the upper half as the PC's glyphs.
std::string Utf8(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto code = static_cast<std::uint8_t>(ch);
    AppendUtf8(out, code < 0x80 ? char32_t{code} : Cp437Glyph(code));
  }
  return out;
}

// Visit has one overload for each kind of value, so std::visit picks the XML type by the kind
// held, and texts are converted to UTF-8 on the way.
xmlrpc_c::value ToXml(const RemoteValue& v) {
  struct Visit {
    xmlrpc_c::value operator()(const RemoteNil&) const { return xmlrpc_c::value_nil(); }
    xmlrpc_c::value operator()(bool b) const { return xmlrpc_c::value_boolean(b); }
    xmlrpc_c::value operator()(int i) const { return xmlrpc_c::value_int(i); }
    xmlrpc_c::value operator()(double d) const { return xmlrpc_c::value_double(d); }
    xmlrpc_c::value operator()(const std::string& s) const { return xmlrpc_c::value_string(Utf8(s)); }
    xmlrpc_c::value operator()(const RemoteBytes& b) const {
      return xmlrpc_c::value_bytestring(std::vector<unsigned char>(b.bytes.begin(), b.bytes.end()));
    }
    xmlrpc_c::value operator()(const RemoteStrings& list) const {
      std::vector<xmlrpc_c::value> items;
      for (const std::string& s : list) items.push_back(xmlrpc_c::value_string(Utf8(s)));
      return xmlrpc_c::value_array(items);
    }
  };
  return std::visit(Visit{}, v);
}

// An argument as the terminal takes it; false for a kind it has no use for.
bool FromXml(const xmlrpc_c::value& v, RemoteValue& out) {
  switch (v.type()) {
    case xmlrpc_c::value::TYPE_INT:
      out = static_cast<int>(xmlrpc_c::value_int(v));
      return true;
    case xmlrpc_c::value::TYPE_I8: {
      const long long n = xmlrpc_c::value_i8(v);
      // A 64-bit integer is accepted if it fits an int: 2147483647 passes, 2147483648 is refused
      // instead of being cut to another number.
      if (n < INT32_MIN || n > INT32_MAX) return false;
      out = static_cast<int>(n);
      return true;
    }
    case xmlrpc_c::value::TYPE_BOOLEAN:
      out = static_cast<bool>(xmlrpc_c::value_boolean(v));
      return true;
    case xmlrpc_c::value::TYPE_DOUBLE:
      out = static_cast<double>(xmlrpc_c::value_double(v));
      return true;
    case xmlrpc_c::value::TYPE_STRING:
      out = static_cast<std::string>(xmlrpc_c::value_string(v));
      return true;
    case xmlrpc_c::value::TYPE_NIL:
      out = RemoteNil{};
      return true;
    case xmlrpc_c::value::TYPE_BYTESTRING: {
      const std::vector<unsigned char> b = xmlrpc_c::value_bytestring(v).vectorUcharValue();
      out = RemoteBytes{std::string(b.begin(), b.end())};
      return true;
    }
    case xmlrpc_c::value::TYPE_ARRAY: {
      RemoteStrings list;
      for (const xmlrpc_c::value& item : xmlrpc_c::value_array(v).vectorValueValue()) {
        // A list holds strings and nothing else, so one item of another type refuses the whole
        // argument. An empty array gives an empty list.
        if (item.type() != xmlrpc_c::value::TYPE_STRING) return false;
        list.push_back(static_cast<std::string>(xmlrpc_c::value_string(item)));
      }
      out = std::move(list);
      return true;
    }
    default:
      return false;
  }
}

std::string ResponseXml(const xmlrpc_c::rpcOutcome& outcome) {
  std::string xml;
  try {
    xmlrpc_c::xml::generateResponse(outcome, &xml);
  } catch (const std::exception&) {
    // A value the library cannot write as XML becomes a fault, so the peer still gets a response
    // to its call.
    xmlrpc_c::xml::generateResponse(xmlrpc_c::rpcOutcome(xmlrpc_c::fault("the answer cannot be written")), &xml);
  }
  return xml;
}

std::string FaultXml(const std::string& text, xmlrpc_c::fault::code_t code) {
  return ResponseXml(xmlrpc_c::rpcOutcome(xmlrpc_c::fault(text, code)));
}

// The length is sent even when it is 0, as it is for the error statuses: on a kept connection it
// tells the peer where the answer ends.
std::string HttpHead(int status, const char* reason, std::size_t length, bool keepAlive, bool xml) {
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n";
  if (xml) head += "Content-Type: text/xml\r\n";
  head += "Content-Length: " + std::to_string(length) + "\r\n";
  head += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
  return head;
}

}  // namespace

std::unique_ptr<XmlRpcService> XmlRpcService::Listen(const XmlRpcAddress& address, std::string name,
                                                     std::string version, std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(address.port);
  if (const int rc = getaddrinfo(address.host.c_str(), service.c_str(), &hints, &found); rc != 0) {
    error = address.host + ": " + gai_strerror(rc);
    return nullptr;
  }
  std::string why = "no address";
  int fd = -1;
  // A host name may resolve to several addresses; the first that can be bound and listened on is
  // used, and why keeps the reason of the last failure.
  for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      why = std::strerror(errno);
      continue;
    }
    const int on = 1;
    // Lets a restarted program bind the port again while old connections on it are still in
    // TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (bind(fd, a->ai_addr, a->ai_addrlen) != 0 || listen(fd, 16) != 0) {
      // The reason is taken before close, which may change errno.
      why = std::strerror(errno);
      close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(found);
  if (fd < 0) {
    error = "cannot listen on " + address.host + ":" + service + ": " + why;
    return nullptr;
  }
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  int port = address.port;
  // For port 0 the system picks the port, and the socket is asked which. If that fails, the number
  // asked for stands.
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) == 0)
    port = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                             : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
  return std::unique_ptr<XmlRpcService>(new XmlRpcService(fd, port, std::move(name), std::move(version)));
}

XmlRpcService::XmlRpcService(int fd, int port, std::string name, std::string version)
    : fd_(fd), port_(port), name_(std::move(name)), version_(std::move(version)) {}

XmlRpcService::~XmlRpcService() {
  // A connection that is closed but not yet swept has fd -1, on which close merely fails.
  for (auto& c : connections_) close(c->fd);
  close(fd_);
}

void XmlRpcService::AddPollFds(std::vector<pollfd>& fds) {
  // Answer can close a connection between two waits; it is swept here, before polled_ is filled
  // with pointers.
  std::erase_if(connections_, [](const std::unique_ptr<Connection>& c) { return c->closed; });
  fds.push_back({fd_, POLLIN, 0});
  polled_.clear();
  for (auto& c : connections_) {
    // A waiting connection gets fd -1 and not just an empty event mask: poll reports POLLHUP and
    // POLLERR unasked, and a peer that hung up would end every wait at once.
    const short events = c->stage == Connection::Stage::kWriting  ? short{POLLOUT}
                         : c->stage == Connection::Stage::kWaiting ? short{0}
                                                                   : short{POLLIN};
    // A connection whose call waits for the terminal reads nothing more.
    fds.push_back({events ? c->fd : -1, events, 0});
    // polled_[i] belongs to the entry i + 1 of this member, as entry 0 is the listening socket. A
    // waiting connection has its entry too, so the positions agree.
    polled_.push_back(c.get());
  }
}

void XmlRpcService::Service(const pollfd* fds, std::size_t count, std::int64_t nowUs) {
  // Connections accepted here are not in polled_, so the loop below does not touch them; they are
  // first polled in the next wait.
  if (count >= 1 && (fds[0].revents & POLLIN)) Accept(nowUs);
  for (std::size_t i = 0; i < polled_.size() && i + 1 < count; ++i) {
    Connection& c = *polled_[i];
    const short revents = fds[i + 1].revents;
    // Accept may just have closed this one to make room; its object is still there to be asked.
    if (c.closed) continue;
    // A hang-up or error is handled by reading as well, since recv then reports the end or the
    // error, and what came before it is still taken.
    if (revents & (POLLIN | POLLHUP | POLLERR)) {
      if (c.stage == Connection::Stage::kReading) Read(c, nowUs);
      else if (c.stage == Connection::Stage::kDraining) Drain(c);
    }
    if (!c.closed && c.stage == Connection::Stage::kWriting && (revents & (POLLOUT | POLLERR | POLLHUP))) {
      Write(c, nowUs);
      // When the answer has gone out, the reader may already hold the next request whole. No new
      // POLLIN would announce it, so it is handled now.
      Handle(c, nowUs);
    }
  }
  polled_.clear();
  // A connection waiting for the terminal has no deadline, as the delay is not the peer's; the
  // others are closed once theirs is reached.
  for (auto& c : connections_)
    if (!c->closed && c->stage != Connection::Stage::kWaiting && nowUs >= c->deadlineUs) Close(*c);
  std::erase_if(connections_, [](const std::unique_ptr<Connection>& c) { return c->closed; });
}

std::int64_t XmlRpcService::NextDeadlineUs(std::int64_t) {
  std::int64_t next = -1;
  for (auto& c : connections_)
    if (c->stage != Connection::Stage::kWaiting && (next < 0 || c->deadlineUs < next)) next = c->deadlineUs;
  return next;
}

void XmlRpcService::Accept(std::int64_t nowUs) {
  // One wake-up accepts at most kMaxConnections. The rest stay in the listen queue, and the next
  // wait reports the socket readable again.
  for (std::size_t n = 0; n < kMaxConnections; ++n) {
    const int fd = accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    std::size_t live = 0;
    Connection* oldest = nullptr;
    for (auto& c : connections_) {
      if (c->closed) continue;
      ++live;
      const bool idle = c->stage == Connection::Stage::kReading || c->stage == Connection::Stage::kDraining;
      // The earliest deadline goes first. A reader that started at 0 s has its deadline at 10 s, a
      // drain begun at 5 s at 7 s, so the drain is dropped. Connections with a call or an answer
      // under way are spared.
      if (idle && (!oldest || c->deadlineUs < oldest->deadlineUs))
        oldest = c.get();
    }
    if (live >= kMaxConnections) {
      if (!oldest) {
        close(fd);
        continue;
      }
      Close(*oldest);
    }
    auto c = std::make_unique<Connection>();
    c->fd = fd;
    c->deadlineUs = nowUs + kPeerTimeoutUs;
    connections_.push_back(std::move(c));
  }
}

void XmlRpcService::Read(Connection& c, std::int64_t nowUs) {
  char buffer[kReadChunk];
  const ssize_t n = recv(c.fd, buffer, sizeof buffer, 0);
  // A receive of 0 is the peer's end of stream. The three excluded errors mean that nothing could
  // be read this time, and the connection stays.
  if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
    Close(c);
    return;
  }
  if (n < 0) return;
  c.reader.Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
  Handle(c, nowUs);
}

void XmlRpcService::Drain(Connection& c) {
  char buffer[kReadChunk];
  const ssize_t n = recv(c.fd, buffer, sizeof buffer, 0);
  // What is read is dropped and the deadline is left alone, so a peer that keeps sending cannot
  // stretch the drain.
  if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) Close(c);
}

void XmlRpcService::Handle(Connection& c, std::int64_t nowUs) {
  // Request after request of what has come, as long as each is answered
  // at once and its answer goes out whole: in turn, never each from
  // within the last, however many a peer sent in one go.
  while (!c.closed && c.stage == Connection::Stage::kReading) {
    switch (c.reader.state()) {
      case HttpRequestReader::State::kPartial:
        if (c.reader.TakeContinue()) {
          static constexpr char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
          // Small enough for any socket's buffer; a peer that takes nothing
          // runs into its deadline all the same.
          (void)send(c.fd, kContinue, sizeof kContinue - 1, MSG_NOSIGNAL);
        }
        return;
      case HttpRequestReader::State::kError:
        c.out = HttpHead(c.reader.status(), c.reader.reason(), 0, false, false);
        c.sent = 0;
        // After an error the reader takes no further request, so the connection ends with this
        // answer.
        c.closeAfter = true;
        c.stage = Connection::Stage::kWriting;
        c.deadlineUs = nowUs + kPeerTimeoutUs;
        Write(c, nowUs);
        return;
      case HttpRequestReader::State::kComplete:
        Call(c, c.reader.body(), nowUs);
        // Leaves the switch, not the loop. If the answer went out whole, the stage is kReading
        // again and the next request is looked at; in any other stage the loop ends.
        break;
    }
  }
}

// body refers to the reader's own string, which Respond may clear by way of Write and Next. Each
// path therefore returns right after Respond.
void XmlRpcService::Call(Connection& c, const std::string& body, std::int64_t nowUs) {
  std::string method;
  xmlrpc_c::paramList params;
  try {
    xmlrpc_c::xml::parseCall(body, &method, &params);
  } catch (const std::exception&) {
    Respond(c, FaultXml("not an XML-RPC call", xmlrpc_c::fault::CODE_PARSE), nowUs);
    return;
  }
  if (method == "fldigi.name" || method == "fldigi.version") {
    Respond(c, ResponseXml(xmlrpc_c::rpcOutcome(xmlrpc_c::value_string(method == "fldigi.name" ? name_ : version_))),
            nowUs);
    return;
  }
  RemoteCall call;
  // The number is used up even if an argument is refused below, so no two calls share an id.
  call.id = nextId_++;
  call.method = method;
  for (std::size_t i = 0; i < params.size(); ++i) {
    RemoteValue v;
    if (!FromXml(params[static_cast<unsigned>(i)], v)) {
      Respond(c, FaultXml(method + ": an argument of a kind it does not take", xmlrpc_c::fault::CODE_TYPE), nowUs);
      return;
    }
    call.params.push_back(std::move(v));
  }
  c.callId = call.id;
  c.stage = Connection::Stage::kWaiting;
  // From here the connection is not polled; Answer is what brings it back.
  calls_.push_back(std::move(call));
}

void XmlRpcService::Respond(Connection& c, const std::string& xml, std::int64_t nowUs) {
  // Read before Write, because moving on to the next request sets the reader's keepAlive back to
  // true.
  c.closeAfter = !c.reader.keepAlive();
  c.out = HttpHead(200, "OK", xml.size(), !c.closeAfter, true) + xml;
  c.sent = 0;
  c.stage = Connection::Stage::kWriting;
  c.deadlineUs = nowUs + kPeerTimeoutUs;
  Write(c, nowUs);
}

void XmlRpcService::Write(Connection& c, std::int64_t nowUs) {
  while (c.sent < c.out.size()) {
    // The socket may take a part. Of 10000 bytes it takes 4000, sent becomes 4000, and the next
    // POLLOUT sends from there. MSG_NOSIGNAL makes a broken connection an error here instead of a
    // SIGPIPE for the process.
    const ssize_t n = send(c.fd, c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      Close(c);
      return;
    }
    c.sent += static_cast<std::size_t>(n);
  }
  if (c.closeAfter) {
    shutdown(c.fd, SHUT_WR);
    c.stage = Connection::Stage::kDraining;
    c.deadlineUs = nowUs + kDrainUs;
    return;
  }
  // On to the next request, which may already be here: whoever wrote
  // goes on to it through Handle.
  c.out.clear();
  c.sent = 0;
  c.stage = Connection::Stage::kReading;
  c.deadlineUs = nowUs + kPeerTimeoutUs;
  // The new state is not acted on here: the reader keeps it, and Handle, run by the caller, finds
  // it.
  c.reader.Next();
}

void XmlRpcService::Close(Connection& c) {
  if (c.closed) return;
  close(c.fd);
  c.fd = -1;
  c.closed = true;
  // A call still queued is withdrawn, as nobody is left to answer. One already taken is no longer
  // in calls_; its Answer later finds no connection and does nothing.
  if (c.stage == Connection::Stage::kWaiting)
    std::erase_if(calls_, [&](const RemoteCall& call) { return call.id == c.callId; });
}

// Calls go out in the order they came. The connection stays in kWaiting until Answer is called
// with the id of the call.
bool XmlRpcService::TakeCall(RemoteCall& call) {
  if (calls_.empty()) return false;
  call = std::move(calls_.front());
  calls_.pop_front();
  return true;
}

void XmlRpcService::Answer(std::uint64_t id, const RemoteAnswer& answer) {
  for (auto& c : connections_) {
    if (c->closed || c->stage != Connection::Stage::kWaiting || c->callId != id) continue;
    const std::string xml = answer.fault ? FaultXml(answer.faultText, xmlrpc_c::fault::CODE_UNSPECIFIED)
                                         : ResponseXml(xmlrpc_c::rpcOutcome(ToXml(answer.value)));
    // Answer runs outside Service and is given no time, so it reads the clock for the new
    // deadline.
    const std::int64_t nowUs = MonotonicUs();
    Respond(*c, xml, nowUs);
    // Requests sent in one go with the answered one are already in the reader, where poll cannot
    // see them.
    Handle(*c, nowUs);
    return;
  }
}

}  // namespace platform::host
