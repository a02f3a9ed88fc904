/*
 * Checks how the text of a line name picks its kind, and what remains once the prefix is cut off.
 * A bare word must match whole and a prefix must include its colon; any other name tried here is a
 * device.
 */
#include "platform/host/lines/line_names.h"

#include <gtest/gtest.h>

#include <string_view>
#include <utility>

namespace platform::host {
namespace {

TEST(LineNames, EachNameStandsForOneKindOfLine) {
  // "simx", "tcp" and "audiobox" are near misses: each begins like a known name but must not be
  // taken for it.
  const std::pair<std::string_view, LineKind> cases[] = {
      {"sim", LineKind::kSim},
      {"simx", LineKind::kDevice},
      {"rfc2217://radio.example:2217", LineKind::kRemote},
      {"tcp:[::1]:4000", LineKind::kRemote},
      {"tcp", LineKind::kDevice},
      {"audio", LineKind::kCard},
      {"audio:", LineKind::kCard},
      {"audio:plughw:1,0", LineKind::kCard},
      {"audiobox", LineKind::kDevice},  // a device whose name begins so
      {"wav:QSO.WAV", LineKind::kRecording},
      {"/dev/ttyUSB0", LineKind::kDevice},
  };
  for (const auto& [name, kind] : cases) EXPECT_EQ(KindOfLine(name), kind) << name;
  EXPECT_TRUE(IsSoundLine("audio"));
  EXPECT_TRUE(IsSoundLine("wav:X"));
  EXPECT_FALSE(IsSoundLine("sim"));
  // What follows the prefix.
  EXPECT_EQ(CardDevice("audio"), "default");
  // Nothing after the colon means the same as no colon.
  EXPECT_EQ(CardDevice("audio:"), "default");
  EXPECT_EQ(CardDevice("audio:plughw:1,0"), "plughw:1,0");
  EXPECT_EQ(RecordingFile("wav:QSO.WAV"), "QSO.WAV");
}

}  // namespace
}  // namespace platform::host
