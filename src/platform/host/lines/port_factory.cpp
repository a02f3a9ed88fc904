// Which kind of line a channel's name on the command line stands for.
#include "platform/host/lines/ptt/ptt_factory.h"
#include "platform/host/lines/remote/remote_port.h"
#include "platform/host/lines/serial_port.h"
#include "platform/host/lines/sound/audio_port.h"

namespace platform::host {

std::unique_ptr<SerialPort> OpenSerialPort(const std::string& device, std::uint16_t base, const PortOptions& options,
                                           std::string& error) {
  if (device == "sim") return OpenSimPort(base, options.playFile, error);
  if (device.rfind("rfc2217://", 0) == 0 || device.rfind("tcp:", 0) == 0) return RemotePort::Connect(device, base, error);
  const bool card = device == "audio" || device.rfind("audio:", 0) == 0;
  if (card || device.rfind("wav:", 0) == 0) {
    AudioOptions audio;
    audio.txAudio = options.txAudio;
    audio.tones = {options.markHz, options.shiftHz, options.reversed};
    audio.ptt = OpenPtt(options.ptt, error);
    if (!audio.ptt && !error.empty()) return nullptr;
    if (!card) return AudioPort::OpenRecording(device.substr(4), base, audio, error);
    // "audio" alone, or with nothing after the colon, is ALSA's default PCM.
    const std::string pcm = device.size() > 6 ? device.substr(6) : "default";
    return AudioPort::OpenCard(pcm, base, audio, error);
  }
  return OpenDevicePort(device, base, error);
}

}  // namespace platform::host
