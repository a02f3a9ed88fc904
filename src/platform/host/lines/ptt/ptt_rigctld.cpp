/*
 * Speaks rigctld's text protocol over one non-blocking TCP connection that serves a PTT, CAT, or
 * both. Step starts an exchange when the link is idle, a PTT change ahead of CAT work, and opens
 * the connection if there is none. Service, run from the host's wait, finishes a connect, reads
 * answers, sends leftover bytes, applies the time limits and ends in Step. A lost or failed link
 * goes through Gone, which forgets the exchange and sets when to try again. For a PTT, a watchdog
 * with its own connection stands by to release it.
 */
#include "platform/host/lines/ptt/ptt_rigctld.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/host/host_io.h"
#include "platform/host/monotonic.h"
#include "platform/platform.h"

namespace platform::host {

namespace {

int NewSocket(const sockaddr_storage& peer) {
  const int fd = socket(peer.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd >= 0) {
    const int one = 1;
    // The commands are a few bytes each; without this option TCP may hold one back while earlier
    // data is unacknowledged, and keying would lag.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  return fd;
}

// The watchdog's way: connect, "T 0", and "RPRT 0" back, each within
// timeoutMs. True when rigctld said it was done.
bool ReleaseOnce(const sockaddr_storage& peer, socklen_t peerLength, int timeoutMs) {
  const int fd = NewSocket(peer);
  if (fd < 0) return false;
  bool done = false;
  pollfd p{fd, POLLOUT, 0};
  int e = 0;
  socklen_t len = sizeof e;
  // EINPROGRESS is the usual start of a non-blocking connect: the socket turns writable once the
  // outcome is known, and SO_ERROR then tells success from refusal.
  if ((connect(fd, reinterpret_cast<const sockaddr*>(&peer), peerLength) == 0 ||
       (errno == EINPROGRESS && poll(&p, 1, timeoutMs) == 1 &&
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &e, &len) == 0 && e == 0)) &&
      send(fd, "T 0\n", 4, MSG_NOSIGNAL) == 4) {
    // Read as the live link reads: a line at most, however much comes.
    RigctldAnswers reader;
    std::vector<std::string> lines;
    p.events = POLLIN;
    char buf[256];
    // The report may arrive in pieces, so reading goes on until the reader yields a whole line.
    while (lines.empty() && poll(&p, 1, timeoutMs) == 1) {
      const ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n <= 0 || !reader.Feed(std::string_view(buf, static_cast<std::size_t>(n)), lines)) break;
    }
    long code = -1;
    done = !lines.empty() && RigctldAnswers::Report(lines.front(), code) && code == 0;
  }
  close(fd);
  return done;
}

// The address in numbers, "127.0.0.1:4532" or "[::1]:4532": one rigctld
// however its host was written.
std::string AddressText(const sockaddr_storage& peer) {
  char text[INET6_ADDRSTRLEN] = "?";
  if (peer.ss_family == AF_INET6) {
    const auto& a = reinterpret_cast<const sockaddr_in6&>(peer);
    inet_ntop(AF_INET6, &a.sin6_addr, text, sizeof text);
    return "[" + std::string(text) + "]:" + std::to_string(ntohs(a.sin6_port));
  }
  const auto& a = reinterpret_cast<const sockaddr_in&>(peer);
  inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
  return std::string(text) + ":" + std::to_string(ntohs(a.sin_port));
}

}  // namespace

std::unique_ptr<RigctldPtt> RigctldPtt::Resolve(const std::string& host, const std::string& port,
                                                std::string& error, const char* option) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  // The lookup can wait on the network, so it is made once, at opening, and not from the host's
  // wait.
  const int r = getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
  if (r != 0 || found == nullptr) {
    error = std::string(option) + " rigctld:" + host + ":" + port + ": " +
            (r != 0 ? gai_strerror(r) : "no address");
    return nullptr;
  }
  sockaddr_storage peer{};
  const socklen_t peerLength = found->ai_addrlen;
  // Copied because freeaddrinfo releases the list. Later connects, the watchdog's too, use this
  // first address and do not look the name up again.
  std::memcpy(&peer, found->ai_addr, found->ai_addrlen);
  freeaddrinfo(found);
  // An IPv6 address has colons of its own, so brackets set the port apart in notices, as in
  // [::1]:4532.
  const bool v6 = host.find(':') != std::string::npos;
  return std::unique_ptr<RigctldPtt>(
      new RigctldPtt("RIGCTLD AT " + (v6 ? "[" + host + "]" : host) + ":" + port, peer, peerLength));
}

