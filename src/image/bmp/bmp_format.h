#pragma once
// Windows bitmaps: reads 1-, 4- and 8-bit (colour-mapped, 8 and 4 also run-length encoded), 16-,
// 24- and 32-bit files with the 12-, 40-, 64-, 108- or 124-byte info header, stored bottom-up or
// top-down; writes uncompressed bottom-up 24-bit files with the 40-byte header.
#include <array>
#include <cstdint>

#include "image/bmp/bmp_row_converter.h"
#include "image/image_format.h"

namespace vx {

class CBmpFormat : public CImageFormat {
public:
    int Read(const std::string& path, int32_t& height, int32_t& width, int32_t& planes, int32_t& bitsPerPixel,
             PixelBlock& pixels, int showErrors) override;
    // 0 on success, 1 on failure (reported). The target is replaced only by a complete file.
    int Write(const std::string& path, int32_t height, int32_t width, const uint8_t* pixels, int32_t bitsPerPixel,
              int showErrors) override;

private:
    // Steps of one read; each reports its own failure and returns false.
    bool ReadHeaders(FILE* file);
    bool ParseInfoHeader();
    bool ReadColourMapAndGap(FILE* file);

    // Working state of the read in progress.
    std::array<uint8_t, 14> m_fileHeader{};
    int32_t m_headerSize = 0;
    std::array<uint8_t, 124> m_infoHeader{};  // from the size field on
    int32_t m_dataOffset = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
    uint32_t m_compression = 0;
    int32_t m_coloursUsed = 0;
    int m_mapEntrySize = 0;
    int64_t m_gap = 0;
    std::array<uint8_t, 256 * 3> m_colourMap{};  // red, green, blue per entry
    BmpPixelFormat m_format;
    const CBmpRowConverter* m_converter = nullptr;  // none: bmp::DecodePixels

    CBmp8RowConverter m_bmp8;
    CBmp24RowConverter m_bmp24;
};

// The text with which the BMP reader and writer refuse a size they cannot hold.
std::string BmpSizeMessage(int64_t width, int64_t height);

}  // namespace vx
