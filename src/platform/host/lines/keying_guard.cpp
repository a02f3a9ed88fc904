/*
 * Keeps the open keying devices in a fixed static array, which a signal handler can walk without
 * locks or allocation.
 */
#include "platform/host/lines/keying_guard.h"

#include <sys/ioctl.h>

#include <csignal>

namespace platform::host {

namespace {
// -1 marks an empty slot, because 0 is a valid descriptor.
volatile std::sig_atomic_t gKeyed[3] = {-1, -1, -1};
}  // namespace

void GuardKeying(int channel, int fd) {
  if (channel < 0 || channel > kPttKeying) return;
  gKeyed[channel] = fd < 0 ? -1 : fd;
}

void DropKeying() {
  const int lines = TIOCM_DTR | TIOCM_RTS;
  for (int i = 0; i <= kPttKeying; ++i) {
    const int fd = gKeyed[i];
    if (fd >= 0) ioctl(fd, TIOCMBIC, &lines);
  }
}

}  // namespace platform::host
