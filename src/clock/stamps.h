// Date-time stamps in the DTTM format (with zulu roll-over) and the packet
// date-time line.
#pragma once

#include <array>
#include <string>

#include "config/settings.h"

namespace rtty {

struct Terminal;

struct Calendar {
  std::array<std::string, 13> MonthNames{};  // 1..12
  std::array<int, 13> MonthDays{};           // 1..12
};

void FillCalendar(Calendar& calendar);
// The stamp text for a date ("mm-dd-yyyy") and time ("hh:mm:ss").
std::string FormatDateTimeStamp(const std::string& format, const std::string& date,
                                const std::string& time, ZuluMode zuluMode, int zuluOffset,
                                const std::string& timeType, const Calendar& calendar);
std::string FormatPacketDateTime(const std::string& format, const std::string& date,
                                 const std::string& time);
void SendDateTimeStamp(Terminal& t);
void SendPacketDateTime(Terminal& t);

}  // namespace rtty
