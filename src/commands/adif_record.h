// Contacts as ADIF 3.1 records, for the loggers an operator keeps beside
// the terminal: the fields of one contact, the header, the band of a
// frequency, the date and time in UTC, and the reports in a comment.
//
// An ADI file carries printable ASCII (32 to 126) in its fields and no
// other character: the fields made for other scripts belong to the XML
// form alone. The keyboard gives code page 437 letters above that, so
// every text is tested with AdifCarries before it becomes a field; a text
// that fails is left out by the caller and said, never changed. Dates are
// ADIF's from 1930 on, and taken up to 2199.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace rtty {

inline constexpr int kFirstAdifYear = 1930;
inline constexpr int kLastAdifYear = 2199;

struct AdifContact {
  std::string call;                  // any case; the record has it in capitals
  platform::ClockReading utc;        // when, in UTC
  std::int64_t frequencyHz = 0;      // 0 while not known
  std::string rstSent, rstReceived;  // empty when not given
  std::string comment;               // empty for none
};

// The header that opens a file, with a line of text before it.
std::string AdifHeader(std::string_view description);
// One record, "<EOR>" and a line end included. Every text of the contact
// must be one that AdifCarries.
std::string AdifRecord(const AdifContact& contact);

// Whether ADI carries the text as it is: printable ASCII alone.
bool AdifCarries(std::string_view text);
// The reading `minutes` later (earlier when negative), over days, months
// and years by the Gregorian calendar.
platform::ClockReading MinutesLater(const platform::ClockReading& r, std::int64_t minutes);
// Whether the date lies in the years a record may carry.
bool AdifYear(int year);
// The ADIF band of a frequency ("20m"), or empty outside the bands.
std::string_view BandOf(std::int64_t frequencyHz);
// The signal reports a comment opens with: a first word of three digits
// (1-5, 1-9, 1-9: "599") is the report sent, a second such word the report
// received. Empty when the comment does not open so.
void ReportsIn(std::string_view comment, std::string& sent, std::string& received);

}  // namespace rtty
