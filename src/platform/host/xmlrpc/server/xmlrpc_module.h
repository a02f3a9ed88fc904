// The XML-RPC server as a module (veltanorisk-xmlrpc.so): the HTTP reader
// and xmlrpc-c are loaded only by a run given --xmlrpc (see
// module_loader.h). XmlRpcServer::Listen finds the table and listens
// through it.
#pragma once

#include <memory>
#include <string>

#include "platform/host/xmlrpc/xmlrpc_server.h"

namespace platform::host {

inline constexpr const char* kXmlRpcModuleFile = "veltanorisk-xmlrpc.so";
inline constexpr const char* kXmlRpcModuleTable = "veltanorisk_xmlrpc_module";

struct XmlRpcModule {
  const char* build;  // kModuleBuild
  // The server listening on address (XmlRpcService::Listen).
  std::unique_ptr<XmlRpcServer> (*listen)(const XmlRpcAddress& address, std::string name, std::string version,
                                          std::string& error);
};

}  // namespace platform::host
