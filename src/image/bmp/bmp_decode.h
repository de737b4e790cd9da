#pragma once
// The one decoder of a bitmap's pixel area: it takes the area from the file and builds the
// ImageBuffer block (rows top-down, blue-green-red, rows padded to 4 bytes), for every depth and
// compression the reader takes. Everything a call needs is passed in; nothing is kept between
// calls.
#include <cstdint>
#include <cstdio>
#include <string>

#include "image/error_sink.h"
#include "image/palette.h"
#include "platform/pixel_block.h"

namespace vx::image::bmp {

// How the pixel area stores its pixels, as the headers give it.
struct PixelFormat {
    unsigned bits = 24;         // 1, 4, 8, 16, 24 or 32
    uint32_t compression = 0;   // kRgb, kRle8, kRle4 or kBitFields
    uint32_t masks[3] = {};     // red, green, blue bits of a 16- or 32-bit pixel
    bool topDown = false;       // first row stored is the top row (negative height in the file)
};

struct PixelArea {
    FILE* file = nullptr;  // positioned at the first byte of the pixel area
    const std::string* name = nullptr;  // the file's, for the messages
    int32_t width = 0;     // checked by the caller: not negative, block sizes fit 32 bits
    int32_t height = 0;
    Palette palette;       // of a colour-mapped file
    PixelFormat format;
};

// The message for a depth, plane count and compression that the reader does not take, in that
// order of checks; nullptr when it takes them.
const char* CheckPixelFormat(int headerSize, unsigned bits, unsigned planes, uint32_t compression);

// The masks an uncompressed 16-bit (5-5-5) or 32-bit (8-8-8, the top byte unused) file implies.
void SetDefaultMasks(PixelFormat& format);

// Completes the masks of a 16- or 32-bit file (nothing to do for other depths): the defaults for
// an uncompressed one; for bit fields those of a 108- or 124-byte header, or the 12 bytes after a
// 40-byte one, which come out of the gap before the pixel data. False after reporting an
// unusable set or a file that ends inside them.
bool ReadMasks(FILE* file, const std::string& name, int headerSize, const uint8_t* infoHeader, PixelFormat& format,
               int64_t& gap, ErrorSink& errors);

// True when each of the three masks is non-zero, one run of bits, inside the pixel, and shares
// no bit with the others.
bool MasksUsable(const PixelFormat& format);

// Decodes the pixel area. Uncompressed 24-bit rows are the buffer's own bytes: they are read
// straight into the final block, each row landing in its place, with no copy and no per-pixel
// work. The other uncompressed depths are read a band of rows at a time (never the whole area
// beside the output block), each row converted into its place; a short area reports "Read %d of
// %d", the band's allocation "Insufficient memory for bmp image". RLE8 and RLE4 are decoded as
// they come. endedEarly is set when run-length data ended before every pixel was set; the pixels
// left take the colour of index 0, as do those that a delta or an early end of line or of the
// bitmap passes over.
platform::PixelBlock DecodePixels(const PixelArea& area, ErrorSink& errors, bool& endedEarly);

// Reports a file that ends before what its headers promise: "'NAME': WORDS (the file ends at
// byte N, WHERE)", N being the file's size and where saying what is missing ("inside its
// header").
void ReportCutShort(ErrorSink& errors, FILE* file, const std::string& name, const std::string& words,
                    const std::string& where);

}  // namespace vx::image::bmp
