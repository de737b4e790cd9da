#include "image/image_format.h"

#include <cstdarg>
#include <cstdio>
#include <utility>

#include "platform/error_box.h"

namespace vx {

int CImageFormat::Read(const std::string&, int32_t&, int32_t&, int32_t&, int32_t&, PixelBlock&, int) {
    return 0;
}

int CImageFormat::Write(const std::string&, int32_t, int32_t, const uint8_t*, int32_t, int) { return 0; }

int CImageFormat::HandOver(int32_t imageHeight, int32_t imageWidth, PixelBlock&& block, int32_t& height,
                           int32_t& width, int32_t& planes, int32_t& bitsPerPixel, PixelBlock& pixels) {
    height = imageHeight;
    width = imageWidth;
    planes = 1;
    bitsPerPixel = 24;
    pixels = std::move(block);
    return 1;
}

void CImageFormat::Report(const std::string& text) const { platform::ReportError(m_showErrors, text); }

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
