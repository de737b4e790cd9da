#pragma once
// The layout of a PNG file as the reader's stream parses it, beside libspng's own decoding: the
// signature, then chunks of a 32-bit big-endian length, a 4-letter type, the data and a CRC over
// type and data. Private to the PNG format.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace vx::image::png {

inline constexpr std::string_view kSignature{"\x89PNG\r\n\x1a\n", 8};

inline constexpr size_t kLengthBytes = 4;
inline constexpr size_t kTypeBytes = 4;
inline constexpr size_t kChunkHeaderBytes = kLengthBytes + kTypeBytes;
inline constexpr size_t kCrcBytes = 4;

// Chunk types the reader looks at; the first must be the header.
inline constexpr char kHeaderType[] = "IHDR";
inline constexpr char kImageDataType[] = "IDAT";

inline bool ChunkTypeIs(const uint8_t* type, const char (&name)[kTypeBytes + 1]) {
    return std::memcmp(type, name, kTypeBytes) == 0;
}
// Bit 5 of a type's first letter (a lower-case letter): a chunk a decoder may do without.
inline bool IsAncillary(const uint8_t* type) { return (type[0] & 0x20) != 0; }
// A chunk's length is at most 2^31 - 1.
inline constexpr uint32_t kMaxChunkLength = 0x7FFFFFFF;

inline uint32_t Big32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}
inline void PutBig32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// Adam7: the columns of pass p (0 to 6) start at these and step by these.
inline constexpr uint32_t kPassColumnStart[7] = {0, 4, 0, 2, 0, 1, 0};
inline constexpr uint32_t kPassColumnStep[7] = {8, 8, 4, 4, 2, 2, 1};

}  // namespace vx::image::png
