// CAT links against a real rigctld with hamlib's dummy rig (straight, and
// through hamlib's own client of it), sharing the PTT's link, and against
// far ends that answer nonsense or nothing.
#include "platform/host/lines/ptt/cat_factory.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "host/ptt_rigctld.h"
#include "host/tcp_peer.h"
#include "host/wait_loop.h"

namespace platform::host {
namespace {

using rtty::testing::Rigctld;

TEST(CatSpec, TheFormsOfThePttsRigKinds) {
  struct Case {
    const char* text;
    bool ok;
    const char* error;
  };
  const Case cases[] = {
      {"rigctld", true, ""},
      {"rigctld:radio.lan:4532", true, ""},
      {"rig:2:127.0.0.1:4532", true, ""},
      {"none", false, "--cat takes rigctld[:HOST:PORT] or rig:MODEL:DEVICE, not 'none'"},
      {"/dev/ttyUSB0:rts", false, "--cat takes rigctld[:HOST:PORT] or rig:MODEL:DEVICE, not '/dev/ttyUSB0:rts'"},
      {"rigctld:host:0", false, "--cat rigctld:HOST:PORT needs a port from 1 to 65535, not '0'"},
      {"rig:ic7300:/dev/ttyUSB0", false, "--cat rig:MODEL:DEVICE needs hamlib's rig model number"},
      {"rig:3073", false, "--cat rig:MODEL:DEVICE needs the rig's device after the model"},
      {"rig:2:127.0.0.1:0", false, "--cat rig:MODEL:HOST:PORT needs a port from 1 to 65535, not '0'"},
      {"rigctld:4532", false, "--cat rigctld:HOST:PORT needs a host and a port, not 'rigctld:4532'"},
      {"ttyUSB0:rts", false, "--cat takes rigctld[:HOST:PORT] or rig:MODEL:DEVICE, not 'ttyUSB0:rts'"},
      {"", false, "--cat takes rigctld[:HOST:PORT] or rig:MODEL:DEVICE, not ''"},
  };
  for (const Case& c : cases) {
    PttSpec spec;
    std::string error;
    EXPECT_EQ(ParseCatSpec(c.text, spec, error), c.ok) << c.text;
    EXPECT_EQ(error.substr(0, std::string(c.error).size()), c.error) << c.text;
  }
  // One link serves both only for the same rig named the same way.
  EXPECT_TRUE(CatSharesPtt("rigctld", "rigctld:127.0.0.1:4532"));
  EXPECT_TRUE(CatSharesPtt("rig:3073:/dev/ttyUSB0", "rig:3073:/dev/ttyUSB0"));
  EXPECT_FALSE(CatSharesPtt("rigctld:127.0.0.1:4533", "rigctld"));
  EXPECT_FALSE(CatSharesPtt("rig:3073:/dev/ttyUSB0", "rig:3073:/dev/ttyUSB1"));
  EXPECT_FALSE(CatSharesPtt("rigctld", "/dev/ttyUSB0:rts"));
  EXPECT_FALSE(CatSharesPtt("", ""));
}

class RigctldCat : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!Rigctld::Installed()) GTEST_SKIP() << "rigctld is not installed";
#ifdef RTTY_HAMLIB_MISSING
    if (std::string(GetParam()).rfind("rig:", 0) == 0) GTEST_SKIP() << "built without hamlib";
#endif
    ASSERT_TRUE(rig.Start());
  }
  std::string Spec() const { return GetParam() + rig.port(); }
  Rigctld rig;
};

TEST_P(RigctldCat, ReadsTheRigMovesItAndRidesOutARigctldThatGoes) {
  CatLink link;
  std::string error;
  ASSERT_TRUE(OpenCat(Spec(), "", link, error)) << error;
  ASSERT_TRUE(link.cat);
  EXPECT_FALSE(link.ptt);
  Cat& cat = *link.cat;
  Loop loop{cat};
  // The dummy rig starts on 145 MHz FM.
  ASSERT_TRUE(loop.Until(20, [&] { return cat.DialHz() == 145000000 && cat.Mode() == "FM"; }));
  // Turned by someone else: read within about a second.
  ASSERT_EQ(rig.Ask("F 7040000\n"), "RPRT 0\n");
  ASSERT_TRUE(loop.Until(20, [&] { return cat.DialHz() == 7040000; }));
  // Asked from here: the rig goes there, and the reading follows.
  cat.SetFrequency(14083000);
  cat.SetMode("USB");
  ASSERT_TRUE(loop.Until(20, [&] { return cat.DialHz() == 14083000 && cat.Mode() == "USB"; }));
  EXPECT_EQ(rig.Ask("f\n"), "14083000\n");
  EXPECT_TRUE(loop.notices.empty()) << loop.notices[0];

  // rigctld goes: said, the dial no longer known, tried again quietly.
  rig.Stop();
  ASSERT_TRUE(loop.Until(20, [&] { return !loop.notices.empty() && cat.DialHz() == 0; }));
  EXPECT_EQ(loop.notices[0].rfind("CAT: ", 0), 0u) << loop.notices[0];
  loop.wakes = 0;
  loop.Until(2.5, [] { return false; });
  EXPECT_LT(loop.wakes, 500) << "a spin";
  EXPECT_EQ(loop.notices.size(), 1u) << loop.notices.back();
  // Back (a fresh dummy rig, on 145 MHz again): said, and read again.
  ASSERT_TRUE(rig.Start());
  ASSERT_TRUE(loop.Until(20, [&] { return cat.DialHz() == 145000000; }));
  EXPECT_TRUE(loop.Until(5, [&] { return loop.Said("ANSWERS AGAIN"); })) << loop.notices.back();
}

