#pragma once
// Widening a colour channel of fewer than 8 bits to 8. Two rules are in use, and for a 5-bit
// channel they give different bytes at 3, 7, 24 and 28, so each format keeps its own (a file
// read once must read the same again): BMP repeats the channel's bits, Targa rounds.
#include <cstdint>

namespace vx::image {

// A channel of w bits (w >= 1) widened to 8 by repeating its bits from the top down, as BMP's
// 16-bit and bit-field pixels are: 5 bits give (v << 3) | (v >> 2). Wider channels keep their
// top 8 bits.
constexpr uint8_t WidenByRepeatingBits(uint32_t value, int w) {
    if (w >= 8) return static_cast<uint8_t>(value >> (w - 8));
    uint32_t out = 0;
    for (int filled = 0; filled < 8; filled += w) out |= (value << (8 - w)) >> filled;
    return static_cast<uint8_t>(out);
}

// A 5-bit channel widened to 8 by rounding v × 255 ÷ 31 to the nearest whole number, as Targa's
// 15- and 16-bit pixels are: (v × 255 + 15) ÷ 31.
constexpr uint8_t WidenFiveBitsRounded(uint32_t value) { return static_cast<uint8_t>((value * 255 + 15) / 31); }

}  // namespace vx::image
