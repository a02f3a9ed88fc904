#include "commands/log_adif.h"

#include <cstdio>

namespace rtty {

namespace {

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
long DaysFromCivil(int y, int m, int d) {
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(long z, int& y, int& m, int& d) {
  z += 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const long doe = z - era * 146097;
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

bool Digits(std::string_view text, size_t at, size_t count, int& value) {
  value = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

int DaysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : kDays[m - 1];
}

std::string Trimmed(std::string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && text[begin] == ' ') ++begin;
  while (end > begin && text[end - 1] == ' ') --end;
  return std::string(text.substr(begin, end - begin));
}

// ADIF strings are printable ASCII; other bytes (code page 437 from the
// keyboard) would make the counts lie to a reader that decodes them.
std::string Printable(std::string text) {
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = '?';
  return text;
}

void Field(std::string& out, const char* name, const std::string& value) {
  out += '<';
  out += name;
  out += ':' + std::to_string(value.size()) + '>' + value + ' ';
}

// One record line into its ADIF record; false with the reason when the
// line is not a record.
bool Record(std::string_view line, int utcOffsetMinutes, std::string& out, std::string& why) {
  int month, day, year, hour, minute, second;
  if (line.size() < 23 || !Digits(line, 0, 2, month) || line[2] != '-' || !Digits(line, 3, 2, day) ||
      line[5] != '-' || !Digits(line, 6, 4, year) || line.substr(10, 2) != "  " || !Digits(line, 12, 2, hour) ||
      line[14] != ':' || !Digits(line, 15, 2, minute) || line[17] != ':' || !Digits(line, 18, 2, second) ||
      line.substr(20, 2) != "  ") {
    why = "not a log record (date mm-dd-yyyy, time hh:mm:ss, call, comments)";
    return false;
  }
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 || minute > 59 ||
      second > 59) {
    why = "no such date or time";
    return false;
  }
  const std::string call = Printable(Trimmed(line.substr(22, 10)));
  if (call.empty()) {
    why = "no call sign";
    return false;
  }
  const std::string comments = Printable(Trimmed(line.size() > 34 ? line.substr(34) : std::string_view()));

  long minutes = DaysFromCivil(year, month, day) * 1440 + hour * 60 + minute - utcOffsetMinutes;
  const long days = minutes >= 0 ? minutes / 1440 : -((-minutes + 1439) / 1440);
  minutes -= days * 1440;
  CivilFromDays(days, year, month, day);
  char date[48], time[48];
  std::snprintf(date, sizeof date, "%04d%02d%02d", year, month, day);
  std::snprintf(time, sizeof time, "%02d%02d%02d", static_cast<int>(minutes / 60), static_cast<int>(minutes % 60),
                second);

  Field(out, "CALL", call);
  Field(out, "QSO_DATE", date);
  Field(out, "TIME_ON", time);
  Field(out, "MODE", "RTTY");
  if (!comments.empty()) Field(out, "COMMENT", comments);
  out += "<EOR>\n";
  return true;
}

}  // namespace

std::string LogToAdif(std::string_view log, int utcOffsetMinutes, std::vector<std::string>& problems) {
  if (const size_t end = log.find('\x1a'); end != std::string_view::npos) log = log.substr(0, end);
  std::string out =
      "Log book exported by veltanorisk\n"
      "<ADIF_VER:5>3.1.0 <PROGRAMID:11>veltanorisk <EOH>\n";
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
    std::string why;
    if (!Record(line, utcOffsetMinutes, out, why)) problems.push_back("line " + std::to_string(number) + ": " + why);
  }
  return out;
}

}  // namespace rtty
