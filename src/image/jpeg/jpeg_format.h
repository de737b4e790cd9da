#pragma once
// JPEG files through libjpeg. Reading decodes greyscale and colour files straight into the pixel
// block; CMYK and YCCK files are refused. Writing produces baseline JFIF at the library's
// default quality (75).
#include "image/image_format.h"

namespace vx {

class CJpegFormat : public CImageFormat {
public:
    // Limits for untrusted files: a progressive file may cost a full decoding pass per scan, and
    // the library's own buffers (a progressive file keeps every coefficient) are bounded apart
    // from the pixel block, whose limit is the one of every format.
    static constexpr int kMaxScans = 500;
    static constexpr long kMaxLibraryMemory = 512L << 20;

    int Read(const std::string& path, int32_t& height, int32_t& width, int32_t& planes, int32_t& bitsPerPixel,
             PixelBlock& pixels, int showErrors) override;
    int Write(const std::string& path, int32_t height, int32_t width, const uint8_t* pixels, int32_t bitsPerPixel,
              int showErrors) override;
};

}  // namespace vx
