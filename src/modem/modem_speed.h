// The speed the modem runs at for the speed the UART is programmed to.
//
// The terminal programs whole-baud divisors (46 baud for the 45.45 baud
// service); a real terminal unit keys at the standard speed regardless.
#pragma once

namespace modem {

// The standard teleprinter speeds the modem snaps to.
inline constexpr double kStandardBauds[] = {1000.0 / 22.0, 50.0, 56.9, 74.2, 75.0, 100.0, 110.0};

// Modem speed for the speed the UART is programmed to: the standard speed
// nearest to it when it lies within 1.5% of it, else that speed itself. No
// speed (0 or less) gives 0.
double ModemBaud(double programmed);

}  // namespace modem
