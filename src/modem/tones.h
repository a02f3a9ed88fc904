// The two tones of the audio frequency-shift keyed line.
//
// markHz and spaceHz are the pair as set: mark and space normally.
// Reversed swaps which of the two is mark, as the reverse switch of a
// terminal unit does: the pair stays where it is (the sideband flipped at
// the far end, or a station that sends upside down).
#pragma once

namespace modem {

struct Tones {
  double markHz = 2125;
  double spaceHz = 2295;
  bool reversed = false;

  double Mark() const { return reversed ? spaceHz : markHz; }
  double Space() const { return reversed ? markHz : spaceHz; }
  double Low() const { return markHz < spaceHz ? markHz : spaceHz; }
  double High() const { return markHz < spaceHz ? spaceHz : markHz; }
  // The pair moved by hz, as a signal off tune.
  Tones Moved(double hz) const { return {markHz + hz, spaceHz + hz, reversed}; }
  bool operator==(const Tones&) const = default;
};

// The shifts an operator picks from.
inline constexpr double kStandardShifts[] = {170, 200, 425, 850};

}  // namespace modem
