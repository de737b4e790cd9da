#include "image/image_buffer.h"

#include <cstring>

namespace vx {

bool PixelBlockBytes(int64_t width, int64_t height, int64_t& bytes) {
    if (width < 0 || height < 0 || width > kMaxPixelBlockBytes || height > kMaxPixelBlockBytes) return false;
    const int64_t stride = RowStride(width);
    if (height != 0 && stride > kMaxPixelBlockBytes / height) return false;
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
    image.pixels = PixelBlock::Allocate(bytes);
    if (!image.pixels) return image;
    image.width = static_cast<int32_t>(width);
    image.height = static_cast<int32_t>(height);
    return image;
}

ImageBuffer ImageBuffer::Placeholder() {
    ImageBuffer image;
    image.height = 10;
    image.width = 10;
    return image;
}

}  // namespace vx
