#include "platform/host/term/key_decoder.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace platform::host {
namespace {

using platform::Key;

// What came out of the decoder, as text: "c65" an ordinary character,
// "x50" an extended key, "F3" a function-key event.
std::string Drain(KeyDecoder& d) {
  std::string out;
  // Appended piece by piece: "literal" + std::string trips GCC 12's
  // -Wrestrict at -O3.
  auto add = [&](const char* kind, int code) {
    if (!out.empty()) out += ' ';
    out.append(kind).append(std::to_string(code));
  };
  for (Key k = d.TakeKey(); !k.none(); k = d.TakeKey()) add(k.kind == Key::Kind::Char ? "c" : "x", k.code);
  for (int f = d.TakeFunctionKey(); f != 0; f = d.TakeFunctionKey()) add("F", f);
  return out;
}

// Bytes arriving together, then enough quiet for every time-out.
std::string Decode(const std::string& bytes) {
  KeyDecoder d;
  for (char c : bytes) d.Feed(static_cast<std::uint8_t>(c), 1000);
  d.Tick(1000000);
  return Drain(d);
}

TEST(KeyDecoder, AltLettersGiveThePcScanCodes) {
  // The keyboard's scan codes, as the PC reference lists them.
  std::istringstream table(
      "Q16 W17 E18 R19 T20 Y21 U22 I23 O24 P25 A30 S31 D32 F33 G34 H35 J36 K37 L38 Z44 X45 C46 V47 B48 N49 M50");
  std::string entry;
  int seen = 0;
  while (table >> entry) {
    const char letter = entry[0];
    const std::string want = std::string("x").append(entry, 1);
    EXPECT_EQ(Decode(std::string("\x1b") + static_cast<char>(letter - 'A' + 'a')), want) << letter;
    EXPECT_EQ(Decode(std::string("\x1b") + letter), want) << "shifted " << letter;
    ++seen;
  }
  EXPECT_EQ(seen, 26);
}

TEST(KeyDecoder, AltDigitsRunFrom120WithAlt0Last) {
  for (int n = 1; n <= 9; ++n)
    EXPECT_EQ(Decode(std::string("\x1b") + static_cast<char>('0' + n)), std::string("x").append(std::to_string(119 + n)));
  EXPECT_EQ(Decode("\x1b" "0"), "x129");
}

TEST(KeyDecoder, FunctionKeysOfEachTerminalAreEvents) {
  struct Case {
    const char* terminal;
    std::vector<std::string> f1to10;
  };
  const std::vector<Case> cases = {
      {"xterm", {"\x1bOP", "\x1bOQ", "\x1bOR", "\x1bOS", "\x1b[15~", "\x1b[17~", "\x1b[18~", "\x1b[19~", "\x1b[20~",
                 "\x1b[21~"}},
      {"vt220/rxvt", {"\x1b[11~", "\x1b[12~", "\x1b[13~", "\x1b[14~", "\x1b[15~", "\x1b[17~", "\x1b[18~", "\x1b[19~",
                      "\x1b[20~", "\x1b[21~"}},
      {"linux", {"\x1b[[A", "\x1b[[B", "\x1b[[C", "\x1b[[D", "\x1b[[E", "\x1b[17~", "\x1b[18~", "\x1b[19~", "\x1b[20~",
                 "\x1b[21~"}},
  };
  for (const Case& c : cases) {
    // All ten in one burst: each is one event, in order, and nothing is typed.
    std::string burst;
    std::string want;
    for (int n = 1; n <= 10; ++n) {
      burst += c.f1to10[static_cast<size_t>(n - 1)];
      want += (n > 1 ? " F" : "F") + std::to_string(n);
    }
    EXPECT_EQ(Decode(burst), want) << c.terminal;
  }
}

TEST(KeyDecoder, ModifiedFunctionKeysAndCursorKeysAreExtendedKeys) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\x1b[1;3P", "x104"},        // xterm Alt+F1
      {"\x1b\x1b[11~", "x104"},     // rxvt Alt+F1: ESC prefix
      {"\x1b\x1bOP", "x104"},       // ESC prefix on an xterm F1
      {"\x1b[21;3~", "x113"},       // Alt+F10
      {"\x1b[1;2Q", "x85"},         // Shift+F2
      {"\x1b[15;5~", "x98"},        // Ctrl+F5
      {"\x1b[A", "x72"},  {"\x1b[B", "x80"}, {"\x1b[D", "x75"}, {"\x1b[C", "x77"},
      {"\x1bOA", "x72"},            // application cursor mode
      {"\x1b[1;5C", "x77"},         // modified cursor keys stay cursor keys
  };
  for (const auto& [bytes, want] : cases) EXPECT_EQ(Decode(bytes), want) << bytes.substr(1);
}

