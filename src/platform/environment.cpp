#include "platform/environment.h"

#include <cstdio>
#include <cstdlib>
#include <limits>

namespace vx::platform {

WholeNumberSetting ParseWholeNumber(const char* name, const char* text, int64_t min, int64_t max, int64_t fallback) {
    if (!text || !*text) return {fallback, {}};
    int64_t value = 0;
    bool whole = true;
    for (const char* p = text; *p && whole; ++p) {
        const int digit = *p - '0';
        whole = digit >= 0 && digit <= 9 && value <= (std::numeric_limits<int64_t>::max() - digit) / 10;
        if (whole) value = value * 10 + digit;
    }
    if (whole && value >= min && value <= max) return {value, {}};
    const std::string range = max == std::numeric_limits<int64_t>::max()
                                  ? "from " + std::to_string(min) + " up"
                                  : "from " + std::to_string(min) + " to " + std::to_string(max);
    return {fallback, std::string("vellamorix: ") + name + " is '" + text + "', not a whole number " + range +
                          ": using " + std::to_string(fallback)};
}

int64_t WholeNumberVariable(const char* name, int64_t min, int64_t max, int64_t fallback) {
    const WholeNumberSetting setting = ParseWholeNumber(name, std::getenv(name), min, max, fallback);
    if (!setting.warning.empty()) std::fprintf(stderr, "%s\n", setting.warning.c_str());
    return setting.value;
}

}  // namespace vx::platform
