/*
 * Snaps a programmed speed to the nearest standard one: 46 is 1.2% from 45.45, so it becomes that.
 */
#include "modem/modem_speed.h"

#include <cmath>

namespace modem {

double ModemBaud(double programmed) {
  // Negated so that a NaN gives 0 too.
  if (!(programmed > 0)) return 0;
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
