#include "image/image_buffer.h"

namespace vx {

bool PixelBlockBytes(int64_t width, int64_t height, int64_t& bytes) {
    if (width < 0 || height < 0 || width > kMaxPixelBlockBytes || height > kMaxPixelBlockBytes) return false;
    const int64_t stride = RowStride(width);
    if (height != 0 && stride > kMaxPixelBlockBytes / height) return false;
    bytes = stride * height;
    return true;
}

ImageBuffer ImageBuffer::Placeholder() {
    ImageBuffer image;
    image.height = 10;
    image.width = 10;
    return image;
}

}  // namespace vx
