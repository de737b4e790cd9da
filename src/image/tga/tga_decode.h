#pragma once
// The pixel data of a Targa file: a pixel source hands out the file's pixels a span at a time
// (stored as they are, or run-length decoded), and one row loop turns them into blue-green-red
// buffer rows with the converter of the file's kind of pixel.
#include <cstdint>

#include "image/palette.h"
#include "image/tga/tga_byte_reader.h"

namespace vx::image::tga {

// Pixels handed out at once: count pixels of the source's size at data, or, when repeated is
// set, count copies of the one pixel at data. Valid until the next fetch.
struct Span {
    const uint8_t* data;
    int32_t count;
    bool repeated;
};

// The pixels of one file, in file order. Run-length packets run on across rows: the counts and
// the last pixel carry over from one row to the next.
class PixelSource {
public:
    PixelSource(ByteReader& reader, int bytesPerPixel, bool runLength)
        : m_reader(reader), m_bytesPerPixel(bytesPerPixel), m_runLength(runLength) {}

    // The next 1 to maxPixels pixels (maxPixels > 0). A pixel cut short by the end of the file
    // is dropped: the data then counts as ended, after which every pixel repeats the last one.
    Span Fetch(int32_t maxPixels) { return m_runLength ? FetchPacked(maxPixels) : FetchStored(maxPixels); }
    // The last pixel fetched (all zero before the first), bytesPerPixel bytes.
    const uint8_t* LastPixel() const { return m_pixel; }
    bool Ended() const { return m_ended; }

private:
    Span FetchStored(int32_t maxPixels);
    Span FetchPacked(int32_t maxPixels);
    // Up to maxPixels stored pixels straight from the reader's buffer; count 0 at the end.
    Span TakeStored(int32_t maxPixels);

    ByteReader& m_reader;
    int m_bytesPerPixel;
    bool m_runLength;
    int32_t m_repeatCount = 0;   // pixels still to come from the current run packet
    int32_t m_literalCount = 0;  // pixels still to be read for the current literal packet
    uint8_t m_pixel[4] = {};
    bool m_ended = false;
};

// How a file's pixels become buffer pixels: 8-bit colour-map indexes, 15/16-bit words (bits 0-4
// blue, 5-9 green, 10-14 red, bit 15 ignored), 24-bit pixels as stored, 32-bit ones with the
// fourth byte dropped, 8-bit grey repeated into all three bytes.
enum class PixelKind { Mapped, Word16, Bytes24, Bytes32, Grey };

// Decodes height rows of width pixels from source into block (rows RowStride(width) bytes
// apart, padding cleared): file row i to block row i when topDown, else to height - 1 - i.
// Answers whether the data ended before the last pixel.
bool DecodeImage(PixelSource& source, PixelKind kind, const Palette& palette, int32_t width, int32_t height,
                 bool topDown, uint8_t* block);

}  // namespace vx::image::tga
