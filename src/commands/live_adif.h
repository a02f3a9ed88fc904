// The live ADIF log: every contact logged with Alt-L also goes at once to
// an ADIF file beside the log book (LOG.ADI, or the file the ADIF setting
// names), for the logger the operator keeps.
//
// Each contact is one record (see adif_record.h): the call in capitals,
// the date and time in UTC (the clock moved by the zulu offset when it
// keeps a local time), MODE RTTY, FREQ and BAND when the rig's frequency
// is known, the reports the comments open with, and the comments whole.
// The file is opened, the record handed to the platform to be appended
// whole and synced to the disk (with the header before it when the file
// is new or empty), and closed again: a crash or a kill leaves whole
// records only. What cannot go in is never guessed at: a clock whose
// offset from UTC is unknown, a call or a year ADIF cannot carry, or a
// file that cannot be written leave the record out; comments ADIF cannot
// carry are left out of it. Each is said to the operator; LOG.RTY is
// written whatever happens here.
#pragma once

#include <string>

#include "platform/platform.h"

namespace rtty {

struct Terminal;

// How the live log took a contact: `written` when the record went in,
// and what the operator must be told about it (empty when all went in).
struct AdifOutcome {
  bool written = false;
  std::string note;
};

// Append one contact: the call and comments as the operator gave them,
// and the clock's reading as the terminal keeps it.
AdifOutcome AppendAdifContact(Terminal& t, const std::string& call, const std::string& comments,
                              const platform::ClockReading& clock);

}  // namespace rtty
