#pragma once
// Targa files: reads colour-mapped, true-colour and grey images, uncompressed or run-length
// encoded (types 1, 2, 3, 9, 10, 11; 8, 15, 16, 24 or 32 bits per pixel, either row order);
// writes uncompressed 24-bit true colour, top row first.
#include "image/image_format.h"
#include "image/targa/tga_decode.h"

namespace vx {

class CTgaFormat : public CImageFormat {
public:
    CTgaFormat() = default;
    CTgaFormat(const CTgaFormat&) = delete;
    CTgaFormat& operator=(const CTgaFormat&) = delete;

    int Read(const std::string& path, int32_t& height, int32_t& width, int32_t& planes, int32_t& bitsPerPixel,
             PixelBlock& pixels, int showErrors) override;
    // 0 on success, 1 on failure (reported). Images wider or taller than 65535 are refused.
    int Write(const std::string& path, int32_t height, int32_t width, const uint8_t* pixels, int32_t bitsPerPixel,
              int showErrors) override;

private:
    int ReadFile(const std::string& path, int32_t& height, int32_t& width, PixelBlock& pixels);

    TgaReadState m_state;
    CTgaRawPixelSource m_rawSource{m_state};
    CTgaRlePixelSource m_rleSource{m_state};
    CTgaMappedRowDecoder m_mappedDecoder{m_state};
    CTga16RowDecoder m_16Decoder{m_state};
    CTga24RowDecoder m_24Decoder{m_state};
    CTgaGrayRowDecoder m_grayDecoder{m_state};
    CTgaRowDecoder* m_decoder = nullptr;
};

}  // namespace vx
