// PTT through a running rigctld ("rigctld[:HOST:PORT]", 127.0.0.1:4532
// by default), over its plain text protocol: "T 1\n" keys, "T 0\n"
// releases, and each is answered "RPRT 0\n" when done or "RPRT -N\n"
// when the rig refused.
//
// The host is looked up once, at start-up, where an unknown one is an
// error; from then on nothing waits. The socket is non-blocking and joins
// the host's one wait; one command is out at a time, and the next is the
// state wanted then, so a quick key and release never queue up. A
// refused or lost connection, a refusal, or a command not answered
// within kAnswerUs is said once on the message row and the connection is
// dropped; while the rig's PTT is not known to be as wanted, it is tried
// again about once a second. A connection that goes while the rig is keyed
// (or a command is out) leaves its PTT in doubt (a rigctld that was
// restarted has a rig of its own state), so the PTT connects again at once
// and sets it to what is wanted: a transmission goes on keyed, and Pending
// holds the sending meanwhile. One that goes while the rig is released is
// only said: the next change connects again.
//
// The same link reads the rig for CAT (OpenCat, or AlsoCat on a PTT's
// link when --cat names the same rigctld): "f\n" and "m\n" about every
// Cat::kPollUs, answered by the dial frequency, and by the mode and its
// passband, each on a line of its own (or "RPRT -N" when the rig cannot
// tell); "F HZ\n" and "M MODE -1\n" (the passband left as it is) move the
// rig when asked. Still one command is out at a time, the PTT's first; a
// PTT refused on such a link keeps the connection, so that the reading
// goes on, and is asked again after kRetryUs. A
// CAT link has no watchdog of its own: it never keys. While the
// connection is down the dial is not known, and it is tried again every
// kRetryUs.
//
// What rigctld sends is bounded: one read of at most kReadChunk bytes a
// wake-up, a line of at most RigctldAnswers::kMaxLine, and no more than
// kMaxUnasked lines that answer nothing; past that it talks nonsense, and
// the connection is dropped as for any other trouble.
//
// The PTT goes: the destructor releases, waiting up to kGoodbyeUs; the
// watchdog covers a terminal that dies, and a goodbye that found no
// rigctld, by connecting and sending "T 0" itself.
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "platform/host/lines/ptt/cat.h"
#include "platform/host/lines/ptt/ptt.h"
#include "platform/host/lines/ptt/ptt_watchdog.h"
#include "platform/host/lines/ptt/rigctld_answers.h"

namespace platform::host {

class RigctldPtt final : public Ptt, public Cat {
 public:
  static constexpr std::int64_t kRetryUs = 1000000;
  static constexpr std::int64_t kConnectUs = 2000000;
  static constexpr std::int64_t kAnswerUs = 2000000;
  static constexpr std::int64_t kGoodbyeUs = 3000000;
  static constexpr std::size_t kReadChunk = 512;
  static constexpr int kMaxUnasked = 8;

  // Looks up host, starts the watchdog and a connection; null with a
  // reason in error when the host is unknown. A refused connection is a
  // notice, not an error: rigctld may come later.
  static std::unique_ptr<RigctldPtt> Open(const std::string& host, const std::string& port,
                                          std::string& error);
  // A link for CAT alone: no watchdog, never keys.
  static std::unique_ptr<RigctldPtt> OpenCat(const std::string& host, const std::string& port,
                                             std::string& error);
  ~RigctldPtt() override;
  Cat* AlsoCat() override;

  void Set(bool on) override;
  bool On() const override { return want_ || far_ != 0 || asked_ == 1; }
  bool Pending() const override { return want_ && far_ != 1; }
  std::string TakeNotice() override;
  void AddPollFds(std::vector<pollfd>& fds) override;
  void Service(const pollfd* fds, std::size_t count, std::int64_t nowUs) override;
  std::int64_t NextDeadlineUs(std::int64_t nowUs) override;

  std::int64_t DialHz() const override { return dialHz_; }
  std::string Mode() const override { return mode_; }
  void SetFrequency(std::int64_t hz) override;
  void SetMode(const std::string& mode) override;
  WaitMember& Member() override { return *this; }

  // The watchdog's process id (for tests).
  pid_t WatchdogPid() const { return watchdog_.pid(); }

 private:
  enum State { kClosed, kConnecting, kConnected };

  // A CAT command out: what its answer is to be.
  enum Query { kNoQuery, kFreq, kMode, kPassband, kSetFreq, kSetMode };

  RigctldPtt(std::string where, const sockaddr_storage& peer, socklen_t peerLength);
  static std::unique_ptr<RigctldPtt> Resolve(const std::string& host, const std::string& port,
                                             std::string& error, const char* option);
  bool Busy() const { return asked_ >= 0 || query_ != kNoQuery; }
  bool PttDue(std::int64_t nowUs) const {
    return ptt_ && far_ != (want_ ? 1 : 0) && nowUs >= pttRestUntilUs_;
  }
  bool CatDue(std::int64_t nowUs) const;
  // The next CAT command, on a connection that is up and idle.
  void AskCat(std::int64_t nowUs);
  void CatAnswer(const std::string& line, std::int64_t nowUs);
  // An answer came: trouble said before is over.
  void Answered();
  // The next command, or a connection for it, when one is due.
  void Step(std::int64_t nowUs);
  void StartConnect(std::int64_t nowUs);
  void CheckConnect(std::int64_t nowUs);
  void Read(std::int64_t nowUs);
  void Answer(const std::string& line, std::int64_t nowUs);
  // The connection has gone (closed, reset, or dropped for trouble).
  void Gone(const std::string& notice, std::int64_t nowUs, bool restAfter);
  void Flush(std::int64_t nowUs);
  // Trouble: the connection goes, what it was asked is in doubt, and the
  // next try waits kRetryUs. The notice is said once until all is well.
  void Drop(const std::string& notice, std::int64_t nowUs);

  std::string where_;  // "RIGCTLD AT HOST:PORT", for notices
  sockaddr_storage peer_{};
  socklen_t peerLength_ = 0;
  int fd_ = -1;
  State state_ = kClosed;
  std::int64_t connectUntilUs_ = -1;
  std::int64_t retryAtUs_ = -1;  // no new try before this
  RigctldAnswers in_;
  std::string out_;
  int unasked_ = 0;  // lines since the last command that answer nothing

  bool want_ = false;
  int far_ = 0;     // the rig's PTT as last confirmed: 0, 1, or -1 in doubt
  int asked_ = -1;  // the command awaiting its answer: 0, 1, or -1 none
  std::int64_t askedAtUs_ = -1;

  bool ptt_ = true;   // keys the rig (Set)
  bool cat_ = false;  // reads the rig (Cat)
  const char* prefix_ = "PTT: ";
  Query query_ = kNoQuery;
  std::int64_t queryAtUs_ = -1;
  std::int64_t pollAtUs_ = 0;  // the next reading is due
  std::int64_t dialHz_ = 0;
  std::string mode_;
  std::string readMode_;    // the mode of a reading under way
  std::int64_t setHz_ = 0;  // asked for, not yet sent; 0 none
  std::string setMode_;
  bool catTroubleSaid_ = false;  // the rig could not tell, or refused
  // A link that also reads the rig keeps its connection when the PTT is
  // refused, and asks the PTT again after this.
  std::int64_t pttRestUntilUs_ = -1;
  bool pttRefusedSaid_ = false;

  bool troubleSaid_ = false;
  std::deque<std::string> notices_;
  PttWatchdog watchdog_;
};

}  // namespace platform::host
