/*
 * Turns the terminfo library's status codes and marker values into a bool with a reason, null, -1
 * or an empty string.
 */
#include "platform/host/term/terminfo.h"

// <term.h> names every capability as a macro ("lines", "columns", "bell"):
// it stays in this file.
#include <term.h>

namespace platform::host {

bool LoadTerminfo(const char* term, int fd, std::string& error) {
  int status = 0;
  TERMINAL* before = cur_term;
  if (setupterm(term, fd, &status) == 0) {
    // setupterm may leave cur_term where it was, so the earlier entry is freed just when it was
    // replaced.
    if (before != nullptr && before != cur_term) del_curterm(before);
    return true;
  }
  error = status == 0 ? "no terminfo entry for it" : "its terminfo entry cannot be read";
  return false;
}

const char* TermString(const char* name) {
  const char* s = tigetstr(name);
  // tigetstr gives -1 as a pointer for a name that is no string capability.
  return s == nullptr || s == reinterpret_cast<char*>(-1) ? nullptr : s;
}

int TermNumber(const char* name) {
  const int n = tigetnum(name);
  return n < 0 ? -1 : n;
}

bool TermFlag(const char* name) { return tigetflag(name) > 0; }

std::string TermParam(const char* cap, int p1, int p2) {
  if (cap == nullptr) return {};
  const char* s = tiparm(cap, p1, p2);
  return s ? s : "";
}

}  // namespace platform::host
