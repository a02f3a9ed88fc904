#include "commands/log_book.h"

#include "clock/clock_reading.h"
#include "commands/live_adif.h"
#include "core/error_trap.h"
#include "core/terminal.h"
#include "screen/display.h"
#include "screen/prompt.h"

namespace rtty {

namespace {
constexpr size_t kCallSignWidth = 10;

// LOG.RTY's record; false when the file could not be opened or written.
bool AppendToLogBook(Terminal& t, const std::string& record) {
  t.FileOpenFailed = false;
  int handle = 0;
  if (!Trapped(t, [&] { return t.io->FileOpen("LOG.RTY", platform::FileMode::Append, handle); }))
    return false;
  const bool written = Trapped(t, [&] { return t.io->FileWrite(handle, record); });
  return Trapped(t, [&] { return t.io->FileClose(handle); }) && written;
}
}  // namespace

std::string LogRecord(const std::string& date, const std::string& time, const std::string& callSign,
                      const std::string& comments) {
  std::string call = callSign.substr(0, kCallSignWidth);
  call.resize(kCallSignWidth, ' ');
  return date + "  " + time + "  " + call + "  " + comments;
}

void LogContact(Terminal& t) {
  SaveCursor(t);
  // Messages save the cursor in the same one slot: the transmit cursor is
  // kept here to come back to.
  const int row = t.screen.savedRow, column = t.screen.savedColumn;
  const std::string& qsoCall = t.messages.QsoCall;
  if (!qsoCall.empty()) ShowMessage(t, "TAB TYPES THE QSO ID CALL " + qsoCall);
  ClearStatusRow(t);
  const std::string callSign = AskItem(t, "ENTER CALLSIGN OF STATION WORKED ", PromptPlace::StatusRow,
                                       {.offered = qsoCall, .longest = 0});
  if (!qsoCall.empty() && t.screen.messageShown) EraseMessage(t);
  ClearStatusRow(t);
  const std::string comments = AskItem(t, "ENTER COMMENTS AND/OR OTHER DATA ", PromptPlace::StatusRow,
                                       {.offered = {}, .longest = kMaxLineLength});
  // Date and time from one reading, so a contact at midnight never gets the
  // old date with the new time.
  const platform::ClockReading now = t.io->Now();
  const bool inLogBook =
      AppendToLogBook(t, LogRecord(DateText(now), TimeText(now), callSign, comments) + "\r\n");
  const AdifOutcome adif = AppendAdifContact(t, callSign, comments, now);

  std::string note = adif.note;
  if (!inLogBook) {
    // The error trap has said why; the ADIF log's word goes after it.
    if (!note.empty()) note = "LOG.RTY NOT WRITTEN; " + note;
  } else if (callSign.size() > kCallSignWidth) {
    std::string cut = "LOG.RTY HOLDS THE CALL CUT TO " + std::to_string(kCallSignWidth) + " CHARACTERS";
    if (adif.written) cut += ", " + t.settings.adifFileName + " WHOLE";
    note = note.empty() ? cut : cut + "; " + note;
  }
  RestoreStatusRow(t);
  t.screen.savedRow = row;
  t.screen.savedColumn = column;
  RestoreCursor(t);
  if (!note.empty()) {
    ShowMessage(t, note);
    // A contact, or part of one, that did not go in rings; a cut call is
    // only said.
    if (!adif.written || !adif.note.empty()) t.io->Bell();
    RestoreCursor(t);
  }
}

}  // namespace rtty
