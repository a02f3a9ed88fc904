// The whole terminal on the virtual platform, driven by one stream that
// mixes typed keys, Alt keys, function keys, bytes on the line and clock
// steps. The stream goes on feeding while a prompt or a wait idles, so
// the dialogs get their answers from it too. Every pass must keep the
// invariants of the screen, the windows and the ring.
//
// Input: a byte of start-up choices, then operations, each a byte whose top
// three bits pick the kind and whose low five bits (and the next bytes)
// give what:
//   0, 1  a typed key (the low five bits and the next byte)
//   2     an Alt key from the table, or Alt-1..Alt-0
//   3     a function key
//   4     up to 32 bytes on the line
//   5     the clock moves on (up to 31 s)
//   6     up to 31 passes
//   7     a typed line: up to 31 bytes then Enter
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/terminal.h"
#include "fuzz_terminal.h"

namespace {

using rtty::fuzz::Input;

constexpr std::uint8_t kAltScans[] = {50, 23, 37, 36, 24, 19, 45, 48, 44, 18, 35, 34, 17, 21,
                                      30, 31, 38, 20, 46, 49, 32, 120, 121, 122, 129};

// Typed text never names a file outside the terminal's folder.
char Typed(std::uint8_t c) { return c == '/' ? '_' : static_cast<char>(c); }

class Driver {
 public:
  Driver(rtty::fuzz::FuzzTerminal& f, Input& in) : f_(f), in_(in) {}

  // One operation from the stream; false when it has run out.
  bool Step() {
    if (in_.empty()) return false;
    const std::uint8_t op = in_.Byte();
    const int low = op & 31;
    auto& io = f_.io;
    switch (op >> 5) {
      case 0:
      case 1:
        io.TypeKeys(std::string(1, Typed(static_cast<std::uint8_t>(((op & 63) << 2) ^ in_.Byte()))));
        break;
      case 2:
        io.TypeAlt(kAltScans[low % sizeof kAltScans]);
        break;
      case 3:
        io.PressFunctionKey(low % 10 + 1);
        break;
      case 4:
        io.FeedLine(in_.Bytes(static_cast<std::size_t>(low) + 1));
        break;
      case 5:
        io.Advance(static_cast<std::int64_t>(low) * 1000000 + in_.Byte() * 4000);
        break;
      case 6:
        passes_ += low;
        break;
      default: {
        std::string line = in_.Bytes(static_cast<std::size_t>(low));
        for (char& c : line) c = Typed(static_cast<std::uint8_t>(c));
        io.TypeKeys(line + "\r");
        break;
      }
    }
    return true;
  }

  int TakePasses() {
    const int n = passes_ + 1;
    passes_ = 0;
    return n;
  }

 private:
  rtty::fuzz::FuzzTerminal& f_;
  Input& in_;
  int passes_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const std::uint8_t choices = in.Byte();
  rtty::fuzz::FuzzTerminal f((choices & 1) ? 40 : 80);
  f.io.WriteFile("CQ.RTY", "CQ CQ CQ DE N0CALL\r\n\x05");
  f.io.WriteFile("RYS.RTY", "RYRYRYRYRY\r\n");
  f.io.WriteFile("TTYID.RTY", "DE N0CALL\r\n");
  f.Start([&](rtty::Settings& s) {
    s.mode = (choices & 2) ? rtty::LineMode::ASCII : rtty::LineMode::BAUDOT;
    s.localEcho = choices & 4;
    s.idleFill = choices & 8;
    s.autoCr = choices & 16;
    s.apostropheBell = choices & 32;
    s.marsMode = choices & 64;
    s.packetMode = choices & 128;
    s.fileKeyNames[1] = "CQ.RTY";
  });
  Driver driver(f, in);
  // A prompt or wait takes its keys from the stream as it idles.
  f.io.onIdle = [&] { driver.Step(); };
  int restarts = 0;
  try {
    for (;;) {
      const bool more = driver.Step();
      const int n = driver.TakePasses();
      for (int i = 0; i < n; ++i) {
        if (rtty::RunPass(f.t)) {
          // Follow a few soft restarts; a stream of them says nothing new,
          // and a full one starts the terminal afresh as a new run would.
          if (f.t.parameterFileGiven || ++restarts > 3) return 0;
          f.Restart();
        }
        rtty::fuzz::CheckInvariants(f.t, f.io);
      }
      if (!more) break;
    }
  } catch (const platform::VirtualStall&) {
    // Waiting on something the stream no longer gives.
  } catch (const rtty::ProgramEnd& end) {
    // Quit is a way out; a fatal stop on the virtual platform is a fault,
    // since nothing here injects an error.
    FUZZ_CHECK(end.status == 0);
  }
  return 0;
}
