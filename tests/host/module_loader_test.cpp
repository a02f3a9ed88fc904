// Libraries loaded when used: the program on the simulated line maps none
// of the field's libraries, a sound line loads the sound module (and with
// it what it needs) and nothing else; a module that is not there, or comes
// from another build, is refused with the reason.
#include "platform/host/module_loader.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/program_harness.h"

namespace platform::host {
namespace {

using rtty::testing::Program;
using rtty::testing::Quit;

// The files a running process has mapped, as /proc/PID/maps lists them.
std::string Mapped(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

const std::vector<std::string> kFieldLibraries = {"libasound",          "libsndfile",         "libhamlib",
                                                  "libxmlrpc",          "veltanorisk-sound",  "veltanorisk-hamlib",
                                                  "veltanorisk-xmlrpc"};

TEST(Modules, TheSimulatedLineLoadsNoneOfTheFieldsLibraries) {
  Program p;
  p.WriteFile("PARMS.RTY", "TIME=UTC\r\n");
  p.Start({"--com1", "sim"});
  ASSERT_TRUE(p.WaitForText("Press any key to start")) << p.output();
  p.Send("x");
  ASSERT_TRUE(p.WaitForText("KEYS")) << "no key labels";
  const std::string maps = Mapped(p.pid());
  ASSERT_NE(maps.find("libc.so"), std::string::npos) << "cannot read the maps";
  for (const std::string& library : kFieldLibraries)
    EXPECT_EQ(maps.find(library), std::string::npos) << library << " is mapped:\n" << maps;
  ASSERT_NO_FATAL_FAILURE(Quit(p));
}

#ifndef RTTY_SOUND_MISSING
// A second of silence as a WAV file: 8000 Hz, mono, 16 bit.
std::string SilenceWav() {
  auto le = [](std::uint32_t v, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return s;
  };
  const std::uint32_t data = 16000;
  return "RIFF" + le(36 + data, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(8000, 4) + le(16000, 4) +
         le(2, 2) + le(16, 2) + "data" + le(data, 4) + std::string(data, '\0');
}

TEST(Modules, ASoundLineLoadsTheSoundModuleAlone) {
  Program p;
  p.WriteFile("PARMS.RTY", "TIME=UTC\r\n");
  p.WriteFile("QUIET.WAV", SilenceWav());
  p.Start({"--com1", "wav:QUIET.WAV"});
  ASSERT_TRUE(p.WaitForText("Press any key to start")) << p.output();
  const std::string maps = Mapped(p.pid());
  EXPECT_NE(maps.find("veltanorisk-sound.so"), std::string::npos) << maps;
  EXPECT_NE(maps.find("libsndfile"), std::string::npos) << maps;
  EXPECT_EQ(maps.find("veltanorisk-hamlib"), std::string::npos) << "no rig was asked for";
  EXPECT_EQ(maps.find("libhamlib"), std::string::npos) << "no rig was asked for";
  p.Send("x");
  ASSERT_TRUE(p.WaitForText("KEYS")) << "no key labels";
  ASSERT_NO_FATAL_FAILURE(Quit(p));
}
#else
TEST(Modules, ABuildWithoutSoundLinesSaysSo) {
  Program p;
  p.WriteFile("PARMS.RTY", "TIME=UTC\r\n");
  p.Start({"--com1", "wav:QSO.WAV"});
  const int status = p.WaitExit();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(p.output().find("wav:QSO.WAV: this build has no sound lines: it was made without " RTTY_SOUND_MISSING),
            std::string::npos)
      << p.output();
}
#endif

TEST(Modules, AreLookedForBesideTheProgramThenInItsLibraryFolder) {
  EXPECT_EQ(ModuleDirBesideProgram("/opt/radio/bin/veltanorisk"), "/opt/radio/bin");
  const std::string installed = ModuleDirInstalled("/opt/radio/bin/veltanorisk");
  // Relative to the program's folder (or a fixed path for a build that was
  // given absolute folders), never the current folder.
  EXPECT_TRUE(installed.rfind("/opt/radio/bin/", 0) == 0 || installed.front() == '/') << installed;
  EXPECT_NE(installed.find("veltanorisk"), std::string::npos) << installed;

  std::string error;
  EXPECT_EQ(LoadModuleTable("veltanorisk-none.so", "veltanorisk_none_module", error), nullptr);
  EXPECT_NE(error.find("the module veltanorisk-none.so is not installed"), std::string::npos) << error;
}

TEST(Modules, OneOfAnotherBuildIsRefused) {
  // Built beside the tests with a build stamp of its own.
  std::string error;
  EXPECT_EQ(LoadModuleTable("veltanorisk-other-build.so", "veltanorisk_other_build_module", error), nullptr);
  EXPECT_NE(error.find("comes from another build (0.0 elsewhere"), std::string::npos) << error;
  error.clear();
  EXPECT_EQ(LoadModuleTable("veltanorisk-other-build.so", "no_such_table", error), nullptr);
  EXPECT_NE(error.find("is not a module of this program"), std::string::npos) << error;
}

}  // namespace
}  // namespace platform::host
