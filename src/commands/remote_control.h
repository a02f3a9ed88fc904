// Remote control: a program beside the terminal (a contest logger) drives
// it through calls the platform receives (platform/remote_call.h), run
// here at the main loop's step boundaries, one after another, on the
// terminal's own state.
//
// What a logger sends goes through the transmit buffer as typed text does
// (by the InsertQueue, so it shows in the transmit window and keys held
// meanwhile follow it); "^r" in it is a mark that sends nothing and,
// once the text before it has gone out, goes back to receive as F2 does.
// main.tx keys as F2 does; main.rx stops sending at once: what is not yet
// sent is cleared, the character on its way still goes out, and the
// transmitter is unkeyed (a logger's "stop the message"). What the logger
// reads back is what the receive window shows, kept in a bounded history
// with a running position (text.get_rx answers raw bytes, which is what a
// logger copies): the position of a character never changes, so
// a logger that remembers where it stopped reads on from there, and a part
// that has fallen out of the history reads as nothing.
//
// Unknown methods and wrong arguments answer a fault; nothing a caller
// sends can stop or stall the terminal, and nothing it sends is kept
// beyond fixed bounds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/remote_call.h"

namespace rtty {

struct Terminal;

// Received characters with a running position: the last kCapacity of them.
class ReceivedHistory {
 public:
  static constexpr std::size_t kCapacity = 64 * 1024;
  void Put(char c);
  // How many characters were ever put.
  std::uint64_t Total() const { return total_; }
  // Up to length characters from position start on, as far as the history
  // still holds them.
  std::string Get(std::uint64_t start, std::uint64_t length) const;

 private:
  std::string ring_ = std::string(kCapacity, '\0');
  std::uint64_t total_ = 0;
};

struct RemoteLink {
  ReceivedHistory received;
  std::uint64_t dataTaken = 0;  // rx.get_data: where the last one stopped
  std::string exchange;         // log.set_exchange
  std::string serialNumber;     // log.set_serial_number
  double carrierHz = 2210;      // a line without tones of its own: the logger's carrier
};

// The text a logger may have waiting in the InsertQueue; more is refused.
inline constexpr std::size_t kRemoteTextLimit = 4000;

// Run every call the platform has waiting; true when any ran.
bool RunRemoteCalls(Terminal& t);
// One call: its answer (a fault for an unknown method or bad arguments).
platform::RemoteAnswer RunRemoteCall(Terminal& t, const platform::RemoteCall& call);
// A character the receive window shows, as a logger reads it back (a line
// feed as a new line; carriage returns and other controls are left out).
void RecordReceived(Terminal& t, int ch);

}  // namespace rtty
