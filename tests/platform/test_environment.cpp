#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "platform/environment.h"

namespace vx {
namespace {

// Only decimal digits make a whole number; anything else that is set is said, with what is
// used instead. Unset or empty is the fallback without a word.
TEST(Environment, WholeNumberVariables) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    const struct {
        const char* text;
        int64_t min, max;
        int64_t value;
        const char* warning;
    } cases[] = {
        {"8", 1, 64, 8, ""},
        {"064", 1, 64, 64, ""},
        {"1", 1, kMax, 1, ""},
        {"9223372036854775807", 1, kMax, kMax, ""},
        {nullptr, 1, 64, 5, ""},
        {"", 1, 64, 5, ""},
        {"-1", 1, 64, 5, "vellamorix: V is '-1', not a whole number from 1 to 64: using 5"},
        {"0", 1, 64, 5, "vellamorix: V is '0', not a whole number from 1 to 64: using 5"},
        {"65", 1, 64, 5, "vellamorix: V is '65', not a whole number from 1 to 64: using 5"},
        {"99999", 1, 64, 5, "vellamorix: V is '99999', not a whole number from 1 to 64: using 5"},
        {"1e99", 1, kMax, 5, "vellamorix: V is '1e99', not a whole number from 1 up: using 5"},
        {"0x10", 1, kMax, 5, "vellamorix: V is '0x10', not a whole number from 1 up: using 5"},
        {"abc", 1, kMax, 5, "vellamorix: V is 'abc', not a whole number from 1 up: using 5"},
        {"1.5", 1, kMax, 5, "vellamorix: V is '1.5', not a whole number from 1 up: using 5"},
        {" 4", 1, kMax, 5, "vellamorix: V is ' 4', not a whole number from 1 up: using 5"},
        {"+4", 1, kMax, 5, "vellamorix: V is '+4', not a whole number from 1 up: using 5"},
        {"9223372036854775808", 1, kMax, 5, "vellamorix: V is '9223372036854775808', not a whole number from 1 up: using 5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(unset)");
        const platform::WholeNumberSetting s = platform::ParseWholeNumber("V", c.text, c.min, c.max, 5);
        EXPECT_EQ(s.value, c.value);
        EXPECT_EQ(s.warning, c.warning);
    }
}

}  // namespace
}  // namespace vx
