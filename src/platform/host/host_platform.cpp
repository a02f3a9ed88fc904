#include "platform/host/host_platform.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "platform/host/host_io.h"
#include "platform/host/lines/keying_guard.h"
#include "platform/host/term/cp437.h"
#include "platform/host/term/terminfo.h"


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
    const char* text = TermString(cap);
    if (text == nullptr) continue;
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

namespace {

// The window's size, or where it cannot be read the size of a screen of
// width columns.
void WindowSize(int width, int& rows, int& cols) {
  if (TerminalSize(rows, cols)) return;
  rows = kScreenRows;
  cols = width;
}

}  // namespace

HostPlatform::HostPlatform(HostOptions options, std::unique_ptr<SerialPort> com1, std::unique_ptr<SerialPort> com2)
    : txTimeOutMinutes_(options.txTimeOutMinutes),
      grid_(options.width),
      files_("."),
      printers_(std::move(options.printers)) {
  ports_[0] = std::move(com1);
  ports_[1] = std::move(com2);
  // Serviced in this order after every wait: signals, the lines, keys.
  wait_.Join(session_);
  for (auto& p : ports_)
    if (p) wait_.JoinLine(*p);
  wait_.Join(keyboard_);

  if (pipe2(pipe_, O_NONBLOCK | O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  gStopSignal = 0;
  gWakeFd = pipe_[1];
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
  // The keyboard is raw, so a stop only comes from outside; it is
  // ignored, and the screen stays the program's.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGTSTP, &ignore, &oldStop_);

  haveTermios_ = tcgetattr(STDIN_FILENO, &savedTermios_) == 0;
  gShellModes = savedTermios_;
  gHaveShellModes = haveTermios_;

  const bool unicode = LocaleIsUtf8(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
  const char* term = std::getenv("TERM");
  const std::string termName = term ? term : "";
  std::string why;
  if (!LoadTerminfo(nullptr, STDOUT_FILENO, why)) {
    Restore();
    throw std::runtime_error("cannot drive this terminal (TERM=" + termName + "): " + why);
  }
  // A terminal that cannot place the cursor would show a heap of text.
  if (TermString("cup") == nullptr) {
    Restore();
    throw std::runtime_error("this terminal cannot place the cursor (TERM=" + termName + ")");
  }
  // Raw input as the PC keyboard gives it: Ctrl-C, Ctrl-S, Ctrl-Q, Ctrl-Z
  // and Ctrl-\ are characters, CR stays CR; no echo; and no line end
  // made into CR LF on the way out.
  if (haveTermios_) {
    programTermios_ = savedTermios_;
    programTermios_.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP | BRKINT);
    programTermios_.c_lflag &= ~static_cast<tcflag_t>(ISIG | ICANON | ECHO | IEXTEN);
    programTermios_.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
    programTermios_.c_cc[VMIN] = 1;
    programTermios_.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &programTermios_);
  }
  NoteLeaveScreen();
  int rows = 0, cols = 0;
  WindowSize(grid_.width(), rows, cols);
  sink_ = std::make_unique<TerminalSink>(unicode, STDOUT_FILENO, rows, cols);
  sink_->Enter();
  screenOn_ = true;
  lastTickUs_ = MonotonicUs();
  Resize();
}

HostPlatform::~HostPlatform() {
  if (catJoined_) wait_.Leave(cat_->Member());
  CloseComm();
  ClosePrinter();
  Restore();
}

void HostPlatform::Restore() {
  if (restored_) return;
  restored_ = true;
  if (screenOn_) {
    sink_->Leave();
    screenOn_ = false;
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
  if (screenOn_) sink_->Bell();
}

void HostPlatform::Present() {
  if (!screenOn_) return;
  if (grid_.bells() != bellsRung_) {
    bellsRung_ = grid_.bells();
    sink_->Bell();
  }
  if (tooSmall_) return;
  const std::int64_t now = MonotonicUs();
  // While the lines are paced, changes wait for the next frame.
  if (wait_.Paced() && now - wait_.LastDrawUs() < kFrameUs) {
    renderPending_ = true;
    return;
  }
  Render(now);
}

void HostPlatform::Render(std::int64_t nowUs) {
  renderPending_ = false;
  if (renderer_.Render(grid_, *sink_) > 0) wait_.Drawn(nowUs);
}

void HostPlatform::Resize() {
  int rows = 0, cols = 0;
  WindowSize(grid_.width(), rows, cols);
  sink_->SetSize(rows, cols);
  tooSmall_ = rows < kScreenRows || cols < grid_.width();
  sink_->Clear();
  renderer_.Invalidate();
  if (tooSmall_) {
    // The size needed comes first where the sentence does not fit, and the
    // text runs on over the rows, so that a window of any width says it.
    const std::string size = std::to_string(grid_.width()) + "x" + std::to_string(kScreenRows);
    std::string text = "Window too small: the terminal needs " + size + ".";
    if (static_cast<int>(text.size()) > cols) text = "Needs " + size + ": window too small.";
    for (int row = 1; row <= rows && !text.empty() && cols > 0; ++row) {
      std::size_t n = std::min(text.size(), static_cast<std::size_t>(cols));
      if (const std::size_t blank = text.rfind(' ', n); n < text.size() && blank != std::string::npos && blank > 0)
        n = blank + 1;
      sink_->Text(row, text.substr(0, n));
      text.erase(0, n);
    }
    sink_->Flush();
    return;
  }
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
  unsigned char buf[KeyDecoder::kReadBytes];
  const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n <= 0) {
    keyboardGone_ = true;  // the terminal hung up
    return;
  }
  const std::int64_t now = MonotonicUs();
  for (ssize_t i = 0; i < n; ++i) decoder_.Feed(buf[i], now);
  if (decoder_.TakeOverflow()) Bell();  // typed past what waits: dropped
}

Key HostPlatform::ReadKey(bool takeChars) {
  charsHeld_ = !takeChars;
  // A busy loop goes through here once a pass: now and then it takes a
  // look at the keyboard, the lines and the screen without waiting.
  if (!decoder_.HasKey(takeChars) && MonotonicUs() - lastTickUs_ >= kBusyTickUs) {
    Wait(false);
    // A function key that came first runs first, at the next step boundary.
    if (decoder_.HasFunctionKey(charsHeld_)) return {};
  }
  const Key key = decoder_.TakeKey(takeChars);
  // A sound line's tuning keys are the line's, not the terminal's.
  if (SerialPort* p = OpenPort(); p && !key.none() && p->TuningKey(key)) return Key{};
  return key;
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
  if (!screenOn_) return;
  // After a stop the shell may have changed the modes and the screen.
  if (resumed && haveTermios_) tcsetattr(STDIN_FILENO, TCSANOW, &programTermios_);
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
  const std::int64_t now = wait_.Wait(block, StopRequested());
  lastTickUs_ = now;
  if (!block)
    Present();
  else if (renderPending_ && now >= wait_.NextFrameUs())
    Render(now);
}

void HostPlatform::SessionMember::AddPollFds(std::vector<pollfd>& fds) { fds.push_back({host_.pipe_[0], POLLIN, 0}); }

void HostPlatform::SessionMember::Service(const pollfd* fds, std::size_t /*count*/, std::int64_t /*nowUs*/) {
  if (fds[0].revents) host_.HandleSignals();
}

std::int64_t HostPlatform::SessionMember::NextDeadlineUs(std::int64_t nowUs) {
  std::int64_t deadline = NextSecondUs(nowUs);
  const std::int64_t nextFrame = host_.wait_.NextFrameUs();
  if (host_.renderPending_ && nextFrame >= 0 && nextFrame < deadline) deadline = nextFrame;
  return deadline;
}

void HostPlatform::KeyboardMember::AddPollFds(std::vector<pollfd>& fds) {
  // Always, even with keys waiting: the decoder bounds what it keeps.
  fds.push_back({host_.keyboardGone_ ? -1 : STDIN_FILENO, POLLIN, 0});
}

void HostPlatform::KeyboardMember::Service(const pollfd* fds, std::size_t /*count*/, std::int64_t nowUs) {
  if (fds[0].revents & POLLIN)
    host_.ReadKeyboard();
  else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))
    host_.keyboardGone_ = true;
  host_.decoder_.Tick(nowUs);
}

