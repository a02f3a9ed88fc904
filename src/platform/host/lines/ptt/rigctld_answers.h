// What rigctld says back, line by line: fed the bytes of the socket as
// they come, split anywhere, it gives the complete lines. It keeps no more
// than kMaxLine bytes of a line not yet ended: rigctld's answers are a few
// bytes ("RPRT 0"), so a longer one is nonsense, and the reader says so
// rather than keep it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform::host {

class RigctldAnswers {
 public:
  static constexpr std::size_t kMaxLine = 256;

  // Takes bytes; each complete line (without its line end, a CR before it
  // dropped) is appended to lines. False once a line has run past
  // kMaxLine: the rest of the bytes are not looked at, and the reader
  // needs Clear before it takes more.
  bool Feed(std::string_view bytes, std::vector<std::string>& lines);
  void Clear() { partial_.clear(); }
  // Bytes of a line not yet ended.
  std::size_t Held() const { return partial_.size(); }

  // A report line ("RPRT 0", "RPRT -9"): true with its code.
  static bool Report(std::string_view line, long& code);

 private:
  std::string partial_;
};

}  // namespace platform::host
