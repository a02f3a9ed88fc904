// The terminal's XML-RPC server, for a logger that drives it (--xmlrpc),
// as the program sees it: a member of the host's one wait that hands the
// calls it receives to the terminal and sends back the answers.
//
// The server itself (the HTTP reader and xmlrpc-c's parser and writer, in
// server/) is a module, veltanorisk-xmlrpc.so, loaded by Listen, so that a
// run without --xmlrpc neither maps it nor pays for it (see
// module_loader.h).
#pragma once

#include <memory>
#include <string>

#include "platform/host/host_platform.h"
#include "platform/host/wait_member.h"

namespace platform::host {

// Where the server listens.
struct XmlRpcAddress {
  static constexpr int kDefaultPort = 7362;
  std::string host = "127.0.0.1";
  int port = kDefaultPort;
};

// "[HOST:]PORT" (a bare PORT, or an empty text, listens on the loopback
// address; an IPv6 HOST is written in brackets). False with a reason.
bool ParseXmlRpcAddress(const std::string& text, XmlRpcAddress& out, std::string& error);

class XmlRpcServer : public WaitMember, public RemoteCallSource {
 public:
  // Listen on address, through the module; null with a reason in error
  // (the module is missing, or the address cannot be listened on). name
  // and version answer fldigi.name and fldigi.version.
  static std::unique_ptr<XmlRpcServer> Listen(const XmlRpcAddress& address, std::string name, std::string version,
                                              std::string& error);

  // The port listened on (the one asked for, or the one given for port 0).
  virtual int port() const = 0;
};

}  // namespace platform::host
