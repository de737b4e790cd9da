#pragma once
// Windows bitmaps: reads 1-, 4- and 8-bit (colour-mapped, 8 and 4 also run-length encoded), 16-,
// 24- and 32-bit files with the 12-, 40-, 64-, 108- or 124-byte info header, stored bottom-up or
// top-down; writes uncompressed bottom-up 24-bit files with the 40-byte header.
#include <cstdint>
#include <string>

#include "image/image_format.h"

namespace vx::image {

// Info: see ImageInfoReader. Read: see ImageReader. Write: see ImageWriter; the target is
// replaced only by a complete file.
bool InfoBmp(const std::string& path, ImageSize& size, ErrorSink& errors);
bool ReadBmp(const std::string& path, ImageBuffer& image, ErrorSink& errors);
bool WriteBmp(const std::string& path, int32_t height, int32_t width, const uint8_t* pixels,
              ErrorSink& errors, const WriteOptions& options = {});
// The same file from rows (see ImageRowWriter).
bool WriteBmpRows(const std::string& path, int32_t height, int32_t width, const RowSource& rowAt, ErrorSink& errors,
                  const WriteOptions& options = {});

// The text with which the BMP reader and writer refuse a size they cannot hold.
std::string BmpSizeMessage(int64_t width, int64_t height);

}  // namespace vx::image