TEST(KeyDecoder, UnknownSequencesAreSwallowedWhole) {
  for (const char* bytes : {"\x1b[99~", "\x1b[?1;2c", "\x1b[200~", "\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17X",
                            "\x1b[[Z", "\x1b[M"}) {
    EXPECT_EQ(Decode(std::string(bytes) + "a"), "c97") << std::string(bytes).substr(1);
  }
  // A sequence cut short by a control byte is dropped; the byte counts.
  EXPECT_EQ(Decode("\x1b[12\r"), "c13");
  // A sequence cut short by the time-out is dropped, not typed.
  KeyDecoder d;
  for (char c : std::string("\x1b[1;")) d.Feed(static_cast<std::uint8_t>(c), 0);
  d.Tick(KeyDecoder::kEscTimeoutUs);
  d.Feed('b', KeyDecoder::kEscTimeoutUs);
  EXPECT_EQ(Drain(d), "c98");
}

TEST(KeyDecoder, EscTimeoutBoundary) {
  // A letter 49.999 ms after ESC is Alt+letter; at 50 ms the ESC stood alone.
  {
    KeyDecoder d;
    d.Feed(27, 0);
    EXPECT_EQ(d.DeadlineUs(), KeyDecoder::kEscTimeoutUs);
    d.Feed('m', KeyDecoder::kEscTimeoutUs - 1);
    EXPECT_EQ(Drain(d), "x50");
    EXPECT_EQ(d.DeadlineUs(), -1);
  }
  {
    KeyDecoder d;
    d.Feed(27, 0);
    d.Feed('m', KeyDecoder::kEscTimeoutUs);
    EXPECT_EQ(Drain(d), "c27 c109");
  }
  // Waiting alone: nothing before the time-out, a 27 at it.
  {
    KeyDecoder d;
    d.Feed(27, 1000);
    d.Tick(1000 + KeyDecoder::kEscTimeoutUs - 1);
    EXPECT_EQ(Drain(d), "");
    d.Tick(1000 + KeyDecoder::kEscTimeoutUs);
    EXPECT_EQ(Drain(d), "c27");
  }
  // ESC O is the start of a key sequence, or Alt+O when nothing follows.
  {
    KeyDecoder d;
    d.Feed(27, 0);
    d.Feed('O', 0);
    d.Tick(KeyDecoder::kEscTimeoutUs - 1);
    EXPECT_EQ(Drain(d), "");
    d.Tick(KeyDecoder::kEscTimeoutUs);
    EXPECT_EQ(Drain(d), "x24");
  }
  EXPECT_EQ(Decode("\x1bOx"), "x24 c120");
  EXPECT_EQ(Decode("\x1b\x1b"), "c27 c27");
}

TEST(KeyDecoder, ControlAndEditingBytes) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\x03", "c3"},  {"\x13", "c19"}, {"\x11", "c17"}, {"\x1a", "c26"}, {"\x1c", "c28"},
      {"\x7f", "c8"},  {"\x08", "c8"},  {"\r", "c13"},   {"\n", "c13"},   {"\r\n", "c13"},
      {"\r\r", "c13 c13"}, {"\t", "c9"}, {std::string(1, '\0'), "x3"},
  };
  for (const auto& [bytes, want] : cases) EXPECT_EQ(Decode(bytes), want) << static_cast<int>(bytes[0]);
  // A line feed typed on its own long after a CR is an Enter of its own.
  KeyDecoder d;
  d.Feed('\r', 0);
  d.Feed('\n', 1000000);
  EXPECT_EQ(Drain(d), "c13 c13");
}

