/*
 * Checks the tables that turn five-bit line codes into characters and characters into line codes.
 * Decoding picks the letters or figures table by the current case; encoding gives one byte with
 * the code in the low five bits and the case it needs in the top two. Later tests change the
 * tables as a set or entry by entry and look at both directions. Each test builds its own tables,
 * so no change reaches another test.
 */
#include "line/code_tables.h"

#include <gtest/gtest.h>

#include <string>

namespace rtty {
namespace {

// The whole built-in decoding table, row by row: code, letters, figures.
TEST(CodeTables, DecodesEveryCodeInBothCases) {
  // The length is given because the text begins with a zero byte, which would otherwise end it at
  // once. Its 27 characters are codes 0 to 26; the two shifts and the three characters between
  // them fill 27 to 31.
  const std::string letters = std::string("\0E\nA SIU\rDRJNFCKTZLWHYPQOBG", 27) + char(FigsChar) + "MXV" + char(LtrsChar);
  // An octal escape takes at most three digits, so \0003 is a zero byte followed by the figure 3.
  const std::string figures = std::string("\0003\n- \a87\r$4',!:(5\")2#6019?&", 27) + char(FigsChar) + "./;" + char(LtrsChar);
  // The loop indexes both strings by code, so a wrong length has to stop the test here.
  ASSERT_EQ(letters.size(), 32u);
  ASSERT_EQ(figures.size(), 32u);
  const CodeTables tables;
  for (int code = 0; code < 32; ++code) {
    SCOPED_TRACE(code);
    EXPECT_EQ(DecodeCode(tables, code, Case::Letters), static_cast<unsigned char>(letters[code]));
    EXPECT_EQ(DecodeCode(tables, code, Case::Figures), static_cast<unsigned char>(figures[code]));
  }
}

TEST(CodeTables, LineEndsAndSpaceDecodeAlikeInBothCases) {
  const CodeTables tables;
  for (int code : {2, 4, 8}) EXPECT_EQ(DecodeCode(tables, code, Case::Letters), DecodeCode(tables, code, Case::Figures));
}

TEST(CodeTables, DecodeTakesTheLowFiveBitsOfAWideValue) {
  const CodeTables tables;
  // 33 keeps only its low five bits, which are 1, the code of E; 0xFF becomes 31 in the same way.
  EXPECT_EQ(DecodeCode(tables, 32 + 1, Case::Letters), 'E');
  EXPECT_EQ(DecodeCode(tables, 0xFF, Case::Figures), LtrsChar);
}

struct Encoding {
  int character;
  int entry;
};

TEST(CodeTables, EncodesByTheRules) {
  // An entry is 0x40 for letters or 0x80 for figures plus the code: A is code 3, so 0x43, and 1 is
  // code 23, so 0x97. With both bits set the case does not matter, as for the line feed, 0xC2.
  // Some characters borrow another's entry: * encodes as carriage return and @ as the bell. Those
  // with no code give 0xC0.
  const Encoding cases[] = {
      {'A', 0x43}, {'a', 0x43}, {'B', 0x59}, {'E', 0x41}, {'Z', 0x51}, {'z', 0x51}, {'T', 0x50},
      {'1', 0x97}, {'0', 0x96}, {'$', 0x89}, {'?', 0x99}, {'"', 0x91}, {'-', 0x83}, {'\'', 0x8B},
      {7, 0x85},   {10, 0xC2},  {13, 0xC8},  {FigsChar, 0x9B}, {LtrsChar, 0x5F},  {' ', 0x44},
      {'*', 0xC8}, {'+', 0x5F}, {'<', 0x5F}, {'=', 0xC2}, {'>', 0x9B}, {'@', 0x85}, {'[', 0x9B},
      {']', 0x5F}, {'%', 0xC0}, {'\\', 0xC0}, {'^', 0xC0}, {'_', 0xC0}, {'`', 0xC0}, {'{', 0xC0},
      {'|', 0xC0}, {'}', 0xC0}, {'~', 0xC0}, {127, 0xC0}, {0, 0xC0}, {9, 0xC0}, {26, 0xC0},
  };
  const CodeTables tables;
  for (const Encoding& c : cases) {
    SCOPED_TRACE(c.character);
    EXPECT_EQ(EncodeChar(tables, c.character), c.entry);
  }
}

// Every letter and figure encodes back to the code it decodes from.
TEST(CodeTables, EncodingInvertsDecodingForLettersAndFigures) {
  const CodeTables tables;
  for (int code = 0; code < 32; ++code) {
    const int letter = DecodeCode(tables, code, Case::Letters);
    if (letter >= 'A' && letter <= 'Z') {
      EXPECT_EQ(EncodeChar(tables, letter), NeedLetters | code) << letter;
    }
    const int figure = DecodeCode(tables, code, Case::Figures);
    // Leaves out the line ends, which decode alike in both cases and so have no figures entry: a
    // line feed gives 0xC2, not 0x82.
    if (figure > ' ') {
      EXPECT_EQ(EncodeChar(tables, figure), NeedFigures | code) << figure;
    }
  }
}

TEST(CodeTables, CharactersAboveTheTableHaveNoCode) {
  const CodeTables tables;
  // The table ends at 127, and a negative value must not index it either.
  for (int c : {128, 200, 255, -1}) EXPECT_EQ(EncodeChar(tables, c), EitherCase) << c;
}

TEST(CodeTables, EuroChangesFiguresAndTheirEncoding) {
  CodeTables tables;
  ApplyEuro(tables);
  const int figures[][2] = {{5, '\''}, {9, '#'}, {11, 7}, {13, '['}, {17, '+'}, {20, '!'}, {26, ']'}, {30, '='}};
  for (const auto& f : figures) EXPECT_EQ(DecodeCode(tables, f[0], Case::Figures), f[1]) << f[0];
  // The encoding follows the moved figures: # goes from code 20 to 9, so its entry becomes 0x89,
  // and $, which had code 9, is left without a code. The entry of @ stays 0x85, though code 5 now
  // decodes as an apostrophe and the bell has moved to 11.
  const Encoding entries[] = {{'"', 0xC0}, {'$', 0xC0}, {'&', 0xC0}, {';', 0xC0}, {7, 0x8B},
                              {'!', 0x94}, {'#', 0x89}, {'\'', 0x85}, {'+', 0x91}, {'=', 0x9E},
                              {'[', 0x8D}, {']', 0x9A}, {'@', 0x85}, {'1', 0x97}};
  for (const Encoding& e : entries) EXPECT_EQ(EncodeChar(tables, e.character), e.entry) << e.character;
  // Letters are untouched.
  EXPECT_EQ(DecodeCode(tables, 5, Case::Letters), 'S');
}

TEST(CodeTables, MarsSpaceAndALaterEntryPutItBack) {
  CodeTables tables;
  ApplyMars(tables);
  // The blank keeps code 4 but no longer needs letters case: 0xC4 in place of 0x44, which is the
  // 68 stored below.
  EXPECT_EQ(EncodeChar(tables, ' '), 0xC4);
  EXPECT_TRUE(SetTableEntry(tables, CodeTable::CharToCode, 32, 68));
  EXPECT_EQ(EncodeChar(tables, ' '), 0x44);
}

TEST(CodeTables, SingleEntriesChangeOnlyTheirTable) {
  CodeTables tables;
  EXPECT_TRUE(SetTableEntry(tables, CodeTable::Figures, 5, 39));
  EXPECT_EQ(DecodeCode(tables, 5, Case::Figures), '\'');
  EXPECT_EQ(DecodeCode(tables, 9, Case::Figures), '$');  // no rest of the European set
  // Code 5 now decodes as an apostrophe, yet the apostrophe still encodes as code 11. The two
  // directions are separate tables, and a single entry does not update the other one.
  EXPECT_EQ(EncodeChar(tables, '\''), 0x8B);
  EXPECT_TRUE(SetTableEntry(tables, CodeTable::Letters, 1, 'e'));
  EXPECT_EQ(DecodeCode(tables, 1, Case::Letters), 'e');
  EXPECT_EQ(DecodeCode(tables, 1, Case::Figures), '3');
  EXPECT_TRUE(SetTableEntry(tables, CodeTable::CharToCode, '%', 197));
  EXPECT_EQ(EncodeChar(tables, '%'), 0xC5);
}

TEST(CodeTables, EntriesOutsideTheTablesAreRefused) {
  const CodeTables builtIn;
  CodeTables tables;
  const struct {
    CodeTable table;
    int index;
  } outside[] = {{CodeTable::Letters, 32},    {CodeTable::Letters, -1},     {CodeTable::Figures, 32},
                 {CodeTable::Figures, 1000},  {CodeTable::CharToCode, 128}, {CodeTable::CharToCode, -5}};
  for (const auto& o : outside) EXPECT_FALSE(SetTableEntry(tables, o.table, o.index, 65)) << o.index;
  // A refused entry must write nothing, so all three tables are compared whole with an untouched
  // set.
  EXPECT_EQ(tables.letters, builtIn.letters);
  EXPECT_EQ(tables.figures, builtIn.figures);
  EXPECT_EQ(tables.charToCode, builtIn.charToCode);
}

TEST(CodeTables, ValuesKeepTheirLowByte) {
  CodeTables tables;
  // 256 + 'a' is stored as 'a', and -1 below as 0xFF: a value out of byte range is cut down, while
  // an index out of range is refused.
  EXPECT_TRUE(SetTableEntry(tables, CodeTable::Letters, 3, 256 + 'a'));
  EXPECT_EQ(DecodeCode(tables, 3, Case::Letters), 'a');
  EXPECT_TRUE(SetTableEntry(tables, CodeTable::CharToCode, 'A', -1));
  EXPECT_EQ(EncodeChar(tables, 'A'), 0xFF);
}

}  // namespace
}  // namespace rtty
