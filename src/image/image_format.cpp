#include "image/image_format.h"

#include <cstdarg>
#include <cstdio>
#include <utility>

#include "platform/error_box.h"

namespace vx {

void ErrorReport::operator()(const std::string& text) const { platform::ReportError(showErrors, text); }

bool HandOver(int32_t height, int32_t width, PixelBlock&& block, ImageBuffer& image) {
    image.height = height;
    image.width = width;
    image.planes = 1;
    image.bitsPerPixel = 24;
    image.pixels = std::move(block);
    return true;
}

std::string FormatText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out;
    if (n > 0) {
        out.resize(static_cast<size_t>(n));
        std::vsnprintf(out.data(), out.size() + 1, format, args);
    }
    va_end(args);
    return out;
}

}  // namespace vx
