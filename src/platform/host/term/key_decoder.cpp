#include "platform/host/term/key_decoder.h"

#include <array>
#include <cstdlib>

#include "platform/host/term/cp437.h"
#include "platform/scan_codes.h"

namespace platform::host {

namespace {

constexpr std::uint8_t kEsc = 27;

// Modifier bits of an xterm parameter (the parameter minus one).
constexpr int kShift = 1;
constexpr int kAlt = 2;
constexpr int kCtrl = 4;

using scan::kAltDigitFirst, scan::kAltEquals, scan::kAltLetter, scan::kAltMinus, scan::kBackTab;
using scan::kDelete, scan::kDown, scan::kEnd, scan::kHome, scan::kInsert, scan::kLeft, scan::kPageDown;
using scan::kPageUp, scan::kRight, scan::kUp;

// Function keys with a modifier: the scan code of F1 with it; F11 and F12
// have their own codes.
struct FunctionCodes {
  int modifier;
  std::uint8_t f1, f11;
};
constexpr FunctionCodes kFunctionCodes[] = {
    // Alt wins over Ctrl, Ctrl over Shift, as on the PC keyboard.
    {kAlt, scan::kAltF1, scan::kAltF11},
    {kCtrl, scan::kCtrlF1, scan::kCtrlF11},
    {kShift, scan::kShiftF1, scan::kShiftF11},
    {0, 0, scan::kF11},  // plain F1-F10 are events
};

// The "CSI n ~" keys of xterm, VT220 and rxvt.
struct TildeKey {
  int number;
  int function;         // 1..12, or 0
  std::uint8_t scan;    // when not a function key
};
constexpr TildeKey kTildeKeys[] = {
    {1, 0, kHome},    {2, 0, kInsert},  {3, 0, kDelete},  {4, 0, kEnd},
    {5, 0, kPageUp},  {6, 0, kPageDown}, {7, 0, kHome},   {8, 0, kEnd},
    {11, 1, 0},       {12, 2, 0},       {13, 3, 0},       {14, 4, 0},
    {15, 5, 0},       {17, 6, 0},       {18, 7, 0},       {19, 8, 0},
    {20, 9, 0},       {21, 10, 0},      {23, 11, 0},      {24, 12, 0},
};

// Final letters shared by CSI and SS3 forms: cursor keys, Home, End, and
// the F1-F4 of xterm.
int LetterKey(char final, int& function) {
  function = 0;
  switch (final) {
    case 'A': return kUp;
    case 'B': return kDown;
    case 'C': return kRight;
    case 'D': return kLeft;
    case 'H': return kHome;
    case 'F': return kEnd;
    case 'P': function = 1; return 0;
    case 'Q': function = 2; return 0;
    case 'R': function = 3; return 0;
    case 'S': function = 4; return 0;
    default: return -1;
  }
}

// Numbers of a parameter string "1;3": first (default 1) and modifier bits.
void ParseParams(const std::string& params, int& first, int& modifiers) {
  first = 1;
  modifiers = 0;
  if (params.empty()) return;
  const char* p = params.c_str();
  char* end = nullptr;
  const long a = std::strtol(p, &end, 10);
  if (end != p) first = static_cast<int>(a);
  if (*end == ';') {
    const long m = std::strtol(end + 1, nullptr, 10);
    if (m > 1 && m < 64) modifiers = static_cast<int>(m - 1);
  }
}

}  // namespace

void KeyDecoder::Feed(std::uint8_t byte, std::int64_t nowUs) {
  Tick(nowUs);
  switch (state_) {
    case State::Ground:
      Ground(byte, nowUs);
      return;
    case State::Esc:
      lastUs_ = nowUs;
      AfterEsc(byte, nowUs);
      return;
    case State::Csi:
      lastUs_ = nowUs;
      InCsi(byte, nowUs);
      return;
    case State::Ss3:
      lastUs_ = nowUs;
      InSs3(byte, nowUs);
      return;
    case State::LinuxFn:
      InLinuxFn(byte, nowUs);
      return;
    case State::Utf8:
      InUtf8(byte, nowUs);
      return;
  }
}

// The byte after ESC: another ESC, the start of a CSI or SS3 sequence, or
// the key that Alt was held with.
void KeyDecoder::AfterEsc(std::uint8_t byte, std::int64_t nowUs) {
  if (byte == kEsc) {
    if (alt_) Emit(Key::Char(kEsc));  // three in a row: the first was a key
    alt_ = true;
    return;
  }
  if (byte == '[') {
    state_ = State::Csi;
    params_.clear();
    return;
  }
  if (byte == 'O') {
    state_ = State::Ss3;
    params_.clear();
    return;
  }
  state_ = State::Ground;
  if (byte >= 0x80) {
    Ground(byte, nowUs);  // Alt with a non-ASCII key: the key alone
    return;
  }
  AltKey(byte);
}

// ESC [: parameters up to the final byte; "[[" starts a Linux console
// function key.
void KeyDecoder::InCsi(std::uint8_t byte, std::int64_t nowUs) {
  if (byte == '[' && params_.empty()) {
    state_ = State::LinuxFn;
    return;
  }
  // rxvt ends a shifted "CSI n ~" key with '$' (Shift-PgUp: ESC [ 5 $).
  if (byte == '$' && !params_.empty() && params_.find(';') == std::string::npos) {
    state_ = State::Ground;
    params_ += ";2";
    CsiFinal('~');
    return;
  }
  if (byte >= 0x20 && byte <= 0x3F) {
    if (params_.size() < 32) params_.push_back(static_cast<char>(byte));
    return;
  }
  state_ = State::Ground;
  if (byte >= 0x40 && byte <= 0x7E) {
    CsiFinal(static_cast<char>(byte));
    return;
  }
  Ground(byte, nowUs);  // a broken sequence: drop it, keep the byte
}

// ESC O: digits and ";" up to a final letter.
void KeyDecoder::InSs3(std::uint8_t byte, std::int64_t nowUs) {
  if ((byte >= '0' && byte <= '9') || byte == ';') {
    params_.push_back(static_cast<char>(byte));
    return;
  }
  state_ = State::Ground;
  int function = 0;
  if (byte < 0x80 && LetterKey(static_cast<char>(byte), function) >= 0) {
    Ss3Final(static_cast<char>(byte));
    return;
  }
  // Not a key sequence: ESC O was Alt+O typed before this byte.
  if (params_.empty()) AltKey('o');
  Ground(byte, nowUs);
}

// ESC [ [ A..E: F1..F5 of the Linux console.
void KeyDecoder::InLinuxFn(std::uint8_t byte, std::int64_t nowUs) {
  state_ = State::Ground;
  if (byte >= 'A' && byte <= 'E') {
    FunctionKey(byte - 'A' + 1, alt_ ? kAlt : 0);
    return;
  }
  if (byte >= 0x40 && byte <= 0x7E) return;
  Ground(byte, nowUs);
}

// A continuation byte of a UTF-8 character; the whole character becomes
// its code page 437 code, or nothing when it has none.
void KeyDecoder::InUtf8(std::uint8_t byte, std::int64_t nowUs) {
  if ((byte & 0xC0) != 0x80) {
    state_ = State::Ground;
    Ground(byte, nowUs);
    return;
  }
  utf8_ = (utf8_ << 6) | (byte & 0x3F);
  if (--utf8Left_ == 0) {
    state_ = State::Ground;
    const int code = Cp437CodeOf(utf8_);
    if (code >= 0) Emit(Key::Char(static_cast<std::uint8_t>(code)));
  }
}

void KeyDecoder::Ground(std::uint8_t byte, std::int64_t nowUs) {
  if (byte == kEsc) {
    state_ = State::Esc;
    alt_ = false;
    lastUs_ = nowUs;
    return;
  }
  if (byte < 0x80) {
    Plain(byte, nowUs);
    return;
  }
  // UTF-8 lead bytes; stray continuation bytes and the rest are ignored.
  if (byte >= 0xC2 && byte <= 0xF4) {
    utf8Left_ = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
    utf8_ = byte & (byte >= 0xF0 ? 0x07 : byte >= 0xE0 ? 0x0F : 0x1F);
    state_ = State::Utf8;
    lastUs_ = nowUs;
  }
}

void KeyDecoder::Plain(std::uint8_t byte, std::int64_t nowUs) {
  const bool afterCr = crUs_ >= 0 && nowUs - crUs_ < kEscTimeoutUs;
  crUs_ = -1;
  switch (byte) {
    case 0:
      Emit(Key::Extended(3));  // Ctrl-@, as the PC keyboard gives it
      return;
    case 10:
      if (!afterCr) Emit(Key::Char(13));  // CR LF from a paste is one Enter
      return;
    case 13:
      crUs_ = nowUs;
      Emit(Key::Char(13));
      return;
    case 127:
      Emit(Key::Char(8));
      return;
    default:
      Emit(Key::Char(byte));
  }
}

void KeyDecoder::AltKey(std::uint8_t byte) {
  if (byte >= 'A' && byte <= 'Z') byte = static_cast<std::uint8_t>(byte - 'A' + 'a');
  if (byte >= 'a' && byte <= 'z') {
    Emit(Key::Extended(kAltLetter[byte - 'a']));
  } else if (byte >= '1' && byte <= '9') {
    Emit(Key::Extended(static_cast<std::uint8_t>(kAltDigitFirst + byte - '1')));
  } else if (byte == '0') {
    Emit(Key::Extended(kAltDigitFirst + 9));
  } else if (byte == '-') {
    Emit(Key::Extended(kAltMinus));
  } else if (byte == '=') {
    Emit(Key::Extended(kAltEquals));
  }
  // Alt with anything else gives nothing on the PC either.
}

void KeyDecoder::CsiFinal(char final) {
  int first = 1, modifiers = 0;
  ParseParams(params_, first, modifiers);
  if (alt_) modifiers |= kAlt;
  if (final == '~') {
    for (const TildeKey& k : kTildeKeys) {
      if (k.number != first) continue;
      if (k.function) {
        FunctionKey(k.function, modifiers);
      } else {
        Emit(Key::Extended(k.scan));
      }
      return;
    }
    return;
  }
  if (final == 'Z') {
    Emit(Key::Extended(kBackTab));
    return;
  }
  LetterFinal(final, modifiers);
}

void KeyDecoder::Ss3Final(char final) {
  // Old xterms put the modifier straight after the O: ESC O 3 P.
  int modifiers = 0;
  if (!params_.empty()) {
    const std::string last = params_.substr(params_.rfind(';') == std::string::npos ? 0 : params_.rfind(';') + 1);
    const int m = std::atoi(last.c_str());
    if (m > 1 && m < 64) modifiers = m - 1;
  }
  if (alt_) modifiers |= kAlt;
  LetterFinal(final, modifiers);
}

void KeyDecoder::LetterFinal(char final, int modifiers) {
  int function = 0;
  const int scan = LetterKey(final, function);
  if (function) {
    FunctionKey(function, modifiers);
  } else if (scan > 0) {
    Emit(Key::Extended(static_cast<std::uint8_t>(scan)));
  }
}

void KeyDecoder::FunctionKey(int n, int modifiers) {
  for (const FunctionCodes& c : kFunctionCodes) {
    if (c.modifier != 0 && !(modifiers & c.modifier)) continue;
    if (n >= 11) {
      Emit(Key::Extended(static_cast<std::uint8_t>(c.f11 + n - 11)));
    } else if (c.modifier == 0) {
      EmitFunction(n);
    } else {
      Emit(Key::Extended(static_cast<std::uint8_t>(c.f1 + n - 1)));
    }
    return;
  }
}

void KeyDecoder::Tick(std::int64_t nowUs) {
  if (state_ == State::Ground || nowUs - lastUs_ < kEscTimeoutUs) return;
  switch (state_) {
    case State::Esc:
      Emit(Key::Char(kEsc));
      if (alt_) Emit(Key::Char(kEsc));
      break;
    case State::Ss3:
      if (params_.empty()) AltKey('o');
      break;
    default:
      break;  // an unfinished sequence is dropped
  }
  state_ = State::Ground;
}

std::int64_t KeyDecoder::DeadlineUs() const {
  return state_ == State::Ground ? -1 : lastUs_ + kEscTimeoutUs;
}

Key KeyDecoder::TakeKey(bool takeChars) {
  if (!HasKey(takeChars)) return {};
  for (auto it = queue_.begin(); it != queue_.end(); ++it) {
    if (it->function != 0 || (!takeChars && it->key.kind == Key::Kind::Char)) continue;
    const Key k = it->key;
    queue_.erase(it);
    --keys_;
    if (k.kind != Key::Kind::Char) --others_;
    return k;
  }
  return {};
}

void KeyDecoder::DiscardKeys() {
  std::erase_if(queue_, [](const Typed& t) { return t.function == 0; });
  keys_ = 0;
  others_ = 0;
}

std::deque<KeyDecoder::Typed>::const_iterator KeyDecoder::FirstFunctionKey(bool pastChars) const {
  if (functions_ == 0) return queue_.end();
  for (auto it = queue_.begin(); it != queue_.end(); ++it) {
    if (it->function != 0) return it;
    if (!pastChars || it->key.kind != Key::Kind::Char) break;
  }
  return queue_.end();
}

int KeyDecoder::TakeFunctionKey(bool pastChars) {
  const auto it = FirstFunctionKey(pastChars);
  if (it == queue_.end()) return 0;
  const int n = it->function;
  queue_.erase(it);
  --functions_;
  return n;
}

}  // namespace platform::host
