/*
 * Finds and opens the parameter file, reads it whole, then applies its items one by one through
 * ApplyItem. The name comes in through t.CommandTail, with PARMS.RTY used when that is blank.
 * Defaults must already be in t.settings, because an item changes only the fields it concerns.
 * parameterFileGiven outlives the load: MainLoop uses it to choose between a full and a soft
 * restart.
 */
#include "core/parameter_file.h"

#include <cstdint>

#include "config/item_reader.h"
#include "core/error_trap.h"
#include "core/keyword_table.h"
#include "core/terminal.h"
#include "screen/display.h"
#include "screen/prompt.h"
#include "screen/waiting.h"

namespace rtty {

namespace {

// A file that keeps failing to read is taken as ended.
constexpr int kMaxReadFailures = 16;

void Line(Terminal& t, std::string_view text) {
  Print(t, text);
  t.io->Screen().NewLine();
}

void InvalidEntry(Terminal& t, const std::string& item) {
  Line(t, "INVALID PARMS.RTY ENTRY");
  Line(t, "    " + item + "    ");
  AskLine(t, "PRESS ENTER TO CONTINUE? ");
  t.io->Screen().NewLine();
}

// The file's bytes up to its end or a byte 26; `cut` when it went on
// past kMaxParameterFileBytes.
std::string ReadWholeFile(Terminal& t, int handle, bool& cut) {
  std::string bytes;
  int failures = 0;
  cut = false;
  for (;;) {
    std::uint8_t b = 0;
    const int error = t.io->FileRead(handle, b);
    if (error == platform::kErrInputPastEnd) break;
    if (error != platform::kOk) {
      if (++failures >= kMaxReadFailures) break;
      continue;
    }
    // Only failures in a row count towards the limit; one good byte starts the count again.
    failures = 0;
    if (b == 26) break;
    // Tested after the next byte has arrived, so a file of exactly the limit is not reported as
    // cut.
    if (bytes.size() == kMaxParameterFileBytes) {
      cut = true;
      break;
    }
    bytes.push_back(static_cast<char>(b));
  }
  return bytes;
}

}  // namespace

void LoadSettings(Terminal& t) {
  if (t.RestartRequest) {
    t.CommandTail = AskLine(t, "ENTER THE NAME OF THE FILE CONTAINING RUNTIME PARAMETERS? ");
    t.io->Screen().NewLine();
  }
  // A tail of blanks alone is erased whole and so counts as no name given.
  const size_t first = t.CommandTail.find_first_not_of(' ');
  t.CommandTail.erase(0, first == std::string::npos ? t.CommandTail.size() : first);
  t.parameterFileGiven = !t.CommandTail.empty();
  std::string name = t.parameterFileGiven ? t.CommandTail : "PARMS.RTY";

  t.FileOpenFailed = false;
  int handle = 0;
  int error = t.io->FileOpen(name, platform::FileMode::Input, handle);
  // FIELD is tried as it stands and then as FIELD.RTY; a name with a dot gets one try.
  if (error != platform::kOk && name.find('.') == std::string::npos) {
    name += ".RTY";
    error = t.io->FileOpen(name, platform::FileMode::Input, handle);
  }
  t.settings.parameterFileName = name;

  if (error != platform::kOk) {
    ErrorTrap(t, error);
    Line(t, "ERROR ACCESSING FILE - " + name);
    Line(t, "ERROR NUMBER " + std::to_string(error) + " ");
  } else {
    bool cut = false;
    const std::string bytes = ReadWholeFile(t, handle, cut);
    ItemReader reader(bytes);
    std::string item;
    while (reader.Next(item)) {
      if (item.empty()) continue;
      // The whole item is raised, values included, so a file name given in small letters is stored
      // in capitals.
      for (char& c : item)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      Line(t, item);
      if (!ApplyItem(item, t.settings, t.codeTables, t.ScreenWidth, t.serial.com2Base)) InvalidEntry(t, item);
    }
    // What lies past the cut is not read: said as a bad entry is.
    if (cut) InvalidEntry(t, "FILE CUT AT " + std::to_string(kMaxParameterFileBytes) + " BYTES");
    t.io->FileClose(handle);
  }
  TimedWait(t, 3);
}

}  // namespace rtty
