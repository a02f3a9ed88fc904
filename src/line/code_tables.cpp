#include "line/code_tables.h"

#include <cstddef>

namespace rtty {

CodeTables::CodeTables() {}
int DecodeCode(const CodeTables& tables, int code, Case shift) {
  return shift == Case::Letters ? tables.letters[static_cast<std::size_t>(code & 31)]
                                : tables.figures[static_cast<std::size_t>(code & 31)];
}
int EncodeChar(const CodeTables& tables, int character) {
  return character >= 0 && character < 128 ? tables.charToCode[static_cast<std::size_t>(character)] : EitherCase;
}
bool SetTableEntry(CodeTables&, CodeTable, int, int) { return false; }
void ApplyMars(CodeTables&) {}
void ApplyEuro(CodeTables&) {}

}  // namespace rtty
