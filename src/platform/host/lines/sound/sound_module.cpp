#include "platform/host/lines/sound/sound_module.h"

#include "platform/host/lines/sound/audio_port.h"
#include "platform/host/module_loader.h"

namespace platform::host {

namespace {

std::unique_ptr<SerialPort> OpenSoundLine(const std::string& device, std::uint16_t base, const PortOptions& options,
                                          std::shared_ptr<Ptt> ptt, std::string& error) {
  AudioOptions audio;
  audio.txAudio = options.txAudio;
  audio.tones = {options.markHz, options.shiftHz, options.reversed};
  audio.ptt = std::move(ptt);
  if (device.rfind("wav:", 0) == 0) return AudioPort::OpenRecording(device.substr(4), base, audio, error);
  // "audio" alone, or with nothing after the colon, is ALSA's default PCM.
  const std::string pcm = device.size() > 6 ? device.substr(6) : "default";
  return AudioPort::OpenCard(pcm, base, audio, error);
}

}  // namespace

}  // namespace platform::host

extern "C" __attribute__((visibility("default"))) const platform::host::SoundModule veltanorisk_sound_module = {
    platform::host::kModuleBuild, &platform::host::OpenSoundLine};
