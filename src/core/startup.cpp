#include "core/startup.h"

#include "clock/clock_setup.h"
#include "clock/stamps.h"
#include "clock/status_clock.h"
#include "commands/function_keys.h"
#include "commands/receive_file.h"
#include "commands/transmit_file.h"
#include "core/error_trap.h"
#include "core/main_loop.h"
#include "core/parameter_file.h"
#include "core/station_id.h"
#include "core/terminal.h"
#include "line/transmit_window.h"
#include "screen/display.h"
#include "screen/waiting.h"

namespace rtty {

namespace {

struct TitleLine {
  int row, col40, col80;
  const char* text;
};

// The title screen; each line but the last ends with a line end.
constexpr TitleLine kTitle[] = {
    {10, 15, 35, "VELTANORISK"},
    {11, 15, 35, "Version 1.2G"},
    {13, 13, 33, "AMATEUR STATION"},
    {15, 18, 38, "LINUX"},
    {17, 1, 20, "BAUDOT AND ASCII RADIOTELETYPE TERMINAL"},
    {24, 1, 1, "Press any key to start"},
};

void TitleScreen(Terminal& t) {
  platform::CellGrid& g = t.io->Screen();
  for (size_t i = 0; i < std::size(kTitle); ++i) {
    const TitleLine& line = kTitle[i];
    Locate(t, line.row, t.ScreenWidth == 40 ? line.col40 : line.col80);
    Print(t, line.text);
    if (i + 1 < std::size(kTitle)) g.NewLine();
  }
}

// A step boundary of start-up once the keys are armed: recorded function
// keys run.
void Boundary(Terminal& t) {
  if (t.keys.armed) RunPendingKeyCommands(t);
}

}  // namespace

namespace {

// A cleared screen in the start-up colour, 7 on 0, with no cursor.
void ClearScreen(Terminal& t) {
  platform::CellGrid& g = t.io->Screen();
  g.SetColour(7, 0);
  g.ShowCursor(false);
  g.Clear();
}

// 60 blanks stay on one row of an 80-column screen and wrap onto the next
// on a 40-column one.
void FindScreenWidth(Terminal& t) {
  platform::CellGrid& g = t.io->Screen();
  const int row = g.row();
  Print(t, std::string(60, ' '));
  t.ScreenWidth = g.row() == row ? 80 : 40;
}

void ShowTitle(Terminal& t) {
  TitleScreen(t);
  TimedWait(t, 10);
  t.io->Screen().Clear();
}

// The settings and the parameter file. The error trap is off: errors only
// set FileOpenFailed, answered where the file is read.
void ReadSettings(Terminal& t) {
  t.errorTrapOn = false;
  SetDefaults(t.settings, t.serial.machineClock, t.serial.com1Base);
  LoadSettings(t);
}

// Everything a run changes goes back to its start value, and every file and
// the line are closed. What the parameter file set stays.
void ResetRunState(Terminal& t) {
  CloseEverything(t);
  t.serial.direction = Direction::Receive;
  t.serial.UnkeyPending = false;
  t.serial.keyed = false;
  t.serial.speedIndex = 0;
  t.printer = PrinterCopy{};
  t.keys.layer = KeyLayer::Second;
  t.keys.armed = false;
  // The transmit buffer is made anew: indices, entry and sender state.
  t.buffer = TransmitBuffer{};
  t.transmitFile = TransmitFile{};
  t.receiveFile = ReceiveFile{};
  t.swapped = false;
  t.RestartRequest = false;
  t.insertQueue.active = false;
  t.screen.messageShown = false;
}

// Both cursors to the top left of their windows.
void HomeCursors(Terminal& t) {
  t.receive.cursorRow = t.layout.receiveTop;
  t.receive.cursorColumn = 1;
  t.buffer.cursorRow = t.layout.transmitTop;
  t.buffer.cursorColumn = 1;
}

// The channel, keyed at once with XMIT, then the line mode and its first
// speed. The receive pattern follows even with XMIT, so the transmitter is
// off through the clock dialog; RestoreLine keys it again.
void OpenLine(Terminal& t) {
  OpenChannel(t);
  if (t.settings.startTransmitting) SwitchDirection(t);
  ApplyLineMode(t);
  SetModemLines(t, t.serial.receivePattern);
}

// F1 and F2 from here on. One layer switch selects the first layer, draws
// its labels and binds F3-F10. Presses made before (at the title, during
// the pause after the parameter file) stay queued and run, in order, at
// the next step boundary: a key the operator pressed while start-up went
// on is acted on, and whatever was typed for it then finds its prompt.
void ArmKeys(Terminal& t) {
  t.keys.armed = true;
  SwitchKeyLayer(t);
}

// After the clock dialog: the direction's keying and the speed go back on
// the line on a cleared screen.
void RestoreLine(Terminal& t) {
  t.io->Screen().SetColour(7, 0);
  t.io->Screen().Clear();
  ApplyDirection(t);
  ApplySpeedChecked(t);
}

void DrawWindows(Terminal& t) {
  BlankWindow(t, t.layout.receiveTop, t.layout.receiveBottom, t.layout.receive.fill);
  BlankWindow(t, t.layout.transmitTop, t.layout.transmitBottom, t.layout.transmit.fill);
  DrawTransmitCursor(t);
}

}  // namespace

void StartupToInitialise(Terminal& t) {
  ClearScreen(t);
  FindScreenWidth(t);
  ShowTitle(t);
  t.codeTables = CodeTables{};
  DiscoverPorts(t);
  ReadSettings(t);
  DeriveLinePatterns(t);
  t.layout = ComputeLayout(t.ScreenWidth, t.settings);
  LoadStationId(t);
  t.buffer.columns.fill(-1);
  FillCalendar(t.calendar);
}

void Initialise(Terminal& t) {
  ClearScreen(t);
  ResetRunState(t);
  OpenPrinterDevice(t);
  HomeCursors(t);
  RefreshKeyLabels(t);
  t.errorTrapOn = true;
  OpenLine(t);
  ArmKeys(t);
  Boundary(t);
  ClockSetup(t);
  Boundary(t);
  RestoreLine(t);
  Boundary(t);
  if (t.settings.sendPacketDate && t.settings.packetMode) SendPacketDateTime(t);
  Boundary(t);
  DrawWindows(t);
  Boundary(t);
  RestartElapsedTimer(t);
  // Keystrokes typed ahead are thrown away.
  t.io->DiscardKeys();
  RestoreStatusRow(t);
  Boundary(t);
}

ProgramEnd RunTerminal(Terminal& t, const std::string& commandTail) {
  t.CommandTail = commandTail.substr(0, 127);
  RestartKind kind = RestartKind::Full;
  try {
    for (;;) {
      if (kind == RestartKind::Full) StartupToInitialise(t);
      Initialise(t);
      kind = MainLoop(t);
      if (kind == RestartKind::Full) {
        CloseEverything(t);
        platform::Platform& io = *t.io;
        // A logger outside reads on where it stopped: the received text
        // keeps its positions through the restart.
        RemoteLink remote = std::move(t.remote);
        t = Terminal(io);
        t.remote = std::move(remote);
        t.RestartRequest = true;
      }
    }
  } catch (const ProgramEnd& end) {
    CloseEverything(t);
    platform::CellGrid& g = t.io->Screen();
    g.SetColour(7, 0);
    g.Clear();
    t.io->Present();
    return end;
  }
}

}  // namespace rtty
