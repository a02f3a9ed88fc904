/*
 * Checks how the line settings become UART register values, and how the line is keyed, drained,
 * read and written. Start programs the simulated UART; the tests then step speed, mode or
 * direction, or move bytes, and read back the divisor, lcr and mcr. A change to receive takes
 * effect in serial.direction at once, but the keying lines can stay up, with UnkeyPending set,
 * until a later main-loop pass finds the last character gone. A speed that yields no divisor ends
 * the program with ProgramEnd.
 */
#include "line/serial_line.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "config/settings.h"
#include "fixture.h"

namespace rtty {
namespace {

using testing::TerminalFixture;

// Looks at channel 1 only, so a test on another channel must read its UART directly.
int Divisor(TerminalFixture& f) { return f.io.uart(1).divisor; }
// The two low bits of the modem control register: 1 is DTR alone, 2 is RTS alone, 3 is both.
int KeyingLines(TerminalFixture& f) { return f.io.uart(1).mcr & 0x03; }
// The index is the function key's number, so 7 is the speed on F7 and 8 the mode on F8. Labels are
// padded to six characters, hence the blanks in the expected texts.
const std::string& Label(TerminalFixture& f, int n) { return f.t.keys.KeyLabels[static_cast<size_t>(n)]; }

TEST(SerialLine, StartUpProgramsBaudotAt46BaudAndReceives) {
  TerminalFixture f;
  f.Start();
  platform::Uart8250& u = f.io.uart(1);
  EXPECT_EQ(f.io.commOptions(), ":110,N,7,2,RS,CS0,DS0");
  EXPECT_EQ(f.io.mcrHistory().front(), 0x09);  // the channel's own DTR + OUT2
  EXPECT_EQ(u.lcr, 0x04);
  // The entry labelled 45.5 is computed from a whole 46 baud: 115200 / 46 = 2504.3, rounded to
  // 2504.
  EXPECT_EQ(u.divisor, 2504);
  // What the line carries: 7.5 bits at 115200 / 2504 baud, so characters
  // written back to back start 163 ms apart.
  f.io.ClearWrites();
  WriteByte(f.t, 1);
  WriteByte(f.t, 1);
  ASSERT_EQ(f.io.writes().size(), 2u);
  EXPECT_NEAR(static_cast<double>(f.io.writes()[1].startUs - f.io.writes()[0].startUs), 7.5e6 * 2504 / 115200, 2.0);
  EXPECT_EQ(u.ier, 0x0D);   // the channel's interrupts are back after the latch
  EXPECT_EQ(u.mcr, 0x08);   // OUT2 kept, DTR and RTS down
  EXPECT_EQ(Label(f, 7), "45.5  ");
  EXPECT_EQ(Label(f, 8), "BAUDOT");
  EXPECT_NE(f.Row(25).find("45.5  "), std::string::npos);

  SwitchDirection(f.t);
  EXPECT_EQ(f.t.serial.direction, Direction::Transmit);
  // Transmitting raises DTR and RTS (0x03) on top of the OUT2 bit (0x08) that must stay set for
  // interrupts.
  EXPECT_EQ(u.mcr, 0x0B);
}

TEST(SerialLine, HandshakeOpensWithRtsAndWaitsForCtsAndDsr) {
  TerminalFixture f;
  f.Start([](Settings& s) { s.handshake = true; });
  // Without RS, CS0 and DS0 the channel raises RTS itself and checks CTS and DSR, so the first mcr
  // value is 0x0B and not 0x09.
  EXPECT_EQ(f.io.commOptions(), ":110,N,7,2");
  EXPECT_EQ(f.io.mcrHistory().front(), 0x0B);
  // CTS and DSR never come: the channel's time-out stops the program.
  f.io.SetModemStatus(0x00);
  EXPECT_THROW(WriteByte(f.t, 'R'), ProgramEnd);
}

// F7 steps through the speed list of the mode, F8 switches the mode and
// starts at its first speed: after each key the labels, the divisor and
// the line control register agree.
TEST(SerialLine, SpeedAndModeKeysProgramTheUart) {
  struct Step {
    void (*key)(Terminal&);  // none: as start-up leaves it
    LineMode mode;
    const char* modeLabel;
    const char* speedLabel;
    int divisor;
    int lcr;
  };
  constexpr auto B = LineMode::BAUDOT;
  constexpr auto A = LineMode::ASCII;
  struct Case {
    const char* name;
    std::function<void(Settings&)> configure;
    std::vector<Step> steps;
  };
  const std::vector<Case> cases = {
      {"F7 cycles the Baudot speeds",
       {},
       {{nullptr, B, "BAUDOT", "45.5  ", 2504, 0x04},
        {NextSpeed, B, "BAUDOT", "50.0  ", 2304, 0x04},
        {NextSpeed, B, "BAUDOT", "56.9  ", 2021, 0x04},
        {NextSpeed, B, "BAUDOT", "74.2  ", 1557, 0x04},
        {NextSpeed, B, "BAUDOT", "45.5  ", 2504, 0x04},
        {NextSpeed, B, "BAUDOT", "50.0  ", 2304, 0x04}}},
      {"F8 switches the mode and starts at the first speed",
       {},
       {{NextSpeed, B, "BAUDOT", "50.0  ", 2304, 0x04},
        {NextLineMode, A, "ASCII ", "110   ", 1047, 0x3E},
        {NextSpeed, A, "ASCII ", "100   ", 1152, 0x3E},
        {NextSpeed, A, "ASCII ", "200   ", 576, 0x3E},
        {NextSpeed, A, "ASCII ", "300   ", 384, 0x3E},
        {NextSpeed, A, "ASCII ", "400   ", 288, 0x3E},
        {NextSpeed, A, "ASCII ", "1200  ", 96, 0x3E},
        {NextSpeed, A, "ASCII ", "110   ", 1047, 0x3E},
        {NextLineMode, B, "BAUDOT", "45.5  ", 2504, 0x04}}},
      {"ASCII uses the line control setting",
       [](Settings& s) {
         s.mode = LineMode::ASCII;
         s.asciiLineControl = 0x03;
       },
       {{nullptr, A, "ASCII ", "110   ", 1047, 0x03}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalFixture f;
    f.Start(c.configure);
    // The steps run on one terminal, each from the state the last one left. In the second case F8
    // leaves Baudot at 50.0 and returns at 45.5: the old speed is not remembered.
    for (const Step& s : c.steps) {
      if (s.key) s.key(f.t);
      SCOPED_TRACE(s.speedLabel);
      EXPECT_EQ(f.t.settings.mode, s.mode);
      EXPECT_EQ(Label(f, 8), s.modeLabel);
      EXPECT_EQ(Label(f, 7), s.speedLabel);
      // The two keys are compared as one piece of row 25, such as "745.5   8BAUDOT", so their
      // order and padding count as well.
      const std::string keys78 = std::string("7") + s.speedLabel + " 8" + s.modeLabel;
      EXPECT_NE(f.Row(25).find(keys78), std::string::npos) << f.Row(25);
      EXPECT_EQ(Divisor(f), s.divisor);
      EXPECT_EQ(f.io.uart(1).lcr, s.lcr);  // DLAB closed again
    }
  }
}

// The divisor is clock / baud rounded to the nearest whole number, and 0 means there is none. At
// 115200, 4 baud gives 28800 and is accepted, while 3 baud would give 38400 and is refused,
// although that fits in 16 bits. 230401 baud falls just short of one half and rounds to 0.
TEST(SerialLine, Divisors) {
  const struct {
    float clock;
    int baud, divisor;
  } cases[] = {
      {115200.0f, 110, 1047},   {115200.0f, 100, 1152},   {115200.0f, 200, 576},   {115200.0f, 300, 384},
      {115200.0f, 400, 288},    {115200.0f, 1200, 96},    {115200.0f, 46, 2504},   {115200.0f, 50, 2304},
      {115200.0f, 57, 2021},    {115200.0f, 74, 1557},    {111860.625f, 110, 1017}, {111860.625f, 100, 1119},
      {111860.625f, 200, 559},  {111860.625f, 300, 373},  {111860.625f, 400, 280}, {111860.625f, 1200, 93},
      {111860.625f, 46, 2432},  {111860.625f, 50, 2237},  {111860.625f, 57, 1962}, {111860.625f, 74, 1512},
      {125000.0f, 46, 2717},    {115200.0f, 4, 28800},    {1000.0f, 400, 3},       // 2.5 rounds up
      // No divisor: nothing to divide by, too slow, or faster than the UART.
      {115200.0f, 0, 0},        {115200.0f, -46, 0},      {115200.0f, 3, 0},       {115200.0f, 230401, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(SpeedDivisor(c.clock, c.baud), c.divisor) << c.clock << " " << c.baud;
}

TEST(SerialLine, CrystalAndPcJrClocksChangeTheDivisor) {
  TerminalFixture xtal;
  xtal.Start([](Settings& s) { s.uartClock = 125000.0f; });
  EXPECT_EQ(Divisor(xtal), 2717);

  TerminalFixture jr;
  // The model byte must be set before Start, which picks the clock from it: 111860.625 / 46 =
  // 2431.75, so 2432.
  jr.io.SetModelByte(0xFD);
  jr.Start();
  EXPECT_EQ(jr.t.settings.uartClock, 111860.625f);
  EXPECT_EQ(Divisor(jr), 2432);
}

TEST(SerialLine, ParameterFileCrystalAndKeyingLines) {
  TerminalFixture f;
  // The file has to exist before Start reads it. XTAL=2 gives the same divisor as a clock of
  // 125000.
  f.io.WriteFile("PARMS.RTY", "XTAL=2\r\nRTS=10\r\n");
  f.Start();
  EXPECT_EQ(Divisor(f), 2717);
  EXPECT_EQ(KeyingLines(f), 2);  // RTS up while receiving
  SwitchDirection(f.t);
  EXPECT_EQ(KeyingLines(f), 1);  // only DTR while transmitting
}

TEST(SerialLine, ASpeedWithoutDivisorIsAFatalStop) {
  for (int baud : {0, 3}) {
    TerminalFixture f;
    // Caught by hand because the exit status and the report are checked too, not just that the
    // program stopped.
    try {
      f.Start([baud](Settings& s) { s.baudotSpeeds[0].baud = baud; });
      ADD_FAILURE() << "no stop at " << baud;
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.status, 1);
      EXPECT_NE(end.report.find("error 5)"), std::string::npos) << end.report;
    }
  }
  // Also when F7 reaches such an entry.
  TerminalFixture f;
  // The first entry is left usable, so start-up succeeds and the stop comes from the step to the
  // second.
  f.Start([](Settings& s) { s.baudotSpeeds[1].baud = 0; });
  EXPECT_THROW(NextSpeed(f.t), ProgramEnd);
}

TEST(SerialLine, AnEmptyListLeavesTheLineAsItIs) {
  TerminalFixture f;
  f.Start();
  // With nothing to choose from, the index is 0 and the label goes blank, but the divisor and line
  // control programmed earlier stay in force.
  f.t.settings.baudotSpeeds.clear();
  NextSpeed(f.t);
  EXPECT_EQ(f.t.serial.speedIndex, 0);
  EXPECT_EQ(Label(f, 7), "      ");
  EXPECT_EQ(Divisor(f), 2504);
  EXPECT_EQ(f.io.uart(1).lcr, 0x04);
}

TEST(SerialLine, SpeedIndexPastTheListStartsAgain) {
  TerminalFixture f;
  f.Start();
  // The Baudot list has four speeds, so index 7 is past its end and falls back to the first.
  f.t.serial.speedIndex = 7;
  ApplySpeedChecked(f.t);
  EXPECT_EQ(f.t.serial.speedIndex, 0);
  EXPECT_EQ(Divisor(f), 2504);
}

// The register writes of a speed change, in order, on an otherwise
// ordinary virtual machine.
class RecordingPlatform : public platform::VirtualPlatform {
 public:
  struct Access {
    bool out;
    std::uint16_t port;
    std::uint8_t value;
    // Lets the test compare the whole log with the expected list in one step.
    bool operator==(const Access&) const = default;
  };
  std::uint8_t PortIn(std::uint16_t port) override {
    const std::uint8_t v = VirtualPlatform::PortIn(port);
    // The read is forwarded first because the log needs the value it returned.
    log.push_back({false, port, v});
    return v;
  }
  void PortOut(std::uint16_t port, std::uint8_t value) override {
    log.push_back({true, port, value});
    VirtualPlatform::PortOut(port, value);
  }
  std::vector<Access> log;
};

TEST(SerialLine, SpeedIsProgrammedThroughTheLatchInOrder) {
  RecordingPlatform io;
  Terminal t(io);
  SetDefaults(t.settings, 115200.0f, 0x3F8);
  DeriveLinePatterns(t);
  // Set on the UART object and not through the ports, so the log holds nothing but the accesses of
  // ApplySpeed.
  io.uart(1).ier = 0x0D;
  io.uart(1).lcr = 0x04;
  ApplySpeed(t);
  using A = RecordingPlatform::Access;
  // While DLAB is set, 0x3F8 and 0x3F9 address the divisor latch instead of the data and interrupt
  // registers. The interrupt mask must therefore be saved before DLAB goes on and written back
  // after it goes off. The divisor goes out low byte first: 9 * 256 + 200 = 2504.
  const std::vector<A> expected = {
      {false, 0x3F9, 0x0D}, {true, 0x3F9, 0x00},                        // save and clear interrupts
      {false, 0x3FB, 0x04}, {true, 0x3FB, 0x84},                        // DLAB on
      {true, 0x3F8, 200},   {true, 0x3F9, 9},                           // 2504
      {false, 0x3FB, 0x84}, {true, 0x3FB, 0x04}, {true, 0x3F9, 0x0D},   // DLAB off, interrupts back
  };
  EXPECT_EQ(io.log, expected);
}

TEST(SerialLine, KeyingPatternsFromRtsAndDtr) {
  const struct {
    int rts, dtr, receive, transmit;
  } cases[] = {
      {1, 1, 0, 3}, {10, 1, 2, 1}, {11, 11, 3, 3}, {0, 0, 0, 0}, {10, 10, 3, 0}, {0, 1, 0, 1}, {-3, 1, 0, 1},
  };
  for (const auto& c : cases) {
    TerminalFixture f;
    f.Start([&](Settings& s) {
      s.rtsMode = c.rts;
      s.dtrMode = c.dtr;
    });
    SCOPED_TRACE(std::to_string(c.rts) + "/" + std::to_string(c.dtr));
    EXPECT_EQ(KeyingLines(f), c.receive);
    SwitchDirection(f.t);
    EXPECT_EQ(KeyingLines(f), c.transmit);
    EXPECT_EQ(f.io.uart(1).mcr & 0xFC, 0x08);  // the channel's OUT2 untouched
  }
}

TEST(SerialLine, KeyUpHoldsUntilTheSecondTurnsAndResetsTheShift) {
  TerminalFixture f;
  f.Start();
  f.t.buffer.shift = ShiftSent::Figures;
  // Cleared here so that finding it true below shows KeyUp set it.
  f.t.NewLineRequest = false;
  const std::int64_t before = f.io.NowUs();
  const int second = f.io.Now().second;
  KeyUp(f.t);
  // KeyUp returns when the clock's second changes, so the wait depends on where in the second it
  // began and is at most one full second.
  EXPECT_NE(f.io.Now().second, second);
  EXPECT_LE(f.io.NowUs() - before, 1'000'000);
  EXPECT_EQ(f.t.buffer.shift, ShiftSent::None);
  EXPECT_TRUE(f.t.NewLineRequest);
  EXPECT_EQ(Label(f, 2), "XMIT N");
}

TEST(SerialLine, UnkeyWaitsForTheLastCharacterToLeave) {
  TerminalFixture f;
  f.Start();
  SwitchDirection(f.t);
  f.t.NewLineRequest = false;
  WriteByte(f.t, 0x1F);
  // One 5-bit frame at 46 baud: 7.5 bits, about 163 ms.
  SwitchDirection(f.t);
  EXPECT_EQ(f.t.serial.direction, Direction::Receive);
  EXPECT_TRUE(f.t.serial.UnkeyPending);
  EXPECT_EQ(KeyingLines(f), 3);
  f.io.Advance(100'000);
  // About 63 ms of the frame are still to go. Unkey does not wait for them: it returns with the
  // lines up and the request pending, since dropping them now would cut off the character.
  Unkey(f.t);
  EXPECT_TRUE(f.t.serial.UnkeyPending);
  EXPECT_EQ(KeyingLines(f), 3);
  EXPECT_FALSE(f.t.NewLineRequest);
  // The main loop retries on each pass until the frame is out.
  f.Passes(30);
  EXPECT_FALSE(f.t.serial.UnkeyPending);
  EXPECT_EQ(KeyingLines(f), 0);
  EXPECT_EQ(Label(f, 2), "RECV N");
  EXPECT_TRUE(f.io.writes().back().mcr & 0x03);  // the byte went out keyed
}

TEST(SerialLine, KeyingAgainDuringTheDrainCancelsTheUnkey) {
  TerminalFixture f;
  f.Start();
  SwitchDirection(f.t);
  WriteByte(f.t, 0x1F);
  SwitchDirection(f.t);
  ASSERT_TRUE(f.t.serial.UnkeyPending);
  // If the pending request survived this, one of the passes below would drop the keying lines in
  // the middle of the new transmission.
  SwitchDirection(f.t);  // back to transmit before the drain ended
  EXPECT_FALSE(f.t.serial.UnkeyPending);
  f.Passes(30);
  EXPECT_EQ(f.t.serial.direction, Direction::Transmit);
  EXPECT_EQ(KeyingLines(f), 3);
}

TEST(SerialLine, ReadByteSkipsLineErrorsWithoutBlocking) {
  TerminalFixture f;
  f.Start();
  std::uint8_t byte = 0;
  f.io.FeedLineError();
  f.io.FeedLine("AB");
  // The error spoils the byte fed next: A is dropped, and the same call goes on to return B.
  ASSERT_TRUE(ReadByte(f.t, byte));
  EXPECT_EQ(byte, 'B');
  // A bad byte with nothing after it: the step gives up.
  f.io.FeedLineError();
  f.io.FeedLine("C");
  EXPECT_FALSE(ReadByte(f.t, byte));
  EXPECT_FALSE(InputWaiting(f.t));
  // An overflow is reported once, then the queue is read on.
  f.io.SetInputQueueLimit(2);
  // Only two bytes fit, so Z is lost; X and Y must still come out in order.
  f.io.FeedLine("XYZ");
  ASSERT_TRUE(ReadByte(f.t, byte));
  EXPECT_EQ(byte, 'X');
  ASSERT_TRUE(ReadByte(f.t, byte));
  EXPECT_EQ(byte, 'Y');
  EXPECT_FALSE(f.t.screen.messageShown);  // retried silently
  // Nothing waiting at all: no byte, and no stop.
  EXPECT_FALSE(ReadByte(f.t, byte));
}

TEST(SerialLine, WriteBytesSendsInOrderWithoutLineEnd) {
  TerminalFixture f;
  f.Start();
  f.io.ClearWrites();
  WriteBytes(f.t, std::string("RY\x1F", 3));
  EXPECT_EQ(f.io.LineOutput(), std::string("RY\x1F", 3));
  // Each byte waits for the one before it to leave the holding register.
  const auto& w = f.io.writes();
  EXPECT_LT(w[0].startUs, w[1].startUs);
  EXPECT_LT(w[1].startUs, w[2].startUs);
}

TEST(SerialLine, PacketSettingsKeepBothLinesUpAndRun8N1) {
  TerminalFixture f;
  f.Start([](Settings& s) {
    s.packetMode = true;
    s.mode = LineMode::ASCII;
    s.asciiLineControl = 0x03;
    // Mode 11 raises a line in both directions, so the change to receive below leaves DTR and RTS
    // as they were.
    s.rtsMode = s.dtrMode = 11;
    s.startTransmitting = true;
  });
  EXPECT_EQ(f.t.serial.direction, Direction::Transmit);
  EXPECT_EQ(f.io.uart(1).lcr, 0x03);
  EXPECT_EQ(KeyingLines(f), 3);
  SwitchDirection(f.t);
  EXPECT_EQ(KeyingLines(f), 3);
}

TEST(SerialLine, RawControlKeyWritesWhileReceiving) {
  TerminalFixture f;
  f.Start();
  f.io.ClearWrites();
  f.io.TypeAlt(19);  // Alt+R
  f.Passes(1);
  // Alt+R sends the control code of R, the 18th letter, which is 0x12. It goes out with both
  // keying lines down, as the program is still receiving.
  EXPECT_EQ(f.io.LineOutput(), "\x12");
  EXPECT_EQ(f.io.writes().front().mcr & 0x03, 0);
}

TEST(SerialLine, SecondChannelAndAnotherPortBase) {
  TerminalFixture f;
  f.Start([](Settings& s) {
    s.comChannel = 2;
    // The port base is a setting of its own, given here together with the channel number.
    s.portBase = 0x2F8;
  });
  EXPECT_EQ(f.io.openedChannel(), 2);
  EXPECT_EQ(f.t.serial.channelName, "COM2");
  EXPECT_EQ(f.io.uart(2).divisor, 2504);
  EXPECT_EQ(f.io.uart(2).lcr, 0x04);
}

}  // namespace
}  // namespace rtty
