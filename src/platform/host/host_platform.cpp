#include "platform/host/host_platform.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>

#include "platform/host/host_io.h"
#include "platform/host/lines/keying_guard.h"


namespace platform::host {

namespace {

// A signal handler reaches nothing but static storage: the number of the
// termination signal, the write end of the pipe that wakes the wait, and
// what a crash needs to give the terminal back. Only one HostPlatform
// exists at a time.
volatile std::sig_atomic_t gStopSignal = 0;
volatile std::sig_atomic_t gWakeFd = -1;
struct termios gShellModes {};
volatile std::sig_atomic_t gHaveShellModes = 0;
char gLeaveScreen[128] = {};  // the terminal's own "leave full-screen mode" strings
std::size_t gLeaveScreenLength = 0;

void OnSignal(int signo) {
  const int saved = errno;
  if (signo != SIGWINCH && signo != SIGCONT && gStopSignal == 0) gStopSignal = signo;
  const int fd = gWakeFd;
  if (fd >= 0) {
    const unsigned char b = static_cast<unsigned char>(signo);
    const ssize_t r = ::write(fd, &b, 1);
    (void)r;  // a full pipe already holds a wake-up
  }
  errno = saved;
}

// A crash: the transmitter is unkeyed and the shell gets its terminal
// back before the default action.
void OnCrash(int signo) {
  DropKeying();
  if (gLeaveScreenLength > 0) {
    const ssize_t r = ::write(STDOUT_FILENO, gLeaveScreen, gLeaveScreenLength);
    (void)r;
  }
  if (gHaveShellModes) tcsetattr(STDIN_FILENO, TCSANOW, &gShellModes);
  raise(signo);  // the default action again, once this handler returns
}

// Signals that stop the program, redraw (SIGWINCH) or take the screen back
// after a stop (SIGCONT); and crashes.
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGCONT};
constexpr int kCrashes[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
static_assert(std::size(kSignals) == 5 && std::size(kCrashes) == 5, "the saved actions in host_platform.h");

// The capability strings that leave the full-screen mode, for a crash.
void NoteLeaveScreen() {
  gLeaveScreenLength = 0;
  for (const char* cap : {"rmcup", "sgr0", "cnorm"}) {
    const char* text = tigetstr(const_cast<char*>(cap));
    if (text == nullptr || text == reinterpret_cast<char*>(-1)) continue;
    const std::size_t n = std::strlen(text);
    if (gLeaveScreenLength + n > sizeof gLeaveScreen) break;
    std::memcpy(gLeaveScreen + gLeaveScreenLength, text, n);
    gLeaveScreenLength += n;
  }
}


}  // namespace

bool TerminalSize(int& rows, int& cols) {
  struct winsize ws {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 && ioctl(STDIN_FILENO, TIOCGWINSZ, &ws) != 0) return false;
  if (ws.ws_row == 0 || ws.ws_col == 0) return false;
  rows = ws.ws_row;
  cols = ws.ws_col;
  return true;
}

HostPlatform::HostPlatform(HostOptions options, std::unique_ptr<SerialPort> com1, std::unique_ptr<SerialPort> com2)
    : txTimeOutMinutes_(options.txTimeOutMinutes),
      grid_(options.width),
      files_("."),
      printers_(std::move(options.printers)) {
  ports_[0] = std::move(com1);
  ports_[1] = std::move(com2);

  if (pipe2(pipe_, O_NONBLOCK | O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  gStopSignal = 0;
  gWakeFd = pipe_[1];
  // Our handlers go in before curses starts, so that curses keeps its own
  // hands off these signals.
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &sa, &oldSignals_[i]);
  struct sigaction crash {};
  crash.sa_handler = OnCrash;
  sigemptyset(&crash.sa_mask);
  crash.sa_flags = SA_RESETHAND;  // then the default action: core, status
  for (size_t i = 0; i < std::size(kCrashes); ++i) sigaction(kCrashes[i], &crash, &oldCrashes_[i]);
  std::signal(SIGPIPE, SIG_IGN);  // a printer pipe that closed is a write error
  // The keyboard is raw, so a stop only comes from outside; ignoring it
  // also keeps curses from installing and removing its own handler around
  // every screen update.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGTSTP, &ignore, &oldStop_);

  haveTermios_ = tcgetattr(STDIN_FILENO, &savedTermios_) == 0;
  gShellModes = savedTermios_;
  gHaveShellModes = haveTermios_;

  const char* codeset = nl_langinfo(CODESET);
  const bool unicode = codeset && std::strcmp(codeset, "UTF-8") == 0;
  const char* term = std::getenv("TERM");
  const std::string termName = term ? term : "";
  if (newterm(nullptr, stdout, stdin) == nullptr) {
    Restore();
    throw std::runtime_error("cannot drive this terminal (TERM=" + termName + ")");
  }
  cursesOn_ = true;
  // A terminal that cannot place the cursor would show a heap of text.
  const char* cup = tigetstr(const_cast<char*>("cup"));
  if (cup == nullptr || cup == reinterpret_cast<char*>(-1)) {
    Restore();
    throw std::runtime_error("this terminal cannot place the cursor (TERM=" + termName + ")");
  }
  raw();
  noecho();
  nonl();
  typeahead(-1);  // keys waiting must not hold the screen back
  // Raw input as the PC keyboard gives it: Ctrl-C, Ctrl-S, Ctrl-Q, Ctrl-Z
  // and Ctrl-\ are characters, CR stays CR.
  struct termios tio {};
  if (tcgetattr(STDIN_FILENO, &tio) == 0) {
    tio.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP | BRKINT);
    tio.c_lflag &= ~static_cast<tcflag_t>(ISIG | ICANON | ECHO | IEXTEN);
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &tio);
    def_prog_mode();
  }
  NoteLeaveScreen();
  sink_ = std::make_unique<TerminalSink>(unicode, STDOUT_FILENO);
  lastTickUs_ = MonotonicUs();
  Resize();
}