TEST(KeyDecoder, Utf8InputOfPcCharacters) {
  EXPECT_EQ(Decode("\xc3\xa9"), "c130");      // é
  EXPECT_EQ(Decode("\xe2\x96\x91"), "c176");  // light shade
  EXPECT_EQ(Decode("\xc2\xa3x"), "c156 c120");  // pound sign
  EXPECT_EQ(Decode("\xe2\x82\xac"), "");      // euro: not in the set
  EXPECT_EQ(Decode("\xf0\x9f\x98\x80y"), "c121");  // emoji ignored
  EXPECT_EQ(Decode("\xa9z"), "c122");         // stray continuation byte
  EXPECT_EQ(Decode("\xc3z"), "c122");         // broken sequence
}

TEST(KeyDecoder, PageKeysWithAndWithoutShiftOfEachTerminal) {
  // PgUp is scan code 73 and PgDn 81, Shift or not; the byte after the
  // sequence is typed as ever.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\x1b[5~a", "x73 c97"},    {"\x1b[6~a", "x81 c97"},    // xterm, VT220, Linux console
      {"\x1b[5;2~a", "x73 c97"},  {"\x1b[6;2~a", "x81 c97"},  // xterm with Shift
      {"\x1b[5$a", "x73 c97"},    {"\x1b[6$a", "x81 c97"},    // rxvt with Shift
  };
  for (const auto& [bytes, keys] : cases) EXPECT_EQ(Decode(bytes), keys) << bytes.substr(1);
}

// Everything queued in the order a terminal's loop meets it: the function
// key at the head when there is one, else the next keystroke.
std::string InOrder(KeyDecoder& d) {
  std::string out;
  for (;;) {
    std::string item;
    if (const int f = d.TakeFunctionKey(); f != 0) {
      item = "F" + std::to_string(f);
    } else if (const Key k = d.TakeKey(); !k.none()) {
      item = (k.kind == Key::Kind::Char ? "c" : "x") + std::to_string(k.code);
    } else {
      return out;
    }
    if (!out.empty()) out += ' ';
    out += item;
  }
}

TEST(KeyDecoder, KeysAndFunctionKeysOfOneBurstKeepTheirOrder) {
  // Key repeat sends page keys back to back; "F5 y" right after them must
  // still be END and its answer, whether the burst comes in one read or
  // byte by byte.
  const std::string burst = "\x1b[5~\x1b[6~\x1b[5~\x1b[6~\x1b[15~y";
  const std::string want = "x73 x81 x73 x81 F5 c121";
  for (const bool oneRead : {true, false}) {
    KeyDecoder d;
    std::int64_t now = 1000;
    for (const char c : burst) d.Feed(static_cast<std::uint8_t>(c), oneRead ? now : now += 100);
    d.Tick(now + 1000000);
    // F5 is not pending while keys typed before it wait.
    EXPECT_FALSE(d.HasFunctionKey());
    EXPECT_EQ(InOrder(d), want) << (oneRead ? "one read" : "byte by byte");
  }
  // A prompt takes the keys typed after a function key; the key still
  // waits, first in line.
  KeyDecoder d;
  for (const char c : std::string("\x1bOQab")) d.Feed(static_cast<std::uint8_t>(c), 0);
  EXPECT_TRUE(d.HasFunctionKey());
  EXPECT_EQ(d.TakeKey(), Key::Char('a'));
  d.DiscardKeys();
  EXPECT_FALSE(d.HasKey());
  EXPECT_EQ(InOrder(d), "F2");
}

