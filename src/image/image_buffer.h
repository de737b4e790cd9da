#pragma once
// An image in memory: 24-bit pixels, blue-green-red, rows top to bottom, each row padded to a
// multiple of 4 bytes. Every reader leaves the padding bytes zero, so that whatever writes whole
// rows writes the same bytes every time.
#include <cstdint>

#include "platform/pixel_block.h"

namespace vx {

// Bytes per row: 3 × width rounded up to a multiple of 4. Width must not be negative.
constexpr int64_t RowStride(int64_t width) { return (width * 3 + 3) & ~int64_t{3}; }

// The byte count of a width × height block in this layout, when both are non-negative and the
// count fits a signed 32-bit integer; otherwise false. Every size check goes through here.
bool PixelBlockBytes(int64_t width, int64_t height, int64_t& bytes);

// Sets the padding bytes of each of the height rows of a block in this layout to zero.
void ClearRowPadding(uint8_t* block, int64_t width, int64_t height);

struct ImageBuffer {
    int32_t height = 0;
    int32_t width = 0;
    int32_t planes = 1;
    int32_t bitsPerPixel = 24;
    PixelBlock pixels;

    int64_t stride() const { return RowStride(width); }
    uint8_t* row(int64_t r) { return pixels.data() + r * stride(); }
    const uint8_t* row(int64_t r) const { return pixels.data() + r * stride(); }

    // A new width × height image (1 plane, 24 bits) whose block's content is undefined. When the
    // size cannot be held (see PixelBlockBytes) or the memory cannot be had, the image is empty
    // and has no block: `if (!image.pixels)` is the one check.
    static ImageBuffer Allocate(int64_t width, int64_t height);

    // The 10 × 10 image without pixels that a slot shows when it has no image.
    static ImageBuffer Placeholder();
};

}  // namespace vx