std::int64_t HostPlatform::KeyboardMember::NextDeadlineUs(std::int64_t /*nowUs*/) { return host_.decoder_.DeadlineUs(); }

std::string HostPlatform::TakeNotice() {
  for (auto& p : ports_) {
    if (!p) continue;
    for (std::string n = p->TakeNotice(); !n.empty(); n = p->TakeNotice()) notices_.push_back(std::move(n));
  }
  if (cat_)
    for (std::string n = cat_->TakeNotice(); !n.empty(); n = cat_->TakeNotice())
      notices_.push_back(std::move(n));
  return TakeFirst(notices_);
}

void HostPlatform::AttachCat(std::shared_ptr<Cat> cat, bool join, double markHz) {
  if (catJoined_) wait_.Leave(cat_->Member());
  cat_ = std::move(cat);
  catJoined_ = cat_ && join;
  if (catJoined_) wait_.Join(cat_->Member());
  markHz_ = markHz;
}

RigReading HostPlatform::Rig() {
  if (!cat_) return {};
  // A sound line's mark as it is now (Alt-V reverses it while running);
  // else the tone given at start-up.
  SerialPort* p = OpenPort();
  const double live = p ? p->MarkToneHz() : 0;
  return {true, cat_->DialHz(), cat_->Mode(), live > 0 ? live : markHz_};
}

bool HostPlatform::SetRigFrequency(std::int64_t hz) {
  if (!cat_ || !RigFrequencyValid(hz)) return false;
  cat_->SetFrequency(hz);
  return true;
}

bool HostPlatform::SetRigMode(std::string_view mode) {
  if (!cat_ || !RigModeValid(mode)) return false;
  cat_->SetMode(std::string(mode));
  return true;
}

TuningAid HostPlatform::TuningIndicator() {
  SerialPort* p = OpenPort();
  return p ? p->TuningIndicator() : TuningAid{};
}

double HostPlatform::ToneCentreHz() {
  SerialPort* p = OpenPort();
  return p ? p->ToneCentreHz() : 0;
}

bool HostPlatform::MoveToneCentre(double hz) {
  SerialPort* p = OpenPort();
  return p && p->MoveToneCentre(hz);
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
