#include "image/image_buffer.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>
#include <utility>

#include "platform/environment.h"

namespace vx::image {
namespace {

std::atomic<int64_t> g_maxPixels{0};  // 0: not set, the environment's

// The limit as the message says it: "1 pixel", "999 pixels" below a megapixel, else megapixels
// with up to six significant digits ("1 megapixel", "268.435 megapixels").
std::string LimitText(int64_t pixels) {
    if (pixels < 1000000) return std::to_string(pixels) + (pixels == 1 ? " pixel" : " pixels");
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", static_cast<double>(pixels) / 1e6);
    return text + std::string(std::string_view(text) == "1" ? " megapixel" : " megapixels");
}

}  // namespace

int64_t MaxImagePixels() {
    static const int64_t fromEnvironment = platform::WholeNumberVariable(
        "VELLAMORIX_MAX_PIXELS", 1, std::numeric_limits<int64_t>::max(), kDefaultMaxPixels);
    const int64_t limit = g_maxPixels.load(std::memory_order_relaxed);
    return limit ? limit : fromEnvironment;
}

void SetMaxImagePixels(int64_t pixels) { g_maxPixels = pixels < 1 ? kDefaultMaxPixels : pixels; }

bool WithinPixelLimit(const std::string& name, int64_t width, int64_t height, std::string& message) {
    if (width <= 0 || height <= 0) return true;
    const int64_t limit = MaxImagePixels();
    if (width <= limit / height) return true;  // divided first: no product can overflow
    message = "'" + name + "' is too large: " + std::to_string(width) + " x " + std::to_string(height) +
              " pixels (the limit is " + LimitText(limit) + "; set VELLAMORIX_MAX_PIXELS to raise it)";
    return false;
}

std::string AllocationFailureMessage(const std::string& what, int64_t width, int64_t height) {
    const double bytes = static_cast<double>(RowStride(width < 0 ? 0 : width)) * static_cast<double>(height < 0 ? 0 : height);
    char mb[32];
    std::snprintf(mb, sizeof mb, "%.1f", bytes / (1024.0 * 1024.0));
    return "memory allocation error: " + what + " needs " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels (" + mb + " MB)";
}

bool PixelBlockBytes(int64_t width, int64_t height, int64_t& bytes) {
    if (width < 0 || height < 0 || width > platform::kMaxPixelBlockBytes || height > platform::kMaxPixelBlockBytes) return false;
    const int64_t stride = RowStride(width);
    if (height != 0 && stride > platform::kMaxPixelBlockBytes / height) return false;
    bytes = stride * height;
    return true;
}

void ClearRowPadding(uint8_t* block, int64_t width, int64_t height) {
    const int64_t stride = RowStride(width);
    const size_t padding = static_cast<size_t>(stride - 3 * width);
    if (padding == 0) return;
    for (int64_t r = 0; r < height; ++r) std::memset(block + r * stride + 3 * width, 0, padding);
}

ImageBuffer ImageBuffer::Allocate(int64_t width, int64_t height) {
    ImageBuffer image;
    int64_t bytes = 0;
    if (!PixelBlockBytes(width, height, bytes)) return image;
    image.pixels = platform::PixelBlock::Allocate(bytes);
    if (!image.pixels) return image;
    image.width = static_cast<int32_t>(width);
    image.height = static_cast<int32_t>(height);
    return image;
}

bool HandOver(int32_t height, int32_t width, platform::PixelBlock&& block, ImageBuffer& image, SharedPhotoData photo) {
    image.height = height;
    image.width = width;
    image.bitsPerPixel = 24;
    image.pixels = std::move(block);
    image.photo = std::move(photo);
    return true;
}

ImageBuffer ImageBuffer::StandIn(int64_t width, int64_t height) {
    ImageBuffer image;
    image.width = static_cast<int32_t>(width);
    image.height = static_cast<int32_t>(height);
    image.pixels = platform::PixelBlock::NoBytes();
    return image;
}

ImageBuffer ImageBuffer::Placeholder() {
    ImageBuffer image;
    image.height = 10;
    image.width = 10;
    return image;
}

}  // namespace vx::image
