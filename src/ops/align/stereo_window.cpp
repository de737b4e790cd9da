#include "ops/align/stereo_window.h"

#include <cstdlib>
#include <cstring>

#include "platform/ascii.h"

namespace vx::ops {
namespace {

// Keeps columns [first, first + width) of every row, moving the rows up to the narrower stride.
void KeepColumns(image::ImageBuffer& eye, int64_t first, int32_t width) {
    const int64_t from = eye.stride(), to = image::RowStride(width);
    uint8_t* block = eye.pixels.data();
    // Each row moves to an address no later than its own, so top to bottom never overwrites a
    // row still to be moved.
    for (int64_t r = 0; r < eye.height; ++r)
        std::memmove(block + r * to, block + r * from + first * 3, static_cast<size_t>(width) * 3);
    eye.width = width;
    image::ClearRowPadding(block, width, eye.height);
}

}  // namespace

bool ParseParallax(std::string_view text, ParallaxSetting& setting) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        setting = {};
        return true;
    }
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    if (platform::LowerAscii(text) == "auto") {
        setting = {true, 0};
        return true;
    }
    const bool negative = text[0] == '-';
    if (text[0] == '-' || text[0] == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
        if (value > kMaxParallax) return false;
    }
    setting = {false, static_cast<int>(negative ? -value : value)};
    return true;
}

std::string ParallaxText(const ParallaxSetting& setting) {
    return setting.fromSource ? "auto" : std::to_string(setting.shift);
}

bool ApplyStereoWindow(image::ImageBuffer& image1, image::ImageBuffer& image2, int shift, std::string& message) {
    if (image1.width != image2.width) {
        message = "Stereo window: the frames differ in width (" + std::to_string(image1.width) + " and " +
                  std::to_string(image2.width) + " pixels)";
        return false;
    }
    const int64_t apart = std::llabs(int64_t{shift});
    if (apart >= image1.width) {
        message = "Stereo window of " + std::to_string(shift) + " px leaves no column of frames " +
                  std::to_string(image1.width) + " pixels wide";
        return false;
    }
    if (shift == 0) return true;
    const int32_t width = static_cast<int32_t>(image1.width - apart);
    // The left eye's scene moves left against the right eye's for a positive shift.
    KeepColumns(image1, shift > 0 ? apart : 0, width);
    KeepColumns(image2, shift > 0 ? 0 : apart, width);
    return true;
}

}  // namespace vx::ops
