#include "line/receive_decoder.h"

#include <gtest/gtest.h>

#include <string>

namespace rtty {
namespace {

constexpr int kFigs = 27, kLtrs = 31, kSpace = 4, kBlank = 0;

// What a run of bytes decodes to: characters as themselves, the trigger-
// only characters in brackets.
std::string Decode(ReceiveDecoder& d, std::initializer_list<int> bytes, LineMode mode, bool uos = false,
                   const CodeTables& tables = CodeTables{}) {
  std::string out;
  for (int b : bytes) {
    const Decoded r = d.Feed(static_cast<std::uint8_t>(b), mode, uos, tables);
    if (r.kind == Decoded::Kind::Character) out.push_back(static_cast<char>(r.ch));
    if (r.kind == Decoded::Kind::RecentOnly) {
      out += '[';
      out += std::to_string(r.ch);
      out += ']';
    }
  }
  return out;
}

TEST(ReceiveDecoder, Baudot) {
  const struct {
    const char* name;
    bool uos;
    std::initializer_list<int> bytes;
    std::string out;
  } cases[] = {
      {"letters", false, {1, 16, 3}, "ETA"},
      {"figures stay until LTRS", false, {kFigs, 1, kSpace, 1, kLtrs, 1}, "3 3E"},
      {"unshift on space", true, {kFigs, 1, kSpace, 1}, "3 E"},
      {"space in figures without UOS", false, {kFigs, kSpace, 23}, " 1"},
      {"a shift that changes the case yields nothing", false, {kFigs, kLtrs}, ""},
      {"LTRS in LTRS is LtrsChar for the triggers", false, {kLtrs, 1}, "[25]E"},
      {"FIGS in FIGS is FigsChar for the triggers", false, {kFigs, kFigs, 23}, "[24]1"},
      {"the blank is code 0 for the triggers", false, {1, kBlank, 1}, "E[0]E"},
      {"wide values keep five bits", false, {0x21, 0xE1, 0x7F, 0x30}, "EE[25]T"},
      {"CR, LF and BELL come through", false, {8, 2, kFigs, 5}, "\r\n\a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReceiveDecoder d;
    EXPECT_EQ(Decode(d, c.bytes, LineMode::BAUDOT, c.uos), c.out);
  }
}

TEST(ReceiveDecoder, ShiftTableEntriesAreShownNotObeyed) {
  CodeTables tables;
  SetTableEntry(tables, CodeTable::Letters, 1, LtrsChar);
  SetTableEntry(tables, CodeTable::Letters, 16, FigsChar);
  ReceiveDecoder d;
  EXPECT_EQ(Decode(d, {1, 16, 3}, LineMode::BAUDOT, false, tables), "\x19\x18" "A");
  EXPECT_EQ(d.ShiftState, Case::Letters);
}

TEST(ReceiveDecoder, AsciiFilter) {
  ReceiveDecoder d;
  // Control codes other than BELL, BS, LF and CR leave no trace; the top
  // bit is dropped; DEL is kept.
  EXPECT_EQ(Decode(d, {0, 9, 27, 'A', 1, 7, 8, 10, 13, 0x7F, 0xC1, 0x9B, 26}, LineMode::ASCII),
            "A\a\b\n\r\x7f" "A");
  // Baudot shift codes mean nothing in ASCII and leave the shift alone.
  d.ShiftState = Case::Figures;
  EXPECT_EQ(Decode(d, {kFigs, kLtrs, ' '}, LineMode::ASCII), " ");
  EXPECT_EQ(d.ShiftState, Case::Figures);
}

}  // namespace
}  // namespace rtty
