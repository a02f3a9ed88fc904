#include "program/option_docs.h"

#include <cctype>

#include "program/command_line.h"

namespace platform::host {

namespace {

bool IsAlnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// A value word is a placeholder (DEV, FILE) when it has letters and all
// are capitals; 80|40 is written as it stands.
bool IsPlaceholder(std::string_view word) {
  bool letter = false;
  for (char c : word) {
    if (std::islower(static_cast<unsigned char>(c))) return false;
    letter = letter || std::isupper(static_cast<unsigned char>(c));
  }
  return letter;
}

// The words of an option's value, each in its own font.
std::string RoffValue(std::string_view value) {
  std::string out;
  while (!value.empty()) {
    const size_t blank = value.find(' ');
    const std::string_view word = value.substr(0, blank);
    if (!out.empty()) out += ' ';
    out += IsPlaceholder(word) ? "\\fI" + MarkedToRoff(word) + "\\fR" : MarkedToRoff(word);
    value.remove_prefix(blank == std::string_view::npos ? value.size() : blank + 1);
  }
  return out;
}

std::string RoffName(const char* name) { return MarkedToRoff(std::string("`") + name + "`"); }

}  // namespace

std::string MarkedToRoff(std::string_view text) {
  std::string out;
  bool literal = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const char before = i > 0 ? text[i - 1] : ' ';
    const char after = i + 1 < text.size() ? text[i + 1] : ' ';
    if (c == '`') {
      literal = !literal;
      out += literal ? "\\fB" : "\\fR";
    } else if (c == '*' && !literal) {
      out += IsAlnum(after) ? "\\fI" : "\\fR";
    } else if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      // An option's dashes and a minus sign are minus signs; a hyphen
      // inside a word stays one.
      out += literal || !IsAlnum(before) || std::isdigit(static_cast<unsigned char>(after)) ? "\\-" : "-";
    } else if (c == ' ' && before == '.' && !literal && i >= 2 && text[i - 2] != '.') {
      out += '\n';  // one sentence a line
    } else if (c == ' ' && std::isdigit(static_cast<unsigned char>(before)) && text.substr(i + 1, 2) == "Hz") {
      out += "\\ ";  // a number and its unit stay on one line
    } else {
      out += c;
    }
  }
  // Nothing may open a line as a request would.
  std::string safe;
  for (size_t i = 0; i < out.size(); ++i) {
    if ((i == 0 || out[i - 1] == '\n') && (out[i] == '.' || out[i] == '\'')) safe += "\\&";
    safe += out[i];
  }
  return safe;
}

std::string MarkedToMarkdownCell(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '|') out += '\\';
    out += c == '\n' ? ' ' : c;
  }
  return out;
}

std::string ManualOptionEntries() {
  std::string out;
  for (const OptionRow& row : Options()) {
    out += ".TP\n" + RoffName(row.name);
    if (row.value) out += " " + RoffValue(row.value);
    if (row.alias) out += ", " + RoffName(row.alias);
    out += "\n" + MarkedToRoff(row.about ? row.about : "") + "\n";
  }
  return out;
}

std::string ReadmeOptionTable() {
  std::string out = "| option | meaning |\n|---|---|\n";
  for (const OptionRow& row : Options()) {
    std::string left = std::string("`") + row.name + (row.value ? std::string(" ") + row.value : "") + "`";
    if (row.alias) left += std::string(", `") + row.alias + "`";
    out += "| " + MarkedToMarkdownCell(left) + " | " + MarkedToMarkdownCell(row.about ? row.about : "") + " |\n";
  }
  return out;
}

namespace {

// Where the body starts and ends (the offsets of the two marker lines' ends
// and starts); false when the markers are not there once each, in order.
bool FindSection(const std::string& doc, const DocSection& s, size_t& from, size_t& to, std::string& error) {
  auto line = [&](std::string_view marker, size_t& at) {
    size_t found = std::string::npos, count = 0;
    for (size_t pos = 0; (pos = doc.find(marker, pos)) != std::string::npos; pos += marker.size()) {
      const bool whole = (pos == 0 || doc[pos - 1] == '\n') &&
                         (pos + marker.size() == doc.size() || doc[pos + marker.size()] == '\n');
      if (whole) found = pos, ++count;
    }
    at = found;
    return count == 1;
  };
  size_t begin = 0, end = 0;
  if (!line(s.begin, begin) || !line(s.end, end) || end < begin) {
    error = "the lines \"" + std::string(s.begin) + "\" and \"" + std::string(s.end) +
            "\" must stand once each, in that order";
    return false;
  }
  from = begin + s.begin.size() + 1;
  to = end;
  return true;
}

}  // namespace

bool SectionBody(const std::string& doc, const DocSection& section, std::string& body, std::string& error) {
  size_t from = 0, to = 0;
  if (!FindSection(doc, section, from, to, error)) return false;
  body = doc.substr(from, to - from);
  return true;
}

bool FillSection(std::string& doc, const DocSection& section, const std::string& body, std::string& error) {
  size_t from = 0, to = 0;
  if (!FindSection(doc, section, from, to, error)) return false;
  doc.replace(from, to - from, body);
  return true;
}

}  // namespace platform::host
