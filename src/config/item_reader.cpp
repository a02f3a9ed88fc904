#include "config/item_reader.h"

namespace rtty {

bool ItemReader::LineEndAt(std::size_t i) const {
  return bytes_[i] == '\r' || (bytes_[i] == '\n' && (i == 0 || bytes_[i - 1] != '\r'));
}

void ItemReader::SkipTerminator() {
  if (pos_ >= bytes_.size()) return;
  if (bytes_[pos_] == ',') {
    ++pos_;
  } else if (bytes_[pos_] == '\r') {
    ++pos_;
    if (pos_ < bytes_.size() && bytes_[pos_] == '\n') ++pos_;
  } else if (bytes_[pos_] == '\n') {
    ++pos_;
  }
}

bool ItemReader::Next(std::string& item) {
  item.clear();
  const std::size_t n = bytes_.size();
  // A LF that follows its CR was taken with it; one left over (after an
  // item cut at its full length) is no second line end.
  while (pos_ < n && (bytes_[pos_] == ' ' || bytes_[pos_] == '\t' || (bytes_[pos_] == '\n' && !LineEndAt(pos_))))
    ++pos_;
  if (pos_ >= n) return false;

  // Take characters into the item up to a stop, the length cap or the end.
  auto collect = [&](char stop) {
    while (pos_ < n && item.size() < kMaxItemLength) {
      if (bytes_[pos_] == stop || LineEndAt(pos_)) break;
      if (bytes_[pos_] != '\n') item.push_back(bytes_[pos_]);
      ++pos_;
    }
  };

  if (bytes_[pos_] == '"') {
    // Quoted: commas and blanks belong to the item. A line end closes it as
    // well, so a forgotten quote cannot swallow the lines after it.
    ++pos_;
    collect('"');
    if (pos_ < n && bytes_[pos_] == '"') {
      ++pos_;
      // Whatever follows the closing quote up to the separator is not read.
      while (pos_ < n && bytes_[pos_] != ',' && !LineEndAt(pos_)) ++pos_;
      SkipTerminator();
    } else if (pos_ < n && LineEndAt(pos_)) {
      SkipTerminator();
    }
    return true;
  }

  collect(',');
  // A full item ends where it is; what follows starts the next one, unless
  // it is the separator itself.
  if (pos_ < n && (bytes_[pos_] == ',' || LineEndAt(pos_))) SkipTerminator();
  while (!item.empty() && item.back() == ' ') item.pop_back();
  return true;
}

}  // namespace rtty
