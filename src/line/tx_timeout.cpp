#include "line/tx_timeout.h"

#include "core/terminal.h"
#include "line/serial_line.h"
#include "screen/display.h"

namespace rtty {

void WatchTransmitter(Terminal& t, bool activity) {
  TxTimeOut& w = t.txTimeOut;
  const int minutes = t.io->TransmitTimeOutMinutes();
  if (minutes <= 0 || t.serial.direction != Direction::Transmit) {
    w.quietSince = -1;
    return;
  }
  const double now = ReadClockSeconds(t).sinceMidnight;
  // Text held back by the line (gone, or a PTT not keyed) goes nowhere.
  const bool sending = !t.buffer.Empty() && !t.buffer.paused && t.serial.hold == platform::SendHold::kNone;
  if (activity || sending || w.quietSince < 0) {
    w.quietSince = now;
    return;
  }
  double quiet = now - w.quietSince;
  if (quiet < 0) quiet += 86400;  // over midnight
  if (quiet < minutes * 60.0) return;
  w.quietSince = -1;
  ShowMessage(t, "TX TIME-OUT");
  t.io->Bell();
  SwitchDirection(t);
}

}  // namespace rtty
