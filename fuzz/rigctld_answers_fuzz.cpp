// What a rigctld (or anything listening on its port) sends back, split
// anywhere, through the PTT's answer reader.
//
// Checks: it never keeps more than a line's worth; every line it gives is
// at most kMaxLine long with no line end in it; it gives the same lines
// however the bytes are cut, and says a line ran too long exactly where a
// reader of the whole stream at once would; a report line parses only
// when it is "RPRT" and a number.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/lines/ptt/rigctld_answers.h"

#define FUZZ_CHECK(cond)           \
  do {                             \
    if (!(cond)) __builtin_trap(); \
  } while (0)

using platform::host::RigctldAnswers;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t step = 1 + data[0] % 64;
  const std::string_view in(reinterpret_cast<const char*>(data) + 1, size - 1);

  RigctldAnswers whole;
  std::vector<std::string> wholeLines;
  const bool wholeSane = whole.Feed(in, wholeLines);

  RigctldAnswers cut;
  std::vector<std::string> cutLines;
  bool cutSane = true;
  for (std::size_t at = 0; at < in.size() && cutSane; at += step) {
    cutSane = cut.Feed(in.substr(at, step), cutLines);
    FUZZ_CHECK(cut.Held() <= RigctldAnswers::kMaxLine);
  }
  FUZZ_CHECK(cutSane == wholeSane);
  FUZZ_CHECK(cutLines == wholeLines);
  for (const std::string& line : cutLines) {
    FUZZ_CHECK(line.size() <= RigctldAnswers::kMaxLine);
    FUZZ_CHECK(line.find('\n') == std::string::npos);
    long code = 0;
    if (RigctldAnswers::Report(line, code)) FUZZ_CHECK(line.rfind("RPRT ", 0) == 0 && line.size() > 5);
  }
  return 0;
}
