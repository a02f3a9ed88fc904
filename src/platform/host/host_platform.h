// The terminal's machine on a Linux host.
//
// Screen: the cell grid drawn with curses by the Renderer, only changed
// cells, at most once per pass (every kBusyTickUs while the loop is busy)
// and always before a wait; a host terminal smaller than 25 rows by the
// grid's width shows a plain message until it is big enough again.
// Keyboard: raw mode (no signals from Ctrl-C, Ctrl-Z, Ctrl-\, no flow
// control from Ctrl-S, Ctrl-Q, no CR translation); bytes go through the
// KeyDecoder. Serial: up to two SerialPort objects, COM1 at 0x3F8 and COM2
// at 0x2F8. Files: a FileTable in the current folder. Printer: LPT1:-LPT3:
// mapped to paths, by default the files LPT1.PRN-LPT3.PRN appended to.
// Clock: local time plus an offset that SetClock moves.
//
// Idle blocks in poll() on the keyboard, the ports and the signal pipe for
// at most kIdleSliceUs (kQuietSliceUs once input has been quiet), and never
// past a port's or the key decoder's deadline. SIGINT, SIGTERM and SIGHUP
// (and a keyboard that went away) make StopRequested true; SIGWINCH
// redraws, and so does SIGCONT after a stop. The destructor gives the host
// terminal back as it was, on every way out; a crash does the same from
// its signal handler before the default action.
#pragma once

#include <signal.h>
#include <termios.h>

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "platform/file_table.h"
#include "platform/host/host_clock.h"
#include "platform/host/key_decoder.h"
#include "platform/host/printer.h"
#include "platform/host/renderer.h"
#include "platform/host/serial_port.h"
#include "platform/platform.h"

namespace platform::host {

inline constexpr std::uint16_t kCom1Base = 0x3F8;
inline constexpr std::uint16_t kCom2Base = 0x2F8;

struct HostOptions {
  int width = 80;                      // 80 or 40
  std::array<std::string, 3> printers;  // LPT1..LPT3 paths; empty: LPTn.PRN
};

// Size of the host terminal on standard output; false when unknown.
bool TerminalSize(int& rows, int& cols);

class HostPlatform : public Platform {
 public:
  // The longest wait in Idle: short while keys or line traffic come,
  // longer once nothing has come for a while (every wake costs, and input
  // ends the wait at once anyway).
  static constexpr std::int64_t kIdleSliceUs = 10000;
  static constexpr std::int64_t kQuietSliceUs = 25000;
  static constexpr std::int64_t kQuietAfterUs = 2000000;
  static constexpr std::int64_t kBusyTickUs = 20000;

  // Takes the screen: signal handlers, raw mode, curses. Throws
  // std::runtime_error when the terminal cannot be set up.
  HostPlatform(HostOptions options, std::unique_ptr<SerialPort> com1, std::unique_ptr<SerialPort> com2);
  ~HostPlatform() override;
  HostPlatform(const HostPlatform&) = delete;
  HostPlatform& operator=(const HostPlatform&) = delete;

  // The termination signal that stopped the program (SIGHUP for a lost
  // keyboard), or 0.
  int StopSignal() const;
  // The channel (1 or 2) the terminal asked for that has no device, or 0.
  int MissingChannel() const { return missingChannel_; }

  CellGrid& Screen() override { return grid_; }
  void Bell() override;
  void Present() override;
  Key ReadKey() override;
  void DiscardKeys() override;
  int NextFunctionKey() override { return decoder_.TakeFunctionKey(); }
  bool FunctionKeyPending() override { return decoder_.HasFunctionKey(); }
  std::uint16_t PeekWord(std::uint16_t segment, std::uint16_t offset) override;
  std::uint8_t PeekByte(std::uint16_t segment, std::uint16_t offset) override;
  std::uint8_t PortIn(std::uint16_t port) override;
  void PortOut(std::uint16_t port, std::uint8_t value) override;
  int OpenComm(int channel, std::string_view options) override;
  void CloseComm() override;
  int CommWaiting() override;
  int CommRead(std::uint8_t& byte) override;
  int CommWrite(std::uint8_t byte) override;
  int OpenPrinter(std::string_view device) override;
  int PrinterWrite(std::uint8_t byte) override;
  void ClosePrinter() override;
  int FileOpen(std::string_view name, FileMode mode, int& handle) override { return files_.Open(name, mode, handle); }
  int FileRead(int handle, std::uint8_t& byte) override { return files_.Read(handle, byte); }
  bool FileEof(int handle) override { return files_.Eof(handle); }
  int FileWrite(int handle, std::string_view bytes) override { return files_.Write(handle, bytes); }
  int FileClose(int handle) override { return files_.Close(handle); }
  void CloseAllFiles() override { files_.CloseAll(); }
  ClockReading Now() override;
  bool SetClock(const ClockReading& reading) override;
  void Idle() override;
  bool StopRequested() override { return StopSignal() != 0; }
  std::string TakeNotice() override;

 private:
  SerialPort* PortFor(std::uint16_t port);
  SerialPort* OpenPort();
  // Keyboard bytes waiting on stdin into the decoder, without blocking.
  void PumpKeyboard();
  // Between passes of a busy loop: ports serviced, keys read, screen shown.
  void BusyTick();
  void HandleSignals();
  void Resize();
  void Restore();

  std::array<std::unique_ptr<SerialPort>, 2> ports_;
  int openChannel_ = 0;
  int missingChannel_ = 0;
  CellGrid grid_;
  Renderer renderer_;
  std::unique_ptr<CursesSink> sink_;
  KeyDecoder decoder_;
  FileTable files_;
  PrinterPorts printers_;
  HostClock clock_;
  std::deque<std::string> notices_;
  std::int64_t lastTickUs_ = 0;
  std::int64_t lastActivityUs_ = 0;
  long bellsRung_ = 0;
  bool tooSmall_ = false;
  bool keyboardGone_ = false;
  bool cursesOn_ = false;
  bool restored_ = false;
  struct termios savedTermios_ {};
  struct sigaction oldSignals_[5] {};
  struct sigaction oldCrashes_[5] {};
  bool haveTermios_ = false;
  int pipe_[2] = {-1, -1};
};

}  // namespace platform::host
