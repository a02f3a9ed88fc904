#include "commands/remote_control.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/rig_state.h"
#include "fixture.h"

namespace rtty {
namespace {

using platform::RemoteAnswer;
using platform::RemoteBytes;
using platform::RemoteNil;
using platform::RemoteStrings;
using platform::RemoteValue;
using testing::TerminalFixture;

class RemoteControlTest : public ::testing::Test {
 protected:
  void SetUp() override { f.Start([](Settings& s) { s.mode = LineMode::ASCII; }); }

  // One call, run at the next step boundary; its answer.
  RemoteAnswer Call(const std::string& method, std::vector<RemoteValue> params = {}) {
    const std::uint64_t id = f.io.QueueRemoteCall(method, std::move(params));
    f.Passes(1);
    const auto it = f.io.remoteAnswers().find(id);
    EXPECT_NE(it, f.io.remoteAnswers().end()) << method << " was not answered in a pass";
    return it == f.io.remoteAnswers().end() ? RemoteAnswer::Fault("unanswered") : it->second;
  }
  RemoteValue Value(const std::string& method, std::vector<RemoteValue> params = {}) {
    const RemoteAnswer a = Call(method, std::move(params));
    EXPECT_FALSE(a.fault) << method << ": " << a.faultText;
    return a.value;
  }
  // Passes until the transmitter is back to receive with the buffer empty.
  void RunUntilUnkeyed() {
    for (int i = 0; i < 400000 && (f.t.serial.keyed || !f.t.buffer.Empty() || f.t.insertQueue.active); ++i)
      f.Passes(1);
  }
  bool TransmitWindowShows(const std::string& text) {
    for (int row = f.t.layout.transmitTop; row <= f.t.layout.transmitBottom; ++row)
      if (f.RowTrimmed(row).find(text) != std::string::npos) return true;
    return false;
  }

