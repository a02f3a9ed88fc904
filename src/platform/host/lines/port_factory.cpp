// Which kind of line a channel's name on the command line stands for.
#include "platform/host/lines/line_names.h"
#include "platform/host/lines/ptt/ptt_factory.h"
#include "platform/host/lines/remote/remote_port.h"
#include "platform/host/lines/serial_port.h"
#include "platform/host/lines/sound/sound_module.h"
#include "platform/host/module_loader.h"

namespace platform::host {

namespace {

// A sound line, from the sound module; its PTT opened here first.
std::unique_ptr<SerialPort> OpenSoundPort(const std::string& device, std::uint16_t base, const PortOptions& options,
                                          std::string& error) {
#ifdef RTTY_SOUND_MISSING
  (void)base;
  (void)options;
  // RTTY_SOUND_MISSING has to be defined as a quoted string, since it is joined to the literal
  // before it.
  error = device + ": this build has no sound lines: it was made without " RTTY_SOUND_MISSING;
  return nullptr;
#else
  const auto* module = static_cast<const SoundModule*>(LoadModuleTable(kSoundModuleFile, kSoundModuleTable, error));
  if (module == nullptr) {
    // The loader's reason is read from error and put behind the device name; the right side is
    // complete before error is overwritten.
    error = device + ": no sound lines: " + error;
    return nullptr;
  }
  std::shared_ptr<Ptt> ptt = options.pttLink ? options.pttLink : OpenPtt(options.ptt, error);
  // Null alone is no failure: when no PTT is asked for, OpenPtt returns null and leaves error as
  // it was. Only text in error marks a real one, so error has to be empty before that call.
  if (!ptt && !error.empty()) return nullptr;
  return module->open(device, base, options, std::move(ptt), error);
#endif
}

}  // namespace

std::unique_ptr<SerialPort> OpenSerialPort(const std::string& device, std::uint16_t base, const PortOptions& options,
                                           std::string& error) {
  switch (KindOfLine(device)) {
    case LineKind::kSim:
      return OpenSimPort(base, options.playFile, error);
    case LineKind::kRemote:
      return RemotePort::Connect(device, base, error);
    case LineKind::kCard:
    case LineKind::kRecording:
      return OpenSoundPort(device, base, options, error);
    // A name with no known prefix ends up here, so a mistyped wave:x is tried as a device path.
    case LineKind::kDevice:
      break;
  }
  return OpenDevicePort(device, base, error);
}

}  // namespace platform::host
