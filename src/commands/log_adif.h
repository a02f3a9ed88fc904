// The log book as ADIF, for contest and award software and the logbook
// services.
//
// LOG.RTY holds one fixed-column record a line: the date mm-dd-yyyy in
// columns 1-10, the time hh:mm:ss in 13-20, the call in 23-32 (left-aligned,
// blanks after it), blanks in 33-34 and the comments from 35 on; columns
// 11-12 and 21-22 are blanks. Each such line becomes an ADIF 3.1 record
// (see adif_record.h) with CALL, QSO_DATE, TIME_ON, MODE RTTY, the reports
// the comments open with and COMMENT; the date and time are moved to UTC
// by the log's offset from UTC. The log book has no frequency, so there is
// no FREQ or BAND. A line that is not such a record, or whose date after
// the offset lies outside 1930 to 2199, is not guessed at: it is named in
// `problems` with its line number. Blank lines are no records and are
// passed over. Comments that ADIF cannot carry (a letter outside ASCII)
// are left out of their record, and that is named too.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rtty {

// The ADIF text of the log's bytes (any line ends; a byte 26 ends them).
// utcOffsetMinutes is the log's clock minus UTC (-300 for a log kept in
// EST). Each line that could not be read whole adds "line N: why" to
// problems.
std::string LogToAdif(std::string_view log, int utcOffsetMinutes, std::vector<std::string>& problems);

}  // namespace rtty
