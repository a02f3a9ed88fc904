// The sound lines as a module (veltanorisk-sound.so): the modem, ALSA and
// libsndfile are loaded only by a run that asks for "wav:FILE", "audio"
// or "audio:PCM" (see module_loader.h). The program's port factory finds
// the table and opens the line through it; the PTT, which the program
// opens, comes along.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/host/lines/ptt/ptt.h"
#include "platform/host/lines/serial_port.h"

namespace platform::host {

inline constexpr const char* kSoundModuleFile = "veltanorisk-sound.so";
inline constexpr const char* kSoundModuleTable = "veltanorisk_sound_module";

struct SoundModule {
  const char* build;  // kModuleBuild
  // The sound line a channel's name asks for ("wav:FILE", "audio",
  // "audio:PCM"), keyed by ptt (null: VOX); null with a reason in error.
  std::unique_ptr<SerialPort> (*open)(const std::string& device, std::uint16_t base, const PortOptions& options,
                                      std::shared_ptr<Ptt> ptt, std::string& error);
};

}  // namespace platform::host
