// The transmit-file and canned-message reader: any bytes as a file queued
// with TX FLE and as CQ.RTY queued with its key, read into the transmit
// path one byte per pass, with the terminal sending or not, and a read
// error part-way when the input asks for one.
//
// Besides the invariants of every pass: the files end (the reader never
// hangs while the ring has room), and when the file holds only printable
// characters and nothing is sent, the unsent text is the file up to its
// first byte 26, twice over.
//
// Input: one byte of choices, one byte for where a read error comes, then
// the file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "commands/canned_messages.h"
#include "commands/transmit_file.h"
#include "fuzz_terminal.h"
#include "screen/display.h"

namespace {

using rtty::fuzz::Input;

std::string Unsent(const rtty::TransmitBuffer& b) {
  std::string text;
  for (int i = b.readIndex; i != b.writeIndex; i = (i + 1) % rtty::kBufferSlots)
    text.push_back(static_cast<char>(b.codes[static_cast<std::size_t>(i)]));
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const std::uint8_t choices = in.Byte();
  const std::uint8_t errorAt = in.Byte();
  std::string file = in.Rest();
  const bool printable = choices & 1;
  if (printable)
    for (char& c : file) c = c == 26 ? c : static_cast<char>(' ' + static_cast<std::uint8_t>(c) % 95);
  const bool sending = !printable && (choices & 2);
  const bool readError = !printable && (choices & 4);
  rtty::fuzz::FuzzTerminal f((choices & 8) ? 40 : 80);
  f.Start([&](rtty::Settings& s) {
    s.apostropheBell = !printable && (choices & 16);
    s.autoCr = !printable && (choices & 32);
    s.marsMode = choices & 64;
  });
  auto& io = f.io;
  rtty::Terminal& t = f.t;
  try {
    io.WriteFile("A.TXT", file);
    io.WriteFile("CQ.RTY", file);
    if (sending) {
      io.PressFunctionKey(2);
      rtty::RunPass(t);
    }
    rtty::SaveCursor(t);
    rtty::QueueTransmitFile(t, "A.TXT");
    rtty::QueueCannedFile(t, "CQ.RTY");
    if (readError) io.FailReadsAfter(errorAt);
    // A byte per pass, a repeat run at most 255 entries for three bytes.
    const long limit = 2 * (static_cast<long>(file.size()) * 90 + 20);
    long passes = 0;
    while ((t.transmitFile.active || t.insertQueue.active) && !t.buffer.full && passes < limit) {
      if (rtty::RunPass(t)) break;
      rtty::fuzz::CheckInvariants(t, io);
      io.Advance(1000);
      ++passes;
    }
    io.FailReadsAfter(-1);
    // The files have been read to their ends, unless the ring filled up
    // while nothing was sent, or a stored-message prompt is waiting.
    FUZZ_CHECK(!t.transmitFile.active || t.buffer.full || passes < limit);
    if (printable && !t.buffer.full) {
      const std::string text = file.substr(0, file.find('\x1A'));
      FUZZ_CHECK(Unsent(t.buffer) == text + text);
    }
  } catch (const platform::VirtualStall&) {
    // Ctrl-S in a file asks for a stored message that no one types.
  }
  return 0;
}
