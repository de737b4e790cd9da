#pragma once
// Windows bitmaps: reads uncompressed 8-bit (colour-mapped) and 24-bit files with the 12-, 40- or
// 64-byte info header; writes uncompressed bottom-up 24-bit files with the 40-byte header.
#include <cstdint>
#include <string>

#include "image/image_format.h"

namespace vx {

// Read: see ImageReader. Write: see ImageWriter; the target is replaced only by a complete file.
bool ReadBmp(const std::string& path, ImageBuffer& image, int showErrors);
bool WriteBmp(const std::string& path, int32_t height, int32_t width, const uint8_t* pixels, int32_t bitsPerPixel,
              int showErrors, const WriteOptions& options = {});

// The text with which the BMP reader and writer refuse a size they cannot hold.
std::string BmpSizeMessage(int64_t width, int64_t height);

}  // namespace vx
