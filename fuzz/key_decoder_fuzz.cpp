// The host's key decoder fed bytes and their arrival times: escape
// sequences cut anywhere, ESC prefixes around the time-out, UTF-8, CR LF.
//
// Checks: every keystroke is a character or an extended key and every
// function key is 1-10; no byte gives more than one keystroke; once the
// deadline it names has come a sequence is never left pending; and
// printable bytes alone come out as the same characters, whatever their
// timing.
//
// Input: pairs of a byte and its delay: a delay byte with the top bit set
// is 1 us either side of the time-out, otherwise 0-127 ms.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/host/term/key_decoder.h"

#define FUZZ_CHECK(cond)       \
  do {                         \
    if (!(cond)) __builtin_trap(); \
  } while (0)

namespace {

using platform::Key;
using platform::host::KeyDecoder;

std::int64_t Delay(std::uint8_t d) {
  if (d & 0x80) return KeyDecoder::kEscTimeoutUs + ((d & 1) ? 0 : -1);
  return static_cast<std::int64_t>(d) * 1000;
}

// Takes everything the decoder has; counts keystrokes and function keys.
std::size_t Drain(KeyDecoder& k, std::string* chars = nullptr) {
  std::size_t n = 0;
  while (k.HasKey()) {
    const Key key = k.TakeKey();
    FUZZ_CHECK(key.kind == Key::Kind::Char || key.kind == Key::Kind::Extended);
    if (chars) {
      FUZZ_CHECK(key.kind == Key::Kind::Char);
      chars->push_back(static_cast<char>(key.code));
    }
    ++n;
  }
  FUZZ_CHECK(k.TakeKey().none());
  while (k.HasFunctionKey()) {
    const int fn = k.TakeFunctionKey();
    FUZZ_CHECK(fn >= 1 && fn <= 10);
    ++n;
  }
  FUZZ_CHECK(k.TakeFunctionKey() == 0);
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  KeyDecoder all, printable;
  std::string fed, typed;
  std::int64_t now = 1000000;
  std::size_t bytes = 0, keys = 0;
  for (std::size_t i = 0; i < size; i += 2) {
    const std::uint8_t b = data[i];
    const std::int64_t delay = i + 1 < size ? Delay(data[i + 1]) : 0;
    // A deadline that has passed ends the pending sequence first, as the
    // host's wait does.
    const std::int64_t deadline = all.DeadlineUs();
    if (deadline >= 0 && deadline <= now) {
      all.Tick(deadline);
      FUZZ_CHECK(all.DeadlineUs() == -1);
    }
    all.Feed(b, now);
    ++bytes;
    keys += Drain(all);
    FUZZ_CHECK(keys <= bytes);
    if (b >= 32 && b < 127) {
      printable.Feed(b, now);
      fed.push_back(static_cast<char>(b));
      printable.Tick(now);
      Drain(printable, &typed);
    }
    now += delay;
  }
  if (const std::int64_t deadline = all.DeadlineUs(); deadline >= 0) {
    all.Tick(deadline);
    FUZZ_CHECK(all.DeadlineUs() == -1);
  }
  keys += Drain(all);
  FUZZ_CHECK(keys <= bytes);
  Drain(printable, &typed);
  FUZZ_CHECK(typed == fed);
  return 0;
}