std::unique_ptr<RigctldPtt> RigctldPtt::OpenCat(const std::string& host, const std::string& port,
                                                std::string& error) {
  std::unique_ptr<RigctldPtt> cat = Resolve(host, port, error, "--cat");
  if (!cat) return nullptr;
  // With no PTT to release, this link starts no watchdog.
  cat->ptt_ = false;
  cat->cat_ = true;
  cat->prefix_ = "CAT: ";
  cat->StartConnect(MonotonicUs());
  return cat;
}

// Adds CAT to a PTT link without a second connection. The pointer returned is this same object, so
// it is valid only as long as the PTT is. Step lets a reading that is due start now if the link is
// idle.
Cat* RigctldPtt::AlsoCat() {
  cat_ = true;
  prefix_ = "RIG: ";
  Step(MonotonicUs());
  return this;
}

std::unique_ptr<RigctldPtt> RigctldPtt::Open(const std::string& host, const std::string& port,
                                             std::string& error) {
  std::unique_ptr<RigctldPtt> ptt = Resolve(host, port, error, "--ptt");
  if (!ptt) return nullptr;
  const sockaddr_storage peer = ptt->peer_;
  const socklen_t peerLength = ptt->peerLength_;
  // The address is captured by value, so the release uses neither this object nor its socket.
  const auto release = [peer, peerLength] { return ReleaseOnce(peer, peerLength, 2000); };
  // Started before the connection, so that no T 1 can go out before something stands ready to undo
  // it.
  if (!ptt->watchdog_.Start(release, {}, error, "rigctld:" + AddressText(peer))) {
    error = "--ptt rigctld:" + host + ":" + port + ": " + error;
    return nullptr;
  }
  // An earlier run's release is ours to make now.
  if (ptt->watchdog_.tookOver()) ptt->far_ = -1;
  ptt->StartConnect(MonotonicUs());
  return ptt;
}

RigctldPtt::RigctldPtt(std::string where, const sockaddr_storage& peer, socklen_t peerLength)
    : where_(std::move(where)), peer_(peer), peerLength_(peerLength) {}

RigctldPtt::~RigctldPtt() {
  // A bounded goodbye through the one wait's own steps; what it cannot
  // confirm is left to the watchdog.
  want_ = false;
  // Keeps Step from starting further readings, so the loop can end as soon as the release is
  // confirmed.
  cat_ = false;
  const std::int64_t end = MonotonicUs() + kGoodbyeUs;
  for (std::int64_t now = MonotonicUs(); (far_ != 0 || asked_ >= 0) && now < end; now = MonotonicUs()) {
    Step(now);
    std::vector<pollfd> fds;
    AddPollFds(fds);
    std::int64_t until = NextDeadlineUs(now);
    if (until < 0 || until > end) until = end;
    // One millisecond is added because the division rounds down: 400 us left would become a wait
    // of 0 and the loop would spin until the deadline.
    poll(fds.data(), fds.size(), static_cast<int>(std::max<std::int64_t>(until - now, 0) / 1000 + 1));
    Service(fds.data(), fds.size(), MonotonicUs());
  }
  if (fd_ >= 0) close(fd_);
}

void RigctldPtt::Set(bool on) {
  if (on == want_) return;
  // Only the wish is stored. If an exchange is still open Step returns at once, and the Step at
  // the end of a later Service takes it up.
  want_ = on;
  Step(MonotonicUs());
}

bool RigctldPtt::CatDue(std::int64_t nowUs) const {
  // A waiting set is due at once, a reading only when its time has come. Zero in setHz_ and an
  // empty setMode_ mean that nothing waits.
  return cat_ && (setHz_ > 0 || !setMode_.empty() || nowUs >= pollAtUs_);
}

void RigctldPtt::Step(std::int64_t nowUs) {
  const int want = want_ ? 1 : 0;
  // One exchange at a time: a report such as RPRT 0 does not say which command it answers, so a
  // second command under way would make it ambiguous.
  if (Busy() || (!PttDue(nowUs) && !CatDue(nowUs))) return;
  if (retryAtUs_ >= 0 && nowUs < retryAtUs_) return;  // resting after trouble
  if (state_ == kClosed) StartConnect(nowUs);
  // A connect may succeed at once, and the command then goes out in this same call. One still
  // under way is finished by Service, which calls Step again.
  if (state_ != kConnected) return;
  if (!PttDue(nowUs)) return AskCat(nowUs);
  // The watchdog is told before the bytes leave. Dying in between then costs a needless release at
  // worst; the other order could leave the rig keyed with the watchdog unaware.
  if (want_) watchdog_.Keyed();
  out_ += want_ ? "T 1\n" : "T 0\n";
  asked_ = want;
  askedAtUs_ = nowUs;
  Flush(nowUs);
}

