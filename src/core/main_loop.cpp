#include "core/main_loop.h"

#include "clock/stamps.h"
#include "clock/status_clock.h"
#include "commands/away.h"
#include "commands/buffer_management.h"
#include "commands/canned_messages.h"
#include "commands/function_keys.h"
#include "commands/log_book.h"
#include "commands/receive_copies.h"
#include "commands/remote_control.h"
#include "commands/selcal.h"
#include "commands/transmit_file.h"
#include "commands/typed_keys.h"
#include "core/error_trap.h"
#include "core/terminal.h"
#include "line/receive_path.h"
#include "line/serial_line.h"
#include "line/line_encoder.h"
#include "line/tx_timeout.h"
#include "platform/scan_codes.h"
#include "screen/display.h"
#include "screen/transmitter_state.h"

namespace rtty {

namespace {

using platform::scan::AltLetter;
using platform::scan::kAltDigitFirst;

// What an Alt key does.
enum class AltAction { Insert, Write, ToggleNobp, ToggleArt, Selcal, Log, Swap, Clear, NotAtKeys, PacketDate };

struct AltKey {
  int scanCode;
  AltAction action;
  char arg;  // the character inserted after code 3, or the byte written
};

// The Alt-key table, in the order of the behaviour description.
constexpr AltKey kAltKeys[] = {
    {AltLetter('M'), AltAction::Insert, 'X'},
    {AltLetter('I'), AltAction::Insert, 'R'},
    {AltLetter('K'), AltAction::Insert, 'N'},
    {AltLetter('J'), AltAction::Insert, 'S'},
    {AltLetter('O'), AltAction::Insert, 'T'},
    {AltLetter('R'), AltAction::Write, 18},
    {AltLetter('X'), AltAction::Write, 24},
    {AltLetter('B'), AltAction::ToggleNobp, 0},
    {AltLetter('Z'), AltAction::Write, 3},
    {AltLetter('E'), AltAction::Write, 5},
    {AltLetter('H'), AltAction::Write, 19},
    {AltLetter('G'), AltAction::Write, 20},
    {AltLetter('W'), AltAction::Write, 23},
    {AltLetter('Y'), AltAction::Write, 25},
    {AltLetter('A'), AltAction::ToggleArt, 0},
    {AltLetter('S'), AltAction::Selcal, 0},
    {AltLetter('L'), AltAction::Log, 0},
    {AltLetter('T'), AltAction::Swap, 0},
    {AltLetter('C'), AltAction::Clear, 0},
    {AltLetter('N'), AltAction::NotAtKeys, 0},
    {AltLetter('D'), AltAction::PacketDate, 0},
};

bool SourceActive(const Terminal& t) {
  return t.buffer.repeatRun.state == RepeatRun::State::Active || t.buffer.full ||
         t.transmitFile.active || t.insertQueue.active;
}

// The sources step: one character from the first source that applies.
bool FeedSource(Terminal& t) {
  if (t.buffer.full) return false;
  if (t.buffer.repeatRun.state == RepeatRun::State::Active) {
    EnterTypedCharacter(t, t.buffer.repeatRun.code);
    return true;
  }
  if (t.transmitFile.active) {
    // A repeat's count and character come in the same step as its 255, so
    // that no key or swap finds it half read.
    const RepeatRun& run = t.buffer.repeatRun;
    do {
      const int byte = NextTransmitFileByte(t);
      if (byte < 0) break;
      EnterTypedCharacter(t, byte);
    } while (t.transmitFile.active &&
             (run.state == RepeatRun::State::AwaitCount || run.state == RepeatRun::State::AwaitChar));
    return true;
  }
  if (t.insertQueue.active) {
    if (t.insertQueue.text.empty()) {
      t.insertQueue.active = false;
      return false;
    }
    const int c = t.insertQueue.text.front();  // a byte or a mark, as it was queued
    t.insertQueue.text.erase(0, 1);
    EnterTypedCharacter(t, c);
    return true;
  }
  return false;
}

// The typed character, or one held back earlier.
bool TypedCharacter(Terminal& t, const platform::Key& key) {
  const bool typed = key.kind == platform::Key::Kind::Char;
  if (SourceActive(t)) {
    if (typed) t.KeyHoldQueue.push_back(static_cast<char>(key.code));
    return typed;
  }
  int feed = -1;
  if (t.KeyHoldQueue.empty()) {
    if (typed) feed = key.code;
  } else {
    feed = static_cast<std::uint8_t>(t.KeyHoldQueue.front());
    t.KeyHoldQueue.pop_front();
    if (typed) t.KeyHoldQueue.push_back(static_cast<char>(key.code));
  }
  if (feed < 0) return false;
  EnterTypedCharacter(t, feed);
  return true;
}

}  // namespace

void ExtendedKey(Terminal& t, int scanCode) {
  if (scanCode >= kAltDigitFirst && scanCode < kAltDigitFirst + 10) {
    const int n = scanCode - kAltDigitFirst + 1;
    ShowMessage(t, "SEND FILE " + std::to_string(n));
    QueueStoredFile(t, n);
    return;
  }
  for (const AltKey& k : kAltKeys) {
    if (k.scanCode != scanCode) continue;
    switch (k.action) {
      case AltAction::Insert:
        t.insertQueue.text.push_back(3);
        t.insertQueue.text.push_back(static_cast<unsigned char>(k.arg));
        t.insertQueue.active = true;
        break;
      case AltAction::Write:
        WriteBytes(t, std::string(1, k.arg));
        break;
      case AltAction::ToggleNobp:
        t.settings.noBell = !t.settings.noBell;
        break;
      case AltAction::ToggleArt:
        t.settings.literalCrLf = !t.settings.literalCrLf;
        DrawKeyLabels(t);
        break;
      case AltAction::Selcal:
        SelcalToggle(t);
        break;
      case AltAction::Log:
        LogContact(t);
        break;
      case AltAction::Swap:
        ShowMessage(t, "SWAP TRANSMIT BUFFER");
        SwapTransmitBuffer(t);
        break;
      case AltAction::Clear:
        ShowMessage(t, "CLEAR TRANSMIT BUFFER");
        ClearTransmitBuffer(t);
        break;
      case AltAction::NotAtKeys:
        ToggleNotAtKeys(t);
        break;
      case AltAction::PacketDate:
        SendPacketDateTime(t);
        break;
    }
    return;
  }
}

bool RunPass(Terminal& t) {
  if (t.io->StopRequested()) throw ProgramEnd{-1, ""};
  WatchSendHold(t);
  bool busy = false;
  bool acted = false;  // the operator or the sender did something
  auto boundary = [&] {
    if (t.io->FunctionKeyPending()) {
      RunPendingKeyCommands(t);
      busy = acted = true;
    }
    if (RunRemoteCalls(t)) busy = acted = true;
  };
  boundary();
  // A restart leaves the loop before anything else happens.
  if (t.RestartRequest) return true;
  // A new line asked for in the receive window.
  if (t.NewLineRequest) {
    t.NewLineRequest = false;
    ReceiveWindowPut(t, 13);
    ReceiveWindowPut(t, 10);
    busy = true;
  }
  boundary();
  // Receive: up to two bytes, so keys and sending get their turn.
  for (int i = 0; i < 2 && InputWaiting(t); ++i) {
    ReceiveOneCharacter(t);
    busy = true;
  }
  boundary();
  // A pending unkey skips the sending steps.
  if (t.serial.UnkeyPending) {
    Unkey(t);
    boundary();
  } else {
    // Transmit, when the UART can take a character: one entry, or one idle
    // character per clock second. Otherwise the pass goes on and the line
    // is served again in a later one.
    TransmitBuffer& b = t.buffer;
    if (t.serial.direction == Direction::Transmit && !b.paused && LineCanTake(t)) {
      if (!b.Empty()) {
        SendNextFromBuffer(t);
        // The identification marker times the identification from the
        // moment its turn comes, not from when it was entered.
        if (b.lastBufferCode == IdMarker) RestartElapsedTimer(t);
        busy = acted = true;
      } else if (t.settings.idleFill) {
        const int second = ReadClockSeconds(t).field;
        if (second != b.lastSendSecond) {
          b.lastSendSecond = second;
          b.lastBufferCode = 0;
          SendIdleCharacter(t);
          busy = true;
        }
      }
    }
    boundary();
    // Back to receive after a code 5 (Ctrl-E) has gone out, or once the
    // unkey mark is reached (the drain then waits for what went before).
    if (b.lastBufferCode == 5 || b.lastBufferCode == UnkeyMarker) {
      SwitchDirection(t);
      b.lastBufferCode = 0;
      busy = true;
    }
    boundary();
  }
  // Sources.
  if (FeedSource(t)) busy = acted = true;
  boundary();
  // Keyboard: an Alt key runs its command, a character is typed, a page
  // key scrolls (and the next pass comes at once: more may be queued).
  // Once kKeyHoldLimit characters are held, the rest wait in the platform
  // (which then reads no more of a paste): Alt and page keys still come.
  const platform::Key typed = t.io->ReadKey(!SourceActive(t) || t.KeyHoldQueue.size() < kKeyHoldLimit);
  if (!typed.none()) busy = true;
  const platform::Key key = ScrollbackKey(t, typed);
  if (key.kind == platform::Key::Kind::Extended) {
    ExtendedKey(t, key.code);
    busy = acted = true;
  } else if (TypedCharacter(t, key)) {
    busy = acted = true;
  }
  boundary();
  WatchTransmitter(t, acted);
  UpdateTransmitterState(t);
  t.passWaited = !busy;
  if (!busy) {
    t.io->Present();
    t.io->Idle();
  }
  return false;
}

RestartKind MainLoop(Terminal& t) {
  for (;;) {
    StatusRefresh(t);
    if (t.io->FunctionKeyPending()) RunPendingKeyCommands(t);
    for (t.passCounter = 1; t.passCounter <= 10; ++t.passCounter) {
      if (RunPass(t)) return t.parameterFileGiven ? RestartKind::Full : RestartKind::Soft;
      // A pass that waited may have slept until the clock's next second:
      // the status row is refreshed before anything else, so that the
      // clock turns on time while the terminal sleeps between seconds.
      if (t.passWaited) break;
    }
  }
}

}  // namespace rtty
