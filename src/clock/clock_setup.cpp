/*
 * Reads typed times and dates and runs the start-up questions that set the terminal's clock.
 * ParseTimeAnswer and ParseDateAnswer walk the answer with one shared position and lay the result
 * over a base reading; SetClockFrom repeats question, parse and SetClock until an answer is taken
 * or left empty. ClockSetup works out February's length only after the date question, because it
 * depends on the year just set.
 */
#include "clock/clock_setup.h"

#include "core/terminal.h"
#include "platform/clock_math.h"
#include "screen/display.h"
#include "screen/prompt.h"

namespace rtty {

namespace {

// Reads one field of one or two digits; false when there is none or more.
bool Field(std::string_view text, size_t& pos, int& value) {
  // A third digit fails the field at once with pos left on it: 123 stops after 12. The callers
  // give up on false, so pos needs no restoring.
  size_t digits = 0;
  value = 0;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
    if (++digits > 2) return false;
    value = value * 10 + (text[pos++] - '0');
  }
  return digits > 0;
}

// pos moves only on a match, so a caller may treat the separator as optional and go on from the
// same character.
bool Separator(std::string_view text, size_t& pos, char a, char b) {
  if (pos < text.size() && (text[pos] == a || text[pos] == b)) {
    ++pos;
    return true;
  }
  return false;
}

std::nullopt_t Refuse(std::string* problem, const char* why) {
  if (problem) *problem = why;
  return std::nullopt;
}

void Line(Terminal& t, std::string_view text) {
  Print(t, text);
  t.io->Screen().NewLine();
}

}  // namespace

std::optional<platform::ClockReading> ParseTimeAnswer(std::string_view text, platform::ClockReading base,
                                                      std::string* problem) {
  constexpr const char* kForm = "ENTER THE TIME AS HH:MM:SS";
  size_t pos = 0;
  int h = 0, m = 0, s = 0;
  if (!Field(text, pos, h)) return Refuse(problem, kForm);
  // Parts left out are 0, not those of base: 7 means 07:00:00. Once a separator is typed digits
  // must follow it, so "7:" is refused.
  if (Separator(text, pos, ':', '.')) {
    if (!Field(text, pos, m)) return Refuse(problem, kForm);
    if (Separator(text, pos, ':', '.') && !Field(text, pos, s)) return Refuse(problem, kForm);
  }
  if (pos != text.size()) return Refuse(problem, kForm);
  if (h > 23) return Refuse(problem, "HOURS MUST BE 0 TO 23");
  if (m > 59) return Refuse(problem, "MINUTES MUST BE 0 TO 59");
  if (s > 59) return Refuse(problem, "SECONDS MUST BE 0 TO 59");
  base.hour = h;
  base.minute = m;
  base.second = s;
  return base;
}

std::optional<platform::ClockReading> ParseDateAnswer(std::string_view text, platform::ClockReading base,
                                                      std::string* problem) {
  constexpr const char* kForm = "ENTER THE DATE AS MM-DD-YYYY";
  size_t pos = 0;
  int month = 0, day = 0;
  if (!Field(text, pos, month) || !Separator(text, pos, '-', '/')) return Refuse(problem, kForm);
  if (!Field(text, pos, day) || !Separator(text, pos, '-', '/')) return Refuse(problem, kForm);
  // The year: one or two digits are this century's; with more, the first
  // two give the hundreds and the next one or two the rest. Anything after
  // them is not read.
  std::string digits;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && digits.size() < 4) digits += text[pos++];
  if (digits.empty()) return Refuse(problem, kForm);
  // With three digits the last one stands alone: 202 gives 20 * 100 + 2 = 2002, while 26 gives
  // 1926.
  const int year = digits.size() <= 2 ? 1900 + std::stoi(digits)
                                      : std::stoi(digits.substr(0, 2)) * 100 + std::stoi(digits.substr(2));
  if (month < 1 || month > 12) return Refuse(problem, "MONTH MUST BE 1 TO 12");
  platform::ClockReading r = base;
  r.year = year;
  r.month = month;
  r.day = day;
  if (year < platform::kMinClockYear || year > platform::kMaxClockYear) return Refuse(problem, "YEAR MUST BE 1900 TO 9999");
  // The day has no range test of its own above, so 0, or 31 in April, is left to this check.
  if (!platform::ValidReading(r)) return Refuse(problem, "NO SUCH DAY IN THAT MONTH");
  return r;
}

namespace {

// Ask until the clock takes the answer or the answer is empty. A refused
// answer is explained on the next line instead of ending the program.
template <class Parse>
void SetClockFrom(Terminal& t, std::string_view prompt, Parse parse) {
  for (;;) {
    const std::string answer = AskItem(t, prompt, PromptPlace::FullScreen);
    if (answer.empty()) return;
    std::string problem;
    // The clock is read anew for each try, so a typed date goes with the running time and a typed
    // time with the current date.
    if (auto reading = parse(answer, t.io->Now(), &problem)) {
      if (t.io->SetClock(*reading)) return;
      problem = "THE CLOCK CANNOT BE SET TO THAT";
    }
    Line(t, problem);
  }
}

}  // namespace

void ClockSetup(Terminal& t) {
  Settings& s = t.settings;
  if (s.askClock) {
    t.io->Screen().Clear();
    Line(t, "THE DEFAULT TIME TYPE IS 'UTC'");
    std::string type = AskItem(t, "ENTER THE TIME TYPE ", PromptPlace::FullScreen);
    if (type.empty()) type = "UTC";
    for (char& c : type)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // Only three characters are kept, so utcx also ends as UTC and gets the offset 0 below.
    s.timeType = type.substr(0, 3);
    Line(t, "THE TIME IS SET TO " + TimeText(t) + " " + s.timeType);
    SetClockFrom(t, "ENTER THE TIME ", [](std::string_view a, platform::ClockReading b, std::string* p) {
      return ParseTimeAnswer(a, b, p);
    });
    Line(t, "THE DATE IS SET TO " + DateText(t));
    SetClockFrom(t, "ENTER THE DATE ", [](std::string_view a, platform::ClockReading b, std::string* p) {
      return ParseDateAnswer(a, b, p);
    });
  }
  // February of the clock's year.
  const std::string date = DateText(t);
  const int year = std::stoi(date.substr(date.size() - 4));
  t.calendar.MonthDays[2] = platform::DaysInMonth(2, platform::IsLeapYear(year));
  // Zulu offset.
  if (s.timeType == "UTC") {
    s.zuluOffset = 0;
  } else if (s.zuluMode == ZuluMode::Ask) {
    s.zuluOffset = AskInteger(t, "ENTER THE TIME DIFFERENCE FOR ZULU TIME", PromptPlace::FullScreen);
  }
  // FormatDateTimeStamp adds the offset only in Ask mode, so a given offset has to end up there
  // too. Switching before the test above would make the dialog ask for a value it already has.
  if (s.zuluMode == ZuluMode::Given) s.zuluMode = ZuluMode::Ask;
}

}  // namespace rtty
