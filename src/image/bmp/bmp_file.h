#pragma once
// On-disk layout of a Windows bitmap. Every number is little-endian.
#include <cstdint>

#include "image/little_endian.h"

namespace vx::image::bmp {

// File header: "BM", file size, two reserved words, offset of the pixel data.
inline constexpr int kFileHeaderSize = 14;
inline constexpr int kSignatureOffset = 0;
inline constexpr int kFileSizeOffset = 2;
inline constexpr int kDataOffsetOffset = 10;

// Info header sizes the reader knows. The 64-byte OS/2 2.x header and the 108- and 124-byte
// headers (versions 4 and 5) start like the 40-byte one; beyond it, the reader uses only the
// colour masks of versions 4 and 5.
inline constexpr int kCoreHeaderSize = 12;
inline constexpr int kInfoHeaderSize = 40;
inline constexpr int kOs2InfoHeaderSize = 64;
inline constexpr int kV4HeaderSize = 108;
inline constexpr int kV5HeaderSize = 124;
inline constexpr int kMaxHeaderSize = kV5HeaderSize;

// Compression codes of the 40-byte and later headers. Bit fields: 16- and 32-bit pixels whose
// red, green and blue bits are given by three masks (after a 40-byte header, in the later ones).
inline constexpr uint32_t kRgb = 0;
inline constexpr uint32_t kRle8 = 1;
inline constexpr uint32_t kRle4 = 2;
inline constexpr uint32_t kBitFields = 3;
inline constexpr int kMaskBytes = 12;

// Field offsets inside the info header, counted from its size field.
namespace core {  // 12-byte header: 16-bit sizes, unsigned
inline constexpr int kWidth = 4;
inline constexpr int kHeight = 6;
inline constexpr int kPlanes = 8;
inline constexpr int kBitsPerPixel = 10;
}  // namespace core
namespace info {  // 40- and 64-byte headers
inline constexpr int kWidth = 4;
inline constexpr int kHeight = 8;
inline constexpr int kPlanes = 12;
inline constexpr int kBitsPerPixel = 14;
inline constexpr int kCompression = 16;
inline constexpr int kImageSize = 20;
inline constexpr int kColoursUsed = 32;
inline constexpr int kMasks = 40;  // 108- and 124-byte headers: red, green, blue masks
}  // namespace info

// The writer's file: both headers, then the rows.
inline constexpr int kWrittenDataOffset = kFileHeaderSize + kInfoHeaderSize;

// A colour map holds at most 256 entries; the 12-byte header's map always has 256 of
// blue, green, red, the other headers' maps "colours used" entries with a fourth, unused byte.
inline constexpr int kMaxColours = 256;
inline constexpr int kCoreMapEntrySize = 3;
inline constexpr int kInfoMapEntrySize = 4;

// Bytes per row of an 8-bit file: one index per pixel, padded to a multiple of 4.
constexpr int64_t IndexRowLength(int64_t width) { return (width + 3) & ~int64_t{3}; }

}  // namespace vx::image::bmp
