/*
 * Exports a table with the build mark and a plain function that forwards to XmlRpcService::Listen
 * and returns its result as the base class.
 */
#include "platform/host/xmlrpc/server/xmlrpc_module.h"

#include "platform/host/module_loader.h"
#include "platform/host/xmlrpc/server/xmlrpc_service.h"

namespace platform::host {

namespace {

std::unique_ptr<XmlRpcServer> ListenForLogger(const XmlRpcAddress& address, std::string name, std::string version,
                                              std::string& error) {
  return XmlRpcService::Listen(address, std::move(name), std::move(version), error);
}

}  // namespace

}  // namespace platform::host

// C linkage keeps the symbol's name unmangled, equal to the text in kXmlRpcModuleTable.
extern "C" __attribute__((visibility("default"))) const platform::host::XmlRpcModule veltanorisk_xmlrpc_module = {
    platform::host::kModuleBuild, &platform::host::ListenForLogger};
