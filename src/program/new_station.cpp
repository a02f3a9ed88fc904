/*
 * Builds the text of a station's files in memory around one call sign, then writes them into a
 * folder, making that folder first if need be. A caller passes the call through NormaliseCallSign
 * before MakeStation, which does not check it again and puts it into the texts as given.
 * MakeStation stops at the first failure and leaves whatever it has already made in place. Nothing
 * is shared between calls; the outcome is the returned bool and the lines added to the caller's
 * report.
 */
#include "program/new_station.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform::host {

namespace {

// Lines joined with the CR LF line ends of the terminal's own files.
std::string Lines(std::initializer_list<std::string> lines) {
  // The last line gets its CR LF too, so results can be appended to one another without a
  // separator.
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// What a station starting today wants, one keyword a line, in the order
// the notes explain them.
constexpr const char* kSettings[] = {"TIME=UTC", "UOS", "COLO", "RXLN=11", "WARN=56", "ADIF=LOG.ADI"};

// The reader stops at a byte 26, so what follows it is a note for the
// operator that never reaches the terminal: first what each setting above
// does, then the other keywords a station commonly sets.
constexpr const char* kParameterNotes =
    "The lines above are the settings; the terminal stops reading at the\r\n"
    "Ctrl-Z (byte 26) before these notes. One keyword a line, no blanks\r\n"
    "around the \"=\". What each setting above does:\r\n"
    "\r\n"
    "TIME=UTC   the clock runs in UTC, as logs and contests want, and the\r\n"
    "           start-up clock dialog is skipped; TIME=EST and the like for\r\n"
    "           a local time type, TIME=? to be asked at start\r\n"
    "UOS        unshift on space: received Baudot goes back to letters\r\n"
    "           after a space, as nearly every station sends today; without\r\n"
    "           it a lost LTRS turns the rest of a line into figures. F4\r\n"
    "           (UOS) turns it off and on while the terminal runs\r\n"
    "COLO       the colour preset: received text yellow on green, typed\r\n"
    "           text bright cyan on blue (without it, white on black)\r\n"
    "RXLN=11    lines of the receive window, 2 to 20 (11)\r\n"
    "WARN=56    a bell when a typed line reaches column 57, time for a\r\n"
    "           carriage return (56)\r\n"
    "ADIF=LOG.ADI  the ADIF log beside LOG.RTY: every Alt-L contact goes\r\n"
    "           there too, for your logger (LOG.ADI)\r\n"
    "\r\n"
    "Other common keywords (defaults in brackets):\r\n"
    "\r\n"
    "MODE=A     start in ASCII (Baudot)\r\n"
    "BAUD=45.45 add a Baudot speed; BAUD3=60 replaces the third\r\n"
    "ASCI=300   the same for ASCII speeds\r\n"
    "RTS=n      RTS: 1 keyed while transmitting, 10 while receiving,\r\n"
    "           11 always, 0 never (1); DTR=n the same for DTR (1)\r\n"
    "ATCR       automatic carriage return at LLEN=n (64)\r\n"
    "ECHO       show what is sent in the receive window\r\n"
    "ZULU       date-time stamps in DDHHMMZ MON YY; ZULU=n with the\r\n"
    "           zulu offset n hours\r\n"
    "DTTM=fmt   date-time stamp format (HH:MM:SS TMT    MONTH DD, YYYY)\r\n"
    "FILE3=X    Alt-3 sends the file X (FILE1..FILE10)\r\n"
    "BSEL=text  SELCAL code (ten characters at most)\r\n"
    "NKEY=text  the text that answers with AWAY.MSG (* CONNECTE)\r\n"
    "PACK       packet controller: ASCII, handshake, transmit at start\r\n"
    "\r\n"
    "The manual page veltanorisk(1) lists every keyword.\r\n";

}  // namespace

// Works in place, so a refused call may come back partly in capitals: "k1-a" returns false as
// "K1-a". A caller that wants to quote what was typed must keep its own copy, as NewStation does.
bool NormaliseCallSign(std::string& call) {
  if (call.size() < 3 || call.size() > 10) return false;
  bool letter = false, digit = false;
  for (char& c : call) {
    // Plain ASCII ranges, independent of the locale; a byte outside them, such as part of an
    // accented letter, ends in the refusal below.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z') {
      letter = true;
    } else if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c != '/') {
      return false;
    }
  }
  // A '/' counts towards the length but is neither letter nor digit, so "K1/" passes while "12/"
  // does not.
  return letter && digit;
}

