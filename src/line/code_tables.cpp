#include "line/code_tables.h"

#include <cstddef>
#include <string_view>

#include "line/character_codes.h"

namespace rtty {

namespace {

// One Baudot code and what it shows in each case. Letters are ITA2; the
// figures case is ITA2 but for the eight rows marked, where the American
// set has its own marks.
struct BaudotRow {
  int code;
  int letters;
  int figures;
};

constexpr BaudotRow kBaudot[32] = {
    // code  letters    figures
    {0x00,   0,         0},          // blank
    {0x01,   'E',       '3'},
    {0x02,   kLf,       kLf},
    {0x03,   'A',       '-'},
    {0x04,   ' ',       ' '},
    {0x05,   'S',       kBell},      // differs
    {0x06,   'I',       '8'},
    {0x07,   'U',       '7'},
    {0x08,   kCr,       kCr},
    {0x09,   'D',       '$'},        // differs
    {0x0A,   'R',       '4'},
    {0x0B,   'J',       '\''},       // differs
    {0x0C,   'N',       ','},
    {0x0D,   'F',       '!'},        // differs
    {0x0E,   'C',       ':'},
    {0x0F,   'K',       '('},
    {0x10,   'T',       '5'},
    {0x11,   'Z',       '"'},        // differs
    {0x12,   'L',       ')'},
    {0x13,   'W',       '2'},
    {0x14,   'H',       '#'},        // differs
    {0x15,   'Y',       '6'},
    {0x16,   'P',       '0'},
    {0x17,   'Q',       '1'},
    {0x18,   'O',       '9'},
    {0x19,   'B',       '?'},
    {0x1A,   'G',       '&'},        // differs
    {0x1B,   FigsChar,  FigsChar},   // FIGS
    {0x1C,   'M',       '.'},
    {0x1D,   'X',       '/'},
    {0x1E,   'V',       ';'},        // differs
    {0x1F,   LtrsChar,  LtrsChar},   // LTRS
};

// Marks that go out in figures case at the code whose figures entry they are.
constexpr std::string_view kFiguresMarks = "0123456789!#$&'(),-./:;?\"";

// The encoding rows that do not follow from the decoding tables.
struct EncodeRow {
  int character;
  int entry;
};

constexpr EncodeRow kEncodeExtras[] = {
    // character  entry
    {kBell,       0x85},  // figures-case code 5
    {kLf,         0xC2},  // code 2, either case
    {kCr,         0xC8},  // code 8, either case
    {FigsChar,    0x9B},  // FIGS
    {LtrsChar,    0x5F},  // LTRS
    {' ',         0x44},  // letters case, so a space after figures unshifts the far end
    {'*',         0xC8},  // CR
    {'+',         0x5F},  // LTRS
    {'<',         0x5F},  // LTRS
    {'=',         0xC2},  // LF
    {'>',         0x9B},  // FIGS
    {'@',         0x85},  // the bell
    {'[',         0x9B},  // FIGS
    {']',         0x5F},  // LTRS
};

// The European figures set: decoding rows that change...
struct EuroFigure {
  int code;
  int figure;
};

constexpr EuroFigure kEuroFigures[] = {
    // code  figure     key
    {5,      '\''},     // S
    {9,      '#'},      // D
    {11,     kBell},    // J
    {13,     '['},      // F
    {17,     '+'},      // Z
    {20,     '!'},      // H
    {26,     ']'},      // G
    {30,     '='},      // V
};

// ...and the encoding entries that follow them.
constexpr EncodeRow kEuroEncode[] = {
    // character  entry
    {'"',         EitherCase},  // no code
    {'$',         EitherCase},
    {'&',         EitherCase},
    {';',         EitherCase},
    {kBell,       0x8B},        // figures J
    {'!',         0x94},        // figures H
    {'#',         0x89},        // figures D
    {'\'',        0x85},        // figures S
    {'+',         0x91},        // figures Z
    {'=',         0x9E},        // figures V
    {'[',         0x8D},        // figures F
    {']',         0x9A},        // figures G
};

constexpr int kMarsSpace = 0xC4;  // space in either case

std::size_t At(int i) { return static_cast<std::size_t>(i); }

}  // namespace

CodeTables::CodeTables() {
  for (const BaudotRow& row : kBaudot) {
    letters[At(row.code)] = static_cast<std::int16_t>(row.letters);
    figures[At(row.code)] = static_cast<std::int16_t>(row.figures);
  }
  charToCode.fill(EitherCase);
  for (const BaudotRow& row : kBaudot) {
    if (row.letters >= 'A' && row.letters <= 'Z') {
      const auto entry = static_cast<std::int16_t>(NeedLetters | row.code);
      charToCode[At(row.letters)] = entry;
      charToCode[At(row.letters - 'A' + 'a')] = entry;
    }
    if (kFiguresMarks.find(static_cast<char>(row.figures)) != std::string_view::npos)
      charToCode[At(row.figures)] = static_cast<std::int16_t>(NeedFigures | row.code);
  }
  for (const EncodeRow& row : kEncodeExtras) charToCode[At(row.character)] = static_cast<std::int16_t>(row.entry);
}

int DecodeCode(const CodeTables& tables, int code, Case shift) {
  const std::size_t i = At(code & 31);
  return shift == Case::Letters ? tables.letters[i] : tables.figures[i];
}

int EncodeChar(const CodeTables& tables, int character) {
  return character >= 0 && character < 128 ? tables.charToCode[At(character)] : EitherCase;
}

bool SetTableEntry(CodeTables& tables, CodeTable table, int index, int value) {
  const auto v = static_cast<std::int16_t>(value & 0xFF);
  switch (table) {
    case CodeTable::Letters:
      if (index < 0 || index >= static_cast<int>(tables.letters.size())) return false;
      tables.letters[At(index)] = v;
      return true;
    case CodeTable::Figures:
      if (index < 0 || index >= static_cast<int>(tables.figures.size())) return false;
      tables.figures[At(index)] = v;
      return true;
    case CodeTable::CharToCode:
      if (index < 0 || index >= static_cast<int>(tables.charToCode.size())) return false;
      tables.charToCode[At(index)] = v;
      return true;
  }
  return false;
}

void ApplyMars(CodeTables& tables) { tables.charToCode[At(' ')] = kMarsSpace; }

void ApplyEuro(CodeTables& tables) {
  for (const EuroFigure& row : kEuroFigures) tables.figures[At(row.code)] = static_cast<std::int16_t>(row.figure);
  for (const EncodeRow& row : kEuroEncode) tables.charToCode[At(row.character)] = static_cast<std::int16_t>(row.entry);
}

}  // namespace rtty
