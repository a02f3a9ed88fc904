/*
 * Builds a sound line from a channel's name and port options, and publishes the function that does
 * so in a C table. The name alone decides between a recording and a card, and both get the same
 * audio settings. A line that cannot be made reports through error.
 */
#include "platform/host/lines/sound/sound_module.h"

#include "platform/host/lines/line_names.h"
#include "platform/host/lines/sound/card_line.h"
#include "platform/host/lines/sound/recording_line.h"
#include "platform/host/module_loader.h"

namespace platform::host {

namespace {

std::unique_ptr<SerialPort> OpenSoundLine(const std::string& device, std::uint16_t base, const PortOptions& options,
                                          std::shared_ptr<Ptt> ptt, std::string& error) {
  AudioOptions audio;
  audio.txAudio = options.txAudio;
  audio.tones = {options.markHz, options.SpaceToneHz(), options.reversed};
  // A negative squelch means none was given and keeps the default of AudioOptions; 0 is a real
  // setting.
  if (options.squelch >= 0) audio.squelch = options.squelch;
  audio.ptt = std::move(ptt);
  if (KindOfLine(device) == LineKind::kRecording)
    return RecordingLine::Make(std::string(RecordingFile(device)), base, audio, error);
  return CardLine::Make(std::string(CardDevice(device)), base, audio, error);
}

}  // namespace

}  // namespace platform::host

extern "C" __attribute__((visibility("default"))) const platform::host::SoundModule veltanorisk_sound_module = {
    platform::host::kModuleBuild, &platform::host::OpenSoundLine};