TEST(KeyDecoder, OtherKeysComePastCharactersLeftWaiting) {
  // "ab", Alt-X, "c", F2, PgUp, "d": without characters, Alt-X and PgUp
  // come in order and F2 still waits behind "ab"; the characters then come
  // in their order.
  KeyDecoder d;
  for (const char c : std::string("ab\x1bxc\x1bOQ\x1b[5~d")) d.Feed(static_cast<std::uint8_t>(c), 0);
  d.Tick(1000000);
  EXPECT_TRUE(d.HasKey(false));
  EXPECT_EQ(d.TakeKey(false), Key::Extended(45));
  EXPECT_EQ(d.TakeKey(false), Key::Extended(73));
  EXPECT_FALSE(d.HasKey(false));
  EXPECT_TRUE(d.TakeKey(false).none());
  EXPECT_FALSE(d.HasFunctionKey());
  EXPECT_EQ(InOrder(d), "c97 c98 c99 F2 c100");
  // Discarding forgets the other keys as well.
  for (const char c : std::string("a\x1bx")) d.Feed(static_cast<std::uint8_t>(c), 0);
  d.Tick(2000000);
  d.DiscardKeys();
  EXPECT_FALSE(d.HasKey(false));
  EXPECT_TRUE(d.TakeKey(false).none());
}

TEST(KeyDecoder, AFloodOfKeysIsBoundedAndKeepsItsOrder) {
  // A hostile stream: far more function keys than anyone queues, then a
  // key. The first ones wait, the rest go; the key still comes after them.
  KeyDecoder d;
  for (int i = 0; i < 200000; ++i)
    for (const char c : std::string("\x1b[15~")) d.Feed(static_cast<std::uint8_t>(c), 0);
  d.Feed('y', 0);
  std::string want;
  for (std::size_t i = 0; i < KeyDecoder::kMaxFunctionKeys; ++i) want += "F5 ";
  EXPECT_EQ(InOrder(d), want + "c121");
  // Function keys are taken again once some have gone.
  for (const char c : std::string("\x1bOQ")) d.Feed(static_cast<std::uint8_t>(c), 0);
  EXPECT_EQ(InOrder(d), "F2");

  // Characters: past the bound they are dropped and said; the keys that
  // command the terminal still come, and are taken past the characters
  // while the terminal takes none.
  KeyDecoder k;
  for (std::size_t i = 0; i < KeyDecoder::kMaxCharKeys; ++i) k.Feed('a', 0);
  EXPECT_FALSE(k.TakeOverflow());
  for (int i = 0; i < 1000000; ++i) k.Feed('c', 0);
  EXPECT_TRUE(k.TakeOverflow());
  EXPECT_FALSE(k.TakeOverflow()) << "said once";
  for (const char c : std::string("\x1b" "c" "\x1bOQ" "\x1b[6~")) k.Feed(static_cast<std::uint8_t>(c), 0);
  EXPECT_FALSE(k.HasFunctionKey()) << "behind the characters, in order";
  EXPECT_EQ(k.TakeKey(false), Key::Extended(46));  // Alt-C
  EXPECT_EQ(k.TakeFunctionKey(true), 2);
  EXPECT_EQ(k.TakeKey(false), Key::Extended(81));  // PgDn
  EXPECT_TRUE(k.TakeKey(false).none());
  std::size_t a = 0, other = 0;
  for (Key key = k.TakeKey(); !key.none(); key = k.TakeKey()) (key == Key::Char('a') ? a : other) += 1;
  EXPECT_EQ(a, KeyDecoder::kMaxCharKeys);
  EXPECT_EQ(other, 0u);
  // Other keys have a bound of their own.
  for (std::size_t i = 0; i < 2 * KeyDecoder::kMaxOtherKeys; ++i)
    for (const char c : std::string("\x1b[6~")) k.Feed(static_cast<std::uint8_t>(c), 0);
  std::size_t pages = 0;
  while (!k.TakeKey().none()) ++pages;
  EXPECT_EQ(pages, KeyDecoder::kMaxOtherKeys);
  EXPECT_FALSE(k.TakeOverflow()) << "only dropped characters ring";
}

}  // namespace
}  // namespace platform::host
