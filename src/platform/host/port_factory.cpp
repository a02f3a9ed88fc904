// Which kind of line a channel's name on the command line stands for.
#include "platform/host/serial_port.h"

#include "platform/host/remote_port.h"

namespace platform::host {

std::unique_ptr<SerialPort> OpenSerialPort(const std::string& device, std::uint16_t base, const std::string& playFile,
                                           std::string& error) {
  if (device == "sim") return OpenSimPort(base, playFile, error);
  if (device.rfind("rfc2217://", 0) == 0 || device.rfind("tcp:", 0) == 0) return RemotePort::Connect(device, base, error);
  return OpenDevicePort(device, base, error);
}

}  // namespace platform::host
