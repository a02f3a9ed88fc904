#include "commands/receive_copies.h"

#include "commands/away.h"
#include "commands/receive_file.h"
#include "core/terminal.h"
#include "line/character_codes.h"
#include "line/receive_path.h"
#include "line/serial_line.h"

namespace rtty {

namespace {

bool Collecting(const Terminal& t) { return t.selcal.on || t.notAtKeys; }

// An empty code would match every byte; it stands for "no code".
bool Seen(const Terminal& t, const std::string& code) { return !code.empty() && RecentTextEndsWith(t, code); }

// Codes found in what came before this byte.
void TriggerChecks(Terminal& t) {
  const Settings& s = t.settings;
  if (!Collecting(t) || t.receive.recentChecked) return;
  t.receive.recentChecked = true;
  const bool baudot = s.mode == LineMode::BAUDOT;
  if (t.selcal.on) {
    const std::string& own = baudot ? s.baudotSelcal : s.asciiSelcal;
    const std::string& group = baudot ? s.baudotGroupSelcal : s.asciiGroupSelcal;
    if (Seen(t, own) || Seen(t, group)) {
      StartSelectiveCopy(t, true, t.selcal.fileName);
    } else if (Seen(t, s.selcalEnd) || Seen(t, s.groupSelcalEnd)) {
      StopSelectiveCopy(t);
    }
  } else if (Seen(t, s.awayTrigger)) {
    AwayReply(t);
  } else if (Seen(t, s.selcalEnd) || Seen(t, s.groupSelcalEnd)) {
    StopSelectiveCopy(t);
  }
}

}  // namespace

void ReceiveOneCharacter(Terminal& t) {
  TriggerChecks(t);
  std::uint8_t byte = 0;
  if (!ReadByte(t, byte)) return;
  const Settings& s = t.settings;
  const Decoded d = t.receive.decoder.Feed(byte, s.mode, s.unshiftOnSpace, t.codeTables);
  switch (d.kind) {
    case Decoded::Kind::None:
      return;
    case Decoded::Kind::RecentOnly:
      if (Collecting(t)) AppendRecentText(t.receive, d.ch);
      return;
    case Decoded::Kind::Character:
      ProcessDecodedCharacter(t, d.ch);
      return;
  }
}

void ProcessDecodedCharacter(Terminal& t, int ch) {
  ReceiveState& r = t.receive;
  const int c = ch & 0xFF;
  if (Collecting(t)) AppendRecentText(r, c);
  // A run of CRs is one CR.
  if (c == kCr && r.PreviousCharacter == kCr) return;
  if (t.receiveFile.open) {
    // MARS files a bell as "@"; the printer and the screen still get the bell.
    const bool marsBell = t.settings.mode == LineMode::BAUDOT && t.settings.marsMode && c == kBell;
    ReceiveFileWrite(t, c, marsBell ? '@' : c, r.PreviousCharacter);
  }
  int out = c;
  if ((c == kLf || c == kCr) && !t.settings.literalCrLf) {
    if (c == kLf && r.PreviousCharacter == kCr) {
      r.PreviousCharacter = kLf;  // the CR already gave the whole new line
      return;
    }
    if (c == kCr) {
      ReceiveWindowPut(t, kCr);
      if (t.printer.on) PrinterPut(t, kCr);
      out = kLf;
    }
  }
  r.PreviousCharacter = c;
  if (t.printer.on) PrinterPut(t, out);
  ReceiveWindowPut(t, out);
}

}  // namespace rtty
