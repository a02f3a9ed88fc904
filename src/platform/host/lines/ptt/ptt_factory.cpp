/*
 * Reads the text of --ptt, and the rig forms it shares with --cat, into a PttSpec and opens what
 * that names. ParsePttSpec tries the rig forms first and the serial suffixes after them; whether
 * ParseRigSpec left a reason in error tells it to stop or go on. OpenPtt then switches on the
 * kind: serial and rigctld are opened directly, a hamlib rig through a module loaded at run time.
 */
#include "platform/host/lines/ptt/ptt_factory.h"

#include <cctype>

#include "platform/host/host_port.h"
#include "platform/host/lines/hamlib/hamlib_module.h"
#include "platform/host/lines/ptt/ptt_rigctld.h"
#include "platform/host/lines/ptt/ptt_serial.h"
#include "platform/host/module_loader.h"

namespace platform::host {

namespace {

constexpr const char* kKinds = "none, DEV:rts, DEV:dtr, rigctld[:HOST:PORT] or rig:MODEL:DEVICE";

bool AllDigits(const std::string& s) {
  // Nine digits at most keep std::stol in range and the model inside an int, as 999999999 is below
  // 2147483647.
  if (s.empty() || s.size() > 9) return false;
  for (const char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// A rig's PTT, from the hamlib module.
std::unique_ptr<Ptt> OpenRigPtt(int model, const std::string& device, std::string& error) {
  const HamlibModule* module = LoadHamlibModule(error);
  return module ? module->openPtt(model, device, error) : nullptr;
}

bool EndsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

const HamlibModule* LoadHamlibModule(std::string& error) {
#ifdef RTTY_HAMLIB_MISSING
  error = "this build has no rig control: it was made without " RTTY_HAMLIB_MISSING;
  return nullptr;
#else
  const auto* module =
      static_cast<const HamlibModule*>(LoadModuleTable(kHamlibModuleFile, kHamlibModuleTable, error));
  if (module == nullptr) error = "no rig control: " + error;
  return module;
#endif
}

bool ParseRigSpec(const std::string& text, const char* option, PttSpec& out, std::string& error) {
  out = PttSpec{};
  // Cleared first, so that false with an empty error can only mean that the text is no rig form.
  error.clear();
  if (text == "rigctld") {
    out.kind = PttSpec::Kind::kRigctld;
    return true;
  }
  if (text.rfind("rigctld:", 0) == 0) {
    std::string host, port;
    if (!SplitHostPort(std::string_view(text).substr(8), host, port) || host.empty() ||
        host.find_first_of("[]") != std::string::npos) {
      error = std::string(option) + " rigctld:HOST:PORT needs a host and a port, not '" + text + "'";
      return false;
    }
    if (!PortNumberValid(port)) {
      error = std::string(option) + " rigctld:HOST:PORT needs a port from 1 to 65535, not '" + port + "'";
      return false;
    }
    out.kind = PttSpec::Kind::kRigctld;
    out.host = host;
    out.port = port;
    return true;
  }
  if (text.rfind("rig:", 0) == 0) {
    const std::string rest = text.substr(4);
    const std::size_t colon = rest.find(':');
    // Without a colon substr(0, npos) takes all of rest, so rig:2 passes the number test and is
    // refused below for its lack of a device.
    const std::string model = rest.substr(0, colon);
    if (!AllDigits(model) || std::stol(model) < 1) {
      error = std::string(option) +
              " rig:MODEL:DEVICE needs hamlib's rig model number (rigctl -l lists them), not '" + model + "'";
      return false;
    }
    // Refusing an empty device here is also what makes device[0] valid further down.
    if (colon == std::string::npos || colon + 1 == rest.size()) {
      error = std::string(option) +
              " rig:MODEL:DEVICE needs the rig's device after the model, as in rig:" + model +
              ":/dev/ttyUSB0";
      return false;
    }
    const std::string device = rest.substr(colon + 1);
    // A networked rig's HOST:PORT: the port from 1 to 65535, as everywhere.
    const std::size_t portColon = device.rfind(':');
    const std::string port = portColon == std::string::npos ? std::string() : device.substr(portColon + 1);
    // For rig:2:localhost:4532 the model ends at the first colon and the port starts after the
    // last, giving 4532. A device that begins with a slash is a path, and a colon in it marks no
    // port.
    if (device[0] != '/' && !port.empty() && !PortOrServiceValid(port)) {
      error = std::string(option) + " rig:MODEL:HOST:PORT needs a port from 1 to 65535, not '" + port + "'";
      return false;
    }
    out.kind = PttSpec::Kind::kHamlib;
    out.model = static_cast<int>(std::stol(model));
    out.device = device;
    return true;
  }
  return false;
}

bool ParsePttSpec(const std::string& text, PttSpec& out, std::string& error) {
  out = PttSpec{};
  if (text.empty() || text == "none") return true;
  if (ParseRigSpec(text, "--ptt", out, error)) return true;
  // A rig form with a fault in it stops here with its own reason and is not tried as a serial
  // device.
  if (!error.empty()) return false;
  for (const char* line : {":rts", ":dtr", ":RTS", ":DTR"}) {
    if (!EndsWith(text, line)) continue;
    // Each suffix is four characters long, so /dev/ttyUSB0:rts leaves /dev/ttyUSB0.
    out.device = text.substr(0, text.size() - 4);
    if (out.device.find('/') == std::string::npos) {
      error = "--ptt DEV" + std::string(line) + " needs a device path such as /dev/ttyUSB0, not '" +
              out.device + "'";
      return false;
    }
    out.kind = PttSpec::Kind::kSerial;
    // The letter after the colon decides: r or R is RTS, and what remains of the list is DTR.
    out.rts = line[1] == 'r' || line[1] == 'R';
    return true;
  }
  error = std::string("--ptt takes ") + kKinds + ", not '" + text + "'";
  return false;
}

std::unique_ptr<Ptt> OpenPtt(const PttSpec& spec, const std::string& text, std::string& error) {
  std::unique_ptr<Ptt> ptt;
  switch (spec.kind) {
    case PttSpec::Kind::kNone:
      // Returns ahead of the check below, which would turn this null into an error.
      return nullptr;
    case PttSpec::Kind::kSerial:
      ptt = SerialPtt::Open(spec.device, spec.rts, error);
      break;
    case PttSpec::Kind::kRigctld:
      ptt = RigctldPtt::Open(spec.host, spec.port, error);
      break;
    case PttSpec::Kind::kHamlib:
      ptt = OpenRigPtt(spec.model, spec.device, error);
      break;
  }
  // An opener that already names --ptt keeps its text as it is; to the others the option and its
  // text are added here.
  if (!ptt && error.find("--ptt") == std::string::npos) error = "--ptt " + text + ": " + error;
  return ptt;
}

std::unique_ptr<Ptt> OpenPtt(const std::string& spec, std::string& error) {
  PttSpec s;
  if (!ParsePttSpec(spec, s, error)) return nullptr;
  return OpenPtt(s, spec, error);
}

}  // namespace platform::host
