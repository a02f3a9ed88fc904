#include "platform/host/lines/hamlib/ptt_hamlib.h"

#include <hamlib/rig.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <deque>
#include <mutex>
#include <utility>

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

// hamlib's words for an error, in capitals. Newer hamlib puts its saved
// debugging trace before them, one line after another: the words are the
// last line that is not empty.
std::string HamlibErrorText(int code) {
  const char* text = rigerror(code);
  std::string s = text ? text : "";
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  const std::size_t newline = s.rfind('\n');
  if (newline != std::string::npos) s.erase(0, newline + 1);
  return NoticeCase(s.empty() ? "ERROR" : s);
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
  std::string prefix = "PTT: ";
  // CAT: the rig read about once a second, and moved when asked.
  bool cat = false;
  std::int64_t dialHz = 0;  // 0 while not known
  std::string mode;
  std::int64_t setHz = 0;  // asked for, not yet sent; 0 none
  std::string setMode;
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

// Opens the link to the rig unless it is open, with the lock released:
// empty, or the trouble to say (the link is then made afresh).
std::string OpenRig(HamlibPtt::Mailbox& box, bool& opened) {
  if (opened) return {};
  const int r = rig_open(box.rig);
  if (r != RIG_OK) {
    Renew(box);
    return box.prefix + box.name + " DOES NOT OPEN: " + HamlibErrorText(r);
  }
  opened = true;
  return {};
}

// What a turn at the rig came to, with the lock held: trouble (empty for
// none) is said once, and its end said when the rig answers again. True
// when there was something to say.
bool Report(HamlibPtt::Mailbox& box, const std::string& trouble, bool& troubleSaid) {
  const bool news = trouble.empty() == troubleSaid;
  if (news) box.notices.push_back(trouble.empty() ? box.prefix + box.name + " ANSWERS AGAIN" : trouble);
  troubleSaid = !trouble.empty();
  return news;
}

// One CAT turn with the lock released: what was asked for is sent, then
// the dial and mode read. Empty, or the trouble to say; opened false when
// the link must be made afresh.
std::string CatTurn(HamlibPtt::Mailbox& box, std::int64_t setHz, const std::string& setMode, bool& opened,
                    std::int64_t& dialHz, std::string& mode) {
  if (std::string trouble = OpenRig(box, opened); !trouble.empty()) return trouble;
  std::string refused;
  if (setHz > 0) {
    const int r = rig_set_freq(box.rig, RIG_VFO_CURR, static_cast<freq_t>(setHz));
    if (r != RIG_OK) refused = box.prefix + box.name + " REFUSES THE FREQUENCY: " + HamlibErrorText(r);
  }
  if (!setMode.empty()) {
    const rmode_t m = rig_parse_mode(setMode.c_str());
    const int r =
        m == RIG_MODE_NONE ? -RIG_EINVAL : rig_set_mode(box.rig, RIG_VFO_CURR, m, RIG_PASSBAND_NOCHANGE);
    if (r != RIG_OK) refused = box.prefix + box.name + " REFUSES THE MODE: " + HamlibErrorText(r);
  }
  freq_t f = 0;
  rmode_t m = RIG_MODE_NONE;
  pbwidth_t width = 0;
  int r = rig_get_freq(box.rig, RIG_VFO_CURR, &f);
  if (r == RIG_OK) r = rig_get_mode(box.rig, RIG_VFO_CURR, &m, &width);
  if (r != RIG_OK) {
    Renew(box);
    opened = false;
    dialHz = 0;
    mode.clear();
    return box.prefix + box.name + " DOES NOT ANSWER: " + HamlibErrorText(r);
  }
  dialHz = f > 0 && f < 1e12 ? static_cast<std::int64_t>(f + 0.5) : 0;
  const char* name = rig_strrmode(m);
  mode = name ? name : "";
  return refused;
}

// The worker: the rig's PTT follows the mailbox until the terminal goes,
// and with CAT the rig is read between.
void Work(const std::shared_ptr<HamlibPtt::Mailbox>& box) {
  std::unique_lock lock(box->m);
  bool opened = false;
  bool openAtOnce = true;
  bool troubleSaid = false;
  int goodbyeTries = 0;
  SteadyClock::time_point nextTry = SteadyClock::now();
  SteadyClock::time_point nextRead = SteadyClock::now();
  for (;;) {
    const int want = box->want ? 1 : 0;
    const auto now = SteadyClock::now();
    if (box->cat && !box->stop && box->applied == want && now >= nextTry &&
        (now >= nextRead || box->setHz > 0 || !box->setMode.empty())) {
      const std::int64_t setHz = std::exchange(box->setHz, 0);
      const std::string setMode = std::exchange(box->setMode, std::string());
      std::int64_t dialHz = 0;
      std::string mode;
      lock.unlock();
      const std::string trouble = CatTurn(*box, setHz, setMode, opened, dialHz, mode);
      lock.lock();
      box->dialHz = dialHz;
      box->mode = mode;
      nextRead = SteadyClock::now() + std::chrono::microseconds(Cat::kPollUs);
      if (Report(*box, trouble, troubleSaid)) box->Wake();
      if (!opened) {
        nextTry = SteadyClock::now() + std::chrono::microseconds(HamlibPtt::kRetryUs);
        // The rig was closed to be renewed, and a rig keyed through its
        // serial lines drops its keying on close: in doubt until keyed
        // again, and sending holds meanwhile.
        if (box->applied == 1) {
          box->applied = -1;
          box->Wake();
        }
      }
      continue;
    }
    const bool due = box->applied != want || (openAtOnce && !opened);
    if (!due || (box->stop && goodbyeTries >= kGoodbyeTries)) {
      if (box->stop) break;
      if (!(opened && want == 1)) {
        if (box->cat)
          box->cv.wait_until(lock, std::max(nextRead, nextTry));
        else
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
      if (r != RIG_OK)
        Report(*box, box->prefix + box->name + " DOES NOT ANSWER: " + HamlibErrorText(r), troubleSaid);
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
    std::string trouble = OpenRig(*box, opened);
    bool tried = false;
    if (opened && box->applied != want) {
      tried = true;
      if (want) box->watchdog.Keyed();
      const int r = rig_set_ptt(box->rig, RIG_VFO_CURR, want ? RIG_PTT_ON : RIG_PTT_OFF);
      if (r != RIG_OK) {
        trouble = box->prefix + box->name + " REFUSES PTT: " + HamlibErrorText(r);
        Renew(*box);  // opened afresh next time: the link may be what failed
        opened = false;
      } else if (!want) {
        box->watchdog.Released();
      }
    }
    lock.lock();
    // A failed command may or may not have been done.
    if (tried) box->applied = trouble.empty() ? want : -1;
    if (!trouble.empty()) nextTry = SteadyClock::now() + std::chrono::microseconds(HamlibPtt::kRetryUs);
    Report(*box, trouble, troubleSaid);
    box->Wake();
  }
  if (opened) rig_close(box->rig);
  box->done = true;
  box->cv.notify_all();
}

}  // namespace

std::unique_ptr<HamlibPtt> HamlibPtt::Open(int model, const std::string& device, std::string& error) {
  return Start(model, device, true, error);
}

std::unique_ptr<HamlibPtt> HamlibPtt::OpenCat(int model, const std::string& device, std::string& error) {
  return Start(model, device, false, error);
}

Cat* HamlibPtt::AlsoCat() {
  std::lock_guard lock(box_->m);
  box_->cat = true;
  box_->prefix = "RIG: ";
  box_->cv.notify_all();
  return this;
}

std::int64_t HamlibPtt::DialHz() const {
  std::lock_guard lock(box_->m);
  return box_->dialHz;
}

std::string HamlibPtt::Mode() const {
  std::lock_guard lock(box_->m);
  return box_->mode;
}

void HamlibPtt::SetFrequency(std::int64_t hz) {
  std::lock_guard lock(box_->m);
  box_->setHz = hz;
  box_->cv.notify_all();
}

void HamlibPtt::SetMode(const std::string& mode) {
  std::lock_guard lock(box_->m);
  box_->setMode = mode;
  box_->cv.notify_all();
}

std::unique_ptr<HamlibPtt> HamlibPtt::Start(int model, const std::string& device, bool keys,
                                            std::string& error) {
  SilenceHamlib();
  auto box = std::make_shared<Mailbox>();
  box->name = "RIG " + std::to_string(model) + " ON " + device;
  const std::string option = keys ? "--ptt" : "--cat";
  const std::string name = "rig:" + std::to_string(model) + ":" + device;
  if (!keys) {
    box->cat = true;
    box->prefix = "CAT: ";
  }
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
  if (keys && !box->watchdog.Start(release, {}, error, name)) {
    error = option + " " + name + ": " + error;
    return nullptr;
  }
  // An earlier run's release is ours to make now.
  if (box->watchdog.tookOver()) box->applied = -1;
  box->model = model;
  box->device = device;
  box->rig = NewRig(model, device);
  if (box->rig == nullptr) {
    error = option + " " + name + ": hamlib has no rig model " + std::to_string(model) +
            " (rigctl -l lists them)";
    return nullptr;
  }
  box->wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (box->wakeFd < 0) {
    error = option + " " + name + ": no event descriptor";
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
