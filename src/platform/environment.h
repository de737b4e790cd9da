#pragma once
// Settings read from the environment.
#include <cstdint>
#include <string>

namespace vx::platform {

// What a whole-number variable's text gives: value, and the line that tells the user when the
// text was set but not a whole number from min to max (empty otherwise).
struct WholeNumberSetting {
    int64_t value;
    std::string warning;
};

// text (nullptr: the variable is unset) as a whole number from min to max, written in decimal
// digits alone; fallback when it is unset, empty, or anything else, and for anything else the
// warning "vellamorix: NAME is 'TEXT', not a whole number from MIN to MAX: using FALLBACK".
WholeNumberSetting ParseWholeNumber(const char* name, const char* text, int64_t min, int64_t max, int64_t fallback);

// The variable name read as above; a warning goes to standard error as one line.
int64_t WholeNumberVariable(const char* name, int64_t min, int64_t max, int64_t fallback);

}  // namespace vx::platform
