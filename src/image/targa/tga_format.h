#pragma once
#include "image/image_format.h"

namespace vx {

class CTgaFormat : public CImageFormat {
public:
    int Read(const std::string& path, int32_t& height, int32_t& width, int32_t& planes, int32_t& bitsPerPixel,
             PixelBlock& pixels, int showErrors) override;
    int Write(const std::string& path, int32_t height, int32_t width, const uint8_t* pixels, int32_t bitsPerPixel,
              int showErrors) override;
};

}  // namespace vx