HostPlatform::~HostPlatform() {
  CloseComm();
  ClosePrinter();
  Restore();
}

void HostPlatform::Restore() {
  if (restored_) return;
  restored_ = true;
  if (cursesOn_) {
    endwin();
    cursesOn_ = false;
  }
  if (haveTermios_) tcsetattr(STDIN_FILENO, TCSADRAIN, &savedTermios_);
  gWakeFd = -1;
  gHaveShellModes = 0;
  gLeaveScreenLength = 0;
  for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &oldSignals_[i], nullptr);
  for (size_t i = 0; i < std::size(kCrashes); ++i) sigaction(kCrashes[i], &oldCrashes_[i], nullptr);
  sigaction(SIGTSTP, &oldStop_, nullptr);
  for (int& fd : pipe_) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

int HostPlatform::StopSignal() const {
  if (gStopSignal != 0) return gStopSignal;
  return keyboardGone_ ? SIGHUP : 0;
}

// --- Screen ----------------------------------------------------------------

void HostPlatform::Bell() {
  if (cursesOn_) beep();
}

void HostPlatform::Present() {
  if (!cursesOn_) return;
  if (grid_.bells() != bellsRung_) {
    bellsRung_ = grid_.bells();
    beep();
  }
  if (tooSmall_) return;
  const std::int64_t now = MonotonicUs();
  // While the lines are paced, changes wait for the next frame.
  if (pacer_.Paced() && now - lastRenderUs_ < kFrameUs) {
    renderPending_ = true;
    return;
  }
  Render(now);
}

void HostPlatform::Render(std::int64_t nowUs) {
  renderPending_ = false;
  if (renderer_.Render(grid_, *sink_) > 0) lastRenderUs_ = nowUs;
}

void HostPlatform::Resize() {
  int rows = 0, cols = 0;
  if (!TerminalSize(rows, cols)) {
    rows = LINES;
    cols = COLS;
  }
  resizeterm(rows, cols);
  tooSmall_ = rows < kScreenRows || cols < grid_.width();
  erase();
  clearok(curscr, TRUE);
  if (tooSmall_) {
    const std::string text = "Window too small: the terminal needs " + std::to_string(grid_.width()) + "x" +
                             std::to_string(kScreenRows) + ".";
    mvaddnstr(0, 0, text.c_str(), cols);
    refresh();
    renderer_.Invalidate();
    return;
  }
  refresh();
  renderer_.Invalidate();
  Present();
}

// --- Keyboard ----------------------------------------------------------------

