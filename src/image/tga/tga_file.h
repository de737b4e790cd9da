#pragma once
// The layout of a Targa file: the 18-byte header. Private to the Targa format.
#include <cstdint>

#include "image/little_endian.h"

namespace vx::image::tga {

inline constexpr int kHeaderSize = 18;
inline constexpr int kMaxMapLength = 256;
inline constexpr int32_t kMaxDimension = 65535;  // width and height are 16-bit fields

// Image types; types above 8 are the same kinds, run-length encoded.
inline constexpr uint8_t kTypeMapped = 1;
inline constexpr uint8_t kTypeTrueColour = 2;
inline constexpr uint8_t kTypeGray = 3;
inline constexpr uint8_t kTypeRleFlag = 8;

inline constexpr uint8_t kDescriptorTopDown = 0x20;  // bit 5: rows are stored top row first
inline constexpr uint8_t kDescriptorReserved = 0xC0;  // bits 6 and 7 (interleaving) unsupported

struct TgaHeader {
    uint8_t idLength = 0;
    uint8_t colourMapType = 0;
    uint8_t imageType = 0;
    uint16_t firstMapEntry = 0;
    uint16_t mapLength = 0;
    uint8_t mapEntryBits = 0;
    uint16_t xOrigin = 0;
    uint16_t yOrigin = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t pixelBits = 0;
    uint8_t descriptor = 0;
};

inline TgaHeader ParseHeader(const uint8_t (&b)[kHeaderSize]) {
    TgaHeader h;
    h.idLength = b[0];
    h.colourMapType = b[1];
    h.imageType = b[2];
    h.firstMapEntry = Le16(b + 3);
    h.mapLength = Le16(b + 5);
    h.mapEntryBits = b[7];
    h.xOrigin = Le16(b + 8);
    h.yOrigin = Le16(b + 10);
    h.width = Le16(b + 12);
    h.height = Le16(b + 14);
    h.pixelBits = b[16];
    h.descriptor = b[17];
    return h;
}

inline void SerializeHeader(const TgaHeader& h, uint8_t (&b)[kHeaderSize]) {
    b[0] = h.idLength;
    b[1] = h.colourMapType;
    b[2] = h.imageType;
    PutLe16(b + 3, h.firstMapEntry);
    PutLe16(b + 5, h.mapLength);
    b[7] = h.mapEntryBits;
    PutLe16(b + 8, h.xOrigin);
    PutLe16(b + 10, h.yOrigin);
    PutLe16(b + 12, h.width);
    PutLe16(b + 14, h.height);
    b[16] = h.pixelBits;
    b[17] = h.descriptor;
}

}  // namespace vx::image::tga
