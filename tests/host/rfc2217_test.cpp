// The Telnet COM-PORT client as a value: bytes and time in, bytes out.
#include "platform/host/lines/remote/rfc2217.h"

#include <gtest/gtest.h>

#include <string>

namespace platform::host::rfc2217 {
namespace {

// Takes ints so that constants, sums and values above 127 can share one list. The string gets its
// length from the list, so a 0 in the middle does not end it.
std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (const int b : bytes) s += static_cast<char>(b);
  return s;
}

// Turns B({255, 13}) into "FF 0D ", so a failed comparison prints readable bytes. The cast keeps a
// negative char from printing as FFFFFFFF, and buf just holds two digits, the space and the
// terminator.
std::string Hex(const std::string& s) {
  std::string out;
  char buf[4];
  for (const char c : s) {
    std::snprintf(buf, sizeof buf, "%02X ", static_cast<unsigned char>(c));
    out += buf;
  }
  return out;
}

// A client past the opening: the server agreed to everything.
struct Session {
  Client client;
  std::string data;
  // Output is thrown away twice, first the opening requests and then whatever the agreement drew,
  // so a test sees only the bytes it causes itself.
  void Open() {
    client.Start(0);
    client.TakeOutput();
    Feed(B({kIac, kDo, kOptComPort, kIac, kDo, kOptBinary, kIac, kWill, kOptBinary}));
    client.TakeOutput();
  }
  // Data piles up over calls. The default time 0 is the one Open() gave to Start, so no answer
  // time passes unless a test says so.
  void Feed(const std::string& in, std::int64_t now = 0) { client.Feed(in, now, data); }
  // Builds what the server would send: its command numbers are the client's plus kServerOffset.
  // The value is not escaped here, so a 255 in it would have to be given twice.
  std::string Answer(int command, std::initializer_list<int> value) {
    std::string s = B({kIac, kSb, kOptComPort, command + kServerOffset});
    for (const int v : value) s += static_cast<char>(v);
    return s + B({kIac, kSe});
  }
};

struct Rfc2217Agreed : testing::Test, Session {
  void SetUp() override { Open(); }
};

TEST(Rfc2217, OpeningAsksForComPortAndBinaryBothWays) {
  Client c;
  c.Start(0);
  EXPECT_EQ(Hex(c.TakeOutput()), Hex(B({kIac, kWill, 44, kIac, kWill, 0, kIac, kDo, 0})));
  // Having asked is not enough: comPort() stays false until the server's DO 44 arrives.
  EXPECT_FALSE(c.comPort());
}

TEST(Rfc2217, AnswersTheServersOptionRequests) {
  struct Case {
    const char* what;
    std::string in;
    std::string out;
  };
  // An answer is due only when the server changes something. WILL 0 grants what the client asked
  // and is met with silence, but the WONT 0 after it takes back an agreed option and draws DONT 0.
  // A WONT 0 with no agreement before it changes nothing and stays unanswered.
  const Case cases[] = {
      // Agreements to what we asked draw no answer: no negotiation loop.
      {"agrees", B({kIac, kDo, 44, kIac, kDo, 0, kIac, kWill, 0}), ""},
      {"repeats itself", B({kIac, kDo, 44, kIac, kDo, 44, kIac, kWill, 0, kIac, kWill, 0}), ""},
      {"offers SGA", B({kIac, kWill, kOptSga, kIac, kDo, kOptSga}), B({kIac, kDo, 3, kIac, kWill, 3})},
      {"echo and terminal type refused", B({kIac, kWill, 1, kIac, kDo, 24}), B({kIac, kDont, 1, kIac, kWont, 24})},
      {"drops binary after agreeing", B({kIac, kWill, 0, kIac, kWont, 0}), B({kIac, kDont, 0})},
      {"refusal of what we asked needs no answer", B({kIac, kDont, 0, kIac, kWont, 0}), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new client for each case, because the right answer depends on what was agreed before.
    Client client;
    client.Start(0);
    client.TakeOutput();
    std::string data;
    client.Feed(c.in, 0, data);
    EXPECT_EQ(Hex(client.TakeOutput()), Hex(c.out));
    EXPECT_EQ(data, "");
  }
}

TEST(Rfc2217, ServerRefusingComPortIsAnEvent) {
  Client c;
  c.Start(0);
  std::string data;
  c.Feed(B({kIac, kDont, 44}), 0, data);
  Event e;
  ASSERT_TRUE(c.TakeEvent(e));
  EXPECT_EQ(e, Event::kComPortRefused);
  EXPECT_FALSE(c.comPort());
  // Going far past the answer time shows that the timeout does not report the same refusal a
  // second time.
  c.Tick(10 * Client::kAnswerUs);
  EXPECT_FALSE(c.TakeEvent(e)) << "said once";
}

TEST(Rfc2217, ServerThatNeverAgreesIsAnEventOnce) {
  Client c;
  Event e;
  // The same client is started twice: the wait for an answer begins anew with each Start, but the
  // memory of having reported the refusal outlasts it.
  for (int connection = 0; connection < 2; ++connection) {
    c.Start(1000);
    EXPECT_EQ(c.NextDeadlineUs(), 1000 + Client::kAnswerUs);
    // The deadline itself already counts as too late: one microsecond earlier there is no event,
    // at exactly 1000 + kAnswerUs there is.
    c.Tick(1000 + Client::kAnswerUs - 1);
    EXPECT_FALSE(c.TakeEvent(e));
    c.Tick(1000 + Client::kAnswerUs);
    EXPECT_EQ(c.TakeEvent(e), connection == 0) << "said at the first connection only";
    if (connection == 0) {
      EXPECT_EQ(e, Event::kComPortRefused);
    }
    // -1 stands for no deadline. It must come back on the silent second pass too, or the caller
    // would keep waking for a wait that is over.
    EXPECT_EQ(c.NextDeadlineUs(), -1);
  }
  // One that agrees in time is no news.
  Client agreeing;
  agreeing.Start(0);
  std::string data;
  agreeing.Feed(B({kIac, kDo, 44}), 1000, data);
  agreeing.Tick(10 * Client::kAnswerUs);
  EXPECT_FALSE(agreeing.TakeEvent(e));
}

// Inside the subnegotiation IAC IAC is a value byte and must not be taken for the end; only the
// IAC SE after it closes the option. Taking it wrongly would spill option bytes into the data.
TEST_F(Rfc2217Agreed, DataBytesComeOutWithIacUndoubledAndNegotiationTakenOut) {
  // 255 doubled, a NOP and a stray subnegotiation of another option.
  Feed(B({'a', kIac, kIac, 'b', kIac, 241, 'c', kIac, kSb, 24, 1, kIac, kIac, kIac, kSe, 13, 0, 10}));
  EXPECT_EQ(Hex(data), Hex(B({'a', 255, 'b', 'c', 13, 0, 10})));  // binary: CR NUL stays
}

TEST_F(Rfc2217Agreed, EveryByteSplitAnywhereGivesTheSame) {
  const std::string in = B({'x', kIac, kIac, kIac, kSb, 44, 107, 0x30, kIac, kSe, 'y', kIac, kIac});
  // The parser state has to live in the client between calls. With the cut at 2 the first piece
  // ends in a lone IAC, and only the next piece shows that it was a doubled 255. The cuts at 0 and
  // at the full size also feed an empty piece.
  for (std::size_t cut = 0; cut <= in.size(); ++cut) {
    // A fresh session for each cut, since a modem state left by the cut before would hide a
    // failure.
    Session fresh;
    fresh.Open();
    fresh.Feed(in.substr(0, cut));
    fresh.Feed(in.substr(cut));
    EXPECT_EQ(Hex(fresh.data), Hex(B({'x', 255, 'y', 255}))) << "cut at " << cut;
    EXPECT_EQ(fresh.client.modemState(), 0x30);
  }
}

TEST(Rfc2217, CrTravelsAsCrNulOnlyAfterBinaryIsRefused) {
  Client c;
  c.Start(0);
  c.TakeOutput();
  std::string data;
  // Asked for and not yet answered: bytes go as they are.
  c.Send(13);
  c.Feed(B({13, 0}), 0, data);
  EXPECT_EQ(Hex(c.TakeOutput()), Hex(B({13})));
  EXPECT_EQ(Hex(data), Hex(B({13, 0})));
  data.clear();
  // DONT 0 settles the sending direction and WONT 0 the receiving one, and both hold for the bytes
  // right behind them in the same call: 13 0 shrinks to 13, while 13 10 passes unchanged.
  c.Feed(B({kIac, kDont, 0, kIac, kWont, 0, 'a', 13, 0, 'b', 13, 10}), 0, data);
  EXPECT_EQ(Hex(data), Hex(B({'a', 13, 'b', 13, 10})));
  c.Send(13);
  c.Send(255);
  EXPECT_EQ(Hex(c.TakeOutput()), Hex(B({13, 0, 255, 255})));
}

// With binary agreed a 13 goes out without a NUL after it; only the two 255s grow, so five bytes
// become seven.
TEST_F(Rfc2217Agreed, SentDataHasIacDoubled) {
  for (const int b : {0, 13, 255, 65, 255}) client.Send(static_cast<std::uint8_t>(b));
  EXPECT_EQ(Hex(client.TakeOutput()), Hex(B({0, 13, 255, 255, 'A', 255, 255})));
}

// The client's own direction: the command goes in without kServerOffset, unlike in
// Session::Answer. A 255 in the value must be written twice by the caller.
std::string Sb(int command, std::initializer_list<int> value) {
  std::string s = B({kIac, kSb, 44, command});
  for (const int v : value) s += static_cast<char>(v);
  return s + B({kIac, kSe});
}

TEST(Rfc2217, LineSettingsWaitForTheServersAgreementThenGoAllAtOnce) {
  Client c;
  c.Start(0);
  c.TakeOutput();
  // The last three flags are break, DTR and RTS, so only RTS is on. As control values that gives 6
  // for break off, 9 for DTR off and 11 for RTS on.
  LineRequest baudot{45, 5, kParityNone, kStopOneAndHalf, false, false, true};
  c.Request(baudot, 0);
  EXPECT_EQ(c.TakeOutput(), "");
  std::string data;
  c.Feed(B({kIac, kDo, 44}), 1000, data);
  // The speed travels as four bytes, highest first, so 45 becomes 0 0 0 45.
  EXPECT_EQ(Hex(c.TakeOutput()), Hex(Sb(1, {0, 0, 0, 45}) + Sb(2, {5}) + Sb(3, {1}) + Sb(4, {3}) + Sb(5, {6}) +
                                      Sb(5, {9}) + Sb(5, {11})));
  EXPECT_EQ(c.NextDeadlineUs(), 1000 + Client::kAnswerUs) << "the answers' time runs from when they were asked";
}

TEST_F(Rfc2217Agreed, OnlyWhatChangedIsSentAgain) {
  struct Step {
    LineRequest line;
    std::string out;
  };
  const LineRequest ascii{110, 7, kParitySpace, kStopTwo, false, false, false};
  LineRequest keyed = ascii;
  keyed.dtr = keyed.rts = true;
  LineRequest brk = keyed;
  brk.breakOn = true;
  LineRequest faster = brk;
  faster.baud = 0x1FF;  // a byte of 255 in the value is doubled
  LineRequest keepSpeed = faster;
  keepSpeed.baud = 0;  // no divisor: the speed is left alone
  keepSpeed.parity = kParityMark;
  // The order matters, as each step is compared with the one before it. No answer is ever fed, so
  // the comparison is with what was last requested, not with what the server confirmed.
  const Step steps[] = {
      {ascii, Sb(1, {0, 0, 0, 110}) + Sb(2, {7}) + Sb(3, {5}) + Sb(4, {2}) + Sb(5, {6}) + Sb(5, {9}) + Sb(5, {12})},
      {ascii, ""},
      {keyed, Sb(5, {8}) + Sb(5, {11})},
      {brk, Sb(5, {5})},
      {faster, Sb(1, {0, 0, 1, 255, 255})},
      {keepSpeed, Sb(3, {4})},
  };
  int i = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(i++);
    client.Request(s.line, 0);
    EXPECT_EQ(Hex(client.TakeOutput()), Hex(s.out));
  }
}

TEST_F(Rfc2217Agreed, AnswersAreTheLineTheServerRuns) {
  client.Request({45, 5, kParityNone, kStopTwo, false, false, false}, 0);
  const std::uint32_t before = client.takenGeneration();
  EXPECT_EQ(client.taken(), LineTaken{});
  EXPECT_FALSE(client.modemNotified());
  // The answers differ from the request on purpose, 50 for 45 and 8 for 5: taken() must show what
  // the server says it runs. The signature is to be swallowed without reaching the data.
  Feed(Answer(kSetBaudRate, {0, 0, 0, 50}) + Answer(kSetDataSize, {8}) + Answer(kSetParity, {1}) +
       Answer(kSetStopSize, {2}) + Answer(kNotifyModemState, {kModemCts | kModemDsr}) + Answer(kSignature, {'s'}));
  EXPECT_EQ(client.taken(), (LineTaken{50, 8, 1, 2}));
  EXPECT_GT(client.takenGeneration(), before);
  EXPECT_EQ(client.modemState(), kModemCts | kModemDsr);
  EXPECT_TRUE(client.modemNotified());
  EXPECT_EQ(data, "");
  // The three control commands are still unanswered here, so this speaks only for speed, data
  // size, parity and stop size.
  EXPECT_FALSE(client.LineAnswersPending());
  // The same answers again change nothing.
  const std::uint32_t now = client.takenGeneration();
  Feed(Answer(kSetBaudRate, {0, 0, 0, 50}));
  EXPECT_EQ(client.takenGeneration(), now);
  // A new speed: the old answer is no longer the line's until answered.
  client.Request({110, 5, kParityNone, kStopTwo, false, false, false}, 0);
  EXPECT_EQ(client.taken(), (LineTaken{0, 8, 1, 2}));
  EXPECT_TRUE(client.LineAnswersPending());
  Feed(Answer(kSetBaudRate, {0, 0, 0, 110}));
  EXPECT_EQ(client.taken(), (LineTaken{110, 8, 1, 2}));
  EXPECT_FALSE(client.LineAnswersPending());
}

// Empties the client's events while looking, so unwanted ones are dropped too and a later call
// sees only what came since.
bool HasEvent(Client& c, Event wanted) {
  bool seen = false;
  for (Event e; c.TakeEvent(e);) seen = seen || e == wanted;
  return seen;
}

TEST_F(Rfc2217Agreed, AnEndlessSubnegotiationIsDroppedSaidOnceAndWhatFollowsIsData) {
  // IAC SB COM-PORT and then a megabyte of anything but IAC SE, fed as a
  // socket would give it.
  Feed(B({kIac, kSb, kOptComPort, kNotifyModemState + kServerOffset}));
  // Holds no 255, so nothing in the flood can end the option. 256 chunks of 4096 make 1048576
  // bytes.
  const std::string chunk(4096, 'z');
  for (int i = 0; i < 256; ++i) {
    Feed(chunk);
    ASSERT_LE(client.SubnegotiationHeld(), Client::kMaxSubnegotiation);
  }
  Feed("HELLO");
  EXPECT_EQ(data.substr(data.size() - 5), "HELLO");
  // Past the cut, everything is data: nothing more is swallowed.
  EXPECT_GE(data.size() + Client::kMaxSubnegotiation, 256 * chunk.size() + 5);
  EXPECT_TRUE(HasEvent(client, Event::kOverlongOption));
  // A second one is not said again; answers after it are taken as ever.
  Feed(B({kIac, kSb, kOptComPort, 0}) + std::string(2 * Client::kMaxSubnegotiation, 'q'));
  EXPECT_FALSE(HasEvent(client, Event::kOverlongOption));
  // The overlong option was never closed by IAC SE, so this answer is understood only if the
  // parser went back to plain data by itself.
  Feed(Answer(kNotifyModemState, {kModemCts}));
  EXPECT_EQ(client.modemState(), kModemCts);
}

TEST(Rfc2217, OneAndAHalfStopBitsRefusedBecomesTwoAndIsSaidOnce) {
  const LineRequest baudot{45, 5, kParityNone, kStopOneAndHalf, false, false, false};
  const LineRequest ascii{110, 7, kParitySpace, kStopTwo, false, false, false};
  struct Case {
    const char* what;
    bool silent;  // the server says nothing, else it answers 1
  };
  // Both ways lead to the same fallback: an answer of 1 triggers it on arrival, silence triggers
  // it when the deadline is reached.
  for (const Case& c : {Case{"answers 1", false}, Case{"silent", true}}) {
    SCOPED_TRACE(c.what);
    Session a;
    a.Open();
    Client& client = a.client;
    client.Request(baudot, 1000);
    client.TakeOutput();
    if (!c.silent) {
      a.Feed(a.Answer(kSetStopSize, {1}), 2000);
    } else {
      EXPECT_EQ(client.NextDeadlineUs(), 1000 + Client::kAnswerUs);
      client.Tick(1000 + Client::kAnswerUs - 1);
      EXPECT_FALSE(HasEvent(client, Event::kStopFallback));
      client.Tick(1000 + Client::kAnswerUs);
    }
    EXPECT_EQ(Hex(client.TakeOutput()), Hex(Sb(4, {2})));
    EXPECT_TRUE(HasEvent(client, Event::kStopFallback));
    EXPECT_TRUE(client.stopFallback());
    // Back and forth between the modes: 2 is asked, never 1.5 again,
    // and the notice is not repeated.
    client.Request(ascii, 3000);
    // Stop size is sent for both requests though 2 goes out each time: what counts as a change is
    // the requested size, 1.5 against 2.
    client.Request(baudot, 3000);
    EXPECT_EQ(Hex(client.TakeOutput()), Hex(Sb(1, {0, 0, 0, 110}) + Sb(2, {7}) + Sb(3, {5}) + Sb(4, {2}) +
                                            Sb(1, {0, 0, 0, 45}) + Sb(2, {5}) + Sb(3, {1}) + Sb(4, {2})));
    client.Tick(3000 + 2 * Client::kAnswerUs);
    EXPECT_FALSE(HasEvent(client, Event::kStopFallback));
    // A new connection to the same server: asked again, not said again.
    client.Start(4000);
    a.Feed(B({kIac, kDo, 44}), 4000);
    a.Feed(a.Answer(kSetStopSize, {1}), 5000);
    EXPECT_TRUE(client.stopFallback());
    EXPECT_FALSE(HasEvent(client, Event::kStopFallback));
  }
}

TEST_F(Rfc2217Agreed, AFallbackJudgedLateHasItsWholeTimeFromWhenItGoesOut) {
  // The terminal judged the silence as of the deadline, but only after
  // reading a flood: the 2 it asks now goes out now, and its answer has its
  // whole time from now, not from the deadline.
  client.Request({45, 5, kParityNone, kStopOneAndHalf, false, false, false}, 0);
  client.TakeOutput();
  const std::int64_t late = Client::kAnswerUs + 3 * Client::kAnswerUs;
  // The first time is the one silence is judged by, the second is the present. With late at 4 *
  // kAnswerUs the next deadline is 5 * kAnswerUs; counted from the old deadline it would be 2 *
  // kAnswerUs, already past.
  client.Tick(Client::kAnswerUs, late);
  EXPECT_TRUE(HasEvent(client, Event::kStopFallback));
  EXPECT_EQ(Hex(client.TakeOutput()), Hex(Sb(4, {2})));
  EXPECT_EQ(client.NextDeadlineUs(), late + Client::kAnswerUs);
}

TEST_F(Rfc2217Agreed, OneAndAHalfTakenNeedsNoFallback) {
  client.Request({45, 5, kParityNone, kStopOneAndHalf, false, false, false}, 0);
  client.TakeOutput();
  Feed(Answer(kSetStopSize, {3}), 10);
  // The other commands stay unanswered and may raise events of their own, so the check looks for
  // the fallback alone.
  client.Tick(10 * Client::kAnswerUs);
  EXPECT_FALSE(HasEvent(client, Event::kStopFallback));
  EXPECT_FALSE(client.stopFallback());
  EXPECT_EQ(client.TakeOutput(), "");
  EXPECT_EQ(client.taken().stopSize, 3);
}

TEST_F(Rfc2217Agreed, UnansweredModemLineCommandsAreSaidOnce) {
  client.Request({45, 5, kParityNone, kStopTwo, false, true, true}, 0);
  // Answering all four settings leaves only the control commands open, so the event can come from
  // nothing else.
  Feed(Answer(kSetBaudRate, {0, 0, 0, 45}) + Answer(kSetDataSize, {5}) + Answer(kSetParity, {1}) +
       Answer(kSetStopSize, {2}));
  Event e;
  client.Tick(Client::kAnswerUs);
  ASSERT_TRUE(client.TakeEvent(e));
  EXPECT_EQ(e, Event::kNoModemLines);
  // Switching DTR and RTS off sends new control commands, which go unanswered as well, yet no
  // second event may follow.
  client.Request({45, 5, kParityNone, kStopTwo, false, false, false}, Client::kAnswerUs);
  client.Tick(3 * Client::kAnswerUs);
  EXPECT_FALSE(client.TakeEvent(e));
}

TEST_F(Rfc2217Agreed, AnsweredModemLineCommandsAreNotReported) {
  client.Request({45, 5, kParityNone, kStopTwo, false, true, true}, 0);
  // Only DTR on (8) and RTS on (11) are answered. Break off (6) stays open, and that alone must
  // not count as missing modem lines.
  Feed(Answer(kSetControl, {8}) + Answer(kSetControl, {11}));
  client.Tick(3 * Client::kAnswerUs);
  EXPECT_FALSE(HasEvent(client, Event::kNoModemLines));
}

TEST_F(Rfc2217Agreed, ANewConnectionStartsOverButKeepsTheLine) {
  const LineRequest line{50, 5, kParityNone, kStopTwo, false, true, false};
  client.Request(line, 0);
  Feed(Answer(kSetBaudRate, {0, 0, 0, 50}));
  client.Start(0);
  EXPECT_EQ(client.taken(), LineTaken{});
  EXPECT_FALSE(client.comPort());
  client.TakeOutput();
  // The server's agreement alone brings the whole line out again, without a new Request. Even the
  // speed of 50, answered on the old connection, is sent once more.
  Feed(B({kIac, kDo, 44}));
  EXPECT_EQ(Hex(client.TakeOutput()), Hex(Sb(1, {0, 0, 0, 50}) + Sb(2, {5}) + Sb(3, {1}) + Sb(4, {2}) + Sb(5, {6}) +
                                          Sb(5, {8}) + Sb(5, {12})));
}

}  // namespace
}  // namespace platform::host::rfc2217
