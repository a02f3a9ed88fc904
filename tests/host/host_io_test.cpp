/*
 * A real temporary file of 10000 bytes is read at exactly its size, at one byte less, and once
 * more after it is gone.
 */
#include "platform/host/host_io.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace platform::host {
namespace {

TEST(HostIo, ReadWholeFileUpToItsLimit) {
  char name[] = "/tmp/host_io_test_XXXXXX";
  const int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  const std::string text(10000, 'x');
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fd);

  std::string out, error;
  EXPECT_TRUE(ReadWholeFile(name, 10000, out, error)) << error;
  EXPECT_EQ(out, text);
  // One byte more than allowed: refused, and nothing half read kept.
  EXPECT_FALSE(ReadWholeFile(name, 9999, out, error));
  EXPECT_EQ(error, std::string(name) + ": longer than 9999 bytes");
  EXPECT_TRUE(out.empty());
  unlink(name);
  EXPECT_FALSE(ReadWholeFile(name, 10000, out, error));
  EXPECT_EQ(error, std::string(name) + ": No such file or directory");
}

}  // namespace
}  // namespace platform::host
