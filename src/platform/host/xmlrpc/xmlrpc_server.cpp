#include "platform/host/xmlrpc/xmlrpc_server.h"

#include <cstdlib>

#include "platform/host/module_loader.h"
#include "platform/host/xmlrpc/server/xmlrpc_module.h"

namespace platform::host {

bool ParseXmlRpcAddress(const std::string& text, XmlRpcAddress& out, std::string& error) {
  out = XmlRpcAddress{};
  if (text.empty()) return true;
  std::string host, port = text;
  if (text.front() == '[') {
    const std::size_t close = text.find(']');
    if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':') {
      error = "--xmlrpc takes [HOST:]PORT, not '" + text + "'";
      return false;
    }
    host = text.substr(1, close - 1);
    port = text.substr(close + 2);
  } else if (const std::size_t colon = text.rfind(':'); colon != std::string::npos) {
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
  }
  char* end = nullptr;
  const long n = std::strtol(port.c_str(), &end, 10);
  if (port.empty() || *end != '\0' || n < 1 || n > 65535 || (text.find(':') != std::string::npos && host.empty())) {
    error = "--xmlrpc takes [HOST:]PORT with a port from 1 to 65535, not '" + text + "'";
    return false;
  }
  if (!host.empty()) out.host = host;
  out.port = static_cast<int>(n);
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
