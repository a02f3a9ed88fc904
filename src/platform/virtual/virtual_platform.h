// The test machine: an in-memory screen, a scripted keyboard and function
// keys, an emulated 8250 with its timing model on virtual time, a virtual
// clock, files in a temporary folder with fault injection, and a captured
// printer. Waiting advances virtual time; a wait that can never end (no key
// scripted, nothing arriving) throws VirtualStall instead of hanging.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/file_table.h"
#include "platform/input_queue.h"
#include "platform/platform.h"
#include "platform/uart8250.h"

namespace platform {

struct VirtualStall : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// One byte written to the line, with the modem control bits of the moment
// it was written and the virtual time (microseconds) at which it starts on
// the line. Writing never waits: bytes queue in the UART model and start
// one frame after another, and the line status shows the holding register
// empty once the last one has started.
struct LineWrite {
  std::uint8_t byte;
  std::uint8_t mcr;
  std::int64_t startUs;
};

class VirtualPlatform : public Platform {
 public:
  // width 80 or 40; files live in a fresh temporary folder (removed at the
  // end) unless a folder is given.
  explicit VirtualPlatform(int width = 80, std::string folder = "");
  ~VirtualPlatform() override;

  // --- Scripting ---
  void TypeKeys(std::string_view chars);
  void TypeKey(Key key);
  void TypeAlt(std::uint8_t scanCode) { TypeKey(Key::Extended(scanCode)); }
  void PressFunctionKey(int n) {
    functionKeys_.push_back(n);
    idleSinceUs_ = -1;
  }
  // Bytes arriving on the line now.
  void FeedLine(std::string_view bytes);
  // The next byte fed arrives with a line error.
  void FeedLineError() { pendingErrors_.push_back(kErrDeviceIo); }
  // The line holds what is sent, as a host line that went away (a device
  // pulled) or whose PTT has not confirmed: the holding register reads
  // full, and bytes written meanwhile (and those queued that had not
  // started) wait. kNone lets them go.
  void SetSendHold(SendHold hold);
  void SetInputQueueLimit(size_t n) { input_.SetCapacity(n); }
  void Advance(std::int64_t microseconds) { nowUs_ += microseconds; }
  std::int64_t NowUs() const { return nowUs_; }
  void SetClockReading(const ClockReading& r);
  // Failures: the next FileOpen fails with error; writes fail with disk
  // full once this many more bytes have been written.
  void FailNextOpen(int error) { failNextOpen_ = error; }
  void DiskFullAfter(long bytes) { diskBytesLeft_ = bytes; }
  void SetPrinterFails(bool fails) { printerFails_ = fails; }
  void SetModemStatus(std::uint8_t msr);
  // How long Idle lets time pass, and how long a wait with nothing
  // scripted may go on before it is taken as a stall.
  void SetIdleStep(std::int64_t microseconds) { idleStepUs_ = microseconds; }
  void SetStallLimit(std::int64_t microseconds) { stallLimitUs_ = microseconds; }
  void RequestStop() { stop_ = true; }
  // A call from a program that drives the terminal, waiting from now on;
  // its id, under which the answer comes (remoteAnswers()).
  std::uint64_t QueueRemoteCall(std::string method, std::vector<RemoteValue> params = {});
  // A sound line's tones: their centre (0: the line has none) and how far
  // they may move (MoveToneCentre).
  void SetToneCentre(double hz, double lowestHz = 200, double highestHz = 3500) {
    toneCentreHz_ = hz;
    lowestCentreHz_ = lowestHz;
    highestCentreHz_ = highestHz;
  }
  // Called at every Idle, before time passes: lets a test look at the
  // screen in the middle of a wait or script what arrives meanwhile.
  std::function<void()> onIdle;

  // --- Observing ---
  CellGrid& grid() { return grid_; }
  const std::vector<LineWrite>& writes() const { return writes_; }
  std::string LineOutput() const;
  void ClearWrites() { writes_.clear(); }
  Uart8250& uart(int channel) { return channel == 2 ? com2_ : com1_; }
  // Every value written to the modem control register, in order.
  const std::vector<std::uint8_t>& mcrHistory() const { return mcrHistory_; }
  const std::string& printerOutput() const { return printer_; }
  std::string printerDevice() const { return printerDevice_; }
  const std::string& folder() const { return folder_; }
  std::string ReadFile(const std::string& name) const;
  void WriteFile(const std::string& name, std::string_view bytes) const;
  bool FileExists(const std::string& name) const;
  int openedChannel() const { return openChannel_; }
  std::string commOptions() const { return commOptions_; }
  size_t keysWaiting() const { return keys_.size(); }
  size_t functionKeysWaiting() const { return functionKeys_.size(); }
  int idleCalls() const { return idleCalls_; }
  // The answers given so far, by call id.
  const std::map<std::uint64_t, RemoteAnswer>& remoteAnswers() const { return remoteAnswers_; }
  size_t remoteCallsWaiting() const { return remoteCalls_.size(); }

