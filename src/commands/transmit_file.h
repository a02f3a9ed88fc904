// The transmit file queue: up to six names waiting, one file being read and
// fed into the transmit path one byte per main-loop pass.
#pragma once

#include <deque>
#include <string>

namespace rtty {

struct Terminal;

inline constexpr int kMaxQueuedFiles = 6;

struct TransmitFile {
  std::deque<std::string> queue;  // TransmitFileQueue, oldest first
  bool active = false;
  int handle = 0;                 // 0: channel closed
  std::string name;
};

void AskTransmitFile(Terminal& t);
void QueueTransmitFile(Terminal& t, const std::string& name);
void OpenNextTransmitFile(Terminal& t);
void CloseTransmitChannel(Terminal& t);
// The main loop's source step: the next byte of the active file, or -1 at
// its end (byte 26 included), after which it opens the next file.
int NextTransmitFileByte(Terminal& t);

}  // namespace rtty