// The order here is the order in which MakeStation creates and reports the files.
std::vector<StationFile> StationFiles(const std::string& call) {
  std::string settings;
  // Each setting ends in CR LF, so the byte 26 that follows the last one stands at the start of
  // its own line and is not read as part of a value.
  for (const char* line : kSettings) settings += Lines({line});
  const std::string cq = "CQ CQ CQ DE " + call + " " + call + " " + call;
  const std::string ry = "RYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRY";
  return {
      {"PARMS.RTY", settings + "\x1a" + kParameterNotes},
      {"TTYID.RTY", Lines({"DE " + call})},
      // Code 5 at the end turns the terminal back to receive once sent.
      {"CQ.RTY", Lines({"", cq, cq, cq, "PSE K", "\x05"})},
      {"RYS.RTY", Lines({"", ry, ry, ry, "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 1234567890", "DE " + call,
                         "\x05"})},
      {"AWAY.MSG", Lines({"", "THIS IS " + call + ". THE OPERATOR IS NOT AT THE KEYS.",
                          "PLEASE LEAVE YOUR CALL AND A MESSAGE,", "IT WILL BE SAVED FOR THE OPERATOR.",
                          "73 DE " + call})},
  };
}

namespace {

// dir and every folder above it that is missing, as mkdir -p does; false
// with the reason in why.
bool MakeFolders(const std::string& dir, std::string& why) {
  // The search starts at 1 so that the leading '/' of an absolute path is not taken as the end of
  // an empty part. "/a/b" gives "/a", then "/a/b"; the last round has end at npos and takes the
  // whole path.
  for (std::size_t end = dir.find('/', 1);; end = dir.find('/', end + 1)) {
    const std::string part = dir.substr(0, end);
    // A part that exists is no failure, since parents usually do.
    if (!part.empty() && mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
      why = std::strerror(errno);
      return false;
    }
    if (end == std::string::npos) break;
  }
  // EEXIST also comes back when a plain file has the name, so the final path is checked here. stat
  // follows links, so a link to a folder is accepted.
  struct stat st {};
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    why = "not a folder";
    return false;
  }
  return true;
}

}  // namespace

bool MakeStation(const std::string& dir, const std::string& call, std::string& report) {
  std::string why;
  if (!MakeFolders(dir, why)) {
    report += dir + ": cannot make the folder: " + why + "\n";
    return false;
  }
  for (const StationFile& f : StationFiles(call)) {
    const std::string path = dir + (dir.empty() || dir.back() == '/' ? "" : "/") + f.name;
    // O_EXCL makes the test for an existing file and its creation one step, with no gap in which
    // another process could put a file there.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    // Tested ahead of the other errors, because an existing file is skipped and the remaining ones
    // are still made.
    if (fd < 0 && errno == EEXIST) {
      report += path + ": already there, left as it is\n";
      continue;
    }
    if (fd < 0) {
      report += path + ": " + std::strerror(errno) + "\n";
      return false;
    }
    size_t done = 0;
    // write may take fewer bytes than asked, so the loop goes on from done. A signal before any
    // byte was taken means another try; any other error, or a count of 0, leaves done short.
    while (done < f.contents.size()) {
      const ssize_t n = write(fd, f.contents.data() + done, f.contents.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    const bool written = done == f.contents.size();
    // Saved before close, which may overwrite errno.
    const int writeErrno = errno;
    // close stands first in the test so that it runs even after a failed write, and the descriptor
    // is released on both paths. Its own failure counts too, since some file systems report a
    // write error only then.
    if (close(fd) != 0 || !written) {
      report += path + ": " + std::strerror(written ? errno : writeErrno) + "\n";
      return false;
    }
    report += path + ": made\n";
  }
  return true;
}

}  // namespace platform::host
