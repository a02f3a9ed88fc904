// The host's key decoder fed bytes and their arrival times: escape
// sequences cut anywhere, ESC prefixes around the time-out, UTF-8, CR LF.
//
// Checks: every keystroke is a character or an extended key and every
// function key is 1-10; no byte gives more than one keystroke; once the
// deadline it names has come a sequence is never left pending; and
// printable bytes alone come out as the same characters, whatever their
// timing.
//
// And keys are never lost: the same input read as a burst of known key
// sequences (each byte picks one), fed byte by byte within the time-out,
// taken at random moments and with the host's ticks between them, decodes
// into exactly those keys, function keys included, in order; but for the
// keys that come while as many of their kind wait as the decoder keeps
// (function keys, other extended keys, characters), which are dropped.
//
// Input: pairs of a byte and its delay: a delay byte with the top bit set
// is 1 us either side of the time-out, otherwise 0-127 ms.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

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
  // Other keystrokes first, past the characters, which stay waiting.
  while (k.HasKey(false)) {
    FUZZ_CHECK(chars == nullptr);  // a paste holds characters only
    FUZZ_CHECK(k.TakeKey(false).kind == Key::Kind::Extended);
    ++n;
  }
  FUZZ_CHECK(k.TakeKey(false).none());
  while (k.HasKey()) {
    const Key key = k.TakeKey();
    FUZZ_CHECK(key.kind == Key::Kind::Char);
    if (chars) chars->push_back(static_cast<char>(key.code));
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

// Key sequences as terminals send them, and what each must give: "c65" a
// character, "x73" an extended key, "F5" a function key, "" nothing. None
// is a prefix of another's meaning once complete (no lone ESC, no LF that
// would pair with a CR).
struct Known {
  const char* bytes;
  const char* key;
};
constexpr Known kKnown[] = {
    {"a", "c97"},           {"Z", "c90"},         {"\r", "c13"},          {"\x7f", "c8"},
    {"\x03", "c3"},         {" ", "c32"},         {"\xc3\xa9", "c130"},    {"\x1b[5~", "x73"},
    {"\x1b[6~", "x81"},     {"\x1b[A", "x72"},    {"\x1bOB", "x80"},       {"\x1b[5;2~", "x73"},
    {"\x1b[6$", "x81"},     {"\x1bOP", "F1"},     {"\x1bOQ", "F2"},        {"\x1b[15~", "F5"},
    {"\x1b[21~", "F10"},    {"\x1b[[A", "F1"},    {"\x1b[11~", "F1"},      {"\x1bx", "x45"},
    {"\x1bY", "x21"},       {"\x1b" "5", "x124"},    {"\x1b[1;3P", "x104"},   {"\x1b\x1bOP", "x104"},
    {"\x1b[200~", ""},      {"\x1b[?1;2c", ""},   {"\x1b[Z", "x15"},       {"\x1b[1;5C", "x77"},
};

std::string Name(const Key& k) {
  return (k.kind == Key::Kind::Char ? "c" : "x") + std::to_string(k.code);
}

// What the terminal's loop meets next: the function key at the head of
// the queue, else the oldest keystroke. Appends all of it to out.
void TakeInOrder(KeyDecoder& d, std::vector<std::string>& out) {
  for (;;) {
    if (const int f = d.TakeFunctionKey(); f != 0) {
      out.push_back("F" + std::to_string(f));
    } else if (const Key k = d.TakeKey(); !k.none()) {
      out.push_back(Name(k));
    } else {
      return;
    }
  }
}

void KnownBurst(const std::uint8_t* data, std::size_t size) {
  KeyDecoder d;
  std::vector<std::string> want, got;
  std::int64_t now = 1000000;
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    const Known& k = kKnown[data[i] % std::size(kKnown)];
    const std::uint8_t split = data[i + 1];
    for (const char* b = k.bytes; *b; ++b) {
      d.Feed(static_cast<std::uint8_t>(*b), now);
      // Every known sequence gives its key with its last byte.
      if (b[1] == '\0' && *k.key) {
        // Each kind waits up to its bound; more of it is dropped.
        const char kind = k.key[0];
        const std::size_t bound = kind == 'F'   ? KeyDecoder::kMaxFunctionKeys
                                  : kind == 'x' ? KeyDecoder::kMaxOtherKeys
                                                : KeyDecoder::kMaxCharKeys;
        std::size_t waiting = 0;
        for (std::size_t w = got.size(); w < want.size(); ++w) waiting += want[w][0] == kind;
        if (waiting < bound) want.push_back(k.key);
      }
      // Up to 7 ms between bytes: a whole sequence well inside the
      // time-out, however it is cut.
      now += (split & 7) * 1000;
      // A read ends here: the host ticks, and the loop may take keys.
      if (split & 0x08) d.Tick(now);
      if (split & 0x10) TakeInOrder(d, got);
    }
  }
  if (const std::int64_t deadline = d.DeadlineUs(); deadline >= 0) d.Tick(deadline);
  TakeInOrder(d, got);
  FUZZ_CHECK(got == want);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  KnownBurst(data, size);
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
