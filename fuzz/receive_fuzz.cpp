// Serial input through the receive path, in both line modes, with every
// setting that changes what it does: UOS, ART, PACK, MARS, EURO, NOBP,
// SELCAL, not at keys, printer copy, and a receive file open in the plain or
// the compressed form. The bytes arrive on the virtual line in bursts and
// the main loop takes them.
//
// Besides the invariants of every pass, the receive file is checked
// against a model of what the path files: the decoded characters, runs of
// CR taken as one, the CR LF line ends (or the ART bytes 23 and 20), and
// in the compressed form groups that expand back to the plain form.
//
// Input: two bytes of settings, then bursts: a length byte and that many
// line bytes, each burst followed by enough passes to take it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "commands/receive_file.h"
#include "fuzz_terminal.h"
#include "line/code_tables.h"

namespace {

using rtty::LineMode;
using rtty::fuzz::Input;

constexpr char kFileName[] = "RX.TXT";

// Expands the compressed form; false for a group that the writer never
// makes (cut short, a count below 3 or of 26).
bool Expand(const std::string& bytes, std::string& out) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<std::uint8_t>(bytes[i]);
    if (b != 255) {
      out.push_back(bytes[i]);
      continue;
    }
    if (i + 2 >= bytes.size()) return false;
    const int count = static_cast<std::uint8_t>(bytes[i + 1]);
    if (count < 3 || count == 26) return false;
    const char c = bytes[i + 2];
    // Line ends and the ART bytes are never part of a run.
    if (c == '\r' || c == '\n' || c == 20 || c == 23) return false;
    out.append(static_cast<std::size_t>(count), c);
    i += 2;
  }
  return true;
}

// The plain-form bytes the receive path must file, from the line bytes.
struct FileModel {
  bool baudot = false, uos = false, art = false, mars = false;
  const rtty::CodeTables* tables = nullptr;
  bool figures = false;
  int previous = 0;
  std::string bytes;

  void Line(std::uint8_t byte) {
    const int value = byte & 0x7F;
    if (!baudot) {
      if (value == 7 || value == 8 || value == 10 || value == 13 || value > 31) Decoded(value);
      return;
    }
    const int code = value & 0x1F;
    if (code == 0) return;
    if (code == 27) {
      figures = true;
      return;
    }
    if (code == 31) {
      figures = false;
      return;
    }
    if (code == 4 && uos) figures = false;
    const auto& table = figures ? tables->figures : tables->letters;
    Decoded(table[static_cast<std::size_t>(code)]);
  }

  void Decoded(int c) {
    if (c == 13 && previous == 13) return;
    const bool lineEnd = c == 10 || c == 13;
    if (!art) {
      if (c == 13 || (c == 10 && previous != 13)) bytes += "\r\n";
    } else if (lineEnd) {
      bytes.push_back(static_cast<char>(c + 10));
    } else if (previous == 10 || previous == 13) {
      bytes += "\r\n";
    }
    if (!lineEnd) bytes.push_back(static_cast<char>(baudot && mars && c == 7 ? '@' : c));
    previous = c;
  }

  // The close by F3.
  void Close() {
    if ((previous != 10 && previous != 13) || art) bytes += "\r\n";
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const std::uint8_t a = in.Byte(), b = in.Byte();
  const bool baudot = a & 1;
  const int fileForm = (b >> 4) % 3;  // 0 none, 1 plain, 2 compressed
  rtty::fuzz::FuzzTerminal f((b & 0x40) ? 40 : 80);
  f.Start([&](rtty::Settings& s) {
    s.mode = baudot ? LineMode::BAUDOT : LineMode::ASCII;
    s.unshiftOnSpace = a & 2;
    s.literalCrLf = a & 4;
    s.packetMode = a & 8;
    s.marsMode = a & 16;
    s.european = a & 32;
    s.noBell = a & 64;
    s.localEcho = false;  // what is filed comes from the line alone
  });
  rtty::Terminal& t = f.t;
  auto& io = f.io;
  try {
    if (fileForm) {
      io.PressFunctionKey(3);
      io.TypeKeys(std::string(kFileName) + (fileForm == 2 ? "\rY\r" : "\rN\r"));
      RunPass(t);
    }
    if (b & 1) {
      io.PressFunctionKey(6);  // printer copy
      RunPass(t);
    }
    if (b & 2) {
      // SELCAL to printer and disk: with the receive file already open by
      // the operator, a start code only switches the printer.
      io.TypeAlt(31);
      io.TypeKeys("b\rSEL.TXT\r");
      RunPass(t);
    }
    if (b & 4) {
      io.TypeAlt(49);  // not at keys
      RunPass(t);
    }
    if (b & 8) {
      io.PressFunctionKey(4);  // UOS the other way, from the keyboard
      RunPass(t);
    }
    rtty::fuzz::CheckInvariants(t, io);
    FileModel model;
    model.baudot = baudot;
    model.uos = t.settings.unshiftOnSpace;
    model.art = t.settings.literalCrLf;
    model.mars = t.settings.marsMode;
    model.tables = &t.codeTables;
    model.previous = t.receive.PreviousCharacter;
    const bool filing = t.receiveFile.open;
    while (!in.empty()) {
      const std::string burst = in.Bytes(in.Byte() % 64 + 1);
      io.FeedLine(burst);
      for (unsigned char c : burst) model.Line(c);
      for (std::size_t i = 0; i < burst.size() && rtty::InputWaiting(t); ++i) {
        RunPass(t);
        rtty::fuzz::CheckInvariants(t, io);
      }
      io.Advance(static_cast<std::int64_t>(in.Byte()) * 10000);
    }
    for (int i = 0; i < 4 && rtty::InputWaiting(t); ++i) RunPass(t);
    FUZZ_CHECK(!rtty::InputWaiting(t));
    if (filing) {
      FUZZ_CHECK(t.receiveFile.open && t.receiveFile.name == kFileName);
      io.PressFunctionKey(3);
      RunPass(t);
      FUZZ_CHECK(!t.receiveFile.open);
      model.Close();
      std::string filed;
      FUZZ_CHECK(Expand(io.ReadFile(kFileName), filed) || fileForm == 1);
      if (fileForm == 1) filed = io.ReadFile(kFileName);
      FUZZ_CHECK(filed == model.bytes);
    }
    rtty::fuzz::CheckInvariants(t, io);
  } catch (const platform::VirtualStall&) {
    // A prompt or wait with nothing scripted: the run ends here.
  }
  return 0;
}
