// Writes the documents' parts made from the program's option table:
//
//   make_option_docs manual IN OUT   the manual page IN with its option entries
//   make_option_docs readme IN OUT   the README IN with its table of options
//
// OUT may be IN. OUT is written only when its text changes, so that a
// build that changed nothing remakes nothing.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "program/option_docs.h"

namespace {

bool Read(const char* path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace platform::host;
  const std::string kind = argc == 4 ? argv[1] : "";
  if (kind != "manual" && kind != "readme") {
    std::fputs("usage: make_option_docs manual|readme IN OUT\n", stderr);
    return 2;
  }
  std::string doc, error;
  if (!Read(argv[2], doc)) {
    std::fprintf(stderr, "make_option_docs: cannot read %s\n", argv[2]);
    return 1;
  }
  const bool manual = kind == "manual";
  if (!FillSection(doc, manual ? kManualSection : kReadmeSection, manual ? ManualOptionEntries() : ReadmeOptionTable(),
                   error)) {
    std::fprintf(stderr, "make_option_docs: %s: %s\n", argv[2], error.c_str());
    return 1;
  }
  std::string old;
  if (Read(argv[3], old) && old == doc) return 0;
  std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
  out << doc;
  out.close();
  if (!out) {
    std::fprintf(stderr, "make_option_docs: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
