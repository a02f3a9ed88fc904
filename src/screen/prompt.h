// Operator prompts: the platform's line editor and the answer conventions.
//
// A one-item answer skips leading blanks; a leading double quote runs to the
// next one; otherwise the item ends at the first comma and trailing blanks
// are dropped. Anything but blanks after the item, or a number that is not
// a number, asks again after "?Redo from start".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace rtty {

struct Terminal;

inline constexpr int kMaxLineLength = 255;

// What a line may do beyond the plain editing.
struct LineOptions {
  // Tab completes the answer to this text when the answer so far is its
  // beginning (an empty answer takes it whole). Empty: Tab does nothing.
  std::string_view offered;
  // The answer may grow to this many characters though its cells hold
  // fewer: the cells then show its end. 0: it ends where its cells do.
  int longest = 0;
};

// Read one line at the cursor with echo and backspace editing; Enter ends
// it. Keystrokes only: function-key presses stay queued for later.
std::string InputLine(Terminal& t, const LineOptions& options = {});
// Wait for one keystroke (not echoed); returns its character, 0 for an
// extended key.
int WaitKey(Terminal& t);

// Parse a one-item answer; nullopt when something but blanks follows it.
std::optional<std::string> ParseItem(std::string_view line);
// Parse a numeric answer the way the item reader does; nullopt if it is
// not a number.
std::optional<double> ParseNumber(std::string_view item);

// The question text shown for a prompt: a text already ending in "? " is
// shown as it is, any other gets "? " after it.
std::string QuestionText(std::string_view prompt);

enum class PromptPlace { StatusRow, FullScreen };

// Ask and read a whole line (call sign, stored message).
std::string AskLine(Terminal& t, std::string_view prompt);
// Ask for one item; repeats on a malformed answer.
std::string AskItem(Terminal& t, std::string_view prompt, PromptPlace place = PromptPlace::StatusRow,
                    const LineOptions& options = {});
// Ask for a whole number; repeats until the answer is a number.
int AskInteger(Terminal& t, std::string_view prompt, PromptPlace place = PromptPlace::StatusRow);

}  // namespace rtty
