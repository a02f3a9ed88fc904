// The demodulator against a signal it did not make: tones synthesised bit
// by bit by sox, each bit a file of its own starting at phase zero (so the
// phase jumps at every change of tone, as with a keyed pair of
// oscillators), joined into one WAV file and read back here.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "modem/demodulator.h"

namespace modem {
namespace {

namespace fs = std::filesystem;

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

// Mono 16-bit PCM samples of a WAV file, scaled to [-1, 1); empty when the
// file is not one.
std::vector<float> ReadWav(const fs::path& path, int& rate) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at]) |
                                      static_cast<unsigned char>(bytes[at + 1]) << 8 |
                                      static_cast<unsigned char>(bytes[at + 2]) << 16 |
                                      static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24);
  };
  auto u16 = [&](std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      static_cast<unsigned char>(bytes[at + 1]) << 8);
  };
  std::vector<float> samples;
  if (bytes.size() < 12 || std::string(bytes.data(), 4) != "RIFF" || std::string(bytes.data() + 8, 4) != "WAVE") {
    return samples;
  }
  bool pcm16 = false;
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    std::string id(bytes.data() + at, 4);
    std::size_t size = u32(at + 4);
    std::size_t body = at + 8;
    if (id == "fmt " && size >= 16) {
      pcm16 = u16(body) == 1 && u16(body + 2) == 1 && u16(body + 14) == 16;
      rate = static_cast<int>(u32(body + 4));
    }
    if (id == "data" && pcm16) {
      for (std::size_t i = body; i + 1 < body + size && i + 1 < bytes.size(); i += 2) {
        samples.push_back(static_cast<float>(static_cast<std::int16_t>(u16(i))) / 32768.0f);
      }
    }
    at = body + size + (size & 1);
  }
  return samples;
}

TEST(ModemSox, DecodesToneBurstsSynthesisedBySox) {
  if (!Shell("command -v sox >/dev/null 2>&1")) GTEST_SKIP() << "sox is not installed";
  char pattern[] = "/tmp/modem_sox_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  fs::path dir = pattern;

  // 45.45 baud (22 ms bits), mark 2125 Hz, space 2295 Hz, at 11025 Hz: a
  // bit is 242.55 samples, which sox rounds per file, so the bits jitter.
  const std::string synth = "sox -q -n -r 11025 -b 16 -c 1 ";
  const std::string files[][2] = {
      {"mark.wav", "synth 0.022 sine 2125 vol 0.5"},
      {"space.wav", "synth 0.022 sine 2295 vol 0.5"},
      {"stop.wav", "synth 0.033 sine 2125 vol 0.5"},
      {"idle.wav", "synth 0.4 sine 2125 vol 0.5"},
  };
  for (const auto& f : files) ASSERT_TRUE(Shell(synth + (dir / f[0]).string() + " " + f[1]));

  // "CQ CQ DE TEST RYRYRY" in Baudot, and every code once.
  std::vector<std::uint8_t> codes = {14, 23, 4, 14, 23, 4, 9, 1, 4, 16, 1, 5, 16, 4, 10, 21, 10, 21, 10, 21};
  for (int c = 0; c < 32; ++c) codes.push_back(static_cast<std::uint8_t>(c));
  // Appended word by word (no string sums: GCC 12 at -O3 warns falsely
  // about them).
  std::string join = "sox";
  auto add = [&](const char* file) {
    join += ' ';
    join += (dir / file).string();
  };
  add("idle.wav");
  for (std::uint8_t code : codes) {
    add("space.wav");
    for (int bit = 0; bit < 5; ++bit) add((code >> bit) & 1 ? "mark.wav" : "space.wav");
    add("stop.wav");
  }
  add("idle.wav");
  add("idle.wav");
  add("text.wav");
  ASSERT_TRUE(Shell(join));

  int rate = 0;
  std::vector<float> samples = ReadWav(dir / "text.wav", rate);
  fs::remove_all(dir);
  ASSERT_EQ(rate, 11025);
  ASSERT_GT(samples.size(), static_cast<std::size_t>(rate * 8));

  DemodulatorConfig config;
  config.sampleRate = rate;
  Demodulator demodulator(config);
  std::vector<ReceivedByte> got;
  demodulator.Process(samples, got);
  std::vector<std::uint8_t> bytes;
  for (const ReceivedByte& r : got) {
    EXPECT_FALSE(r.framingError);
    bytes.push_back(r.byte);
  }
  EXPECT_EQ(bytes, codes);
}

}  // namespace
}  // namespace modem