  TerminalFixture f;
};

TEST_F(RemoteControlTest, LoggerTextGoesOutAsTypedAndTheMarkUnkeysOnceItHasGone) {
  EXPECT_EQ(Value("main.get_trx_state"), RemoteValue(std::string("RX")));
  // As the logger sends a canned message: the text, the mark, then keying.
  Value("text.add_tx", {std::string("\nCQ TEST DE PA0XYZ ")});
  Value("text.add_tx", {std::string("^r")});
  Value("main.tx");
  EXPECT_EQ(Value("main.get_trx_state"), RemoteValue(std::string("TX")));
  f.Passes(50);
  EXPECT_TRUE(TransmitWindowShows("CQ TEST DE PA0XYZ"));
  RunUntilUnkeyed();
  EXPECT_EQ(Value("main.get_trx_state"), RemoteValue(std::string("RX")));
  // Enter's CR (doubled for a teleprinter) and LF, then the text; the mark sends nothing.
  EXPECT_EQ(f.io.LineOutput(), "\r\r\nCQ TEST DE PA0XYZ ");
  // Unkeyed only after the last character had started on the line.
  ASSERT_FALSE(f.io.mcrHistory().empty());
  EXPECT_EQ(f.io.mcrHistory().back() & 3, f.t.serial.receivePattern & 3);
  EXPECT_FALSE(f.t.serial.UnkeyPending);
}

TEST_F(RemoteControlTest, KeysTypedMeanwhileFollowTheLoggerText) {
  Value("text.add_tx", {std::string("TU 599")});
  f.io.TypeKeys("X");
  Value("main.tx");
  RunUntilUnkeyed();
  f.io.PressFunctionKey(2);
  for (int i = 0; i < 100000 && f.io.LineOutput().size() < 7; ++i) f.Passes(1);
  EXPECT_EQ(f.io.LineOutput(), "TU 599X");
}

TEST_F(RemoteControlTest, RxStopsTheMessageAndDropsWhatIsUnsent) {
  Value("text.add_tx", {std::string("RYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRY^r")});
  Value("main.tx");
  while (f.io.LineOutput().size() < 3) f.Passes(1);
  Value("main.rx");
  RunUntilUnkeyed();
  const std::string sent = f.io.LineOutput();
  EXPECT_LT(sent.size(), 10u);
  EXPECT_EQ(f.UnsentText(), "");
  EXPECT_EQ(Value("main.get_trx_state"), RemoteValue(std::string("RX")));
  // A second message starts clean: nothing of the first is left to go.
  f.io.ClearWrites();
  Value("text.add_tx", {std::string("AGN^r")});
  Value("main.tx");
  RunUntilUnkeyed();
  EXPECT_EQ(f.io.LineOutput(), "AGN");
  // main.rx while receiving changes nothing.
  Value("text.add_tx", {std::string("QRZ")});
  EXPECT_EQ(Value("main.rx"), RemoteValue(RemoteNil{}));
  f.Passes(10);
  EXPECT_EQ(f.UnsentText(), "QRZ");
  Value("text.clear_tx");
  EXPECT_EQ(f.UnsentText(), "");
}

TEST_F(RemoteControlTest, ReceivedTextReadsBackByPositionAsTheWindowShowsIt) {
  f.Passes(20);  // the start-up's new line
  const int start = std::get<int>(Value("text.get_rx_length"));
  Value("rx.get_data");  // what came before
  f.io.FeedLine("CQ DL1ABC\r\n");
  f.Passes(100);
  ASSERT_TRUE(testing::WindowShows(f, "CQ DL1ABC"));
  const int length = std::get<int>(Value("text.get_rx_length"));
  // A CR LF is one new line, as the window takes it.
  EXPECT_EQ(length - start, 10);
  EXPECT_EQ(Value("text.get_rx", {start, length - start}), RemoteValue(RemoteBytes{"CQ DL1ABC\n"}));
  EXPECT_EQ(Value("text.get_rx", {start + 3, 3}), RemoteValue(RemoteBytes{"DL1"}));
  EXPECT_EQ(Value("text.get_rx", {length, 50}), RemoteValue(RemoteBytes{}));
  EXPECT_EQ(Value("rx.get_data"), RemoteValue(RemoteBytes{"CQ DL1ABC\n"}));
  EXPECT_EQ(Value("rx.get_data"), RemoteValue(RemoteBytes{}));
  EXPECT_TRUE(Call("text.get_rx", {-1, 5}).fault);
}

TEST(ReceivedHistory, KeepsPositionsAfterItWraps) {
  ReceivedHistory h;
  const std::uint64_t n = ReceivedHistory::kCapacity + 1000;
  for (std::uint64_t i = 0; i < n; ++i) h.Put(static_cast<char>('a' + i % 26));
  EXPECT_EQ(h.Total(), n);
  const auto at = [](std::uint64_t i) { return static_cast<char>('a' + i % 26); };
  struct Case {
    std::uint64_t start, length;
    std::string want;
  };
  const Case cases[] = {
      {0, 10, ""},                                   // long gone
      {999, 3, std::string(1, at(1000)) + at(1001)},  // its start gone: the part still held
      {1000, 2, std::string(1, at(1000)) + at(1001)},
      {n - 2, 10, std::string(1, at(n - 2)) + at(n - 1)},
      {n, 5, ""},
      {n + 7, 5, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(h.Get(c.start, c.length), c.want) << c.start << "+" << c.length;
  EXPECT_EQ(h.Get(1000, ReceivedHistory::kCapacity * 2).size(), ReceivedHistory::kCapacity);
}

TEST_F(RemoteControlTest, FaultsForWhatCannotBeDone) {
  struct Case {
    const char* method;
    std::vector<RemoteValue> params;
  };
  const Case cases[] = {
      {"main.explode", {}},
      {"text.add_tx", {}},
      {"text.add_tx", {42}},
      {"text.add_tx", {std::string("caf\xC3\xA9")}},
      {"text.get_rx", {std::string("0"), 5}},
      {"log.set_call", {std::string(40, 'A')}},
      {"log.set_exchange", {std::string("599\x01")}},
      {"rig.set_frequency", {std::string("14080000")}},
      {"rig.set_frequency", {-5.0}},
      {"modem.set_carrier", {0}},
  };
  for (const Case& c : cases) EXPECT_TRUE(Call(c.method, c.params).fault) << c.method;
  EXPECT_EQ(f.UnsentText(), "");
  // The logger's text is bounded: what does not fit is refused whole.
  EXPECT_FALSE(Call("text.add_tx", {std::string(kRemoteTextLimit - 10, 'R')}).fault);
  EXPECT_TRUE(Call("text.add_tx", {std::string(50, 'Y')}).fault);
  // Controls never reach the keyboard's commands: Ctrl-S would ask on the status row.
  Value("text.clear_tx");
  Value("text.add_tx", {std::string("A\x13" "B\x12" "C\tD\r\n")});
  f.Passes(20);
  EXPECT_EQ(f.UnsentText(), "ABC D\r\n");
}

TEST_F(RemoteControlTest, CarrierMovesTheSoundLineTones) {
  // A line without tones of its own keeps what the logger says.
  EXPECT_EQ(Value("modem.get_carrier"), RemoteValue(2210));
  EXPECT_EQ(Value("modem.set_carrier", {1500}), RemoteValue(2210));
  EXPECT_EQ(Value("modem.get_carrier"), RemoteValue(1500));
  f.io.SetToneCentre(2210, 285, 3415);
  EXPECT_EQ(Value("modem.get_carrier"), RemoteValue(2210));
  EXPECT_EQ(Value("modem.set_carrier", {1000}), RemoteValue(2210));
  EXPECT_EQ(f.io.ToneCentreHz(), 1000);
  EXPECT_TRUE(Call("modem.set_carrier", {3900}).fault);
  EXPECT_EQ(Value("modem.get_carrier"), RemoteValue(1000));
}

TEST_F(RemoteControlTest, RigAndLogFieldsAreKept) {
  EXPECT_EQ(Value("rig.set_frequency", {14083000.0}), RemoteValue(0.0));
  EXPECT_EQ(f.t.rig.frequencyHz, 14083000);
  EXPECT_EQ(Value("rig.set_frequency", {7045000}), RemoteValue(14083000.0));
  Value("rig.set_mode", {std::string("USB")});
  EXPECT_EQ(f.t.rig.mode, "USB");
  Value("rig.set_modes", {RemoteStrings{"LSB", "USB", "RTTY"}});
  EXPECT_EQ(f.t.rig.modes, (std::vector<std::string>{"LSB", "USB", "RTTY"}));
  Value("log.set_call", {std::string("DL1ABC")});
  EXPECT_EQ(f.t.messages.QsoCall, "DL1ABC");  // the QSO ID call
  EXPECT_EQ(Value("log.get_call"), RemoteValue(std::string("DL1ABC")));
  Value("log.set_exchange", {std::string("599 014")});
  EXPECT_EQ(Value("log.get_exchange"), RemoteValue(std::string("599 014")));
  EXPECT_EQ(Value("log.get_serial_number"), RemoteValue(std::string()));
  Value("log.set_serial_number", {std::string("015")});
  EXPECT_EQ(Value("log.get_serial_number"), RemoteValue(std::string("015")));
}

// Under CAT the logger's rig calls move the rig itself; its next reading
// is what the status row shows and the log takes.
TEST_F(RemoteControlTest, RigCallsUnderCatMoveTheRig) {
  f.io.SetRig({true, 14083000, "LSB"});
  ReadRig(f.t);
  EXPECT_EQ(Value("rig.set_frequency", {7045000.0}), RemoteValue(14083000.0));
  EXPECT_EQ(f.io.Rig().dialHz, 7045000);
  Value("rig.set_mode", {std::string("USB")});
  EXPECT_EQ(f.io.Rig().mode, "USB");
  EXPECT_TRUE(Call("rig.set_mode", {std::string("NO SUCH MODE")}).fault);
  EXPECT_TRUE(Call("rig.set_frequency", {0.0}).fault);
  ReadRig(f.t);
  EXPECT_EQ(f.t.rig.dialHz, 7045000);
  EXPECT_EQ(f.t.rig.frequencyHz, 7045000 + 2125);  // USB: the mark above the dial
}

}  // namespace
}  // namespace rtty

namespace rtty {
namespace {

using platform::RemoteBytes;
using platform::RemoteValue;

// A full restart (the operator's, with a parameter file) makes the
// terminal anew; what a logger reads back is kept through it: the received
// text at the positions it had, where rx.get_data stopped, the logger's
// exchange. A logger that remembers a position reads on from there.
TEST(RemoteControlRestart, TheReceivedTextAndWhereTheLoggerStoppedOutliveAFullRestart) {
  testing::TerminalFixture f;
  f.io.WriteFile("PARMS.RTY", "TIME=UTC\r\nMODE=A\r\n");
  enum { Idle, Fed, Asked, Restarting, Restarted, FedAgain, AskedAgain, Quitting } stage = Idle;
  std::uint64_t before = 0, taken = 0, exchange = 0, length = 0, whole = 0, heldThrough = 0, afterData = 0,
                exchangeAfter = 0;
  int start = -1, lengthBefore = -1;
  const auto answered = [&](std::uint64_t id) { return f.io.remoteAnswers().count(id) != 0; };
  const auto answer = [&](std::uint64_t id) { return f.io.remoteAnswers().at(id).value; };
  f.io.onIdle = [&] {
    switch (stage) {
      case Idle:
        if (f.t.passCounter == 0) return;
        before = f.io.QueueRemoteCall("text.get_rx_length");
        f.io.FeedLine("CQ DL1ABC\r\n");
        stage = Fed;
        return;
      case Fed:
        if (!testing::WindowShows(f, "CQ DL1ABC")) return;
        length = f.io.QueueRemoteCall("text.get_rx_length");
        taken = f.io.QueueRemoteCall("rx.get_data");
        exchange = f.io.QueueRemoteCall("log.set_exchange", {std::string("599 14")});
        stage = Asked;
        return;
      case Asked:
        if (!answered(exchange)) return;
        start = std::get<int>(answer(before));
        lengthBefore = std::get<int>(answer(length));
        EXPECT_NE(std::get<RemoteBytes>(answer(taken)).bytes.find("CQ DL1ABC\n"), std::string::npos);
        f.io.PressFunctionKey(1);
        f.io.PressFunctionKey(5);
        stage = Restarting;
        return;
      case Restarting:
        // A full restart asks for the parameter file again.
        if (f.Row(1).rfind("ENTER THE NAME OF THE FILE", 0) != 0) return;
        f.io.TypeKeys("PARMS.RTY\r");
        stage = Restarted;
        return;
      case Restarted:
        if (f.t.passCounter == 0) return;
        f.io.FeedLine("DE PA0XYZ\r\n");
        stage = FedAgain;
        return;
      case FedAgain:
        if (!testing::WindowShows(f, "DE PA0XYZ")) return;
        whole = f.io.QueueRemoteCall("text.get_rx_length");
        heldThrough = f.io.QueueRemoteCall("text.get_rx", {start, lengthBefore - start});
        afterData = f.io.QueueRemoteCall("rx.get_data");
        exchangeAfter = f.io.QueueRemoteCall("log.get_exchange");
        stage = AskedAgain;
        return;
      case AskedAgain:
        if (!answered(exchangeAfter)) return;
        f.io.PressFunctionKey(5);
        f.io.TypeKeys("y");
        stage = Quitting;
        return;
      case Quitting:
        return;
    }
  };
  const ProgramEnd end = RunTerminal(f.t, " PARMS.RTY");
  EXPECT_EQ(end.status, 0);
  ASSERT_EQ(stage, Quitting);
  // The same text at the same positions.
  EXPECT_EQ(answer(heldThrough), RemoteValue(RemoteBytes{"CQ DL1ABC\n"}));
  EXPECT_GE(std::get<int>(answer(whole)), lengthBefore + 10);
  // rx.get_data goes on from where it stopped: nothing of before again.
  const std::string data = std::get<RemoteBytes>(answer(afterData)).bytes;
  EXPECT_EQ(data.find("DL1ABC"), std::string::npos) << data;
  EXPECT_NE(data.find("DE PA0XYZ\n"), std::string::npos) << data;
  EXPECT_EQ(answer(exchangeAfter), RemoteValue(std::string("599 14")));
}

}  // namespace
}  // namespace rtty
