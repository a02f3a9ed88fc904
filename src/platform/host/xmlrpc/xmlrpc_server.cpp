/*
 * Turns the address text into a host and port, then starts the server by calling listen through
 * the function table of the module it loads.
 */
#include "platform/host/xmlrpc/xmlrpc_server.h"

#include <string>
#include <utility>

#include "platform/host/host_port.h"
#include "platform/host/module_loader.h"
#include "platform/host/xmlrpc/server/xmlrpc_module.h"

namespace platform::host {

bool ParseXmlRpcAddress(const std::string& text, XmlRpcAddress& out, std::string& error) {
  out = XmlRpcAddress{};
  if (text.empty()) return true;
  std::string host, port;
  if (!SplitHostPort(text, host, port)) {
    error = "--xmlrpc takes [HOST:]PORT, not '" + text + "'";
    return false;
  }
  // Checked before std::stoi, which throws on text that is no number. A colon with an empty host
  // is refused rather than taken as the default host.
  if (!PortNumberValid(port) || (text.find(':') != std::string::npos && host.empty())) {
    error = "--xmlrpc takes [HOST:]PORT with a port from 1 to 65535, not '" + text + "'";
    return false;
  }
  if (!host.empty()) out.host = host;
  out.port = std::stoi(port);
  return true;
}

std::unique_ptr<XmlRpcServer> XmlRpcServer::Listen(const XmlRpcAddress& address, std::string name,
                                                   std::string version, std::string& error) {
  const auto* module =
      static_cast<const XmlRpcModule*>(LoadModuleTable(kXmlRpcModuleFile, kXmlRpcModuleTable, error));
  if (module == nullptr) {
    error = "no XML-RPC server: " + error;
    return nullptr;
  }
  return module->listen(address, std::move(name), std::move(version), error);
}

}  // namespace platform::host
