// The log book: one fixed-column line per contact appended to LOG.RTY,
// and the same contact as a record of the live ADIF log (live_adif.h).
//
// Alt-L asks for the call sign and the comments on the status row, then
// appends date, time (the clock as it is kept, no zulu offset), the call in
// a ten-column field and the comments. The file is never read back. While
// a QSO ID call is set, Tab types it into the call's answer; the answer
// is otherwise the plain one, so an empty answer still logs no call. The
// comments may run past the status row (its cells then show their end).
// What the ten columns cut off a call is said on the message row, as is
// whatever the ADIF log could not take.
#pragma once

#include <string>

namespace rtty {

struct Terminal;

// The record text without its line end: the call is cut or padded to ten.
std::string LogRecord(const std::string& date, const std::string& time,
                      const std::string& callSign, const std::string& comments);
// Alt-L: ask and append one record. A LOG.RTY that cannot be opened is
// reported by the error trap and nothing is written there.
void LogContact(Terminal& t);

}  // namespace rtty
