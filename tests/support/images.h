#pragma once
// Images for the tests: blocks made in the test, and files written and read through the registry.
#include <cstdint>
#include <string>

#include "image/image_buffer.h"
#include "image/jpeg/jpeg_format.h"
#include "support/files.h"

namespace vx::test {

// While alive, every one-pass JPEG coding puts restart markers where the strips of a coding in
// strips meet: a job with threads to spare codes its JPEG Composite in strips, and its bytes are
// then those of the one-thread job.
struct JpegStripRestarts {
    JpegStripRestarts() { image::CodeJpegWithStripRestartsForTest(true); }
    ~JpegStripRestarts() { image::CodeJpegWithStripRestartsForTest(false); }
    JpegStripRestarts(const JpegStripRestarts&) = delete;
    JpegStripRestarts& operator=(const JpegStripRestarts&) = delete;
};

// A width × height image with its block allocated; the bytes are the caller's to fill.
image::ImageBuffer AllocateImage(int32_t width, int32_t height);

// Row r holds tag·97 + 13·r + j at byte j, padding included, so that the rows of images with
// different tags tell apart.
image::ImageBuffer TaggedImage(int32_t width, int32_t height, int tag);

// An image of that size without a pixel block: all the display logic needs.
image::ImageBuffer SizedImage(int32_t width, int32_t height);

// Writes TaggedImage(width, height, tag) as a 24-bit BMP through the registry, which upper-cases
// the name (the folders resolve as they are on disk).
void WriteTaggedBmp(const std::string& path, int width, int height, int tag = 1);

// Writes through the registry, which upper-cases the name, then gives the file the case of path.
void WriteImageFile(const std::string& path, const image::ImageBuffer& image);
image::ImageBuffer ReadImageFile(const std::string& path);

// Row ra of a and row rb of b hold the same pixels. Padding is not kept by the files, so only the
// pixel bytes are compared.
bool SameRow(const image::ImageBuffer& a, int64_t ra, const image::ImageBuffer& b, int64_t rb);

// A file name that makes dir/name exactly length characters long, ending in ".BMP".
std::string LongFileName(const TempDir& dir, size_t length);

}  // namespace vx::test