TEST_P(RigctldCat, SharedWithThePttOneConnectionKeysAndReadsTheRig) {
  const std::string spec = Spec();
  CatLink link;
  std::string error;
  ASSERT_TRUE(OpenCat(spec, spec, link, error)) << error;
  ASSERT_TRUE(link.ptt) << "a link of its own";
  Loop loop{*link.cat};
  link.ptt->Set(true);
  ASSERT_TRUE(loop.Until(20, [&] { return !link.ptt->Pending() && link.cat->DialHz() == 145000000; }));
  EXPECT_EQ(rig.Ptt(), 1);
  // The test's own connection to rigctld, and the one link.
  EXPECT_EQ(rig.Connections(), 2);
  link.cat->SetFrequency(3580000);
  ASSERT_TRUE(loop.Until(20, [&] { return link.cat->DialHz() == 3580000; }));
  link.ptt->Set(false);
  ASSERT_TRUE(loop.Until(20, [&] { return !link.ptt->On(); }));
  EXPECT_EQ(rig.Ptt(), 0);
  EXPECT_TRUE(loop.notices.empty()) << loop.notices[0];
}

INSTANTIATE_TEST_SUITE_P(Kinds, RigctldCat, ::testing::Values("rigctld:127.0.0.1:", "rig:2:127.0.0.1:"),
                         [](const auto& info) { return std::string(info.index == 0 ? "Rigctld" : "Hamlib"); });

// A rig that refuses its PTT (a rigctld started without a PTT type) but
// answers CAT: the shared link says the refusal once, keeps holding the
// sending, and goes on reading the rig over the same connection.
TEST(RigctldCatShared, ARefusedPttLeavesTheReadingGoing) {
  rtty::testing::TcpPeer peer;
  const std::string spec = "rigctld:127.0.0.1:" + std::to_string(peer.port());
  CatLink link;
  std::string error;
  ASSERT_TRUE(OpenCat(spec, spec, link, error)) << error;
  Loop loop{*link.cat};
  std::vector<int> connections;
  auto answer = [&] {
    if (const int fd = peer.Accept(0); fd >= 0) connections.push_back(fd);
    for (const int fd : connections) {
      std::istringstream asked(rtty::testing::TcpPeer::Take(fd));
      for (std::string line; std::getline(asked, line);)
        rtty::testing::TcpPeer::Offer(fd, line == "f" ? "7040000\n" : line == "m" ? "RTTY\n300\n" : "RPRT -1\n");
    }
  };
  link.ptt->Set(true);
  ASSERT_TRUE(loop.Until(20, [&] { return answer(), link.cat->DialHz() == 7040000 && !loop.notices.empty(); }));
  EXPECT_EQ(loop.notices[0], "RIG: RIGCTLD AT 127.0.0.1:" + std::to_string(peer.port()) + " REFUSES PTT (RPRT -1)");
  loop.Until(2.5, [&] { return answer(), false; });
  EXPECT_EQ(link.cat->Mode(), "RTTY");
  EXPECT_TRUE(link.ptt->Pending()) << "sending would go out unkeyed";
  EXPECT_EQ(connections.size(), 1u);
  EXPECT_EQ(loop.notices.size(), 1u);
  link.ptt->Set(false);
  link = {};  // its goodbye is refused too, and ends all the same
}

// Far ends no rigctld would be: one that answers every line with words,
// one that never says anything. Each is said, the link dropped and tried
// again, and the loop turns all the while at its own pace.
TEST(RigctldCatHostile, NonsenseOrSilenceIsSaidAndNeverHoldsTheLoop) {
  struct Case {
    const char* answer;  // to every line asked; empty: nothing ever
    const char* notice;
    bool hangUp = false;  // the peer closes each connection it takes at once
  };
  for (const Case& c : {Case{"HELLO THERE\n", " TALKS NONSENSE"}, Case{"", " DOES NOT ANSWER"},
                        Case{"", " LOST", true}}) {
    rtty::testing::TcpPeer peer;
    CatLink link;
    std::string error;
    ASSERT_TRUE(OpenCat("rigctld:127.0.0.1:" + std::to_string(peer.port()), "", link, error)) << error;
    Loop loop{*link.cat};
    std::vector<int> connections;
    auto answer = [&] {
      if (const int fd = peer.Accept(0); fd >= 0) {
        connections.push_back(fd);
        if (c.hangUp) shutdown(fd, SHUT_RDWR);
      }
      for (const int fd : connections) {
        const std::string asked = rtty::testing::TcpPeer::Take(fd);
        for (auto n = std::count(asked.begin(), asked.end(), '\n'); n > 0 && *c.answer; --n)
          rtty::testing::TcpPeer::Offer(fd, c.answer);
      }
    };
    ASSERT_TRUE(loop.Until(20, [&] { return answer(), !loop.notices.empty(); })) << c.notice;
    const std::string where = "RIGCTLD AT 127.0.0.1:" + std::to_string(peer.port());
    EXPECT_EQ(loop.notices[0], c.hangUp ? "CAT: CONNECTION TO " + where + c.notice : "CAT: " + where + c.notice);
    EXPECT_EQ(link.cat->DialHz(), 0);
    loop.wakes = 0;
    loop.Until(3, [&] { return answer(), false; });
    EXPECT_LT(loop.wakes, 500) << "a spin";
    EXPECT_EQ(loop.notices.size(), 1u) << "said once until it answers";
    EXPECT_GT(connections.size(), 1u) << "not tried again";
    // Tried again about once a second, not at once for ever.
    EXPECT_LT(connections.size(), 12u) << "no rest between tries";
  }
}

}  // namespace
}  // namespace platform::host
