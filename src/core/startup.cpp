#include "core/startup.h"

#include "clock/clock_setup.h"
#include "clock/stamps.h"
#include "clock/status_clock.h"
#include "commands/function_keys.h"
#include "commands/receive_file.h"
#include "commands/transmit_file.h"
#include "config/parameter_file.h"
#include "config/station_id.h"
#include "core/error_trap.h"
#include "core/main_loop.h"
#include "core/terminal.h"
#include "screen/display.h"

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

// A step boundary of start-up from step 25 on: recorded function keys run.
void Boundary(Terminal& t) {
  if (t.keys.armed) RunPendingKeyCommands(t);
}

}  // namespace

void WaitALittle(Terminal& t) {
  t.io->Present();
  if (t.io->StopRequested()) throw ProgramEnd{-1, ""};
  t.io->Idle();
}

void TimedWait(Terminal& t, int seconds) {
  const int target = (ReadClockSeconds(t).field + seconds) % 60;
  for (;;) {
    if (!t.io->ReadKey().none()) return;
    if (ReadClockSeconds(t).field == target) return;
    WaitALittle(t);
  }
}

void StartupToInitialise(Terminal& t) {
  platform::CellGrid& g = t.io->Screen();
  // 3. Screen: colour 7 on 0, cleared.
  g.SetColour(7, 0);
  g.ShowCursor(false);
  g.Clear();
  // 4. Width: 60 blanks wrap onto the next row on a 40-column screen.
  const int row = g.row();
  Print(t, std::string(60, ' '));
  t.ScreenWidth = g.row() == row ? 80 : 40;
  // 5-6. Title screen.
  TitleScreen(t);
  TimedWait(t, 10);
  g.Clear();
  // 7-8.
  t.codeTables = CodeTables{};
  DiscoverPorts(t);
  // 9-12. Settings and the parameter file; errors only set FileOpenFailed.
  t.errorTrapOn = false;
  SetDefaults(t.settings, t.serial.machineClock, t.serial.com1Base);
  LoadSettings(t);
  // 13-15.
  DeriveLinePatterns(t);
  t.layout = ComputeLayout(t.ScreenWidth, t.settings);
  LoadStationId(t);
  t.buffer.columns.fill(-1);
  FillCalendar(t.calendar);
}

void Initialise(Terminal& t) {
  platform::CellGrid& g = t.io->Screen();
  // 16. Clear and reset the run state; close everything.
  g.SetColour(7, 0);
  g.ShowCursor(false);
  g.Clear();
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
  // 17. Printer.
  OpenPrinterDevice(t);
  // 18. Cursors.
  t.receive.cursorRow = t.layout.receiveTop;
  t.receive.cursorColumn = 1;
  t.buffer.cursorRow = t.layout.transmitTop;
  t.buffer.cursorColumn = 1;
  // 19. Key labels.
  RefreshKeyLabels(t);
  // 20. The error trap from here on.
  t.errorTrapOn = true;
  // 21-24. The serial channel, line mode and speed, receive pattern.
  OpenChannel(t);
  if (t.settings.startTransmitting) SwitchDirection(t);
  ApplyLineMode(t);
  SetModemLines(t, t.serial.receivePattern);
  // 25. Function keys. Presses made before they were armed are not kept.
  while (t.io->NextFunctionKey() != 0) {
  }
  t.keys.armed = true;
  SwitchKeyLayer(t);
  Boundary(t);
  // 26. Clock.
  ClockSetup(t);
  Boundary(t);
  // 27.
  g.SetColour(7, 0);
  g.Clear();
  ApplyDirection(t);
  ApplySpeedChecked(t);
  Boundary(t);
  // 28.
  if (t.settings.sendPacketDate && t.settings.packetMode) SendPacketDateTime(t);
  Boundary(t);
  // 29-30. Windows and the transmit cursor.
  BlankWindow(t, t.layout.receiveTop, t.layout.receiveBottom, t.layout.receive.fill);
  BlankWindow(t, t.layout.transmitTop, t.layout.transmitBottom, t.layout.transmit.fill);
  DrawTransmitCursor(t);
  Boundary(t);
  // 31.
  RestartElapsedTimer(t);
  // 32. Keystrokes typed ahead are thrown away.
  t.io->DiscardKeys();
  // 33.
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
        t = Terminal(io);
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
