// Which kind of line a channel's name on the command line stands for.
#include "platform/host/lines/ptt/ptt_factory.h"
#include "platform/host/lines/remote/remote_port.h"
#include "platform/host/lines/serial_port.h"
#include "platform/host/lines/sound/card_line.h"
#include "platform/host/lines/sound/recording_line.h"

namespace platform::host {

std::unique_ptr<SerialPort> OpenSerialPort(const std::string& device, std::uint16_t base, const PortOptions& options,
                                           std::string& error) {
  if (device == "sim") return OpenSimPort(base, options.playFile, error);
  if (device.rfind("rfc2217://", 0) == 0 || device.rfind("tcp:", 0) == 0) return RemotePort::Connect(device, base, error);
  const bool card = device == "audio" || device.rfind("audio:", 0) == 0;
  if (card || device.rfind("wav:", 0) == 0) {
    AudioOptions audio;
    audio.txAudio = options.txAudio;
    const double shift = options.shiftHz > 0 ? options.shiftHz : 170;
    const double space = options.spaceHz > 0 ? options.spaceHz : options.markHz + shift;
    audio.tones = {options.markHz, space, options.reversed};
    if (options.squelch >= 0) audio.squelch = options.squelch;
    audio.ptt = OpenPtt(options.ptt, error);
    if (!audio.ptt && !error.empty()) return nullptr;
    if (!card) return RecordingLine::Make(device.substr(4), base, audio, error);
    // "audio" alone, or with nothing after the colon, is ALSA's default PCM.
    const std::string pcm = device.size() > 6 ? device.substr(6) : "default";
    return CardLine::Make(pcm, base, audio, error);
  }
  return OpenDevicePort(device, base, error);
}

}  // namespace platform::host
