#include "clock/stamps.h"

#include <cstdio>

#include "clock/clock_reading.h"
#include "core/terminal.h"
#include "platform/clock_math.h"
#include "line/serial_line.h"

namespace rtty {

namespace {

constexpr const char* kMonthNames[] = {"",     "January", "February",  "March",   "April",    "May",     "June",
                                       "July", "August",  "September", "October", "November", "December"};

// The number in characters first..first+count-1 (counted from 1) of a text;
// characters that are not digits, or missing, count as 0.
int NumberAt(const std::string& text, size_t first, size_t count) {
  int n = 0;
  for (size_t i = first - 1; i < first - 1 + count; ++i) {
    const char c = i < text.size() ? text[i] : '0';
    n = n * 10 + (c >= '0' && c <= '9' ? c - '0' : 0);
  }
  return n;
}

std::string TwoDigits(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", n);
  const std::string s = text;
  return s.substr(s.size() - 2);
}

int DaysIn(const Calendar& calendar, int month) {
  return month >= 1 && month <= 12 ? calendar.MonthDays[static_cast<size_t>(month)] : 31;
}

struct Stamp {
  int year, twoDigitYear, month, day, hour, minute, second;
};

// One day forward or back, the way the calendar's month lengths say.
void NextDay(Stamp& s, const Calendar& calendar) {
  if (++s.day > DaysIn(calendar, s.month)) {
    s.day = 1;
    if (++s.month > 12) {
      s.month = 1;
      s.twoDigitYear = (s.twoDigitYear + 1) % 100;
      ++s.year;
    }
  }
}

void PreviousDay(Stamp& s, const Calendar& calendar) {
  if (--s.day < 1) {
    if (--s.month < 1) {
      s.month = 12;
      s.twoDigitYear = (s.twoDigitYear + 99) % 100;
      --s.year;
    }
    s.day = DaysIn(calendar, s.month);
  }
}

// Overwrite the first occurrence of a token with text of the same length.
void InPlace(std::string& work, std::string_view token, const std::string& text) {
  const size_t at = work.find(token);
  if (at != std::string::npos) work.replace(at, token.size(), text.substr(0, token.size()));
}

// Replace the first occurrence of a token with text of any length.
void Joined(std::string& work, std::string_view token, const std::string& text) {
  const size_t at = work.find(token);
  if (at != std::string::npos) work.replace(at, token.size(), text);
}

}  // namespace

void FillCalendar(Calendar& calendar) {
  for (size_t m = 1; m <= 12; ++m) {
    calendar.MonthNames[m] = kMonthNames[m];
    calendar.MonthDays[m] = platform::DaysInMonth(static_cast<int>(m), false);
  }
}

std::string FormatDateTimeStamp(const std::string& format, const std::string& date, const std::string& time,
                                ZuluMode zuluMode, int zuluOffset, const std::string& timeType,
                                const Calendar& calendar) {
  Stamp s{NumberAt(date, 7, 4), NumberAt(date, 9, 2), NumberAt(date, 1, 2), NumberAt(date, 4, 2),
          NumberAt(time, 1, 2), NumberAt(time, 4, 2), NumberAt(time, 7, 2)};
  if (zuluMode == ZuluMode::Ask) {
    // Offsets of a day or more move the date by as many days as they hold.
    s.hour += zuluOffset;
    while (s.hour > 23) {
      s.hour -= 24;
      NextDay(s, calendar);
    }
    while (s.hour < 0) {
      s.hour += 24;
      PreviousDay(s, calendar);
    }
  }
  const std::string monthName =
      s.month >= 1 && s.month <= 12 ? calendar.MonthNames[static_cast<size_t>(s.month)] : std::string();

  std::string work = format;
  char year[16];
  std::snprintf(year, sizeof year, "%04d", ((s.year % 10000) + 10000) % 10000);
  InPlace(work, "YYYY", year);
  InPlace(work, "YY", TwoDigits(s.twoDigitYear));
  Joined(work, "MONTH", monthName);
  InPlace(work, "MON", (monthName + "   ").substr(0, 3));
  InPlace(work, "MO", TwoDigits(s.month));
  InPlace(work, "DD", TwoDigits(s.day));
  InPlace(work, "HH", TwoDigits(s.hour));
  InPlace(work, "MM", TwoDigits(s.minute));
  InPlace(work, "SS", TwoDigits(s.second));
  Joined(work, "TMT", timeType);
  return work;
}

std::string FormatPacketDateTime(const std::string& format, const std::string& date, const std::string& time) {
  // Short texts are filled out so every token finds its characters.
  std::string d = date, t = time;
  d.resize(10, '0');
  t.resize(8, '0');
  std::string work = format;
  InPlace(work, "YYYY", d.substr(6, 4));
  InPlace(work, "YY", d.substr(8, 2));
  InPlace(work, "MO", d.substr(0, 2));
  InPlace(work, "DD", d.substr(3, 2));
  InPlace(work, "HH", t.substr(0, 2));
  InPlace(work, "MM", t.substr(3, 2));
  InPlace(work, "SS", t.substr(6, 2));
  return work;
}

namespace {

// Date and time texts from one clock reading, so they cannot straddle
// midnight.
void ClockTexts(Terminal& t, std::string& date, std::string& time) {
  const platform::ClockReading r = t.io->Now();
  date = DateText(r);
  time = TimeText(r);
}

}  // namespace

void SendDateTimeStamp(Terminal& t) {
  std::string date, time;
  ClockTexts(t, date, time);
  const Settings& s = t.settings;
  const std::string stamp =
      FormatDateTimeStamp(s.dateTimeFormat, date, time, s.zuluMode, s.zuluOffset, s.timeType, t.calendar);
  t.insertQueue.text += TextOf(stamp + "\r");
  t.insertQueue.active = true;
}

void SendPacketDateTime(Terminal& t) {
  std::string date, time;
  ClockTexts(t, date, time);
  WriteBytes(t, FormatPacketDateTime(t.settings.packetDateFormat, date, time) + "\r");
}

}  // namespace rtty
