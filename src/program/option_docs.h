// The option table as the documents show it: the entries of the manual
// page's OPTIONS section (roff) and the README's table of options
// (Markdown), each filling the part of its document between two marker
// lines. The build writes the manual page that is installed with them
// (make_option_docs); a test holds the copies in the source tree to the
// table, and `cmake --build build --target docs` brings them up to date.
#pragma once

#include <string>
#include <string_view>

namespace platform::host {

// The marker lines around a document's generated part.
struct DocSection {
  std::string_view begin, end;
};
inline constexpr DocSection kManualSection{
    ".\\\" The option entries below are made from the program's option table: cmake --build build --target docs",
    ".\\\" End of the option entries."};
inline constexpr DocSection kReadmeSection{
    "<!-- The table below is made from the program's option table: cmake --build build --target docs -->",
    "<!-- End of the table of options. -->"};

// One .TP entry per option, in the table's order.
std::string ManualOptionEntries();
// The Markdown table: a header row and one row per option.
std::string ReadmeOptionTable();

// A text with `literal` and *placeholder* marks, as roff (bold and italic,
// minus signs, one sentence a line) and as a Markdown table cell.
std::string MarkedToRoff(std::string_view text);
std::string MarkedToMarkdownCell(std::string_view text);

// The lines between the section's marker lines; false (error says why)
// when the markers are not there, once each and in order.
bool SectionBody(const std::string& doc, const DocSection& section, std::string& body, std::string& error);
// The document with those lines replaced by body (which ends in a line
// end); false as for SectionBody.
bool FillSection(std::string& doc, const DocSection& section, const std::string& body, std::string& error);

}  // namespace platform::host
