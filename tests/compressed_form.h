// The compressed receive-file form read back, independently of the
// terminal's own writer: a group 255, n, c is n times c, every other byte
// is itself. A group the form never writes (a count outside 3..255, the
// count 26, or a group cut short) fails the test that reads it.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace rtty::testing {

inline std::string Decompress(const std::string& file) {
  std::string text;
  for (std::size_t i = 0; i < file.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(file[i]);
    if (b != 255) {
      text += file[i];
      continue;
    }
    EXPECT_LT(i + 2, file.size()) << "a group cut short at " << i;
    if (i + 2 >= file.size()) break;
    const unsigned n = static_cast<unsigned char>(file[i + 1]);
    EXPECT_TRUE(n >= 3 && n != 26) << "group count " << n << " at " << i;
    text.append(n, file[i + 2]);
    i += 2;
  }
  return text;
}

}  // namespace rtty::testing