void RigctldPtt::AskCat(std::int64_t nowUs) {
  // Sets go ahead of readings, and frequency ahead of mode. Each request is cleared as it is
  // queued, so it is not repeated if the link fails afterwards.
  if (setHz_ > 0) {
    out_ += "F " + std::to_string(setHz_) + "\n";
    query_ = kSetFreq;
    setHz_ = 0;
  } else if (!setMode_.empty()) {
    out_ += "M " + setMode_ + " -1\n";
    query_ = kSetMode;
    setMode_.clear();
  } else {
    // Begins a reading of three lines: the frequency answers f, then mode and passband both answer
    // the m sent by CatAnswer.
    out_ += "f\n";
    query_ = kFreq;
  }
  queryAtUs_ = nowUs;
  Flush(nowUs);
}

void RigctldPtt::SetFrequency(std::int64_t hz) {
  // A value of 0 or less would count as no request at all.
  setHz_ = hz;
  Step(MonotonicUs());
}

void RigctldPtt::SetMode(const std::string& mode) {
  setMode_ = mode;
  Step(MonotonicUs());
}

void RigctldPtt::StartConnect(std::int64_t nowUs) {
  fd_ = NewSocket(peer_);
  if (fd_ < 0)
    return Drop(prefix_ + std::string("NO SOCKET FOR ") + where_ + ": " + NoticeCase(std::strerror(errno)),
                nowUs);
  // Leftovers of an earlier connection must not be joined to, or counted against, what arrives on
  // this one.
  in_.Clear();
  out_.clear();
  unasked_ = 0;
  if (connect(fd_, reinterpret_cast<const sockaddr*>(&peer_), peerLength_) == 0) {
    state_ = kConnected;
    return;
  }
  if (errno != EINPROGRESS)
    return Drop(prefix_ + std::string("NO ") + where_ + ": " + NoticeCase(std::strerror(errno)), nowUs);
  state_ = kConnecting;
  connectUntilUs_ = nowUs + kConnectUs;
}

void RigctldPtt::CheckConnect(std::int64_t nowUs) {
  const int e = ConnectState(fd_);
  if (e == 0) {
    state_ = kConnected;
    return;
  }
  if (e == EINPROGRESS && nowUs < connectUntilUs_) return;  // still on its way
  // Still in progress past the limit is no error of the socket's own, so ETIMEDOUT is named in its
  // place.
  Drop(prefix_ + std::string("NO ") + where_ + ": " +
           NoticeCase(std::strerror(e == EINPROGRESS ? ETIMEDOUT : e)),
       nowUs);
}

void RigctldPtt::Read(std::int64_t nowUs) {
  // One read a wake-up: a far end that talks without end cannot hold the
  // loop.
  char buf[kReadChunk];
  ssize_t n;
  do n = recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
  while (n < 0 && errno == EINTR);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
  // recv gives 0 when the far end has closed. Busy() is evaluated before Gone clears the exchange:
  // a close in the middle of one rests before the next try, a close on an idle link does not.
  if (n <= 0) return Gone(prefix_ + std::string("CONNECTION TO ") + where_ + " LOST", nowUs, Busy());
  std::vector<std::string> lines;
  const bool sane = in_.Feed(std::string_view(buf, static_cast<std::size_t>(n)), lines);
  for (const std::string& line : lines) {
    Answer(line, nowUs);
    // The answer may have dropped the link, and the remaining lines belong to the connection just
    // closed.
    if (state_ != kConnected) return;
  }
  if (!sane || unasked_ > kMaxUnasked) Drop(prefix_ + where_ + " TALKS NONSENSE", nowUs);
}

