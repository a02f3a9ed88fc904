// HOST:PORT as every option that takes one reads it.
#include "platform/host/host_port.h"

#include <gtest/gtest.h>

#include "platform/host/xmlrpc/xmlrpc_server.h"

namespace platform::host {
namespace {

// Splitting does not judge the parts: an empty host or port still succeeds. The refused rows are
// bracket errors, where "]" is missing or no colon follows it.
TEST(HostPort, SplitAtTheLastColonOrAfterTheBracket) {
  struct Case {
    const char* text;
    bool ok;
    const char* host;
    const char* port;
  };
  const Case cases[] = {
      {"radio.lan:4532", true, "radio.lan", "4532"},
      {"::1:4532", true, "::1", "4532"},  // unbracketed: the last colon
      {"[::1]:4532", true, "::1", "4532"},
      {"[fe80::1%eth0]:7362", true, "fe80::1%eth0", "7362"},
      {"7362", true, "", "7362"},  // a port alone
      {"host:", true, "host", ""},
      {"[::1]:", true, "::1", ""},
      {":4532", true, "", "4532"},
      {"[]:4532", true, "", "4532"},
      {"", true, "", ""},
      {"[::1]", false, "", ""},
      {"[::1]4532", false, "", ""},
      {"[::1:4532", false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The marks make sure that an expected empty part was really written, not just left alone.
    std::string host = "?", port = "?";
    ASSERT_EQ(SplitHostPort(c.text, host, port), c.ok);
    if (c.ok) {
      EXPECT_EQ(host, c.host);
      EXPECT_EQ(port, c.port);
    }
  }
}

// The value counts, not the number of digits: 22 digits that come to 1 are valid, while 65536 is
// one too many. Signs, spaces and hex are refused.
TEST(HostPort, PortNumbersFrom1To65535) {
  for (const char* good : {"1", "4532", "65535", "080", "0000000000000000000001"})
    EXPECT_TRUE(PortNumberValid(good)) << good;
  for (const char* bad :
       {"", "0", "000", "65536", "99999", "123456789012", "4532x", "+80", "-1", " 80", "0x50"})
    EXPECT_FALSE(PortNumberValid(bad)) << bad;
  // Where a lookup takes the port, a name is a service.
  for (const char* good : {"4532", "telnet", "rfc2217-x"}) EXPECT_TRUE(PortOrServiceValid(good)) << good;
  // Text made of digits alone is still held to the port range and does not pass as a service name.
  for (const char* bad : {"0", "65536", "99999999999"}) EXPECT_FALSE(PortOrServiceValid(bad)) << bad;
}

// A port alone means the local host, 127.0.0.1. Unlike the bare split, this refuses ":7362" and
// "host:", as a colon needs something on both sides.
TEST(HostPort, TheLoggersAddressTakesTheSameForms) {
  struct Case {
    const char* text;
    bool ok;
    const char* host;
    int port;
  };
  const Case cases[] = {
      {"7362", true, "127.0.0.1", 7362},       {"0.0.0.0:7362", true, "0.0.0.0", 7362},
      {"[::1]:7362", true, "::1", 7362},       {"007362", true, "127.0.0.1", 7362},
      {":7362", false, "", 0},                 {"host:", false, "", 0},
      {"0", false, "", 0},                     {"65536", false, "", 0},
      {"+80", false, "", 0},                   {"[::1]7362", false, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    XmlRpcAddress address;
    std::string error;
    ASSERT_EQ(ParseXmlRpcAddress(c.text, address, error), c.ok) << error;
    if (c.ok) {
      EXPECT_EQ(address.host, c.host);
      EXPECT_EQ(address.port, c.port);
    } else {
      // The error must quote the text as it was given.
      EXPECT_NE(error.find(c.text), std::string::npos) << error;
    }
  }
}

}  // namespace
}  // namespace platform::host
