// Cost per character of the transmit path: one EnterCharacter (draw in the
// window, store in the ring) and one SendNextFromBuffer (encode, write to
// the virtual line) on a started terminal. The text mixes letters, figures
// and line ends, so shifts, doubled CRs and window scrolls are all paid for.
#include <benchmark/benchmark.h>

#include <string_view>

#include "core/startup.h"
#include "core/terminal.h"
#include "line/line_encoder.h"
#include "line/transmit_window.h"
#include "platform/virtual/virtual_platform.h"

namespace {

constexpr std::string_view kText = "CQ CQ DE N0CALL 599 RST 73 GL\r";

void EnterAndSend(benchmark::State& state, rtty::LineMode mode, bool echo) {
  platform::VirtualPlatform io;
  rtty::Terminal t(io);
  rtty::StartupToInitialise(t);
  t.settings.askClock = false;
  t.settings.timeType = "UTC";
  t.settings.mode = mode;
  t.settings.localEcho = echo;
  rtty::Initialise(t);

  size_t i = 0;
  for (auto _ : state) {
    rtty::EnterCharacter(t, static_cast<unsigned char>(kText[i % kText.size()]));
    while (!t.buffer.Empty()) rtty::SendNextFromBuffer(t);
    // The virtual line keeps every byte; keep its record small.
    if (++i % 4096 == 0) io.ClearWrites();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

// One character in and one out with the ring kept nearly full (3990
// unsent entries): the sent character's cell changes colour only when no
// unsent character stands in it, so each send looks through what is unsent.
void BM_SendFromNearlyFullBuffer(benchmark::State& state) {
  platform::VirtualPlatform io;
  rtty::Terminal t(io);
  rtty::StartupToInitialise(t);
  t.settings.askClock = false;
  t.settings.timeType = "UTC";
  t.settings.mode = rtty::LineMode::ASCII;
  rtty::Initialise(t);
  size_t i = 0;
  while (t.buffer.Fill() < 3990) rtty::EnterCharacter(t, static_cast<unsigned char>(kText[i++ % kText.size()]));
  size_t sent = 0;
  for (auto _ : state) {
    rtty::SendNextFromBuffer(t);
    while (t.buffer.Fill() < 3990) rtty::EnterCharacter(t, static_cast<unsigned char>(kText[i++ % kText.size()]));
    if (++sent % 4096 == 0) io.ClearWrites();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void BM_EnterAndSend_Baudot(benchmark::State& state) { EnterAndSend(state, rtty::LineMode::BAUDOT, false); }
void BM_EnterAndSend_Ascii(benchmark::State& state) { EnterAndSend(state, rtty::LineMode::ASCII, false); }
void BM_EnterAndSend_BaudotEcho(benchmark::State& state) { EnterAndSend(state, rtty::LineMode::BAUDOT, true); }

BENCHMARK(BM_EnterAndSend_Baudot);
BENCHMARK(BM_SendFromNearlyFullBuffer);
BENCHMARK(BM_EnterAndSend_Ascii);
BENCHMARK(BM_EnterAndSend_BaudotEcho);

}  // namespace
