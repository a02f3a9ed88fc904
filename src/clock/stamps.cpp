#include "clock/stamps.h"

#include "core/terminal.h"

namespace rtty {

void FillCalendar(Calendar& calendar) {
  static const char* kNames[] = {"",     "January", "February",  "March",   "April",    "May",     "June",
                                 "July", "August",  "September", "October", "November", "December"};
  static const int kDays[] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  for (int m = 1; m <= 12; ++m) {
    calendar.MonthNames[static_cast<size_t>(m)] = kNames[m];
    calendar.MonthDays[static_cast<size_t>(m)] = kDays[m];
  }
}
std::string FormatDateTimeStamp(const std::string& format, const std::string&, const std::string&, ZuluMode, int,
                                const std::string&, const Calendar&) {
  return format;
}
std::string FormatPacketDateTime(const std::string& format, const std::string&, const std::string&) { return format; }
void SendDateTimeStamp(Terminal&) {}
void SendPacketDateTime(Terminal&) {}

}  // namespace rtty
