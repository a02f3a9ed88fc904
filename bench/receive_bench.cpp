// Cost of the receive path per character on the virtual machine: decoding,
// line-end folding, drawing and scrolling the receive window.
#include <benchmark/benchmark.h>

#include <string>

#include "core/startup.h"
#include "core/terminal.h"
#include "commands/receive_copies.h"
#include "line/receive_path.h"
#include "line/serial_line.h"
#include "platform/virtual/virtual_platform.h"

namespace {

using rtty::LineMode;

// A started terminal in the given line mode, with the clock dialog skipped.
struct Station {
  explicit Station(LineMode mode) : t(io) {
    rtty::StartupToInitialise(t);
    t.settings.askClock = false;
    t.settings.timeType = "UTC";
    t.settings.mode = mode;
    rtty::Initialise(t);
  }
  platform::VirtualPlatform io;
  rtty::Terminal t;
};

// Traffic with line ends every so often, so the window wraps and scrolls.
std::string AsciiTraffic() {
  std::string line = "CQ CQ CQ DE W1AW W1AW W1AW PSE K 599 TNX FER CALL 73 ";
  std::string s;
  while (s.size() < 4000) s += line + line + "\r\n";
  return s;
}

std::string BaudotTraffic() {
  // LTRS "RYRY " FIGS "599 " LTRS "THE QUICK BROWN FOX" CR LF
  const int codes[] = {31, 10, 21, 10, 21, 4,  27, 16, 24, 24, 4,  31, 16, 20, 1,  4,  23, 7,
                       6,  14, 15, 4,  25, 10, 24, 19, 12, 4,  13, 24, 29, 4,  8,  2};
  std::string s;
  while (s.size() < 4000)
    for (int c : codes) s.push_back(static_cast<char>(c));
  return s;
}

void Receive(benchmark::State& state, LineMode mode, const std::string& traffic) {
  Station st(mode);
  long characters = 0;
  for (auto _ : state) {
    state.PauseTiming();
    st.io.FeedLine(traffic);
    state.ResumeTiming();
    while (rtty::InputWaiting(st.t)) rtty::ReceiveOneCharacter(st.t);
    characters += static_cast<long>(traffic.size());
  }
  state.SetItemsProcessed(characters);
  // Seconds per character (shown with an SI prefix: "1.2u" is 1.2 us).
  state.counters["per_char"] =
      benchmark::Counter(static_cast<double>(characters), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ReceiveBaudot(benchmark::State& state) { Receive(state, LineMode::BAUDOT, BaudotTraffic()); }
void BM_ReceiveAscii(benchmark::State& state) { Receive(state, LineMode::ASCII, AsciiTraffic()); }

BENCHMARK(BM_ReceiveBaudot)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReceiveAscii)->Unit(benchmark::kMicrosecond);

}  // namespace
