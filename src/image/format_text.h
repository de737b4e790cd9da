#pragma once
// printf-style formatting into a std::string of any length, for the formats' messages.
#include <string>

namespace vx::image {

std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace vx::image
