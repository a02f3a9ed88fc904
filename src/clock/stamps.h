// Date-time stamps in the DTTM format (with zulu roll-over) and the packet
// date-time line.
//
// A stamp is the format text with its tokens replaced, each at its first
// occurrence only, in a fixed order (YYYY before YY, MONTH before MON before
// MO), so a longer token is never eaten by a shorter one. Most tokens are
// overwritten in place; MONTH and TMT change the length of the text. With
// zulu stamps on, the offset is added to the hour and the date rolls over
// with the month lengths of the calendar.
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

// Month names and lengths (February 28 until the clock dialog says more).
void FillCalendar(Calendar& calendar);
// The stamp text for a date ("mm-dd-yyyy") and time ("hh:mm:ss"). Never
// fails: digits missing from the texts read as 0.
std::string FormatDateTimeStamp(const std::string& format, const std::string& date,
                                const std::string& time, ZuluMode zuluMode, int zuluOffset,
                                const std::string& timeType, const Calendar& calendar);
// The packet line: date and time characters copied into the format.
std::string FormatPacketDateTime(const std::string& format, const std::string& date,
                                 const std::string& time);
// Queue the stamp and a CR as text to send, and make the queue active.
void SendDateTimeStamp(Terminal& t);
// Write the packet line and a CR straight to the serial channel.
void SendPacketDateTime(Terminal& t);

}  // namespace rtty
