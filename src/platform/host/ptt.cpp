/*
 * No PTT wanted and an unknown kind both return null; only the latter sets error.
 */
#include "platform/host/ptt.h"

namespace platform::host {

std::unique_ptr<Ptt> OpenPtt(const std::string& spec, std::string& error) {
  if (spec.empty() || spec == "none") return nullptr;
  error = "--ptt " + spec + ": unknown kind of PTT";
  return nullptr;
}

}  // namespace platform::host
