/*
 * Turns one parameter-file item such as BAUD3=45 into a change of Settings or CodeTables.
 * ApplyItem finds the first row of kKeywords that matches, splits the item into index and value,
 * and calls the row's function with an Entry that refers to both targets. Items take effect at
 * once, so their order in the file counts: the crystal must come before the speeds judged by it,
 * and COLO before the colours that adjust it. A false result does not mean that nothing was
 * changed.
 */
#include "core/keyword_table.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "config/number_rules.h"
#include "config/settings.h"
#include "line/code_tables.h"
#include "line/serial_line.h"
#include "platform/rounding.h"

namespace rtty {

namespace {

enum class Match { Four, Three, Whole };   // begins with / first three / exactly
// ApplyItem enforces only NeedsValue. A Flag row ignores a value it is given, and OptionalValue
// leaves the choice to the row's function.
enum class Form { Flag, NeedsValue, OptionalValue };

// The views point into the caller's item, so a function that keeps text must copy it into a
// std::string.
struct Entry {
  std::string_view item;
  std::string_view index;  // characters 5 up to the "="
  std::string_view value;  // after the first "="
  bool hasValue = false;
  Settings& s;
  CodeTables& tables;
  int screenWidth;
  std::uint16_t com2Base;
};

using Apply = bool (*)(Entry&);

// An integer field takes the rounded number; out of range leaves it alone.
template <int Settings::*Field>
bool Integer(Entry& e) {
  int n;
  if (ToInteger(ReadNumber(e.value), n)) e.s.*Field = n;
  // True even when nothing was stored, so an out-of-range number passes without a report.
  return true;
}

template <bool Settings::*Field>
bool Flag(Entry& e) {
  e.s.*Field = true;
  return true;
}

template <std::string Settings::*Field>
bool Text(Entry& e) {
  e.s.*Field = std::string(e.value);
  return true;
}

template <std::string Settings::*Field>
bool Text10(Entry& e) {
  e.s.*Field = std::string(e.value.substr(0, 10));
  return true;
}

// RTS and DTR: the field changes first, then the value is judged. The value
// is two digits, the line while receiving and the line while transmitting,
// each 0 (low) or 1 (high): 0, 1, 10 and 11 are the only patterns, so 2..9
// and anything above 11 cannot be one.
template <int Settings::*Field>
bool ModemLine(Entry& e) {
  const double number = ReadNumber(e.value);
  int n;
  if (ToInteger(number, n)) e.s.*Field = n;
  // A number that is not finite, or is 1e9 or more in size, becomes 1e9, which the test against 11
  // refuses; the rounding is not asked for anything that large. The rounded number is judged, so
  // 1.6 counts as 2 and is refused.
  const double r =
      std::isfinite(number) && std::abs(number) < 1e9 ? static_cast<double>(platform::RoundHalfAway(number)) : 1e9;
  return !((r >= 2 && r <= 9) || r > 11);
}

// WARN and LLEN hold the file value plus one.
template <int Settings::*Field>
bool ColumnPlusOne(Entry& e) {
  int n;
  // The limit leaves room for the one added: 72 is stored as 73, but 32767 would no longer fit 16
  // bits and is passed over.
  if (ToInteger(ReadNumber(e.value), n) && n < 32767) e.s.*Field = n + 1;
  return true;
}

// The index between keyword and "="; false when it is not a 16-bit number.
bool IndexOf(const Entry& e, int& index) {
  // A missing index and a written 0 both give 0; a caller that must tell them apart tests e.index
  // itself, as Speed does.
  if (e.index.empty()) {
    index = 0;
    return true;
  }
  return ToInteger(ReadNumber(e.index), index);
}

// A speed entry is refused when no divisor exists for it with the crystal
// set so far: it would leave the line unprogrammable.
bool UsableSpeed(float uartClock, int baud) { return SpeedDivisor(uartClock, baud) != 0; }

// With three speeds listed and kMaxSpeeds allowing a fourth, BAUD=75 and BAUD4=75 both append,
// BAUD2=75 replaces the second, and BAUD5=75 is refused because it would leave a gap. BAUD0=75 is
// refused too.
template <LineMode Mode>
bool Speed(Entry& e) {
  std::vector<SpeedEntry>& list = e.s.Speeds(Mode);
  const int count = static_cast<int>(list.size());
  int index;
  if (!IndexOf(e, index)) return false;
  if (e.index.empty()) {
    if (count >= kMaxSpeeds) return false;
    index = count + 1;
  } else if (index < 1 || index > kMaxSpeeds || index > count + 1) {
    return false;
  }
  int baud;
  if (!ToInteger(ReadNumber(e.value), baud) || !UsableSpeed(e.s.uartClock, baud)) return false;
  // The label keeps the value as written while the rate is rounded: 45.45 gives 45 and a label
  // padded with one blank to six characters.
  std::string label(e.value.substr(0, 6));
  label.resize(6, ' ');
  if (index == count + 1) {
    list.push_back({baud, label});
  } else {
    list[static_cast<size_t>(index - 1)] = {baud, label};
  }
  return true;
}

template <CodeTable Table>
bool TableEntry(Entry& e) {
  int index, value;
  // Without an index the value goes to entry 0. A bad index makes the item invalid, but an
  // unreadable value does not.
  if (!IndexOf(e, index)) return false;
  if (!ToInteger(ReadNumber(e.value), value)) return true;  // not stored
  return SetTableEntry(e.tables, Table, index, value);
}

bool Xtal(Entry& e) {
  // A crystal of no frequency gives no speed at all; refuse it.
  const double clock = ReadNumber(e.value) * 62500.0;
  // The field is a float, so a double above FLT_MAX could not be converted. A value of 1.8432
  // gives 1.8432 * 62500 = 115200.
  if (!std::isfinite(clock) || clock < 1 || clock > FLT_MAX) return false;
  e.s.uartClock = static_cast<float>(clock);
  return true;
}

bool Com2(Entry& e) {
  e.s.comChannel = 2;
  e.s.portBase = e.com2Base;
  return true;
}

bool Time(Entry& e) {
  e.s.timeType = std::string(e.value);
  // ApplyItem has already refused an empty value, so front() has a character to read. EST5 is cut
  // to EST and turns askClock off; a value starting with ? stays whole and leaves askClock as it
  // was.
  if (e.value.front() != '?') {
    e.s.timeType.resize(std::min<size_t>(e.s.timeType.size(), 3));
    e.s.askClock = false;
  }
  return true;
}

bool Colo(Entry& e) {
  Settings& s = e.s;
  s.txForeground = 11, s.txBackground = 1;
  s.rxForeground = 14, s.rxBackground = 2;
  s.statusForeground = 0, s.statusBackground = 6;
  s.keysForeground = 0, s.keysBackground = 3;
  s.messageForeground = 12, s.messageBackground = 0;
  return true;
}

// The division is an integer one: 80 / 60 + 19 = 20 and 40 / 60 + 19 = 19. Unlike Integer, this
// refuses a number out of range.
bool Rxln(Entry& e) {
  int n;
  if (!ToInteger(ReadNumber(e.value), n)) return false;
  // The transmit window keeps at least two rows: up to 20 receive rows at
  // 80 columns, 19 at 40, where the second status row takes one more.
  if (n < 2 || n > e.screenWidth / 60 + 19) return false;
  e.s.rxLines = n;
  return true;
}

template <char Number>
bool Printer(Entry& e) {
  e.s.printerDevice = std::string("LPT") + Number + ":";
  return true;
}

// ZULU alone selects Ask, and ZULU=5 selects Given with offset 5. An unreadable value still
// selects Given and keeps the earlier offset. EURO and DTTM write dateTimeFormat too, so the last
// of the three in the file decides.
bool Zulu(Entry& e) {
  e.s.zuluMode = ZuluMode::Ask;
  e.s.dateTimeFormat = "DDHHMMZ MON YY";
  if (e.hasValue) {
    e.s.zuluMode = ZuluMode::Given;
    int n;
    if (ToInteger(ReadNumber(e.value), n)) e.s.zuluOffset = n;
  }
  return true;
}

bool Pack(Entry& e) {
  Settings& s = e.s;
  s.packetMode = s.handshake = s.startTransmitting = true;
  // High in both directions. RTS or DTR items later in the file still override this.
  s.rtsMode = s.dtrMode = 11;
  s.mode = LineMode::ASCII;
  s.asciiLineControl = 3;
  return true;
}

bool Mode(Entry& e) {
  if (e.value != "A") return false;
  e.s.mode = LineMode::ASCII;
  return true;
}

bool Mars(Entry& e) {
  e.s.marsMode = true;
  ApplyMars(e.tables);
  return true;
}

bool Euro(Entry& e) {
  e.s.european = true;
  e.s.dateTimeFormat = "HH:MM:SS TMT    DD.MON.YYYY";
  e.s.autoCr = true;
  ApplyEuro(e.tables);
  return true;
}

bool File(Entry& e) {
  int index;
  // A missing index comes back as 0 and is refused here. Names are stored at 1 to 10 directly, so
  // the container needs a slot 10.
  if (!IndexOf(e, index) || index < 1 || index > 10) return false;
  e.s.fileKeyNames[static_cast<size_t>(index)] = std::string(e.value);
  return true;
}

struct Keyword {
  std::string_view word;
  Match match;
  Form form;
  Apply apply;
};

using M = Match;
using F = Form;
using S = Settings;

// Tried in this order; the first match applies.
constexpr Keyword kKeywords[] = {
    // Serial line and codes.
    {"XTAL", M::Four,  F::NeedsValue,    Xtal},
    {"COMM", M::Four,  F::NeedsValue,    Integer<&S::portBase>},
    {"COM2", M::Four,  F::Flag,          Com2},
    {"TIME", M::Four,  F::NeedsValue,    Time},
    {"RTS",  M::Three, F::NeedsValue,    ModemLine<&S::rtsMode>},
    {"DTR",  M::Three, F::NeedsValue,    ModemLine<&S::dtrMode>},
    {"BAUD", M::Four,  F::NeedsValue,    Speed<LineMode::BAUDOT>},
    {"ASCI", M::Four,  F::NeedsValue,    Speed<LineMode::ASCII>},
    // SELCAL and away texts.
    {"BSEL", M::Four,  F::NeedsValue,    Text10<&S::baudotSelcal>},
    {"ASEL", M::Four,  F::NeedsValue,    Text10<&S::asciiSelcal>},
    {"BGSL", M::Four,  F::NeedsValue,    Text10<&S::baudotGroupSelcal>},
    {"AGSL", M::Four,  F::NeedsValue,    Text10<&S::asciiGroupSelcal>},
    {"ESEL", M::Four,  F::NeedsValue,    Text10<&S::selcalEnd>},
    {"GESL", M::Four,  F::NeedsValue,    Text10<&S::groupSelcalEnd>},
    {"NKEY", M::Four,  F::NeedsValue,    Text10<&S::awayTrigger>},
    // Colours.
    {"COLO", M::Four,  F::Flag,          Colo},
    {"TXF",  M::Three, F::NeedsValue,    Integer<&S::txForeground>},
    {"TXB",  M::Three, F::NeedsValue,    Integer<&S::txBackground>},
    {"RXF",  M::Three, F::NeedsValue,    Integer<&S::rxForeground>},
    {"RXB",  M::Three, F::NeedsValue,    Integer<&S::rxBackground>},
    {"STSF", M::Four,  F::NeedsValue,    Integer<&S::statusForeground>},
    {"STSB", M::Four,  F::NeedsValue,    Integer<&S::statusBackground>},
    {"KEYF", M::Four,  F::NeedsValue,    Integer<&S::keysForeground>},
    {"KEYB", M::Four,  F::NeedsValue,    Integer<&S::keysBackground>},
    {"ERRF", M::Four,  F::NeedsValue,    Integer<&S::messageForeground>},
    {"ERRB", M::Four,  F::NeedsValue,    Integer<&S::messageBackground>},
    // Line control and code tables.
    {"ALCR", M::Four,  F::NeedsValue,    Integer<&S::asciiLineControl>},
    {"BDUP", M::Four,  F::NeedsValue,    TableEntry<CodeTable::Figures>},
    {"BDLW", M::Four,  F::NeedsValue,    TableEntry<CodeTable::Letters>},
    {"BDOT", M::Four,  F::NeedsValue,    TableEntry<CodeTable::CharToCode>},
    // Screen, typing and operation.
    {"RXLN", M::Four,  F::NeedsValue,    Rxln},
    {"DIDL", M::Four,  F::Flag,          Flag<&S::idleFill>},
    {"ECHO", M::Four,  F::Flag,          Flag<&S::localEcho>},
    {"LPT2", M::Four,  F::Flag,          Printer<'2'>},
    {"LPT3", M::Four,  F::Flag,          Printer<'3'>},
    {"QB",   M::Whole, F::Flag,          Flag<&S::apostropheBell>},
    {"ART",  M::Whole, F::Flag,          Flag<&S::literalCrLf>},
    {"UOS",  M::Whole, F::Flag,          Flag<&S::unshiftOnSpace>},
    {"HAND", M::Four,  F::Flag,          Flag<&S::handshake>},
    {"XMIT", M::Four,  F::Flag,          Flag<&S::startTransmitting>},
    // Time and packet operation.
    {"ZULU", M::Four,  F::OptionalValue, Zulu},
    {"PKDT", M::Four,  F::Flag,          Flag<&S::sendPacketDate>},
    {"PDAT", M::Four,  F::NeedsValue,    Text<&S::packetDateFormat>},
    {"PACK", M::Four,  F::Flag,          Pack},
    // Further operation, stamps and files.
    {"SPLF", M::Four,  F::Flag,          Flag<&S::suppressLineFeed>},
    {"MODE", M::Four,  F::NeedsValue,    Mode},
    {"BLLF", M::Four,  F::Flag,          Flag<&S::blankLineLf>},
    {"NOBP", M::Four,  F::Flag,          Flag<&S::noBell>},
    {"ATCR", M::Four,  F::Flag,          Flag<&S::autoCr>},
    {"WARN", M::Four,  F::NeedsValue,    ColumnPlusOne<&S::warnColumn>},
    {"LLEN", M::Four,  F::NeedsValue,    ColumnPlusOne<&S::autoCrColumn>},
    {"MARS", M::Four,  F::Flag,          Mars},
    {"NCHR", M::Four,  F::NeedsValue,    Integer<&S::marsEndChar>},
    {"DTTM", M::Four,  F::NeedsValue,    Text<&S::dateTimeFormat>},
    {"EURO", M::Four,  F::Flag,          Euro},
    {"FILE", M::Four,  F::NeedsValue,    File},
    {"ADIF", M::Four,  F::NeedsValue,    Text<&S::adifFileName>},
};

// Four accepts a tail, which lets BAUD3=45 reach the BAUD row. Whole accepts none, so QB=1 matches
// no row and is invalid.
bool Matches(const Keyword& k, std::string_view item) {
  switch (k.match) {
    case Match::Four: return item.size() >= 4 && item.substr(0, 4) == k.word;
    case Match::Three: return item.size() >= 3 && item.substr(0, 3) == k.word;
    case Match::Whole: return item == k.word;
  }
  return false;
}

}  // namespace

bool ApplyItem(std::string_view item, Settings& settings, CodeTables& tables, int screenWidth,
               std::uint16_t com2Base) {
  for (const Keyword& k : kKeywords) {
    if (!Matches(k, item)) continue;
    Entry e{item, {}, {}, false, settings, tables, screenWidth, com2Base};
    const size_t eq = item.find('=');
    // An item ending in its first "=", such as TIME=, counts as having no value. Later "=" signs
    // belong to the value: PDAT=A=B gives A=B.
    if (eq != std::string_view::npos && eq + 1 < item.size()) {
      e.hasValue = true;
      e.value = item.substr(eq + 1);
      // In BAUD3=45 the "=" is at 5, so the index is the one character at 4. In RTS=11 it is at 3,
      // where eq - 4 would wrap round; the test keeps the index empty.
      if (eq > 4) e.index = item.substr(4, eq - 4);
    }
    if (k.form == Form::NeedsValue && !e.hasValue) return false;
    return k.apply(e);
  }
  return false;
}

}  // namespace rtty
