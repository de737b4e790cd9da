#include "support/images.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "image/format_registry.h"
#include "platform/fs.h"

namespace vx::test {

image::ImageBuffer AllocateImage(int32_t width, int32_t height) {
    image::ImageBuffer image = image::ImageBuffer::Allocate(width, height);
    EXPECT_TRUE(image.pixels) << width << " x " << height;
    return image;
}

image::ImageBuffer TaggedImage(int32_t width, int32_t height, int tag) {
    image::ImageBuffer image = AllocateImage(width, height);
    for (int64_t r = 0; r < height; ++r)
        for (int64_t j = 0; j < image.stride(); ++j) image.row(r)[j] = static_cast<uint8_t>(tag * 97 + 13 * r + j);
    return image;
}

image::ImageBuffer SizedImage(int32_t width, int32_t height) {
    image::ImageBuffer image;
    image.width = width;
    image.height = height;
    return image;
}

void WriteTaggedBmp(const std::string& path, int width, int height, int tag) {
    std::string name = path;
    ASSERT_TRUE(WriteImage(name, TaggedImage(width, height, tag), image::ErrorSink::Shown())) << path;
}

void WriteImageFile(const std::string& path, const image::ImageBuffer& image) {
    std::string name = path;
    ASSERT_TRUE(WriteImage(name, image, image::ErrorSink::Shown())) << path;
    const std::string written = platform::ResolveName(name);
    if (written != path) {
        ASSERT_EQ(std::rename(written.c_str(), path.c_str()), 0) << path;
    }
}

image::ImageBuffer ReadImageFile(const std::string& path) {
    image::ImageBuffer image;
    EXPECT_TRUE(ReadImage(path, image, image::ErrorSink::Shown())) << path;
    return image;
}

bool SameRow(const image::ImageBuffer& a, int64_t ra, const image::ImageBuffer& b, int64_t rb) {
    return std::equal(a.row(ra), a.row(ra) + 3 * a.width, b.row(rb));
}

std::string LongFileName(const TempDir& dir, size_t length) {
    const size_t used = dir.path().size() + 1 + 4;
    return std::string(length - used, 'L') + ".BMP";
}

}  // namespace vx::test
