// Baudot (ITA2) and ASCII conversion tables.
//
// letters and figures decode a 5-bit code per case; charToCode encodes a
// character 0..127 as case flags (bits 6-7) and a code (bits 0-5). Inside
// the terminal character 24 stands for the FIGS shift and 25 for LTRS.
#pragma once

#include <array>
#include <cstdint>

namespace rtty {

inline constexpr int FigsChar = 24;
inline constexpr int LtrsChar = 25;
inline constexpr int NeedLetters = 0x40;
inline constexpr int NeedFigures = 0x80;
inline constexpr int EitherCase = 0xC0;
inline constexpr int kCodeFigs = 27;
inline constexpr int kCodeLtrs = 31;

enum class CodeTable { Letters, Figures, CharToCode };
enum class Case { Letters, Figures };

struct CodeTables {
  std::array<std::int16_t, 32> letters{};
  std::array<std::int16_t, 32> figures{};
  std::array<std::int16_t, 128> charToCode{};

  // The built-in contents.
  CodeTables();
};

// The character a code stands for in a case. Codes outside 0..31 use their
// low five bits.
int DecodeCode(const CodeTables& tables, int code, Case shift);
// The charToCode entry of a character; characters above 127 have no code
// (EitherCase with code 0, the Baudot blank).
int EncodeChar(const CodeTables& tables, int character);
// Change one entry (BDUP, BDLW, BDOT). An index outside the table is
// ignored and false returned; the value keeps its low byte.
bool SetTableEntry(CodeTables& tables, CodeTable table, int index, int value);
// The MARS change: space goes out in either case.
void ApplyMars(CodeTables& tables);
// The European figures set.
void ApplyEuro(CodeTables& tables);

}  // namespace rtty
