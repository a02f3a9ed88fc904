// Transmit files: a short queue of file names waiting their turn, and one
// file being read.
//
// The open file is fed into the transmit path one byte per main-loop pass,
// exactly as if typed, so a file given while receiving fills the transmit
// window and buffer at once and goes out when the terminal transmits. A
// file ends at its physical end or at its first byte 26; the next waiting
// name is then opened, and a name that cannot be opened is skipped after
// the error trap's message. Only the active file and its name are kept
// here; the status refresh shows "TX-" and the name while one is active.
// A LF that does not follow a CR (a file written with LF line ends) is a
// line end and is fed as the Enter key's CR; a CR LF pair is fed as it is.
// The same channel writes and reads TXBUFFER.RTY for the buffer swap.
//
// TXBUFFER.RTY holds the unsent entries one byte each, in the repeat form
// of the transmit path where a byte alone would not do: a byte 255 (which
// would start a repeat) is kept as a repeat of one, 255 1 255, and a mark
// as a repeat of nothing, 255 0 1 (identification) or 255 0 2 (unkey). A
// repeat of nothing enters nothing from any other file; read back from
// TXBUFFER.RTY it is the mark again. A byte 26 cannot be kept: it ends
// the file there, as it ends every transmit file.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

namespace rtty {

struct Terminal;

inline constexpr int kMaxQueuedFiles = 6;
inline constexpr const char* kSwapFileName = "TXBUFFER.RTY";
inline constexpr std::uint8_t kSwapIdMark = 1;
inline constexpr std::uint8_t kSwapUnkeyMark = 2;

struct TransmitFile {
  std::deque<std::string> queue;  // TransmitFileQueue, oldest first; the active file is not in it
  bool active = false;
  int handle = 0;                 // the transmit channel; 0 when closed
  std::string name;               // the file being read
  int previousByte = -1;          // the byte read before, in this file
  // The count and character of a repeat read from TXBUFFER.RTY, given
  // after its 255 just as they were written.
  std::string repeatRest;
};

// TX FLE: ask for a file name on the status row and queue it; "STOP" (or
// "stop") abandons the current file. With six names waiting nothing is
// asked at all.
void AskTransmitFile(Terminal& t);
// Add a name (the caller has saved the cursor) and start reading it when
// no file is active; an empty name, or a full queue, only redraws the
// status row and puts the cursor back.
void QueueTransmitFile(Terminal& t, const std::string& name);
// Open the oldest waiting name on the transmit channel; names that cannot
// be opened are skipped (the trap has shown why). With none left, file
// sending ends. Always ends by redrawing the status row and the cursor.
void OpenNextTransmitFile(Terminal& t);
// Close the transmit channel; a closed channel stays closed. A file
// created for writing gets its closing byte 26.
void CloseTransmitChannel(Terminal& t);
// The main loop's source step: the next byte of the active file, or -1
// when there is none (not active, physical end, byte 26, or a read the
// trap gave up on), in which case the next waiting file has been opened.
// A LF alone comes out as CR. From TXBUFFER.RTY, a mark comes out as the
// mark's code.
int NextTransmitFileByte(Terminal& t);

}  // namespace rtty
