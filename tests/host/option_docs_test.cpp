/*
 * Holds the option table against the texts made from it: the --help text, the manual page entries
 * and the README table. The converters and the section filler are first tried on small inputs,
 * then the generated texts are compared with the marked sections of the files in the source tree.
 * A scan in the other direction looks for documented options the program does not know. Last, the
 * filled manual page is rendered by man itself, where that is installed.
 */
#include "program/option_docs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

#include "program/command_line.h"

namespace platform::host {
namespace {

// A file that cannot be opened is recorded as a failure but does not stop the test; the caller
// goes on with an empty string.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

const std::string kReadme = std::string(RTTY_SOURCE_DIR) + "/README.md";
const std::string kManual = std::string(RTTY_SOURCE_DIR) + "/man/veltanorisk.1";
constexpr const char* kUpdate = "the option table changed: run cmake --build build --target docs";

TEST(OptionDocs, MarksBecomeFontsMinusSignsAndTableCells) {
  struct Case {
    const char* marked;
    const char* roff;
    const char* markdown;
  };
  const Case cases[] = {
      {"`--com1 sim`", "\\fB\\-\\-com1 sim\\fR", "`--com1 sim`"},
      {"`rig:`*MODEL*`:`*DEVICE*", "\\fBrig:\\fR\\fIMODEL\\fR\\fB:\\fR\\fIDEVICE\\fR", "`rig:`*MODEL*`:`*DEVICE*"},
      // A minus sign and an option's dashes are minus signs; a hyphen in a
      // word stays one.
      {"-5 for EST, 5-bit codes", "\\-5 for EST, 5-bit codes", "-5 for EST, 5-bit codes"},
      // One sentence a line; nothing opens a line as a request.
      {"One. .Two, 'three'. Four...", "One.\n\\&.Two, 'three'.\nFour...", "One. .Two, 'three'. Four..."},
      {"'x' \\ 80|40", "\\&'x' \\e 80|40", "'x' \\ 80\\|40"},
      {"300 to 3000 Hz", "300 to 3000\\ Hz", "300 to 3000 Hz"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MarkedToRoff(c.marked), c.roff) << c.marked;
    EXPECT_EQ(MarkedToMarkdownCell(c.marked), c.markdown) << c.marked;
  }
}

TEST(OptionDocs, EveryOptionHasItsTextsAndItsEntries) {
  const std::string manual = ManualOptionEntries(), readme = ReadmeOptionTable(), usage = UsageText();
  for (const OptionRow& row : Options()) {
    ASSERT_TRUE(row.help && *row.help) << row.name << " has no --help line";
    ASSERT_TRUE(row.about && *row.about) << row.name << " has no entry for the manual page and the README";
    // The name of the value is null exactly when the option takes no values.
    EXPECT_EQ(row.value == nullptr, row.values == 0) << row.name;
    // The name goes through the same converter as the entries, so its dashes are looked for in
    // their escaped form. The closing \fR is part of the search, so the bold run must end right
    // after the name.
    const std::string roffName = MarkedToRoff(std::string("`") + row.name + "`");
    EXPECT_NE(manual.find(".TP\n" + roffName), std::string::npos) << row.name;
    // The closing backtick is left out of the search, so the cell may go on with the option's
    // value after the name.
    EXPECT_NE(readme.find(std::string("| `") + row.name), std::string::npos) << row.name;
    const std::string usageLine = "\n  " + (row.alias ? std::string(row.alias) + ", " : "") + row.name;
    EXPECT_NE(usage.find(usageLine), std::string::npos) << row.name;
    // Compares addresses, so FindOption has to return the row in the table itself and not a copy.
    // It also catches a name used twice, since one of the two rows would then not be the one
    // found.
    EXPECT_EQ(FindOption(row.name), &row);
    if (row.alias) {
      EXPECT_EQ(FindOption(row.alias), &row);
    }
  }
}

TEST(OptionDocs, TheSourceTreesManualPageAndReadmeHoldTheTable) {
  std::string body, error;
  ASSERT_TRUE(SectionBody(Slurp(kReadme), kReadmeSection, body, error)) << error;
  // The comparison is exact, so a changed space in the table's texts is enough to fail until the
  // documents are made again.
  EXPECT_EQ(body, ReadmeOptionTable()) << kUpdate;
  ASSERT_TRUE(SectionBody(Slurp(kManual), kManualSection, body, error)) << error;
  EXPECT_EQ(body, ManualOptionEntries()) << kUpdate;
}

TEST(OptionDocs, SectionsNeedTheirMarkersOnceEachAndInOrder) {
  const DocSection s{"<!-- a -->", "<!-- b -->"};
  std::string doc = "top\n<!-- a -->\nold\nrows\n<!-- b -->\nend\n", error;
  ASSERT_TRUE(FillSection(doc, s, "new\n", error)) << error;
  EXPECT_EQ(doc, "top\n<!-- a -->\nnew\n<!-- b -->\nend\n");
  std::string body;
  ASSERT_TRUE(SectionBody(doc, s, body, error));
  EXPECT_EQ(body, "new\n");
  // In turn: the markers in the wrong order, the end marker missing, the start marker given twice,
  // and a start marker that does not stand at the beginning of its line.
  for (std::string bad : {"<!-- b -->\n<!-- a -->\n", "<!-- a -->\n", "<!-- a -->\n<!-- b -->\n<!-- a -->\n",
                          "x <!-- a -->\n<!-- b -->\n"}) {
    error.clear();
    EXPECT_FALSE(FillSection(bad, s, "new\n", error)) << bad;
    EXPECT_NE(error.find("once each"), std::string::npos);
  }
}

// Nothing documented is missing from the program: every --option the
// README, the manual page and --help name is one the program takes. The
// build and install commands of the README name a few of cmake's and man's.
TEST(OptionDocs, EveryOptionTheDocumentsNameIsOneTheProgramTakes) {
  const std::set<std::string> others = {"--build", "--target", "--install", "--prefix", "--warnings"};
  std::string manual = Slurp(kManual);
  // Turns roff's escaped minus signs back into plain dashes, without which the pattern below would
  // find no option written that way. Each pass shortens the text by one character, so the loop
  // ends.
  for (size_t at; (at = manual.find("\\-")) != std::string::npos;) manual.replace(at, 2, "-");
  // A lowercase letter must follow the two dashes, so the opening of an HTML comment such as <!--
  // a --> is not taken for an option.
  const std::regex option("--[a-z][a-z0-9-]*");
  int seen = 0;
  for (const std::string& text : {Slurp(kReadme), manual, UsageText()})
    for (std::sregex_iterator it(text.begin(), text.end(), option), end; it != end; ++it) {
      const std::string word = it->str();
      ++seen;
      EXPECT_TRUE(FindOption(word) || others.count(word)) << word << " is documented but not an option";
    }
  // Guards against a scan that finds nothing and so passes without checking. With 10 options in
  // the table, at least 31 mentions are needed across the three texts.
  EXPECT_GT(seen, 3 * static_cast<int>(Options().size()));
}

// The manual page as the build makes it renders without a warning, and
// shows every option.
TEST(OptionDocs, TheBuiltManualPageRendersCleanly) {
  if (std::system("command -v man >/dev/null 2>&1") != 0) GTEST_SKIP() << "man is not installed";
  // The section is filled in memory, so the manual page in the source tree is left alone and the
  // test does not depend on its being up to date.
  std::string page = Slurp(kManual), error;
  ASSERT_TRUE(FillSection(page, kManualSection, ManualOptionEntries(), error)) << error;
  char path[] = "/tmp/option_docs_test.XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, page.data(), page.size()), static_cast<ssize_t>(page.size()));
  close(fd);
  // Returns what the command writes to its standard output. Its exit status is not looked at.
  auto run = [](const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
      char buf[4096];
      for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
      pclose(p);
    }
    return out;
  };
  // The fixed width and locale keep the line breaks and characters from depending on the terminal
  // or the user's settings.
  const std::string man = std::string("MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l ") + path;
  // The order of the redirections matters: standard error is sent to the pipe first, then standard
  // output is dropped. The other way round both would be dropped and warnings would go unseen.
  EXPECT_EQ(run(man + " 2>&1 >/dev/null"), "");
  const std::string text = run(man + " 2>/dev/null");
  // The file is needed by both runs of man, so it is removed only after the second.
  unlink(path);
  for (const OptionRow& row : Options())
    EXPECT_NE(text.find(std::string("       ") + row.name), std::string::npos) << row.name;
}

}  // namespace
}  // namespace platform::host
