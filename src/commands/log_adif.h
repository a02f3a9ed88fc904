// The log book as ADIF, for contest and award software and the logbook
// services.
//
// LOG.RTY holds one fixed-column record a line (date mm-dd-yyyy, time
// hh:mm:ss, the call in ten columns, the comments). Each record becomes an
// ADIF 3.1 record with CALL, QSO_DATE, TIME_ON, MODE RTTY and COMMENT; the
// date and time are moved to UTC by the log's offset from UTC. A line that
// is not such a record is not guessed at: it is named in `problems` with
// its line number. Blank lines are no records and are passed over.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rtty {

// The ADIF text of the log's bytes (any line ends; a byte 26 ends them).
// utcOffsetMinutes is the log's clock minus UTC (-300 for a log kept in
// EST). Each line that could not be read adds "line N: why" to problems.
std::string LogToAdif(std::string_view log, int utcOffsetMinutes, std::vector<std::string>& problems);

}  // namespace rtty
