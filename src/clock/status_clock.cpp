#include "clock/status_clock.h"

#include <cmath>

#include "clock/clock_reading.h"
#include "commands/rig_state.h"
#include "core/terminal.h"
#include "screen/transmitter_state.h"
#include "screen/tuning_aid.h"

namespace rtty {

namespace {

constexpr size_t kFileFieldWidth = 19;

// A file-name field: at width 80 on the status row, at width 40 on the
// second status row.
void FileField(Terminal& t, int column80, int column40, const std::string& text) {
  const ScreenLayout& l = t.layout;
  if (l.width == 40) {
    Locate(t, l.statusRow2, column40);
  } else {
    Locate(t, l.statusRow, column80);
  }
  Print(t, text.substr(0, kFileFieldWidth));
}

}  // namespace

std::string ElapsedField(double seconds) {
  // Read every second: plain arithmetic, no maths library.
  double e = std::isfinite(seconds) && seconds > 0 ? seconds : 0.0;
  // Whole days off (an elapsed time beyond any clock's range shows 0).
  if (e >= 86400.0) e = e < 1e15 ? e - 86400.0 * static_cast<double>(static_cast<std::int64_t>(e / 86400.0)) : 0.0;
  if (e < 0) e = 0;  // a time a hair under a whole number of days
  const int h = static_cast<int>(e / 3600);
  const int m = static_cast<int>(e / 60) - 60 * h;
  const int s = static_cast<int>(e - 3600.0 * h - 60.0 * m + 0.5);  // rounded half away from zero, as lround
  std::string text;
  text.reserve(8);
  AppendPadded(text, h, 2, ' ');
  text.push_back(':');
  AppendPadded(text, m, 2, ' ');
  text.push_back(':');
  AppendPadded(text, s, 2, ' ');
  return text;
}

void StatusRefresh(Terminal& t) {
  const ScreenLayout& l = t.layout;
  // One reading for every field, so they agree across a second or midnight.
  const platform::ClockReading r = t.io->Now();
  const std::string time = TimeText(r);
  const std::string date = DateText(r);
  // Time and time type.
  SetColour(t, l.status.text);
  Locate(t, l.statusRow, 1);
  Print(t, time);
  Print(t, " ");
  Print(t, t.settings.timeType);
  // A new day blanks the row and draws the date.
  if (date != t.screen.DateShown) RestoreStatusRow(t);
  // Time since the last identification, over midnight too.
  double now = r.hour * 3600.0 + r.minute * 60.0 + r.second;
  if (now < t.ElapsedStart) now += 86400;
  Locate(t, l.statusRow, 30);
  Print(t, ElapsedField(now - t.ElapsedStart));
  // File names.
  if (t.receiveFile.open) FileField(t, 41, 1, "RX-" + t.receiveFile.name);
  if (t.transmitFile.active) FileField(t, 61, 21, "TX-" + t.transmitFile.name);
  // The rig's dial and mode, in the first file field no file name holds
  // (there is no room while both do).
  ReadRig(t);
  if (t.rig.cat) {
    std::string rig = RigFieldText(t.rig, kFileFieldWidth);
    rig.resize(kFileFieldWidth, ' ');  // over a longer reading before
    if (!t.receiveFile.open) {
      FileField(t, 41, 1, rig);
    } else if (!t.transmitFile.active) {
      FileField(t, 61, 21, rig);
    }
  }
  // The message row empties itself after its time; a platform notice
  // (a serial device gone or back) takes its place.
  if (t.screen.messageShown && r.second == t.screen.messageEraseSecond) EraseMessage(t);
  if (std::string notice = t.io->TakeNotice(); !notice.empty()) {
    ShowMessage(t, notice);
    RestoreCursor(t);
  }
  DrawTuningAid(t);
  DrawTransmitterState(t);
  // Whatever is drawn next is transmit text.
  SetColour(t, l.transmit.text);
}

void RestartElapsedTimer(Terminal& t) { t.ElapsedStart = ReadClockSeconds(t).sinceMidnight; }

}  // namespace rtty
