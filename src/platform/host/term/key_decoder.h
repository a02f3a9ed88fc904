// Keyboard bytes of a host terminal in raw mode, turned into PC keystrokes.
//
// The decoder is fed bytes with the time they arrived and reads no device
// or clock itself. Ordinary bytes pass through (Backspace 127 becomes 8, a
// line feed becomes Enter 13); an ESC followed within kEscTimeoutUs by a
// letter or digit is that Alt key, by '[' or 'O' the start of a key
// sequence of xterm, VT220, rxvt or the Linux console. Function keys F1-F10
// go to their own queue as events; Alt, Ctrl and Shift with them, Alt
// letters and digits and the cursor keys become extended keys with the PC
// scan codes. Sequences it does not know are swallowed whole, never typed.
// An ESC with nothing after it within the time-out is character 27.
// UTF-8 input of a character of the PC set's upper half gives its code.
//
// Keystrokes and function keys wait in one queue, in the order they were
// typed: a function key is pending only once every keystroke typed before
// it has been taken, so a command never runs ahead of keys typed before
// its key. A keystroke typed after a function key may still be taken
// first (a prompt reads its answer while the key waits its turn).
//
// What waits is bounded, whatever a terminal sends: at most kMaxFunctionKeys
// function keys and kMaxOtherKeys other extended keys (more are dropped:
// nobody queues that many commands ahead), and kMaxCharKeys characters.
// A character typed while that many wait is dropped, as a full keyboard
// buffer drops it, and said once a read (TakeOverflow) so the host can
// ring the bell. The host always reads on: the keys that command the
// terminal are never held behind a paste it cannot take.
//
// While the terminal takes no characters (its own hold of typed text is
// full), the other keys and the function keys are taken past the waiting
// characters, in their own order (TakeKey and TakeFunctionKey with
// pastChars).
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <utility>

#include "platform/platform.h"

namespace platform::host {

class KeyDecoder {
 public:
  // A byte that comes this long or longer after the one before it no
  // longer continues an escape sequence.
  static constexpr std::int64_t kEscTimeoutUs = 50000;
  static constexpr std::size_t kMaxFunctionKeys = 64;
  static constexpr std::size_t kMaxOtherKeys = 256;
  static constexpr std::size_t kMaxCharKeys = 8192;
  // The most bytes the host reads at once.
  static constexpr std::size_t kReadBytes = 4096;

  // Take one byte that arrived at nowUs (microseconds, any monotonic base).
  void Feed(std::uint8_t byte, std::int64_t nowUs);
  // Let time pass: a sequence left incomplete for the time-out is ended
  // (a lone ESC becomes 27, a lone ESC O the Alt+O key, the rest is dropped).
  void Tick(std::int64_t nowUs);
  // When Tick must run to end the pending sequence, or -1 when none is.
  std::int64_t DeadlineUs() const;

  // Oldest keystroke, or a none key; function keys before it stay queued.
  // Without takeChars, characters stay queued too, in their order, and the
  // oldest other keystroke (an Alt or a page key) is taken past them.
  Key TakeKey(bool takeChars = true);
  bool HasKey() const { return keys_ > 0; }
  // A keystroke that TakeKey(takeChars) would give.
  bool HasKey(bool takeChars) const { return takeChars ? keys_ > 0 : others_ > 0; }
  // Every keystroke goes; function keys stay.
  void DiscardKeys();
  // The function key 1..10 at the head of the queue, or 0 when none is
  // there (nothing is queued, or a keystroke typed before it still is).
  // With pastChars, characters waiting before it do not hold it back.
  int TakeFunctionKey(bool pastChars = false);
  bool HasFunctionKey(bool pastChars = false) const { return FirstFunctionKey(pastChars) != queue_.end(); }
  // Characters were dropped since the last call.
  bool TakeOverflow() { return std::exchange(overflow_, false); }

 private:
  enum class State { Ground, Esc, Csi, Ss3, LinuxFn, Utf8 };

  void Ground(std::uint8_t byte, std::int64_t nowUs);
  void AfterEsc(std::uint8_t byte, std::int64_t nowUs);
  void InCsi(std::uint8_t byte, std::int64_t nowUs);
  void InSs3(std::uint8_t byte, std::int64_t nowUs);
  void InLinuxFn(std::uint8_t byte, std::int64_t nowUs);
  void InUtf8(std::uint8_t byte, std::int64_t nowUs);
  void Plain(std::uint8_t byte, std::int64_t nowUs);
  void AltKey(std::uint8_t byte);
  void CsiFinal(char final);
  void Ss3Final(char final);
  // A final letter of CSI or SS3: a cursor/editing key or F1-F4.
  void LetterFinal(char final, int modifiers);
  void FunctionKey(int n, int modifiers);

  void Emit(Key k) {
    const bool character = k.kind == Key::Kind::Char;
    if (character ? keys_ - others_ >= kMaxCharKeys : others_ >= kMaxOtherKeys) {
      overflow_ = overflow_ || character;
      return;
    }
    queue_.push_back({k, 0});
    ++keys_;
    if (!character) ++others_;
  }
  void EmitFunction(int n) {
    if (functions_ >= kMaxFunctionKeys) return;
    queue_.push_back({Key{}, n});
    ++functions_;
  }

  State state_ = State::Ground;
  bool alt_ = false;         // ESC ESC: Alt with the key sequence that follows
  std::string params_;       // parameter bytes of a CSI or SS3 sequence
  std::int64_t lastUs_ = 0;  // arrival of the sequence's last byte
  std::int64_t crUs_ = -1;   // arrival of the last CR, for CR LF pairs
  char32_t utf8_ = 0;
  int utf8Left_ = 0;
  // A keystroke, or a function key (function 1..10) in its place.
  struct Typed {
    Key key;
    int function;
  };
  std::deque<Typed> queue_;
  // The function key that may be taken: at the head, or with pastChars
  // after characters alone.
  std::deque<Typed>::const_iterator FirstFunctionKey(bool pastChars) const;
  std::size_t keys_ = 0;       // keystrokes in queue_
  std::size_t others_ = 0;     // keystrokes in queue_ that are not characters
  std::size_t functions_ = 0;  // function keys in queue_
  bool overflow_ = false;      // characters dropped
};

}  // namespace platform::host