void HostPlatform::PumpKeyboard() {
  if (keyboardGone_) return;
  struct pollfd p {STDIN_FILENO, POLLIN, 0};
  if (poll(&p, 1, 0) <= 0) return;
  if (!(p.revents & POLLIN)) {
    keyboardGone_ = (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    return;
  }
  ReadKeyboard();
}

void HostPlatform::ReadKeyboard() {
  unsigned char buf[4096];
  const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n <= 0) {
    keyboardGone_ = true;  // the terminal hung up
    return;
  }
  const std::int64_t now = MonotonicUs();
  for (ssize_t i = 0; i < n; ++i) decoder_.Feed(buf[i], now);
}

Key HostPlatform::ReadKey() {
  // A busy loop goes through here once a pass: now and then it takes a
  // look at the keyboard, the lines and the screen without waiting.
  if (!decoder_.HasKey() && MonotonicUs() - lastTickUs_ >= kBusyTickUs) {
    Wait(false);
    // A function key that came first runs first, at the next step boundary.
    if (decoder_.HasFunctionKey()) return {};
  }
  return decoder_.TakeKey();
}

void HostPlatform::DiscardKeys() {
  PumpKeyboard();
  decoder_.DiscardKeys();
}

// --- Waiting and signals -------------------------------------------------------

void HostPlatform::HandleSignals() {
  if (pipe_[0] < 0) return;
  bool resized = false, resumed = false;
  unsigned char buf[64];
  for (;;) {
    const ssize_t n = ::read(pipe_[0], buf, sizeof buf);
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      resized = resized || buf[i] == SIGWINCH;
      resumed = resumed || buf[i] == SIGCONT;
    }
  }
  if (!cursesOn_) return;
  // After a stop the shell may have changed the modes and the screen.
  if (resumed) reset_prog_mode();
  if (resized || resumed) Resize();
}

void HostPlatform::Idle() { Wait(true); }

namespace {

// The monotonic time just after the wall clock's next second turns.
std::int64_t NextSecondUs(std::int64_t nowUs) {
  timespec wall{};
  clock_gettime(CLOCK_REALTIME, &wall);
  return nowUs + (1000000 - wall.tv_nsec / 1000) + 500;
}

}  // namespace

void HostPlatform::Wait(bool block) {
  std::int64_t now = MonotonicUs();
  std::int64_t deadline = block ? NextSecondUs(now) : now;
  auto until = [&](std::int64_t t) {
    if (t >= 0 && t < deadline) deadline = t;
  };
  fds_.clear();
  fds_.push_back({pipe_[0], POLLIN, 0});
  fds_.push_back({keyboardGone_ ? -1 : STDIN_FILENO, POLLIN, 0});
  std::size_t first[2] = {0, 0}, count[2] = {0, 0};
  for (std::size_t i = 0; i < ports_.size(); ++i) {
    if (!ports_[i]) continue;
    first[i] = fds_.size();
    ports_[i]->AddPollFds(fds_);
    count[i] = fds_.size() - first[i];
    until(ports_[i]->NextDeadlineUs());
  }
  until(decoder_.DeadlineUs());
  const std::int64_t nextFrame = lastRenderUs_ + kFrameUs;
  if (renderPending_) until(nextFrame);
  // Bytes streaming in are left to gather until the next frame.
  const bool hold = block && pacer_.Paced() && now < nextFrame;
  if (hold) until(nextFrame);
  if (hold) {
    held_.clear();
    for (std::size_t i = 2; i < fds_.size(); ++i) {
      held_.push_back(fds_[i].fd);
      fds_[i].fd = -1;
    }
  }
  const std::int64_t waitUs = std::max<std::int64_t>(deadline - now, 0);
  const timespec ts{static_cast<time_t>(waitUs / 1000000), static_cast<long>(waitUs % 1000000) * 1000};
  const int ready = StopRequested() ? 0 : ppoll(fds_.data(), fds_.size(), &ts, nullptr);
  if (ready <= 0)
    for (auto& f : fds_) f.revents = 0;
  bool linesLooked = true;
  if (hold) {
    // Once the frame is up, read what gathered; a key or a signal that
    // ended the wait sooner leaves the lines to gather on.
    const bool frameUp = MonotonicUs() >= nextFrame;
    linesLooked = frameUp;
    for (std::size_t i = 2; i < fds_.size(); ++i) {
      fds_[i].fd = held_[i - 2];
      fds_[i].revents = frameUp ? POLLIN : 0;
    }
  }
  now = MonotonicUs();
  lastTickUs_ = now;

  if (fds_[0].revents) HandleSignals();
  int gathered = 0;
  bool anyLine = false;
  for (std::size_t i = 0; i < ports_.size(); ++i) {
    if (!ports_[i]) continue;
    const int before = ports_[i]->Waiting();
    ports_[i]->Service(fds_.data() + first[i], count[i]);
    anyLine = anyLine || count[i] > 0;
    if (count[i] > 0) gathered += std::max(ports_[i]->Waiting() - before, 0);
  }
  if (anyLine && linesLooked) pacer_.Looked(hold, gathered, now, now - lastRenderUs_);
  if (fds_[1].revents & POLLIN) ReadKeyboard();
  else if (fds_[1].revents & (POLLHUP | POLLERR | POLLNVAL)) keyboardGone_ = true;
  decoder_.Tick(now);
  if (!block)
    Present();
  else if (renderPending_ && now >= lastRenderUs_ + kFrameUs)
    Render(now);
}

