// The rig's dial and mode, as the platform's CAT link last read them, and
// what the terminal makes of them: the frequency a contact is logged on
// and the field the status row shows.
//
// The logged frequency is that of the RTTY signal itself, its mark, as
// operators give an RTTY frequency: on a sideband mode the audio mark tone
// lies below the dial on LSB and above it on USB; the rig's own RTTY modes
// (RTTY, RTTYR) show the mark frequency on the dial, so it is taken as it
// is, as in every other mode.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace rtty {

struct Terminal;
struct RigState;

// The signal's mark frequency for a dial and mode, with the audio mark
// tone markHz; 0 when the dial is not known.
std::int64_t SignalFrequencyHz(std::int64_t dialHz, std::string_view mode, double markHz);
// The status row's rig field: the dial in kHz with one decimal and the
// mode ("14080.0 KHZ RTTY"), at most width cells; empty while the dial is
// not known.
std::string RigFieldText(const RigState& rig, std::size_t width);
// t.rig from the platform.
void ReadRig(Terminal& t);

}  // namespace rtty
