/*
 * Assembles lines across calls in partial_, so a report split between two reads still comes out
 * whole, and parses report codes strictly.
 */
#include "platform/host/lines/ptt/rigctld_answers.h"

#include <charconv>

namespace platform::host {

bool RigctldAnswers::Feed(std::string_view bytes, std::vector<std::string>& lines) {
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    const std::string_view piece = bytes.substr(0, end);
    // Checked before appending, so partial_ never outgrows the limit; a CR counts towards it.
    if (partial_.size() + piece.size() > kMaxLine) return false;
    partial_.append(piece);
    if (end == std::string_view::npos) return true;
    if (!partial_.empty() && partial_.back() == '\r') partial_.pop_back();
    lines.push_back(std::move(partial_));
    partial_.clear();
    bytes.remove_prefix(end + 1);
  }
  return true;
}

bool RigctldAnswers::Report(std::string_view line, long& code) {
  constexpr std::string_view kReport = "RPRT ";
  if (line.substr(0, kReport.size()) != kReport) return false;
  line.remove_prefix(kReport.size());
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), code);
  // The number must fill the rest: "RPRT 0x" gives false, though code is already 0 by then.
  return error == std::errc() && end == line.data() + line.size();
}

}  // namespace platform::host
