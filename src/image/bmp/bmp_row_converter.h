#pragma once
// Row converters: each takes a bitmap's pixel area from the file and builds the ImageBuffer block
// (rows top-down, blue-green-red, rows padded to 4 bytes). Bitmap rows are stored bottom-up.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "platform/pixel_block.h"

namespace vx {

// How the pixel area stores its pixels, as the headers give it.
struct BmpPixelFormat {
    unsigned bits = 24;         // 1, 4, 8, 16, 24 or 32
    uint32_t compression = 0;   // bmp::kRgb, kRle8, kRle4 or kBitFields
    uint32_t masks[3] = {};     // red, green, blue bits of a 16- or 32-bit pixel
    bool topDown = false;       // first row stored is the top row (negative height in the file)
};

struct BmpPixelArea {
    FILE* file = nullptr;  // positioned at the first byte of the pixel area
    int32_t width = 0;     // checked by the caller: not negative, block sizes fit 32 bits
    int32_t height = 0;
    const uint8_t* colourMap = nullptr;  // red, green, blue per entry (8-bit files)
    int colours = 0;                     // entries in colourMap
    BmpPixelFormat format;
};

using BmpReport = std::function<void(const std::string&)>;

class CBmpRowConverter {
public:
    virtual ~CBmpRowConverter() = default;
    // Returns the new block, or an empty one after reporting why.
    virtual PixelBlock ConvertRows(const BmpPixelArea& area, const BmpReport& report) const;
};

// 8 bits per pixel, uncompressed: the indexes are read a band of rows (a few MiB) at a time and
// each band is looked up in a 256-entry table; indexes beyond the file's map give black.
class CBmp8RowConverter : public CBmpRowConverter {
public:
    PixelBlock ConvertRows(const BmpPixelArea& area, const BmpReport& report) const override;
};

// 24 bits per pixel: file rows and buffer rows are the same bytes, so the area is read straight
// into the final block, each row landing in its mirrored place. No copy, no per-pixel work.
class CBmp24RowConverter : public CBmpRowConverter {
public:
    PixelBlock ConvertRows(const BmpPixelArea& area, const BmpReport& report) const override;
};

}  // namespace vx
