#include "commands/log_adif.h"

#include <algorithm>

#include "commands/adif_record.h"
#include "platform/clock_math.h"

namespace rtty {

namespace {

bool Digits(std::string_view text, size_t at, size_t count, int& value) {
  value = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

bool Blanks(std::string_view line, size_t at, size_t count) {
  return line.substr(at, count) == std::string(count, ' ');
}

std::string Trimmed(std::string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && text[begin] == ' ') ++begin;
  while (end > begin && text[end - 1] == ' ') --end;
  return std::string(text.substr(begin, end - begin));
}

// Whether the blanks the log book writes from column `at` on (count of
// them) are there, as far as the line goes.
bool BlanksAsFarAsItGoes(std::string_view line, size_t at, size_t count) {
  return line.size() <= at || Blanks(line, at, std::min(count, line.size() - at));
}

// The columns of a log book line as the log book writes them. An editor
// may have dropped the blanks at the end of a line, so a line may end
// anywhere after the time; what it has must be in place.
bool InColumns(std::string_view line, platform::ClockReading& r) {
  return line.size() >= 20 && Digits(line, 0, 2, r.month) && line[2] == '-' && Digits(line, 3, 2, r.day) &&
         line[5] == '-' && Digits(line, 6, 4, r.year) && Blanks(line, 10, 2) && Digits(line, 12, 2, r.hour) &&
         line[14] == ':' && Digits(line, 15, 2, r.minute) && line[17] == ':' &&
         Digits(line, 18, 2, r.second) && BlanksAsFarAsItGoes(line, 20, 2) &&
         BlanksAsFarAsItGoes(line, 32, 2);
}

// One record line into its ADIF record; false with the reason when the
// line is not a record. A comment that ADIF cannot carry is left out and
// said in `note`.
bool Record(std::string_view line, int utcOffsetMinutes, std::string& out, std::string& why,
            std::string& note) {
  platform::ClockReading r;
  if (!InColumns(line, r)) {
    why =
        "not a log record (date mm-dd-yyyy, two blanks, time hh:mm:ss, two blanks, the call in ten columns, "
        "two blanks, comments)";
    return false;
  }
  if (r.month < 1 || r.month > 12 || r.day > platform::DaysInMonth(r.month, platform::IsLeapYear(r.year)) ||
      r.day < 1 || r.hour > 23 || r.minute > 59 || r.second > 59) {
    why = "no such date or time";
    return false;
  }
  AdifContact c;
  c.call = Trimmed(line.size() > 22 ? line.substr(22, 10) : std::string_view());
  if (c.call.empty()) {
    why = "no call sign";
    return false;
  }
  if (line[22] == ' ') {
    why = "the call does not start in column 23";
    return false;
  }
  if (!AdifCarries(c.call)) {
    why = "the call has a character ADIF cannot carry (ASCII only)";
    return false;
  }
  c.utc = MinutesLater(r, -utcOffsetMinutes);
  if (!AdifYear(c.utc.year)) {
    why = "the date in UTC lies outside " + std::to_string(kFirstAdifYear) + " to " +
          std::to_string(kLastAdifYear);
    return false;
  }
  c.comment = Trimmed(line.size() > 34 ? line.substr(34) : std::string_view());
  ReportsIn(c.comment, c.rstSent, c.rstReceived);
  if (!AdifCarries(c.comment)) {
    note = "comment left out: ADIF carries ASCII only";
    c.comment.clear();
  }
  out += AdifRecord(c);
  return true;
}

}  // namespace

std::string LogToAdif(std::string_view log, int utcOffsetMinutes, std::vector<std::string>& problems) {
  if (const size_t end = log.find('\x1a'); end != std::string_view::npos) log = log.substr(0, end);
  std::string out = AdifHeader("Log book exported by veltanorisk");
  int number = 0;
  for (size_t pos = 0; pos < log.size();) {
    size_t end = log.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = log.size();
    const std::string_view line = log.substr(pos, end - pos);
    ++number;
    pos = end;
    if (pos < log.size() && log[pos] == '\r') ++pos;
    if (pos < log.size() && log[pos] == '\n' && (pos == end || log[pos - 1] == '\r')) ++pos;
    if (line.find_first_not_of(' ') == std::string_view::npos) continue;
    std::string why, note;
    if (!Record(line, utcOffsetMinutes, out, why, note))
      problems.push_back("line " + std::to_string(number) + ": " + why);
    if (!note.empty()) problems.push_back("line " + std::to_string(number) + ": " + note);
  }
  return out;
}

}  // namespace rtty
