// The keyboard into the transmit path: every byte a key, backspace, the
// repeat escape and its count, Ctrl keys (the stored-message keys, bare CR
// and LF, code 5), with the settings that change entry (ATCR with a short
// line, QB, MARS, BLLF, PACK, ECHO), sending switched on and off, the pause,
// and enough text to fill the ring.
//
// Besides the invariants of every pass: when the keys are only printable
// characters and backspaces and nothing is sent, the unsent text is the
// typed text with each backspace taking back the character before it, up to
// the point where the ring is nearly full and the keys start to wait.
//
// Input: one byte of settings, then keys; in the general form a key byte
// 0xF0-0xF3 stands for F2 (send or receive), F7 of the second layer
// (pause), a run of passes, and a burst of 3000 letters.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_terminal.h"

namespace {

using rtty::fuzz::Input;

std::string Unsent(const rtty::TransmitBuffer& b) {
  std::string text;
  for (int i = b.readIndex; i != b.writeIndex; i = (i + 1) % rtty::kBufferSlots)
    text.push_back(static_cast<char>(b.codes[static_cast<std::size_t>(i)]));
  return text;
}

void Passes(rtty::fuzz::FuzzTerminal& f, int n) {
  for (int i = 0; i < n; ++i) {
    if (rtty::RunPass(f.t)) return;
    rtty::fuzz::CheckInvariants(f.t, f.io);
  }
}

// The model: printable keys and backspaces while nothing is sent.
void CheckTypedText(rtty::fuzz::FuzzTerminal& f, Input& in) {
  std::string keys = in.Rest();
  std::string expected;
  for (char& k : keys) {
    const auto c = static_cast<std::uint8_t>(k);
    k = c % 8 == 0 ? '\b' : static_cast<char>(' ' + c % 95);
    if (k == '\'') k = '"';  // no QB here, but keep the apostrophe rule out
  }
  for (char k : keys) {
    if (static_cast<int>(expected.size()) >= rtty::kBufferFullFill) break;
    if (k == '\b') {
      if (!expected.empty()) expected.pop_back();
    } else {
      expected.push_back(k);
    }
  }
  f.io.TypeKeys(keys);
  Passes(f, static_cast<int>(keys.size()) + 2);
  FUZZ_CHECK(Unsent(f.t.buffer) == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const std::uint8_t s = in.Byte();
  const bool model = (s & 0x80) != 0;
  rtty::fuzz::FuzzTerminal f((s & 0x40) ? 40 : 80);
  f.Start([&](rtty::Settings& st) {
    if (model) return;
    st.autoCr = s & 1;
    st.apostropheBell = s & 2;
    st.marsMode = s & 4;
    st.blankLineLf = s & 8;
    st.packetMode = s & 16;
    st.localEcho = s & 32;
    if (st.autoCr) st.autoCrColumn = 2 + in.Byte() % 80;
  });
  try {
    if (model) {
      CheckTypedText(f, in);
      return 0;
    }
    // Second layer, so that F7 is the pause.
    f.io.PressFunctionKey(1);
    Passes(f, 1);
    while (!in.empty()) {
      const std::uint8_t k = in.Byte();
      switch (k) {
        case 0xF0:
          f.io.PressFunctionKey(2);
          break;
        case 0xF1:
          f.io.PressFunctionKey(7);
          break;
        case 0xF2:
          Passes(f, in.Byte());
          break;
        case 0xF3:
          f.io.TypeKeys(std::string(3000, static_cast<char>('A' + in.Byte() % 26)));
          break;
        default:
          f.io.TypeKeys(std::string(1, static_cast<char>(k)));
          break;
      }
      Passes(f, 1);
      f.io.Advance(20000);
    }
    Passes(f, 8);
  } catch (const platform::VirtualStall&) {
    // A stored-message prompt still waiting for its line ends the run.
  }
  return 0;
}
