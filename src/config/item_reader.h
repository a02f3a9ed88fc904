// The parameter file's item reader: the file's bytes cut into items.
//
// Items are separated by commas and line ends. A line ends at CR (a LF
// right after it belongs to that end) or at a LF alone, so files written
// with CR LF and with LF line ends read alike. Blanks and tabs before an
// item are skipped and blanks after it dropped; a quoted item keeps its
// commas and blanks and ends at its closing quote or the line end. An
// item holds at most kMaxItemLength characters; the rest starts the next.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace rtty {

inline constexpr std::size_t kMaxItemLength = 255;

// Splits the file's bytes into items by the item rules. Fed bytes, so it
// reads no file itself.
class ItemReader {
 public:
  explicit ItemReader(std::string_view bytes) : bytes_(bytes) {}
  // The next item (possibly empty); false at the end of the bytes.
  bool Next(std::string& item);

 private:
  // A CR, or a LF alone, at byte i.
  bool LineEndAt(std::size_t i) const;
  // Consume the comma or line end at the reading place, if there is one.
  void SkipTerminator();

  std::string_view bytes_;
  std::size_t pos_ = 0;
};

}  // namespace rtty
