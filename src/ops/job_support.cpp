#include "ops/job_support.h"

namespace vx {

NameParts SplitAtLastDot(const std::string& name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return {name, ""};
    return {name.substr(0, dot), name.substr(dot, 5)};
}

std::string DerivedName(const NameParts& parts, const char* suffix) { return parts.base + suffix + parts.extension; }

}  // namespace vx
