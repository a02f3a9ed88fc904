/*
 * Plays the part of the machine in memory, on a virtual clock, so that waits, line timing and
 * failures can be scripted and then observed. Time is nowUs_, which moves in Idle, in Advance and
 * in CommWrite's handshake time-out. Fed bytes pass through input_ to CommRead, while bytes sent
 * by CommWrite or a data port write end in writes_ with a start time from the UART model. New
 * keys, line bytes, remote calls and sent bytes set idleSinceUs_ to -1, which restarts the stall
 * count that Idle checks.
 */
#include "platform/virtual/virtual_platform.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/clock_math.h"

namespace platform {

namespace fs = std::filesystem;

VirtualPlatform::VirtualPlatform(int width, std::string folder) : grid_(width) {
  if (folder.empty()) {
    std::string pattern = (fs::temp_directory_path() / "vterm-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the real path afterwards.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
    folder = pattern;
    ownFolder_ = true;
  }
  folder_ = folder;
  files_ = std::make_unique<FileTable>(folder_);
  // The clock starts at 12-14-1984 09:30:15.
  SetClockReading({1984, 12, 14, 9, 30, 15});
}

VirtualPlatform::~VirtualPlatform() {
  files_.reset();
  if (ownFolder_) {
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    fs::remove_all(folder_, ec);
  }
}

void VirtualPlatform::TypeKeys(std::string_view chars) {
  for (char c : chars) keys_.push_back(Key::Char(static_cast<std::uint8_t>(c)));
  idleSinceUs_ = -1;
}

void VirtualPlatform::TypeKey(Key key) {
  keys_.push_back(key);
  idleSinceUs_ = -1;
}

// Pending errors go one to a byte, in order: two FeedLineError calls before "ABC" mark A and B,
// given room, and C arrives with kOk.
void VirtualPlatform::FeedLine(std::string_view bytes) {
  idleSinceUs_ = -1;
  for (char c : bytes) {
    // A byte thrown away for want of room takes no line error with it.
    int error = kOk;
    if (input_.Room() > 0 && !pendingErrors_.empty()) {
      error = pendingErrors_.front();
      pendingErrors_.pop_front();
    }
    input_.Put(static_cast<std::uint8_t>(c), error);
  }
}

void VirtualPlatform::SetClockReading(const ClockReading& r) {
  // Whole virtual seconds already gone are taken off because Now adds them back: at nowUs_ 2500000
  // the base is two seconds below r, so Now gives r at once.
  clockBaseSeconds_ = SecondsOf(r) - nowUs_ / 1000000;
}

void VirtualPlatform::SetModemStatus(std::uint8_t msr) {
  com1_.msr = msr;
  com2_.msr = msr;
}

std::string VirtualPlatform::LineOutput() const {
  std::string out;
  for (const auto& w : writes_) out.push_back(static_cast<char>(w.byte));
  return out;
}

std::string VirtualPlatform::ReadFile(const std::string& name) const {
  // A file that cannot be opened gives an empty string, the same as an empty file.
  std::ifstream in(files_->PathOf(name), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void VirtualPlatform::WriteFile(const std::string& name, std::string_view bytes) const {
  std::ofstream out(files_->PathOf(name), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool VirtualPlatform::FileExists(const std::string& name) const {
  return fs::exists(files_->PathOf(name));
}

// With takeChars false the first key that is not a character is taken out of turn, and the
// characters ahead of it stay queued in order. A default Key means nothing suitable was waiting.
Key VirtualPlatform::ReadKey(bool takeChars) {
  const auto it = takeChars ? keys_.begin() : std::ranges::find_if(keys_, [](const Key& k) {
    return k.kind != Key::Kind::Char;
  });
  if (it == keys_.end()) return {};
  const Key k = *it;
  keys_.erase(it);
  idleSinceUs_ = -1;
  return k;
}

int VirtualPlatform::NextFunctionKey() {
  if (functionKeys_.empty()) return 0;
  const int n = functionKeys_.front();
  functionKeys_.pop_front();
  return n;
}

std::uint16_t VirtualPlatform::PeekWord(std::uint16_t segment, std::uint16_t offset) {
  if (segment == 0x40 && offset == 0) return com1_.base();
  if (segment == 0x40 && offset == 2) return com2_.base();
  return 0;
}

std::uint8_t VirtualPlatform::PeekByte(std::uint16_t segment, std::uint16_t offset) {
  if (segment == 0xFFFF && offset == 0x0E) return model_;
  return 0;
}

Uart8250* VirtualPlatform::UartFor(std::uint16_t port) {
  if (com1_.Owns(port)) return &com1_;
  if (com2_.Owns(port)) return &com2_;
  return nullptr;
}

std::uint8_t VirtualPlatform::PortIn(std::uint16_t port) {
  Uart8250* u = UartFor(port);
  if (!u) return 0xFF;
  // The data-ready flag is refreshed from input_ before each read. OpenUart gives COM1 when no
  // channel is open.
  u->dataReady = u == &OpenUart() && input_.Waiting() > 0;
  const std::uint8_t value = u->In(port, nowUs_);
  // Held: the holding register stays full.
  if (port == u->base() + kRegLsr && u == &OpenUart() && hold_ != SendHold::kNone)
    return static_cast<std::uint8_t>(value & ~0x60);
  return value;
}

void VirtualPlatform::PortOut(std::uint16_t port, std::uint8_t value) {
  Uart8250* u = UartFor(port);
  if (!u) return;
  // With the divisor latch open the same port address belongs to the divisor, so a write is a
  // character to send only while the latch is closed.
  if (port == u->base() + kRegData && !u->DivisorLatchOpen()) {
    CommWrite(value);
    return;
  }
  u->Out(port, value, nowUs_);
  if (port == u->base() + kRegMcr) mcrHistory_.push_back(value);
}

int VirtualPlatform::OpenComm(int channel, std::string_view options) {
  if (openChannel_ != 0) return kErrFileAlreadyOpen;
  openChannel_ = channel == 2 ? 2 : 1;
  commOptions_ = std::string(options);
  Uart8250& u = OpenUart();
  ApplyOpen(u, ParseCommOptions(options), nowUs_);
  mcrHistory_.push_back(u.mcr);
  return kOk;
}

void VirtualPlatform::CloseComm() {
  if (openChannel_ == 0) return;
  Uart8250& u = OpenUart();
  // Clears bits 0 and 1, DTR and RTS, and keeps the rest: 0x0B becomes 0x08.
  u.Out(u.base() + kRegMcr, static_cast<std::uint8_t>(u.mcr & ~0x03), nowUs_);
  mcrHistory_.push_back(u.mcr);
  openChannel_ = 0;
  held_.clear();
}

int VirtualPlatform::CommWaiting() { return openChannel_ ? input_.Waiting() : 0; }

int VirtualPlatform::CommRead(std::uint8_t& byte) { return input_.Read(byte); }

int VirtualPlatform::CommWrite(std::uint8_t byte) {
  if (openChannel_ == 0) return kErrBadFileNumber;
  Uart8250& u = OpenUart();
  const CommOptions o = ParseCommOptions(commOptions_);
  // Bits 0x10 and 0x20 are CTS and DSR. When a line that the options wait for is low, the byte is
  // neither sent nor held.
  if ((o.waitCts && !(u.msr & 0x10)) || (o.waitDsr && !(u.msr & 0x20))) {
    nowUs_ += 1000000;  // the channel's handshake time-out
    return kErrDeviceTimeout;
  }
  if (hold_ != SendHold::kNone) {
    // A held byte counts as written but does not restart the stall count, so waiting on a hold
    // that is never lifted can still end in VirtualStall.
    held_.push_back(byte);
    return kOk;
  }
  const std::int64_t start = u.Transmit(nowUs_);
  writes_.push_back({byte, u.mcr, start});
  idleSinceUs_ = -1;
  return kOk;
}

int VirtualPlatform::OpenPrinter(std::string_view device) {
  printerDevice_ = std::string(device);
  printerOpen_ = true;
  return kOk;
}

int VirtualPlatform::PrinterWrite(std::uint8_t byte) {
  if (printerFails_) return kErrDeviceTimeout;
  if (!printerOpen_) return kErrBadFileNumber;
  printer_.push_back(static_cast<char>(byte));
  return kOk;
}

int VirtualPlatform::FileOpen(std::string_view name, FileMode mode, int& handle) {
  if (failNextOpen_) {
    const int e = failNextOpen_;
    failNextOpen_ = 0;
    return e;
  }
  return files_->Open(name, mode, handle);
}

int VirtualPlatform::FileWrite(int handle, std::string_view bytes) {
  if (diskBytesLeft_ >= 0) {
    if (static_cast<long>(bytes.size()) > diskBytesLeft_) {
      // With 10 bytes left, a write of 12 passes on the first 10 and reports a full disk.
      files_->Write(handle, bytes.substr(0, static_cast<size_t>(diskBytesLeft_)));
      diskBytesLeft_ = 0;
      return kErrDiskFull;
    }
    diskBytesLeft_ -= static_cast<long>(bytes.size());
  }
  return files_->Write(handle, bytes);
}

int VirtualPlatform::FileAppendRecord(int handle, std::string_view record) {
  if (diskBytesLeft_ >= 0) {
    if (static_cast<long>(record.size()) > diskBytesLeft_) {
      // Refusing a record uses up the rest too: with 10 bytes left, a refused record of 12 makes a
      // following one of 5 fail as well.
      diskBytesLeft_ = 0;
      return kErrDiskFull;
    }
    diskBytesLeft_ -= static_cast<long>(record.size());
  }
  return files_->AppendRecord(handle, record);
}

void VirtualPlatform::SetSendHold(SendHold hold) {
  hold_ = hold;
  idleSinceUs_ = -1;
  if (openChannel_ == 0) return;
  Uart8250& u = OpenUart();
  if (hold != SendHold::kNone) {
    // What had not started yet waits, first in line.
    while (!writes_.empty() && writes_.back().startUs > nowUs_) {
      // Taking from the back and putting at the front keeps the order: at 50 ms, bytes due at 100
      // and 200 ms go ahead of those already held.
      held_.push_front(writes_.back().byte);
      writes_.pop_back();
    }
    u.ResetTransmitter(nowUs_);
    return;
  }
  while (!held_.empty()) {
    // Released bytes get new start times and the modem control bits of now, not of when they were
    // written.
    writes_.push_back({held_.front(), u.mcr, u.Transmit(nowUs_)});
    held_.pop_front();
  }
}

ClockReading VirtualPlatform::Now() { return ReadingOf(clockBaseSeconds_ + nowUs_ / 1000000); }

bool VirtualPlatform::SetClock(const ClockReading& reading) {
  if (!ValidReading(reading)) return false;
  // Keep the fraction of the current second, as a real clock would.
  clockBaseSeconds_ = SecondsOf(reading) - nowUs_ / 1000000;
  return true;
}

void VirtualPlatform::Idle() {
  ++idleCalls_;
  if (onIdle) onIdle();
  if (idleSinceUs_ < 0) idleSinceUs_ = nowUs_;
  nowUs_ += idleStepUs_;
  // With the defaults, 5000 us a step and 3600 s allowed, 720000 quiet calls reach the limit and
  // the next one throws.
  if (nowUs_ - idleSinceUs_ > stallLimitUs_)
    throw VirtualStall("waited with nothing scripted for too long");
}

std::uint64_t VirtualPlatform::QueueRemoteCall(std::string method, std::vector<RemoteValue> params) {
  const std::uint64_t id = nextRemoteId_++;
  remoteCalls_.push_back(RemoteCall{id, std::move(method), std::move(params)});
  idleSinceUs_ = -1;
  return id;
}

bool VirtualPlatform::TakeRemoteCall(RemoteCall& call) {
  if (remoteCalls_.empty()) return false;
  call = std::move(remoteCalls_.front());
  remoteCalls_.pop_front();
  return true;
}

bool VirtualPlatform::MoveToneCentre(double hz) {
  // A centre of 0 means there are no tones to move; the limits themselves are allowed.
  if (toneCentreHz_ <= 0 || hz < lowestCentreHz_ || hz > highestCentreHz_) return false;
  toneCentreHz_ = hz;
  return true;
}

std::string VirtualPlatform::TakeNotice() {
  std::string n;
  n.swap(notice_);
  return n;
}

bool VirtualPlatform::SetRigFrequency(std::int64_t hz) {
  if (!rig_.cat || !RigFrequencyValid(hz)) return false;
  rig_.dialHz = hz;
  return true;
}

bool VirtualPlatform::SetRigMode(std::string_view mode) {
  if (!rig_.cat || !RigModeValid(mode)) return false;
  rig_.mode = std::string(mode);
  return true;
}

}  // namespace platform
