#include "commands/log_book.h"


#include "clock/clock_reading.h"
#include "core/error_trap.h"
#include "core/terminal.h"
#include "screen/display.h"
#include "screen/prompt.h"

namespace rtty {

namespace {
constexpr size_t kCallSignWidth = 10;
}  // namespace

std::string LogRecord(const std::string& date, const std::string& time, const std::string& callSign,
                      const std::string& comments) {
  std::string call = callSign.substr(0, kCallSignWidth);
  call.resize(kCallSignWidth, ' ');
  return date + "  " + time + "  " + call + "  " + comments;
}

void LogContact(Terminal& t) {
  SaveCursor(t);
  ClearStatusRow(t);
  const std::string callSign = AskItem(t, "ENTER CALLSIGN OF STATION WORKED ");
  ClearStatusRow(t);
  const std::string comments = AskItem(t, "ENTER COMMENTS AND/OR OTHER DATA ");
  // Date and time from one reading, so a contact at midnight never gets the
  // old date with the new time.
  const platform::ClockReading now = t.io->Now();
  const std::string date = DateText(now);
  const std::string time = TimeText(now);
  t.FileOpenFailed = false;
  int handle = 0;
  if (Trapped(t, [&] { return t.io->FileOpen("LOG.RTY", platform::FileMode::Append, handle); })) {
    const std::string record = LogRecord(date, time, callSign, comments) + "\r\n";
    Trapped(t, [&] { return t.io->FileWrite(handle, record); });
    Trapped(t, [&] { return t.io->FileClose(handle); });
  }
  RestoreStatusRow(t);
  RestoreCursor(t);
}

}  // namespace rtty
