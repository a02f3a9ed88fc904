// The two tones of the audio frequency-shift keyed line.
//
// The low tone is markHz and the high tone markHz + shiftHz; normally mark
// is the low one, reversed swaps them (the sideband flipped).
#pragma once

namespace modem {

struct Tones {
  double markHz = 2125;
  double shiftHz = 170;
  bool reversed = false;

  double Mark() const { return reversed ? markHz + shiftHz : markHz; }
  double Space() const { return reversed ? markHz : markHz + shiftHz; }
};

// The shifts an operator picks from.
inline constexpr double kStandardShifts[] = {170, 200, 425, 850};

}  // namespace modem
