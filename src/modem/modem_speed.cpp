#include "modem/modem_speed.h"

#include <cmath>

namespace modem {

double ModemBaud(int divisor, double uartClock) {
  if (divisor < 1) return 0;
  double programmed = uartClock / divisor;
  double best = programmed;
  double bestError = 0.015;
  for (double standard : kStandardBauds) {
    double error = std::fabs(programmed - standard) / standard;
    if (error <= bestError) {
      bestError = error;
      best = standard;
    }
  }
  return best;
}

}  // namespace modem