std::string HostPlatform::TakeNotice() {
  for (auto& p : ports_) {
    if (!p) continue;
    for (std::string n = p->TakeNotice(); !n.empty(); n = p->TakeNotice()) notices_.push_back(std::move(n));
  }
  return TakeFirst(notices_);
}

std::string HostPlatform::TuningIndicator() {
  SerialPort* p = OpenPort();
  return p ? p->TuningIndicator() : std::string();
}

SendHold HostPlatform::CommSendHold() {
  SerialPort* p = OpenPort();
  return p ? p->Hold() : SendHold::kNone;
}

// --- Machine tables and the serial channel ---------------------------------------

std::uint16_t HostPlatform::PeekWord(std::uint16_t segment, std::uint16_t offset) {
  // A channel without a device reads 0, as a PC without that port.
  if (segment == 0x40 && offset == 0) return ports_[0] ? kCom1Base : 0;
  if (segment == 0x40 && offset == 2) return ports_[1] ? kCom2Base : 0;
  return 0;
}

std::uint8_t HostPlatform::PeekByte(std::uint16_t segment, std::uint16_t offset) {
  if (segment == 0xFFFF && offset == 0x0E) return 0xFC;  // a standard PC
  return 0;
}

SerialPort* HostPlatform::PortFor(std::uint16_t port) {
  for (auto& p : ports_)
    if (p && p->uart().Owns(port)) return p.get();
  return nullptr;
}

SerialPort* HostPlatform::OpenPort() {
  return openChannel_ == 0 ? nullptr : ports_[static_cast<size_t>(openChannel_ - 1)].get();
}

std::uint8_t HostPlatform::PortIn(std::uint16_t port) {
  SerialPort* p = PortFor(port);
  return p ? p->PortIn(port) : 0xFF;
}

void HostPlatform::PortOut(std::uint16_t port, std::uint8_t value) {
  if (SerialPort* p = PortFor(port)) p->PortOut(port, value);
}

int HostPlatform::OpenComm(int channel, std::string_view options) {
  const int index = channel == 2 ? 1 : 0;
  if (!ports_[static_cast<size_t>(index)]) {
    missingChannel_ = index + 1;
    return kErrDeviceUnavailable;
  }
  if (openChannel_ != 0) return kErrFileAlreadyOpen;
  const int error = ports_[static_cast<size_t>(index)]->Open(options);
  if (error == kOk) openChannel_ = index + 1;
  return error;
}

void HostPlatform::CloseComm() {
  if (SerialPort* p = OpenPort()) p->Close();
  openChannel_ = 0;
}

int HostPlatform::CommWaiting() {
  SerialPort* p = OpenPort();
  return p ? p->Waiting() : 0;
}

int HostPlatform::CommRead(std::uint8_t& byte) {
  SerialPort* p = OpenPort();
  return p ? p->Read(byte) : kErrBadFileNumber;
}

int HostPlatform::CommWrite(std::uint8_t byte) {
  SerialPort* p = OpenPort();
  return p ? p->Write(byte) : kErrBadFileNumber;
}

// --- Printer and clock ---------------------------------------------------------

int HostPlatform::OpenPrinter(std::string_view device) { return printers_.Open(device); }
int HostPlatform::PrinterWrite(std::uint8_t byte) { return printers_.Write(byte); }
void HostPlatform::ClosePrinter() { printers_.Close(); }
ClockReading HostPlatform::Now() { return clock_.Now(); }
bool HostPlatform::SetClock(const ClockReading& reading) { return clock_.Set(reading); }

}  // namespace platform::host
