// The names a channel's line goes by on the command line (--com1 NAME), in
// one place: the port factory opens a line by its kind, the command line
// checks that a PTT or a play file has a line to go with, and the remote
// and sound lines take their address, file or sound device from what
// follows the name's prefix.
#pragma once

#include <string_view>

namespace platform::host {

inline constexpr std::string_view kSimName = "sim";             // the simulated line
inline constexpr std::string_view kTelnetPrefix = "rfc2217://";  // rfc2217://HOST:PORT
inline constexpr std::string_view kTcpPrefix = "tcp:";           // tcp:HOST:PORT
inline constexpr std::string_view kCardName = "audio";           // audio, or audio:PCM
inline constexpr std::string_view kRecordingPrefix = "wav:";     // wav:FILE

enum class LineKind { kDevice, kSim, kRemote, kCard, kRecording };

// The kind of line a name stands for: anything else is a device's path.
constexpr LineKind KindOfLine(std::string_view name) {
  if (name == kSimName) return LineKind::kSim;
  if (name.starts_with(kTelnetPrefix) || name.starts_with(kTcpPrefix)) return LineKind::kRemote;
  if (name == kCardName || (name.starts_with(kCardName) && name.substr(kCardName.size()).starts_with(':')))
    return LineKind::kCard;
  if (name.starts_with(kRecordingPrefix)) return LineKind::kRecording;
  return LineKind::kDevice;
}

constexpr bool IsSoundLine(std::string_view name) {
  const LineKind kind = KindOfLine(name);
  return kind == LineKind::kCard || kind == LineKind::kRecording;
}

// The recording's file of "wav:FILE".
constexpr std::string_view RecordingFile(std::string_view name) { return name.substr(kRecordingPrefix.size()); }
// The sound device of "audio:PCM"; "audio" alone, or with nothing after
// the colon, is ALSA's default PCM.
constexpr std::string_view CardDevice(std::string_view name) {
  return name.size() > kCardName.size() + 1 ? name.substr(kCardName.size() + 1) : "default";
}

}  // namespace platform::host