void RigctldPtt::Answer(const std::string& line, std::int64_t nowUs) {
  if (query_ != kNoQuery) return CatAnswer(line, nowUs);
  long code = 0;
  if (asked_ < 0 || !RigctldAnswers::Report(line, code)) {
    ++unasked_;  // nothing this side asked for
    return;
  }
  unasked_ = 0;
  if (code != 0) {
    // After a refusal the rig may be in either state; -1 equals neither wish, so the PTT does not
    // count as settled.
    far_ = -1;
    asked_ = -1;
    if (!cat_) return Drop(prefix_ + where_ + " REFUSES PTT (" + line + ")", nowUs);
    // The link itself is sound and goes on reading the rig; the PTT is
    // asked again after a rest.
    pttRestUntilUs_ = nowUs + kRetryUs;
    if (!pttRefusedSaid_) notices_.push_back(prefix_ + where_ + " REFUSES PTT (" + line + ")");
    pttRefusedSaid_ = true;
    return;
  }
  // Takes what was asked, not want_, which Set may have changed while the answer was on its way;
  // the next Step sends the newer wish.
  far_ = asked_;
  asked_ = -1;
  // Only a confirmed release stands the watchdog down; a T 0 merely sent does not.
  if (far_ == 0) watchdog_.Released();
  // When troubleSaid_ is set, Answered says the same words itself, so this test keeps one recovery
  // to one notice.
  if (pttRefusedSaid_ && !troubleSaid_) notices_.push_back(prefix_ + where_ + " ANSWERS AGAIN");
  pttRefusedSaid_ = false;
  Answered();
}

void RigctldPtt::Answered() {
  retryAtUs_ = -1;
  if (troubleSaid_) notices_.push_back(prefix_ + where_ + " ANSWERS AGAIN");
  troubleSaid_ = false;
}

void RigctldPtt::CatAnswer(const std::string& line, std::int64_t nowUs) {
  unasked_ = 0;
  const Query query = query_;
  long code = 0;
  // A report ends the query whatever its stage, so a refused f never goes on to m.
  if (RigctldAnswers::Report(line, code)) {
    // The rig cannot tell, or refuses: said once, and the link goes on.
    query_ = kNoQuery;
    Answered();
    // A failed reading makes dial and mode unknown instead of leaving old values on show; a
    // refused set leaves them alone.
    if (query == kFreq || query == kMode || query == kPassband) {
      dialHz_ = 0;
      mode_.clear();
      pollAtUs_ = nowUs + kPollUs;
    }
    if (code != 0 && !catTroubleSaid_) {
      const char* what = query == kSetFreq   ? " REFUSES THE FREQUENCY ("
                         : query == kSetMode ? " REFUSES THE MODE ("
                                             : " CANNOT READ THE RIG (";
      notices_.push_back(prefix_ + where_ + what + line + ")");
      catTroubleSaid_ = true;
    }
    if (code == 0) catTroubleSaid_ = false;
    if (query == kSetFreq || query == kSetMode) pollAtUs_ = nowUs;  // show where it went
    return;
  }
  switch (query) {
    case kFreq: {
      // Hertz, perhaps with a fraction ("14074000" or "14074000.000000").
      const std::string whole = line.substr(0, line.find('.'));
      // Thirteen digits stay well within std::stoll. In 14074000.000000 the whole part has 8
      // characters, so the fraction is checked from index 9, just past the point.
      if (whole.empty() || whole.size() > 13 || whole.find_first_not_of("0123456789") != std::string::npos ||
          (whole.size() < line.size() &&
           line.find_first_not_of("0123456789", whole.size() + 1) != std::string::npos))
        return Drop(prefix_ + where_ + " TALKS NONSENSE", nowUs);
      dialHz_ = std::stoll(whole);
      query_ = kMode;
      // Sent from here and not through Step, with query_ still set, so no PTT command can come
      // between the two halves of a reading. The time limit starts afresh for it.
      out_ += "m\n";
      queryAtUs_ = nowUs;
      Flush(nowUs);
      break;
    }
    case kMode:
      if (!RigModeValid(line)) return Drop(prefix_ + where_ + " TALKS NONSENSE", nowUs);
      readMode_ = line;
      // The passband is the second line of the answer to m, so nothing is sent and the limit goes
      // on running from that m.
      query_ = kPassband;
      break;
    case kPassband:
      // The value is checked but not kept. The line still has to be consumed, or it would be taken
      // for the answer to the next command.
      if (line.empty() || line.find_first_not_of("-0123456789") != std::string::npos)
        return Drop(prefix_ + where_ + " TALKS NONSENSE", nowUs);
      // Published only now, so Mode() does not change on an answer that breaks off after its first
      // line.
      mode_ = readMode_;
      query_ = kNoQuery;
      pollAtUs_ = nowUs + kPollUs;
      catTroubleSaid_ = false;
      Answered();
      break;
    default:  // a set is answered by a report only
      return Drop(prefix_ + where_ + " TALKS NONSENSE", nowUs);
  }
}

