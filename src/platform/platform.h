// The machine the terminal is written against.
//
// The terminal sees a PC-class machine: a 25-row colour text screen of 80 or
// 40 columns (a CellGrid), a speaker, a keyboard with ten function keys that
// arrive as events, an 8250 UART reached by port I/O with the BIOS port
// table, a serial channel with an input queue that fills on its own, a
// printer, files in the current directory, and a settable clock. Two
// implementations exist: the host (terminfo, termios2, POSIX files) and the
// virtual platform used by the tests.
//
// Failures come back as error numbers (kErr... below); the terminal's error
// trap decides what to do with them. Nothing here throws.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cell_grid.h"
#include "platform/remote_call.h"

namespace platform {

// Error numbers shared by both implementations and the error trap.
inline constexpr int kOk = 0;
inline constexpr int kErrIllegalFunctionCall = 5;
inline constexpr int kErrDeviceTimeout = 24;
inline constexpr int kErrBadFileNumber = 52;
inline constexpr int kErrFileNotFound = 53;
inline constexpr int kErrFileAlreadyOpen = 55;
inline constexpr int kErrDeviceIo = 57;
inline constexpr int kErrDiskFull = 61;
inline constexpr int kErrInputPastEnd = 62;
inline constexpr int kErrBadFileName = 64;
inline constexpr int kErrDeviceUnavailable = 68;  // a channel with no device behind it
inline constexpr int kErrCommOverflow = 69;
inline constexpr int kErrPermissionDenied = 70;
inline constexpr int kErrDiskNotReady = 71;
inline constexpr int kErrPathAccess = 75;
inline constexpr int kErrPathNotFound = 76;


// One keystroke: nothing, an ordinary character byte, or an extended key
// (the PC scan code of an Alt combination, a cursor key, ...).
struct Key {
  enum class Kind : std::uint8_t { None, Char, Extended };
  Kind kind = Kind::None;
  std::uint8_t code = 0;

