#include "commands/live_adif.h"

#include <optional>

#include "commands/adif_record.h"
#include "core/terminal.h"
#include "platform/error_text.h"

namespace rtty {

namespace {

// Minutes to add to the clock for UTC, when the terminal knows them: a
// clock that keeps UTC, or a zulu offset that was set or asked for.
std::optional<int> MinutesToUtc(const Settings& s) {
  if (s.timeType == "UTC" || s.timeType == "GMT" || s.timeType == "Z") return 0;
  if (s.zuluMode != ZuluMode::Off) return s.zuluOffset * 60;
  return std::nullopt;
}

std::string Capitals(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// Whether the file holds nothing yet, so that the header goes first.
bool IsNew(Terminal& t, const std::string& name) {
  int handle = 0;
  if (t.io->FileOpen(name, platform::FileMode::Input, handle) != platform::kOk) return true;
  std::uint8_t byte = 0;
  const bool empty = t.io->FileRead(handle, byte) == platform::kErrInputPastEnd;
  t.io->FileClose(handle);
  return empty;
}

}  // namespace

AdifOutcome AppendAdifContact(Terminal& t, const std::string& call, const std::string& comments,
                              const platform::ClockReading& clock) {
  const std::string& name = t.settings.adifFileName;
  const std::string notWritten = name + " NOT WRITTEN: ";
  const std::optional<int> toUtc = MinutesToUtc(t.settings);
  if (!toUtc) return {false, notWritten + "THE CLOCK KEEPS " + t.settings.timeType + " WITH NO ZULU OFFSET"};
  if (call.empty()) return {false, notWritten + "NO CALL SIGN"};
  if (!AdifCarries(call)) return {false, notWritten + "ADIF CARRIES ONLY ASCII IN THE CALL"};
  AdifContact contact;
  contact.call = call;
  contact.utc = MinutesLater(clock, *toUtc);
  if (!AdifYear(contact.utc.year))
    return {false, notWritten + "THE YEAR IS OUTSIDE " + std::to_string(kFirstAdifYear) + "-" +
                       std::to_string(kLastAdifYear)};
  contact.frequencyHz = t.rig.frequencyHz;
  // Reports are digits: they are taken even from comments left out.
  ReportsIn(comments, contact.rstSent, contact.rstReceived);
  std::string note;
  if (AdifCarries(comments)) {
    contact.comment = comments;
  } else {
    note = name + ": COMMENTS LEFT OUT, ADIF CARRIES ONLY ASCII";
  }

  std::string record = AdifRecord(contact);
  if (IsNew(t, name)) record.insert(0, AdifHeader("Contacts logged by veltanorisk"));
  int handle = 0;
  int error = t.io->FileOpen(name, platform::FileMode::Append, handle);
  if (error == platform::kOk) {
    error = t.io->FileAppendRecord(handle, record);
    // Once synced the record is in, whatever closing says.
    t.io->FileClose(handle);
  }
  if (error != platform::kOk) return {false, notWritten + Capitals(platform::ErrorText(error))};
  return {true, note};
}

}  // namespace rtty
