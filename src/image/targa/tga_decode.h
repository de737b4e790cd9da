#pragma once
// The strategy objects of the Targa reader: a pixel source delivers the file's next pixels
// (stored as they are, or run-length decoded), a row decoder turns one row of them into
// blue-green-red buffer pixels.
#include <cstdint>

#include "image/palette.h"
#include "image/targa/tga_byte_reader.h"

namespace vx::image {

class CTgaPixelSource;

// Working state of one read, made per call.
struct TgaReadState {
    TgaByteReader reader;
    int32_t width = 0;
    int32_t bytesPerPixel = 0;
    Palette palette;  // of a colour-mapped file
    int32_t repeatCount = 0;   // pixels still to come from the current run packet
    int32_t literalCount = 0;  // pixels still to be read for the current literal packet
    uint8_t pixel[4] = {};     // the last pixel fetched; carried across rows
    // Set once the data has run out: every later pixel repeats `pixel`.
    bool ended = false;
    CTgaPixelSource* source = nullptr;
};

// A run of pixels handed out at once: `count` pixels of bytesPerPixel bytes at `data`, or, when
// `repeated` is set, `count` copies of the one pixel at `data`. Valid until the next fetch.
struct TgaSpan {
    const uint8_t* data;
    int32_t count;
    bool repeated;
};

class CTgaPixelSource {
public:
    explicit CTgaPixelSource(TgaReadState& state) : m_state(state) {}
    virtual ~CTgaPixelSource() = default;
    // The next 1 to maxPixels pixels (maxPixels > 0), the last of them left in the state's pixel
    // value. A pixel cut short by the end of the file is dropped: the value stays as it was and
    // the data counts as ended, after which every pixel repeats the value.
    virtual TgaSpan FetchSpan(int32_t maxPixels) = 0;

protected:
    TgaReadState& m_state;
};

class CTgaRawPixelSource : public CTgaPixelSource {
public:
    using CTgaPixelSource::CTgaPixelSource;
    TgaSpan FetchSpan(int32_t maxPixels) override;
};

// Packets run on across rows: the counts and the pixel value carry over from one row to the next.
class CTgaRlePixelSource : public CTgaPixelSource {
public:
    using CTgaPixelSource::CTgaPixelSource;
    TgaSpan FetchSpan(int32_t maxPixels) override;
};

class CTgaRowDecoder {
public:
    explicit CTgaRowDecoder(TgaReadState& state) : m_state(state) {}
    virtual ~CTgaRowDecoder() = default;
    // Writes the state's width pixels (3 bytes each) from row on, fetching them from the
    // state's pixel source.
    virtual void DecodeRow(uint8_t* row) = 0;

protected:
    TgaReadState& m_state;
};

// 8-bit indexes into the colour map.
class CTgaMappedRowDecoder : public CTgaRowDecoder {
public:
    using CTgaRowDecoder::CTgaRowDecoder;
    void DecodeRow(uint8_t* row) override;
};

// 15/16-bit words: bits 0-4 blue, 5-9 green, 10-14 red; bit 15 ignored.
class CTga16RowDecoder : public CTgaRowDecoder {
public:
    using CTgaRowDecoder::CTgaRowDecoder;
    void DecodeRow(uint8_t* row) override;
};

// 24-bit pixels as stored, or 32-bit ones with the fourth byte dropped.
class CTga24RowDecoder : public CTgaRowDecoder {
public:
    using CTgaRowDecoder::CTgaRowDecoder;
    void DecodeRow(uint8_t* row) override;
};

// 8-bit grey, the byte in all three places.
class CTgaGrayRowDecoder : public CTgaRowDecoder {
public:
    using CTgaRowDecoder::CTgaRowDecoder;
    void DecodeRow(uint8_t* row) override;
};

void FillPixelsDoubling(uint8_t* out, const uint8_t* px, int64_t count);

// Writes count copies of the 3-byte pixel px from out on: short runs by hand, long ones by
// copying what is already written.
inline void FillPixels(uint8_t* out, const uint8_t* px, int64_t count) {
    if (count > 16) return FillPixelsDoubling(out, px, count);
    const uint8_t b = px[0], g = px[1], r = px[2];
    for (int64_t i = 0; i < count; ++i, out += 3) {
        out[0] = b;
        out[1] = g;
        out[2] = r;
    }
}

// A 5-bit channel widened to 8 bits.
constexpr uint8_t Widen5(unsigned v) { return static_cast<uint8_t>((v * 255 + 15) / 31); }

}  // namespace vx::image