  // --- Platform ---
  CellGrid& Screen() override { return grid_; }
  void Bell() override { grid_.RingBell(); }
  void Present() override {}
  Key ReadKey(bool takeChars = true) override;
  void DiscardKeys() override { keys_.clear(); }
  int NextFunctionKey() override;
  bool FunctionKeyPending() override { return !functionKeys_.empty(); }
  std::uint16_t PeekWord(std::uint16_t segment, std::uint16_t offset) override;
  std::uint8_t PeekByte(std::uint16_t segment, std::uint16_t offset) override;
  std::uint8_t PortIn(std::uint16_t port) override;
  void PortOut(std::uint16_t port, std::uint8_t value) override;
  int OpenComm(int channel, std::string_view options) override;
  void CloseComm() override;
  int CommWaiting() override;
  int CommRead(std::uint8_t& byte) override;
  int CommWrite(std::uint8_t byte) override;
  SendHold CommSendHold() override { return openChannel_ ? hold_ : SendHold::kNone; }
  int OpenPrinter(std::string_view device) override;
  int PrinterWrite(std::uint8_t byte) override;
  void ClosePrinter() override { printerOpen_ = false; }
  int FileOpen(std::string_view name, FileMode mode, int& handle) override;
  // Failures: reads fail with a device error once this many more bytes
  // have been read (-1: never).
  void FailReadsAfter(long bytes) { readBytesLeft_ = bytes; }
  int FileRead(int handle, std::uint8_t& byte) override {
    if (readBytesLeft_ == 0) return kErrDeviceIo;
    if (readBytesLeft_ > 0) --readBytesLeft_;
    return files_->Read(handle, byte);
  }
  int FileWrite(int handle, std::string_view bytes) override;
  // A record the disk has no room for left whole is refused whole.
  int FileAppendRecord(int handle, std::string_view record) override;
  int FileClose(int handle) override { return files_->Close(handle); }
  void CloseAllFiles() override { files_->CloseAll(); }
  ClockReading Now() override;
  bool SetClock(const ClockReading& reading) override;
  void Idle() override;
  bool StopRequested() override { return stop_; }
  int TransmitTimeOutMinutes() override { return txTimeOutMinutes_; }
  TuningAid TuningIndicator() override { return tuning_; }
  void SetTuningIndicator(TuningAid aid) { tuning_ = std::move(aid); }
  void SetTransmitTimeOut(int minutes) { txTimeOutMinutes_ = minutes; }
  std::string TakeNotice() override;
  bool TakeRemoteCall(RemoteCall& call) override;
  void AnswerRemoteCall(std::uint64_t id, const RemoteAnswer& answer) override { remoteAnswers_[id] = answer; }
  double ToneCentreHz() override { return toneCentreHz_; }
  bool MoveToneCentre(double hz) override;

  // The machine-model byte (0xFC a standard PC, 0xFD a PCjr).
  void SetModelByte(std::uint8_t b) { model_ = b; }
  void PostNotice(std::string text) { notice_ = std::move(text); }

  // A rig on a CAT link that goes wherever it is asked, at once. SetRig
  // sets what it reads (cat false: no CAT at all, the default).
  RigReading Rig() override { return rig_; }
  void SetRig(RigReading rig) { rig_ = std::move(rig); }
  bool SetRigFrequency(std::int64_t hz) override;
  bool SetRigMode(std::string_view mode) override;

 private:
  Uart8250* UartFor(std::uint16_t port);
  Uart8250& OpenUart() { return openChannel_ == 2 ? com2_ : com1_; }
  void NoteWaiting();

  CellGrid grid_;
  std::deque<Key> keys_;
  std::deque<int> functionKeys_;
  InputQueue input_;
  std::deque<int> pendingErrors_;
  Uart8250 com1_{0x3F8}, com2_{0x2F8};
  int openChannel_ = 0;
  std::string commOptions_;
  std::vector<LineWrite> writes_;
  std::vector<std::uint8_t> mcrHistory_;
  std::int64_t nowUs_ = 0;
  std::int64_t idleStepUs_ = 5000;
  std::int64_t stallLimitUs_ = 3600LL * 1000000;
  std::int64_t idleSinceUs_ = -1;
  int idleCalls_ = 0;
  std::int64_t clockBaseSeconds_ = 0;  // seconds since 1970 at nowUs_ 0
  std::string folder_;
  bool ownFolder_ = false;
  std::unique_ptr<FileTable> files_;
  int failNextOpen_ = 0;
  long diskBytesLeft_ = -1;
  long readBytesLeft_ = -1;
  std::string printer_;
  std::string printerDevice_;
  bool printerOpen_ = false;
  bool printerFails_ = false;
  bool stop_ = false;
  SendHold hold_ = SendHold::kNone;
  std::deque<std::uint8_t> held_;  // written while held
  int txTimeOutMinutes_ = 0;
  TuningAid tuning_;
  std::uint8_t model_ = 0xFC;
  std::string notice_;
  std::deque<RemoteCall> remoteCalls_;
  std::map<std::uint64_t, RemoteAnswer> remoteAnswers_;
  std::uint64_t nextRemoteId_ = 1;
  double toneCentreHz_ = 0, lowestCentreHz_ = 0, highestCentreHz_ = 0;
  RigReading rig_;
};

}  // namespace platform
