/*
 * Turns the platform's rig reading into the frequency a contact is logged on and the text for the
 * status row. ReadRig stores the reading in t.rig and derives the logged frequency from it;
 * RigFieldText formats the stored dial and mode.
 */
#include "commands/rig_state.h"

#include <cmath>

#include "core/terminal.h"
#include "platform/rounding.h"

namespace rtty {

std::int64_t SignalFrequencyHz(std::int64_t dialHz, std::string_view mode, double markHz) {
  if (dialHz <= 0) return 0;
  // A tone that is not finite, not positive, or 100000 and up counts as 0, which leaves the dial
  // unchanged on both sidebands.
  const std::int64_t mark = std::isfinite(markHz) && markHz > 0 && markHz < 100000 ? platform::RoundHalfAway(markHz) : 0;
  // hamlib's data modes (PKTLSB, PKTUSB) are the same sidebands.
  const bool lower = mode == "LSB" || mode == "PKTLSB";
  const bool upper = mode == "USB" || mode == "PKTUSB";
  if (lower) return dialHz > mark ? dialHz - mark : dialHz;
  if (upper) return dialHz + mark;
  return dialHz;
}

std::string RigFieldText(const RigState& rig, std::size_t width) {
  if (rig.dialHz <= 0) return {};
  // Adding 50 rounds to the nearest 100 Hz: 14080050 gives 140801 tenths, shown as 14080.1.
  const std::int64_t tenths = (rig.dialHz + 50) / 100;
  std::string text = std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " KHZ";
  if (!rig.mode.empty()) text += " " + rig.mode;
  return text.substr(0, width);
}

void ReadRig(Terminal& t) {
  const platform::RigReading r = t.io->Rig();
  if (!r.cat) return;  // no CAT: the rig stays as it was set
  t.rig.cat = true;
  t.rig.dialHz = r.dialHz;
  t.rig.mode = r.mode;
  t.rig.frequencyHz = SignalFrequencyHz(t.rig.dialHz, t.rig.mode, r.markHz);
}

}  // namespace rtty
