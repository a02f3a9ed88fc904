// The transmitter must not stay keyed when the program dies.
//
// A line whose keying is a modem-control line of a device registers the
// device here while it has it open; a crash handler calls DropKeying,
// which lowers DTR and RTS on every registered device with nothing but
// ioctl calls, so it is safe inside a signal handler. (A SIGKILL cannot be
// caught: there the kernel drops both lines on the last close, which the
// device's HUPCL setting asks of it.)
#pragma once

namespace platform::host {

// The slot of a sound line's PTT device, beside the channels' 0 and 1.
constexpr int kPttKeying = 2;

// Register (fd >= 0) or forget (fd < 0) the device of a channel, 0 or 1,
// or the PTT device (kPttKeying).
void GuardKeying(int channel, int fd);
// Lower DTR and RTS on every registered device. Async-signal-safe.
void DropKeying();

}  // namespace platform::host
