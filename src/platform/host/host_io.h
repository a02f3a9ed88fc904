// Steps that several kinds of line and the PTT take alike.
#pragma once

#include <cstddef>
#include <deque>
#include <string>

namespace platform::host {

// A serial device opened for this program alone: read and write, never as
// the controlling terminal, without waiting for carrier, and claimed with
// an exclusive lock so that a second program (or a second channel) gets
// "in use" rather than half the bytes. -1 with "PATH: reason" in error.
int OpenClaimedDevice(const std::string& path, std::string& error);

// The bytes of the file at path, at most limit of them. False with
// "PATH: reason" in error when it cannot be read or is longer.
bool ReadWholeFile(const std::string& path, std::size_t limit, std::string& out, std::string& error);

// A text for a notice on the message row, which speaks in capitals (a
// system's error text, a device's complaint).
std::string NoticeCase(std::string text);

// The first of the queued notices, taken from the queue; empty when there
// is none.
std::string TakeFirst(std::deque<std::string>& notices);

// How a non-blocking connect on fd stands: 0 connected, EINPROGRESS
// still on its way, otherwise the error that ended it.
int ConnectState(int fd);

}  // namespace platform::host
