#pragma once
// Files made from bytes, for the tests and the fuzz seed generator: a little-endian byte builder
// and builders for bitmaps, Targa files and (through the JPEG library) JPEG streams. Every field
// is written as given, so a fixture can carry exactly the fault it shows. No test framework here:
// the seed generator links this too.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace vx::test {

using Bytes = std::vector<uint8_t>;

struct ByteBuilder {
    Bytes bytes;
    ByteBuilder& u8(unsigned v) { bytes.push_back(static_cast<uint8_t>(v)); return *this; }
    ByteBuilder& le16(unsigned v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
    ByteBuilder& le32(uint32_t v) { return le16(v & 0xFFFF).le16(v >> 16); }
    ByteBuilder& fill(size_t n, uint8_t v) { bytes.insert(bytes.end(), n, v); return *this; }
    ByteBuilder& append(const Bytes& b) { bytes.insert(bytes.end(), b.begin(), b.end()); return *this; }
};

// The first keep bytes (all of them when there are fewer).
Bytes Cut(Bytes bytes, size_t keep);

// Channel c of pixel (x, y) of the builders' pattern picture.
uint8_t PatternByte(int x, int y, int c);

// ---- BMP

struct BmpFile {
    uint32_t headerSize = 40;
    int32_t width = 1;
    int32_t height = 1;
    unsigned planes = 1;
    unsigned bits = 24;
    uint32_t compression = 0;
    int32_t coloursUsed = 0;
    uint32_t fileSize = 0;            // the file header's size field
    uint32_t resolution = 0;          // pixels per metre, both ways
    std::vector<uint32_t> masks{};    // bit fields: after a 40-byte header, from byte 40 of one of 108 or more
    Bytes map{};                      // as stored in the file
    int64_t dataOffset = -1;          // -1: right after the header, the masks and the map
    Bytes pixels{};                   // as stored, after a fill of 0xEE up to a larger offset
};

// Where the pixels start when dataOffset does not say.
int64_t BmpNaturalOffset(const BmpFile& s);
Bytes Bmp(const BmpFile& s);

// A bitmap of the pattern picture: s with a colour map (mapEntries entries, -1: as the header
// implies) and pixels in place of an empty map and empty pixels (no pixels past 4096 of them),
// gap bytes between the map and the pixels (negative: the offset points into the map), the
// size field of the rows the header claims and the usual resolution.
Bytes PatternBmp(BmpFile s, int32_t mapEntries = -1, int32_t gap = 0);

// ---- Targa

struct TgaFile {
    unsigned type = 2;
    unsigned bits = 24;
    unsigned width = 1;
    unsigned height = 1;
    unsigned descriptor = 0x20;
    unsigned mapType = 0;
    unsigned mapLength = 0;
    unsigned mapBits = 0;
    unsigned firstEntry = 0;
    unsigned idLength = 0;
};

// The 18 bytes of the file header alone.
ByteBuilder TgaHeader(const TgaFile& h);
// The header with its image ID and colour map made up.
Bytes TgaPrefix(const TgaFile& h);
// Whole files of the pattern picture: plain pixels, and runs and literals that cross row ends.
Bytes TgaRaw(const TgaFile& h);
Bytes TgaRle(const TgaFile& h);

// ---- JPEG

struct JpegCase {
    int width = 8, height = 8;
    int components = 3;
    J_COLOR_SPACE space = JCS_RGB;
    J_COLOR_SPACE fileSpace = JCS_UNKNOWN;  // JCS_UNKNOWN: the library's default for space
    int quality = 75;
    bool progressive = false;
    std::vector<jpeg_scan_info> scans{};    // a scan script of its own, when not empty
    bool optimize = false;
    int restart = 0;
    int hSamp = 0, vSamp = 0;  // of the first component of colour files; 0: the library's
    bool arithmetic = false;
    // Component c of pixel (x, y) in the input colour space, asked for row by row, each row
    // from left to right; empty: the pattern picture.
    std::function<uint8_t(int x, int y, int c)> samples{};
};

// The coded stream, made in memory; empty when the library refuses the settings.
Bytes Jpeg(const JpegCase& s);

// ---- PNG

struct PngFile {
    uint32_t width = 1, height = 1;
    unsigned depth = 8;
    unsigned colourType = 2;  // 0 grey, 2 RGB, 3 indexed, 4 grey + alpha, 6 RGBA
    bool interlaced = false;
    Bytes palette{};  // red, green, blue triples; a PLTE chunk when not empty
    Bytes trns{};     // a tRNS chunk when not empty
    int filter = -1;  // the filter type of every scanline (0 to 4); -1: each in turn
    size_t idatBytes = 0;  // the compressed data split into IDAT chunks of this size; 0: one
    // Sample c of pixel (x, y), below 2^depth; empty: the pattern picture cut to depth bits.
    std::function<unsigned(uint32_t x, uint32_t y, int c)> samples{};
};

int PngChannels(unsigned colourType);
// One chunk: length, type, data and its CRC.
Bytes PngChunk(const char* type, const Bytes& data);
// The whole file: signature, IHDR, PLTE, tRNS, IDAT (zlib-compressed filtered scanlines, in
// Adam7 passes when interlaced), IEND.
Bytes Png(const PngFile& s);
// Offset of the first chunk of that type (its length field), or npos.
size_t PngChunkAt(const Bytes& b, const char* type);

// Offset of the first frame header (SOF0, SOF1 or SOF2), or npos.
size_t JpegFrameHeader(const Bytes& b);
// The stream with the frame size in that header replaced (unchanged without one).
Bytes WithFrameSize(Bytes b, unsigned width, unsigned height);

}  // namespace vx::test
