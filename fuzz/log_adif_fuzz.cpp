// The log-book reader of --adif fed any bytes and any offset from UTC.
// Every line that is not blank either becomes one record or is named; what
// comes out is ADIF that a strict reader takes field by field: counts that
// land on the next tag, printable ASCII alone, a call in capitals, dates
// from 1930 to 2199 that exist, times that do; and its size stays within a
// bound of the input's.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "commands/log_adif.h"
#include "platform/clock_math.h"

namespace {

bool AllDigits(std::string_view s) {
  for (const char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

int Number(std::string_view s) {
  int n = 0;
  for (const char c : s) n = n * 10 + (c - '0');
  return n;
}

// One record's fields, read strictly; the count of records read, or -1.
long ReadRecords(std::string_view adif) {
  long records = 0;
  bool call = false, date = false, time = false;
  size_t pos = 0;
  while (pos < adif.size()) {
    if (adif.substr(pos, 6) == "<EOR>\n") {
      if (!call || !date || !time) return -1;
      call = date = time = false;
      ++records;
      pos += 6;
      continue;
    }
    if (adif[pos] != '<') return -1;
    const size_t colon = adif.find(':', pos), close = adif.find('>', pos);
    if (colon == std::string_view::npos || close == std::string_view::npos || colon > close) return -1;
    const std::string_view name = adif.substr(pos + 1, colon - pos - 1);
    const std::string_view count = adif.substr(colon + 1, close - colon - 1);
    if (count.empty() || count.size() > 4 || !AllDigits(count)) return -1;
    const size_t length = static_cast<size_t>(Number(count));
    if (close + 1 + length >= adif.size() || adif[close + 1 + length] != ' ') return -1;
    const std::string_view value = adif.substr(close + 1, length);
    for (const char c : value)
      if (c < 32 || c > 126) return -1;
    if (name == "CALL") {
      if (value.empty() || value.find_first_of("abcdefghijklmnopqrstuvwxyz") != std::string_view::npos)
        return -1;
      call = true;
    } else if (name == "QSO_DATE") {
      if (value.size() != 8 || !AllDigits(value)) return -1;
      const int y = Number(value.substr(0, 4)), m = Number(value.substr(4, 2)),
                d = Number(value.substr(6, 2));
      if (y < 1930 || y > 2199 || d < 1 || d > platform::DaysInMonth(m, platform::IsLeapYear(y))) return -1;
      date = true;
    } else if (name == "TIME_ON") {
      if (value.size() != 6 || !AllDigits(value) || Number(value.substr(0, 2)) > 23 ||
          Number(value.substr(2, 2)) > 59 || Number(value.substr(4, 2)) > 59)
        return -1;
      time = true;
    } else if (name == "MODE") {
      if (value != "RTTY") return -1;
    } else if (name != "RST_SENT" && name != "RST_RCVD" && name != "COMMENT") {
      return -1;
    }
    pos = close + 2 + length;
  }
  return call || date || time ? -1 : records;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const int offset = static_cast<std::int16_t>(data[0] | data[1] << 8) % 1441;  // up to a day either way
  std::string_view log(reinterpret_cast<const char*>(data + 2), size - 2);
  std::vector<std::string> problems;
  const std::string adif = rtty::LogToAdif(log, offset, problems);

  static const std::string header = rtty::LogToAdif("", 0, problems);
  if (adif.compare(0, header.size(), header) != 0) __builtin_trap();
  const long records = ReadRecords(std::string_view(adif).substr(header.size()));
  if (records < 0) __builtin_trap();

  // Lines up to a byte 26, those with something but blanks.
  log = log.substr(0, log.find('\x1a'));
  long lines = 0, notes = 0;
  for (size_t pos = 0; pos <= log.size();) {
    size_t end = log.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = log.size();
    if (log.substr(pos, end - pos).find_first_not_of(' ') != std::string_view::npos) ++lines;
    if (end == log.size()) break;
    pos = end + 1;
    if (log[end] == '\r' && pos < log.size() && log[pos] == '\n') ++pos;
  }
  for (const std::string& p : problems)
    if (p.find("comment left out") != std::string::npos) ++notes;
  if (records + static_cast<long>(problems.size()) - notes != lines) __builtin_trap();
  // A record is the line's text and at most a couple of hundred bytes of
  // tags around it.
  if (adif.size() > header.size() + log.size() + 200 * static_cast<size_t>(records)) __builtin_trap();
  return 0;
}
