// The standard texts of the error numbers, as the fatal-stop report shows
// them.
#pragma once

#include <string>

namespace platform {

// The text of an error number; "Unprintable error" for one without a text.
std::string ErrorText(int error);

}  // namespace platform