  static Key Char(std::uint8_t c) { return {Kind::Char, c}; }
  static Key Extended(std::uint8_t scan) { return {Kind::Extended, scan}; }
  bool none() const { return kind == Kind::None; }
  bool operator==(const Key&) const = default;
};

// A software terminal unit's tuning aid: a row of the passband's
// spectrum with the two set tones marked, and a readout of the energy at
// the tones, the offset of the signal found, the squelch and the settings
// (while sending, that it is sending).
struct TuningAid {
  std::string readout;                 // "M+S +60HZ 14DB SQ6 OPEN AFC ON"; empty: the line has no aid
  std::vector<std::uint8_t> spectrum;  // the passband, lowest tones first: 0 (noise) to 5 (strong)
  int markCell = -1;                   // where the set mark tone falls in it
  int spaceCell = -1;                  // and the space tone
  bool operator==(const TuningAid&) const = default;
};

// A clock reading. The clock is the host's plus an offset that SetClock
// moves; the host clock itself is never changed.
struct ClockReading {
  int year = 1984, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0;
  bool operator==(const ClockReading&) const = default;
};

enum class FileMode { Input, Output, Append };

// Why the channel holds back what the terminal sends. While it does, the
// UART's holding register stays full, so nothing leaves the terminal's
// buffer; sending goes on by itself where it stopped once the hold ends.
enum class SendHold : std::uint8_t {
  kNone,
  kLineDown,     // no line: a lost connection, a vanished device, no sound card
  kPttNotKeyed,  // keyed, but the PTT has not confirmed it (or refused)
};

// The rig as its CAT link last read it (see Platform::Rig).
struct RigReading {
  bool cat = false;         // a CAT link is set up at all; false: nothing below is ever known
  std::int64_t dialHz = 0;  // the dial frequency; 0 while not known (never read, or the link is down)
  std::string mode;         // the rig's mode as hamlib names it ("USB", "LSB", "RTTY", "RTTYR", ...)
  double markHz = 2125;     // the audio mark tone of the line (a sound line's own, else the usual 2125)
  bool operator==(const RigReading&) const = default;
};

// What SetRigFrequency and SetRigMode take: a frequency from 1 Hz to
// 1 THz (above any rig's), a mode name of 1 to 12 capitals and digits.
inline bool RigFrequencyValid(std::int64_t hz) { return hz > 0 && hz <= 1000000000000; }
inline bool RigModeValid(std::string_view mode) {
  if (mode.empty() || mode.size() > 12) return false;
  for (const char c : mode)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

// The 8250 register offsets from a port base.
inline constexpr int kRegData = 0;       // THR / RBR, divisor low with DLAB
inline constexpr int kRegIer = 1;        // interrupt enable, divisor high with DLAB
inline constexpr int kRegLcr = 3;        // line control
inline constexpr int kRegMcr = 4;        // modem control
inline constexpr int kRegLsr = 5;        // line status
inline constexpr int kRegMsr = 6;        // modem status

class Platform {
 public:
  virtual ~Platform() = default;

  // --- Text screen and speaker -------------------------------------------
  // The grid is the screen: the terminal draws into it, the host shows it.
  virtual CellGrid& Screen() = 0;
  // Ring the speaker (the grid also rings it when code 7 is printed).
  virtual void Bell() = 0;
  // Make what was drawn visible. The host redraws changed cells; called at
  // most once per main-loop pass and before every wait.
  virtual void Present() = 0;

  // --- Keyboard ----------------------------------------------------------
  // Non-blocking read of one keystroke. Without takeChars, typed characters
  // stay waiting, in their order, and only another keystroke (an Alt or a
  // page key) comes; the call still gives the host its look at the lines
  // and the screen.
  virtual Key ReadKey(bool takeChars = true) = 0;
  // Throw away every keystroke waiting.
  virtual void DiscardKeys() = 0;
  // Oldest recorded function-key press, 1..10, or 0 when none is waiting.
  // After a ReadKey without takeChars, characters typed before it do not
  // hold it back.
  virtual int NextFunctionKey() = 0;
  virtual bool FunctionKeyPending() = 0;

  // --- Machine tables and UART registers ---------------------------------
  // The BIOS data area words (0040:0000 COM1, 0040:0002 COM2) and the
  // machine-model byte at FFFF:000E.
  virtual std::uint16_t PeekWord(std::uint16_t segment, std::uint16_t offset) = 0;
  virtual std::uint8_t PeekByte(std::uint16_t segment, std::uint16_t offset) = 0;
  // Port I/O on the emulated 8250 register files (COM1 0x3F8, COM2 0x2F8).
  // Unknown ports read 0xFF and ignore writes.
  virtual std::uint8_t PortIn(std::uint16_t port) = 0;
  virtual void PortOut(std::uint16_t port, std::uint8_t value) = 0;

  // --- Serial channel ----------------------------------------------------
  // Open COM1 or COM2 with an option text such as ":110,N,7,2,RS,CS0,DS0".
  virtual int OpenComm(int channel, std::string_view options) = 0;
  // Close the channel; the keying lines (DTR, RTS) are dropped first.
  virtual void CloseComm() = 0;
  // Number of received bytes in the input queue.
  virtual int CommWaiting() = 0;
  // Take the oldest received byte. kErrDeviceIo for a byte that arrived
  // with a line error (the byte is gone), kErrCommOverflow once after the
  // queue overflowed.
  virtual int CommRead(std::uint8_t& byte) = 0;
  // Queue one byte for the line; never waits. The UART sends queued bytes
  // at line speed (after CTS and DSR with handshake), and its line status
  // shows the holding register empty only once they have all gone.
  // kErrDeviceTimeout when bytes written before waited for the handshake
  // (or a line that takes nothing) longer than the channel allows.
  virtual int CommWrite(std::uint8_t byte) = 0;
  // Why sending is held just now, or kNone. A line that comes back is
  // keyed again as the modem control register asks.
  virtual SendHold CommSendHold() = 0;

  // --- Printer -----------------------------------------------------------
  virtual int OpenPrinter(std::string_view device) = 0;  // "LPT1:".."LPT3:"
  virtual int PrinterWrite(std::uint8_t byte) = 0;
  virtual void ClosePrinter() = 0;

  // --- Files (the current directory) --------------------------------------
  // Open a file; handle receives a small positive number.
  virtual int FileOpen(std::string_view name, FileMode mode, int& handle) = 0;
  // Read one byte; at end of file returns kErrInputPastEnd.
  virtual int FileRead(int handle, std::uint8_t& byte) = 0;
  virtual int FileWrite(int handle, std::string_view bytes) = 0;
  // Append a record to a file opened for appending, whole or not at all:
  // written in one piece and synced to the disk before this returns, so
  // that a crash or a kill afterwards keeps all of it; a write that failed
  // part way is cut off again, so that the file never ends in half a
  // record.
  virtual int FileAppendRecord(int handle, std::string_view record) = 0;
  // Close; a file opened with FileMode::Output gets a closing byte 26.
  virtual int FileClose(int handle) = 0;
  // Close every open file (the printer and the channel stay).
  virtual void CloseAllFiles() = 0;

  // --- Clock ---------------------------------------------------------------
  virtual ClockReading Now() = 0;
  // Move the terminal's clock so that it reads the given time from now on;
  // false when the reading is not a valid date and time.
  virtual bool SetClock(const ClockReading& reading) = 0;

  // --- Waiting and ending -------------------------------------------------
  // Nothing happened in the last pass: wait until something does (a key,
  // a byte, the UART ready for the next one, the clock's next second) on
  // the host, or let a little virtual time pass (virtual platform).
  virtual void Idle() = 0;
  // A termination signal (SIGTERM, SIGHUP, SIGINT) arrived.
  virtual bool StopRequested() = 0;
  // Minutes a transmitter may stay keyed with nothing going out before it
  // is unkeyed; 0 for never.
  virtual int TransmitTimeOutMinutes() = 0;
  // A tuning aid for the operator (a software terminal unit shows where
  // the signal is and how to tune to it), with an empty readout when the
  // line has none. Shown on the message row while no message is there.
  virtual TuningAid TuningIndicator() = 0;
  // A notice for the operator's message row (a serial device that went away
  // or came back, a device without modem lines), or empty. Taken once.
  virtual std::string TakeNotice() = 0;

  // --- Remote control ------------------------------------------------------
  // The oldest call from a program that drives the terminal (see
  // remote_call.h), or false when none is waiting. Never waits.
  virtual bool TakeRemoteCall(RemoteCall& /*call*/) { return false; }
  // The answer to a call taken; an id no longer waited for is ignored.
  virtual void AnswerRemoteCall(std::uint64_t /*id*/, const RemoteAnswer& /*answer*/) {}
  // The centre between the two tones of a sound line, in hertz, or 0 when
  // the line makes no tones of its own.
  virtual double ToneCentreHz() { return 0; }
  // Move both tones so that their centre is hz (the shift kept); false when
  // the line has no tones or hz is out of the line's range.
  virtual bool MoveToneCentre(double /*hz*/) { return false; }

  // --- Rig (CAT) -----------------------------------------------------------
  // The rig's dial and mode as last read, never waiting: the link reads
  // them on its own about once a second. A machine without CAT says so.
  virtual RigReading Rig() { return {}; }
  // Ask the rig to go to a dial frequency, or to a mode (as hamlib names
  // it: "USB", "LSB", "RTTY", "RTTYR", ...). Queued and sent by the link
  // in its own time, never waiting; a later request of the same kind
  // replaces one not yet sent. False, and nothing done, without CAT or
  // for a frequency or mode that cannot be.
  virtual bool SetRigFrequency(std::int64_t /*hz*/) { return false; }
  virtual bool SetRigMode(std::string_view /*mode*/) { return false; }
};

}  // namespace platform