void RigctldPtt::Flush(std::int64_t nowUs) {
  while (state_ == kConnected && !out_.empty()) {
    const ssize_t n = send(fd_, out_.data(), out_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      // A partial send leaves the rest in out_, for which AddPollFds asks for POLLOUT.
      out_.erase(0, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;  // the answer's time limit covers it
    return Drop(prefix_ + std::string("CONNECTION TO ") + where_ + " LOST", nowUs);
  }
}

void RigctldPtt::Drop(const std::string& notice, std::int64_t nowUs) { Gone(notice, nowUs, true); }

void RigctldPtt::Gone(const std::string& notice, std::int64_t nowUs, bool restAfter) {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  state_ = kClosed;
  in_.Clear();
  out_.clear();
  // Whatever was asked may or may not have been done, and a keyed rig
  // behind a rigctld that went and came back may be keyed or not: in
  // doubt either way. (One released and left alone is still ours to leave.)
  if (far_ != 0 || asked_ >= 0) far_ = -1;
  asked_ = -1;
  // The rig is not known while there is no link to it.
  query_ = kNoQuery;
  dialHz_ = 0;
  mode_.clear();
  // Makes a reading due as soon as there is a link again.
  pollAtUs_ = 0;
  // A connection that only closed is tried again at once; trouble rests.
  retryAtUs_ = restAfter ? nowUs + kRetryUs : -1;
  // Failed retries after the first notice stay silent until Answered clears the flag.
  if (!troubleSaid_) notices_.push_back(notice);
  troubleSaid_ = true;
}

std::string RigctldPtt::TakeNotice() {
  return TakeFirst(notices_);
}

void RigctldPtt::AddPollFds(std::vector<pollfd>& fds) {
  if (fd_ < 0) return;
  // A connect shows its outcome as writability. Once connected, POLLOUT is asked for only with
  // bytes waiting, since an idle socket is nearly always writable and would wake the wait again
  // and again.
  const short events =
      state_ == kConnecting ? POLLOUT : static_cast<short>(POLLIN | (out_.empty() ? 0 : POLLOUT));
  fds.push_back({fd_, events, 0});
}

void RigctldPtt::Service(const pollfd* fds, std::size_t count, std::int64_t nowUs) {
  // Expects this link's own entry first. Comparing descriptors ignores an entry made for a
  // connection since replaced, and with no events the time limits below are still applied.
  const short revents = fd_ >= 0 && count > 0 && fds[0].fd == fd_ ? fds[0].revents : 0;
  if (state_ == kConnecting && (revents != 0 || nowUs >= connectUntilUs_)) CheckConnect(nowUs);
  if (state_ == kConnected) {
    // Hang-up and error go to Read as well, where recv turns them into a closed or failed
    // connection.
    if (revents & (POLLIN | POLLHUP | POLLERR)) Read(nowUs);
    Flush(nowUs);
    // Read and Flush can both drop the link, so the state is tested again before a missing answer
    // is blamed.
    if (state_ == kConnected && ((asked_ >= 0 && nowUs - askedAtUs_ >= kAnswerUs) ||
                                 (query_ != kNoQuery && nowUs - queryAtUs_ >= kAnswerUs)))
      Drop(prefix_ + where_ + " DOES NOT ANSWER", nowUs);
  }
  Step(nowUs);
}

std::int64_t RigctldPtt::NextDeadlineUs(std::int64_t nowUs) {
  // Stays -1 when no time limit is running, so that only the socket need end the wait.
  std::int64_t next = -1;
  auto until = [&](std::int64_t t) {
    if (t >= 0 && (next < 0 || t < next)) next = t;
  };
  if (state_ == kConnecting) until(connectUntilUs_);
  if (asked_ >= 0) until(askedAtUs_ + kAnswerUs);
  if (query_ != kNoQuery) until(queryAtUs_ + kAnswerUs);
  // A rest already over is left out, because a time in the past would cut the wait to nothing.
  if (!Busy() && (PttDue(nowUs) || cat_) && retryAtUs_ > nowUs) until(retryAtUs_);
  // A PTT refused on a link kept for CAT has a rest of its own, during which the readings
  // continue.
  if (!Busy() && ptt_ && far_ != (want_ ? 1 : 0) && pttRestUntilUs_ > nowUs) until(pttRestUntilUs_);
  // This time may already have passed, as right after a set was answered; the wait then ends at
  // once and Step starts the reading.
  if (!Busy() && cat_ && state_ == kConnected) until(pollAtUs_);
  return next;
}

}  // namespace platform::host
