#pragma once
// JPEG files through libjpeg. Reading decodes greyscale and colour files straight into the pixel
// block; CMYK and YCCK files are refused. Writing produces baseline JFIF at the library's
// default quality (75).
#include <cstdint>
#include <string>

#include "image/image_format.h"

namespace vx {

// Limits for untrusted files: a progressive file may cost a full decoding pass per scan, and the
// library's own buffers (a progressive file keeps every coefficient) are bounded apart from the
// pixel block, whose limit is the one of every format.
inline constexpr int kJpegMaxScans = 500;
inline constexpr long kJpegMaxLibraryMemory = 512L << 20;

// Read: see ImageReader. Write: see ImageWriter.
bool ReadJpeg(const std::string& path, ImageBuffer& image, int showErrors);
bool WriteJpeg(const std::string& path, int32_t height, int32_t width, const uint8_t* pixels, int32_t bitsPerPixel,
               int showErrors);

}  // namespace vx
