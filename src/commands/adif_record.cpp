/*
 * Builds the text of an ADIF log and finds signal reports in comments. AdifRecord composes one
 * contact from Field, Digits, Megahertz and BandOf, leaving out optional fields that have no
 * value; AdifHeader supplies the opening. AdifRecord does not apply AdifCarries or AdifYear
 * itself, so their answers are the caller's to act on. Nothing here keeps state between calls.
 */
#include "commands/adif_record.h"

#include "platform/clock_math.h"

namespace rtty {

namespace {

// The upper bands lie beyond what 32 bits can count in Hz, hence the 64-bit edges. The name views
// a literal, so what BandOf returns stays valid.
struct Band {
  std::string_view name;
  std::int64_t lowHz, highHz;  // both edges belong to the band
};

// The amateur bands of ADIF 3.1.0, lowest first.
constexpr Band kBands[] = {
    {"2190m",  135'700,         137'800},
    {"630m",   472'000,         479'000},
    {"560m",   501'000,         504'000},
    {"160m",   1'800'000,       2'000'000},
    {"80m",    3'500'000,       4'000'000},
    {"60m",    5'060'000,       5'450'000},
    {"40m",    7'000'000,       7'300'000},
    {"30m",    10'100'000,      10'150'000},
    {"20m",    14'000'000,      14'350'000},
    {"17m",    18'068'000,      18'168'000},
    {"15m",    21'000'000,      21'450'000},
    {"12m",    24'890'000,      24'990'000},
    {"10m",    28'000'000,      29'700'000},
    {"6m",     50'000'000,      54'000'000},
    {"4m",     70'000'000,      71'000'000},
    {"2m",     144'000'000,     148'000'000},
    {"1.25m",  222'000'000,     225'000'000},
    {"70cm",   420'000'000,     450'000'000},
    {"33cm",   902'000'000,     928'000'000},
    {"23cm",   1'240'000'000,   1'300'000'000},
    {"13cm",   2'300'000'000,   2'450'000'000},
    {"9cm",    3'300'000'000,   3'500'000'000},
    {"6cm",    5'650'000'000,   5'925'000'000},
    {"3cm",    10'000'000'000,  10'500'000'000},
    {"1.25cm", 24'000'000'000,  24'250'000'000},
    {"6mm",    47'000'000'000,  47'200'000'000},
    {"4mm",    75'500'000'000,  81'000'000'000},
    {"2.5mm",  119'980'000'000, 120'020'000'000},
    {"2mm",    142'000'000'000, 149'000'000'000},
    {"1mm",    241'000'000'000, 250'000'000'000},
};

// The count is in bytes and tells a reader where the value ends, so it must come from the very
// text written: RTTY goes out with 4. The closing blank lies outside the count.
void Field(std::string& out, std::string_view name, std::string_view value) {
  out += '<';
  out += name;
  out += ':';
  out += std::to_string(value.size());
  out += '>';
  out += value;
  out += ' ';
}

void Digits(std::string& out, int value, int width) {
  std::string text = std::to_string(value);
  if (text.size() < static_cast<size_t>(width)) text.insert(0, static_cast<size_t>(width) - text.size(), '0');
  out += text;
}

// MHz with the Hz in six decimals, trailing zeros dropped down to the kHz.
std::string Megahertz(std::int64_t hz) {
  // 14'070'500 Hz gives "14." and then 070500, cut to 14.0705; 14'000'000 stops at 14.000, because
  // three decimals are kept.
  std::string text = std::to_string(hz / 1'000'000) + '.';
  Digits(text, static_cast<int>(hz % 1'000'000), 6);
  while (text.size() > 1 && text.back() == '0' && text[text.size() - 4] != '.') text.pop_back();
  return text;
}

// Zeros are refused and the first digit ends at 5, so 599 passes but 590 and 699 do not.
bool IsReport(std::string_view word) {
  return word.size() == 3 && word[0] >= '1' && word[0] <= '5' && word[1] >= '1' && word[1] <= '9' &&
         word[2] >= '1' && word[2] <= '9';
}

// The next blank-separated word from pos on.
std::string_view NextWord(std::string_view text, size_t& pos) {
  while (pos < text.size() && text[pos] == ' ') ++pos;
  const size_t begin = pos;
  while (pos < text.size() && text[pos] != ' ') ++pos;
  // pos is left after the word for the next call; at the end of the text the word is empty, which
  // IsReport rejects.
  return text.substr(begin, pos - begin);
}

}  // namespace

std::string AdifHeader(std::string_view description) {
  std::string out(description);
  // The lengths 5 and 11 are typed by hand and must change with the text after them.
  out += "\n<ADIF_VER:5>3.1.0 <PROGRAMID:11>veltanorisk <EOH>\n";
  return out;
}

std::string AdifRecord(const AdifContact& c) {
  std::string call = c.call;
  for (char& ch : call)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  std::string date, time;
  Digits(date, c.utc.year, 4);
  Digits(date, c.utc.month, 2);
  Digits(date, c.utc.day, 2);
  Digits(time, c.utc.hour, 2);
  Digits(time, c.utc.minute, 2);
  Digits(time, c.utc.second, 2);

  std::string out;
  Field(out, "CALL", call);
  Field(out, "QSO_DATE", date);
  Field(out, "TIME_ON", time);
  Field(out, "MODE", "RTTY");
  // At zero or less neither field is written; a frequency between the bands keeps FREQ but gets no
  // BAND.
  if (c.frequencyHz > 0) {
    Field(out, "FREQ", Megahertz(c.frequencyHz));
    if (const std::string_view band = BandOf(c.frequencyHz); !band.empty()) Field(out, "BAND", band);
  }
  if (!c.rstSent.empty()) Field(out, "RST_SENT", c.rstSent);
  if (!c.rstReceived.empty()) Field(out, "RST_RCVD", c.rstReceived);
  if (!c.comment.empty()) Field(out, "COMMENT", c.comment);
  out += "<EOR>\n";
  return out;
}

bool AdifCarries(std::string_view text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) return false;
  return true;
}

platform::ClockReading MinutesLater(const platform::ClockReading& r, std::int64_t minutes) {
  // Going through seconds carries over midnight: 23:50 plus 20 minutes is 00:10 on the next day.
  return platform::ReadingOf(platform::SecondsOf(r) + minutes * 60);
}

bool AdifYear(int year) { return year >= kFirstAdifYear && year <= kLastAdifYear; }

std::string_view BandOf(std::int64_t hz) {
  for (const Band& b : kBands)
    if (hz >= b.lowHz && hz <= b.highHz) return b.name;
  return {};
}

void ReportsIn(std::string_view comment, std::string& sent, std::string& received) {
  // Reports count only at the start: "599 579 TNX" fills both, "599 TNX" only sent, "TNX 599"
  // neither. Clearing comes first, so comment must not view either output string.
  sent.clear();
  received.clear();
  size_t pos = 0;
  const std::string_view first = NextWord(comment, pos);
  if (!IsReport(first)) return;
  sent = first;
  if (const std::string_view second = NextWord(comment, pos); IsReport(second)) received = second;
}

}  // namespace rtty
