#include "platform/host/lines/hamlib/ptt_hamlib.h"

#include <hamlib/rig.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <deque>
#include <mutex>

#include "platform/host/host_io.h"
#include "platform/host/lines/ptt/ptt_watchdog.h"

namespace platform::host {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Tries at a release once the terminal is going, before the watchdog
// takes over.
constexpr int kGoodbyeTries = 3;

// hamlib talks on standard error, which is the terminal's screen.
int Quiet(enum rig_debug_level_e, rig_ptr_t, const char*, va_list) { return 0; }

void SilenceHamlib() {
  rig_set_debug(RIG_DEBUG_NONE);
  rig_set_debug_callback(Quiet, nullptr);
}

// The first line of hamlib's words for an error, in capitals.
std::string HamlibErrorText(int code) {
  const char* text = rigerror(code);
  const std::string s = text ? text : "ERROR";
  return NoticeCase(s.substr(0, s.find('\n')));
}

RIG* NewRig(int model, const std::string& device) {
  RIG* rig = rig_init(static_cast<rig_model_t>(model));
  if (rig == nullptr) return nullptr;
  const token_t path = rig_token_lookup(rig, "rig_pathname");
  if (path != RIG_CONF_END) rig_set_conf(rig, path, device.c_str());
  return rig;
}

}  // namespace

struct HamlibPtt::Mailbox {
  std::mutex m;
  std::condition_variable cv;
  bool want = false;
  int applied = 0;  // the rig's PTT as last confirmed: 0, 1, or -1 in doubt
  bool stop = false;
  bool done = false;
  std::deque<std::string> notices;
  int wakeFd = -1;  // an event descriptor in the terminal's wait
  RIG* rig = nullptr;
  int model = 0;
  std::string device;
  std::string name;  // "RIG 2 ON 127.0.0.1:4532", for notices
  PttWatchdog watchdog;

  ~Mailbox() {
    if (rig) rig_cleanup(rig);
    if (wakeFd >= 0) close(wakeFd);
  }
  void Wake() {
    const std::uint64_t one = 1;
    const ssize_t r = write(wakeFd, &one, sizeof one);
    (void)r;  // a full counter already wakes the wait
  }
};

namespace {

// The link to the rig failed: it goes whole, and a fresh one is made for
// the next try (hamlib keeps what an open set up until the rig is cleaned
// up, so opening one rig again and again would pile it up).
void Renew(HamlibPtt::Mailbox& box) {
  rig_close(box.rig);
  RIG* fresh = NewRig(box.model, box.device);
  if (fresh == nullptr) return;  // cannot be: it was made once
  rig_cleanup(box.rig);
  box.rig = fresh;
}

// The worker: the rig's PTT follows the mailbox until the terminal goes.
void Work(const std::shared_ptr<HamlibPtt::Mailbox>& box) {
  std::unique_lock lock(box->m);
  bool opened = false;
  bool openAtOnce = true;
  bool troubleSaid = false;
  int goodbyeTries = 0;
  SteadyClock::time_point nextTry = SteadyClock::now();
  for (;;) {
    const int want = box->want ? 1 : 0;
    const bool due = box->applied != want || (openAtOnce && !opened);
    if (!due || (box->stop && goodbyeTries >= kGoodbyeTries)) {
      if (box->stop) break;
      if (!(opened && want == 1)) {
        box->cv.wait(lock);
        continue;
      }
      // Keyed: the rig is asked now and then whether it still is. A rig
      // (or a rigctld) that went away and came back has forgotten, and is
      // keyed again; one that does not answer is in doubt until it does.
      const auto asked = box->cv.wait_for(lock, std::chrono::microseconds(HamlibPtt::kCheckUs));
      if (asked == std::cv_status::no_timeout || box->stop || box->want != 1 || box->applied != 1) continue;
      lock.unlock();
      ptt_t ptt = RIG_PTT_ON;
      const int r = rig_get_ptt(box->rig, RIG_VFO_CURR, &ptt);
      const bool cannotTell = r == -RIG_ENAVAIL || r == -RIG_ENIMPL;
      if (r != RIG_OK && !cannotTell) {
        Renew(*box);
        opened = false;
      }
      lock.lock();
      if (r == RIG_OK && ptt != RIG_PTT_OFF) continue;
      if (cannotTell) continue;
      if (box->applied == 1) box->applied = -1;
      if (r != RIG_OK && !troubleSaid) {
        box->notices.push_back("PTT: " + box->name + " DOES NOT ANSWER: " + HamlibErrorText(r));
        troubleSaid = true;
      }
      box->Wake();
      continue;
    }
    if (SteadyClock::now() < nextTry) {
      box->cv.wait_until(lock, nextTry);
      continue;
    }
    if (box->stop) ++goodbyeTries;
    openAtOnce = false;
    lock.unlock();
    std::string trouble;
    if (!opened) {
      const int r = rig_open(box->rig);
      if (r == RIG_OK) {
        opened = true;
      } else {
        trouble = "PTT: " + box->name + " DOES NOT OPEN: " + HamlibErrorText(r);
        Renew(*box);
      }
    }
    bool tried = false;
    if (opened && box->applied != want) {
      tried = true;
      if (want) box->watchdog.Keyed();
      const int r = rig_set_ptt(box->rig, RIG_VFO_CURR, want ? RIG_PTT_ON : RIG_PTT_OFF);
      if (r != RIG_OK) {
        trouble = "PTT: " + box->name + " REFUSES PTT: " + HamlibErrorText(r);
        Renew(*box);  // opened afresh next time: the link may be what failed
        opened = false;
      } else if (!want) {
        box->watchdog.Released();
      }
    }
    lock.lock();
    if (trouble.empty()) {
      if (tried) box->applied = want;
      if (troubleSaid) box->notices.push_back("PTT: " + box->name + " ANSWERS AGAIN");
      troubleSaid = false;
    } else {
      if (tried) box->applied = -1;  // it may or may not have been done
      if (!troubleSaid) box->notices.push_back(trouble);
      troubleSaid = true;
      nextTry = SteadyClock::now() + std::chrono::microseconds(HamlibPtt::kRetryUs);
    }
    box->Wake();
  }
  if (opened) rig_close(box->rig);
  box->done = true;
  box->cv.notify_all();
}

}  // namespace

