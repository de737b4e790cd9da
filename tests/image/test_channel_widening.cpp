#include <gtest/gtest.h>

#include "image/channel_widening.h"

namespace vx {
namespace {

// The two rules agree on every 5-bit value but four: there BMP's repeated bits and Targa's
// rounding give different bytes, and each format keeps its own.
TEST(ChannelWidening, TheTwoFiveBitRulesDifferAtFourValues) {
    struct Case {
        uint32_t value;
        uint8_t repeated;  // BMP
        uint8_t rounded;   // Targa
    } cases[] = {{3, 24, 25}, {7, 57, 58}, {24, 198, 197}, {28, 231, 230}};
    for (const Case& c : cases) {
        EXPECT_EQ(image::WidenByRepeatingBits(c.value, 5), c.repeated) << c.value;
        EXPECT_EQ(image::WidenFiveBitsRounded(c.value), c.rounded) << c.value;
    }
    for (uint32_t v = 0; v < 32; ++v) {
        if (v == 3 || v == 7 || v == 24 || v == 28) continue;
        EXPECT_EQ(image::WidenByRepeatingBits(v, 5), image::WidenFiveBitsRounded(v)) << v;
    }
}

TEST(ChannelWidening, RepeatedBitsForEveryWidth) {
    struct Case {
        uint32_t value;
        int bits;
        uint8_t widened;
    } cases[] = {
        {0, 5, 0}, {31, 5, 255}, {16, 5, 132}, {1, 5, 8}, {33, 6, 134}, {63, 6, 255}, {1, 1, 255},
        {5, 3, 182}, {0xAB, 8, 0xAB}, {0x3FF, 10, 255}, {0x200, 10, 128}, {0x2FF, 10, 0xBF},
    };
    for (const Case& c : cases) EXPECT_EQ(image::WidenByRepeatingBits(c.value, c.bits), c.widened) << c.value << "/" << c.bits;
}

}  // namespace
}  // namespace vx
