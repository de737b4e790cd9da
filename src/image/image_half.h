#pragma once
// A half of a picture, or all of it: the part of a side-by-side or over-under picture that holds
// one eye.
#include <cstdint>

namespace vx::image {

enum class ImageHalf { Whole, Left, Right, Top, Bottom };

// The columns [x, x + width) and rows [y, y + height) of a picture that a half takes.
struct HalfWindow {
    int64_t x = 0, y = 0, width = 0, height = 0;
};

// A half of a width × height picture is width / 2 wide (or height / 2 high); the right or bottom
// one starts at the middle, so an odd size leaves its last column or row out.
constexpr HalfWindow WindowOf(ImageHalf half, int64_t width, int64_t height) {
    switch (half) {
        case ImageHalf::Whole: return {0, 0, width, height};
        case ImageHalf::Left: return {0, 0, width / 2, height};
        case ImageHalf::Right: return {width / 2, 0, width / 2, height};
        case ImageHalf::Top: return {0, 0, width, height / 2};
        case ImageHalf::Bottom: return {0, height / 2, width, height / 2};
    }
    return {};
}

}  // namespace vx::image
