#pragma once
// Pieces shared by the compose and split jobs: derived names and the name-length limit.
#include <string>

namespace vx {

// A name split at its last '.': base is the text before it, extension the rest from the '.' on,
// cut to five characters. Without a '.' the base is the whole name and the extension is empty.
struct NameParts {
    std::string base;
    std::string extension;
};
NameParts SplitAtLastDot(const std::string& name);

// base + suffix + extension, e.g. "C:/PICS/FRAME1" "_C" ".BMP".
std::string DerivedName(const NameParts& parts, const char* suffix);

// Names longer than this are refused before anything is read, written or deleted.
inline constexpr size_t kMaxJobNameLength = 255;

}  // namespace vx