std::unique_ptr<HamlibPtt> HamlibPtt::Open(int model, const std::string& device, std::string& error) {
  SilenceHamlib();
  auto box = std::make_shared<Mailbox>();
  box->name = "RIG " + std::to_string(model) + " ON " + device;
  // The watchdog first, while this is the only thread: it opens the rig
  // afresh should the terminal die.
  const auto release = [model, device] {
    SilenceHamlib();
    RIG* rig = NewRig(model, device);
    if (rig == nullptr) return true;  // nothing it could ever do
    bool done = false;
    if (rig_open(rig) == RIG_OK) {
      done = rig_set_ptt(rig, RIG_VFO_CURR, RIG_PTT_OFF) == RIG_OK;
      rig_close(rig);
    }
    rig_cleanup(rig);
    return done;
  };
  const std::string name = "rig:" + std::to_string(model) + ":" + device;
  if (!box->watchdog.Start(release, {}, error, name)) {
    error = "--ptt " + name + ": " + error;
    return nullptr;
  }
  // An earlier run's release is ours to make now.
  if (box->watchdog.tookOver()) box->applied = -1;
  box->model = model;
  box->device = device;
  box->rig = NewRig(model, device);
  if (box->rig == nullptr) {
    error = "--ptt rig:" + std::to_string(model) + ":" + device + ": hamlib has no rig model " +
            std::to_string(model) + " (rigctl -l lists them)";
    return nullptr;
  }
  box->wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (box->wakeFd < 0) {
    error = "--ptt rig:" + std::to_string(model) + ":" + device + ": no event descriptor";
    return nullptr;
  }
  std::unique_ptr<HamlibPtt> ptt(new HamlibPtt(box));
  ptt->worker_ = std::thread(Work, box);
  return ptt;
}

HamlibPtt::HamlibPtt(std::shared_ptr<Mailbox> box) : box_(std::move(box)) {}

HamlibPtt::~HamlibPtt() {
  std::unique_lock lock(box_->m);
  box_->want = false;
  box_->stop = true;
  box_->cv.notify_all();
  // A rig that takes longer than this is left to the worker, which ends
  // by itself, and to the watchdog.
  const bool done =
      box_->cv.wait_for(lock, std::chrono::microseconds(kGoodbyeUs), [&] { return box_->done; });
  lock.unlock();
  if (done)
    worker_.join();
  else
    worker_.detach();
}

void HamlibPtt::Set(bool on) {
  std::lock_guard lock(box_->m);
  if (box_->want == on) return;
  box_->want = on;
  box_->cv.notify_all();
}

bool HamlibPtt::On() const {
  std::lock_guard lock(box_->m);
  return box_->want || box_->applied != 0;
}

bool HamlibPtt::Pending() const {
  std::lock_guard lock(box_->m);
  return box_->want && box_->applied != 1;
}

std::string HamlibPtt::TakeNotice() {
  std::lock_guard lock(box_->m);
  return TakeFirst(box_->notices);
}

void HamlibPtt::AddPollFds(std::vector<pollfd>& fds) { fds.push_back({box_->wakeFd, POLLIN, 0}); }

void HamlibPtt::Service(const pollfd*, std::size_t, std::int64_t /*nowUs*/) {
  // Read whatever the wait said: a counter left up would end every wait.
  std::uint64_t n = 0;
  const ssize_t r = read(box_->wakeFd, &n, sizeof n);
  (void)r;  // the news itself is taken by TakeNotice
}

pid_t HamlibPtt::WatchdogPid() const { return box_->watchdog.pid(); }

}  // namespace platform::host
