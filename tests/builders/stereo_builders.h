#pragma once
// Files that hold both eyes, made from coded JPEG streams: MPO files with an MP index written
// field by field (so a fixture can carry a damaged one) and JPEG streams with a stereo
// descriptor segment.
#include <cstdint>
#include <vector>

#include "builders/file_builders.h"

namespace vx::test {

struct MpoFile {
    std::vector<Bytes> pictures;  // coded JPEG streams, each from its SOI; the first is the left eye
    bool bigEndian = false;
    bool byteOrderMark = true;
    int64_t count = -1;  // the number of pictures as stored; -1: pictures.size()
    // Entry k's stored offset (from the MP header) and size; -1 or missing: the true ones.
    std::vector<int64_t> offsets{};
    std::vector<int64_t> sizes{};
    Bytes before{};  // marker segments between the SOI and the MP segment
};

// Byte offset of the MP header in a file Mpo makes without segments before it (the offsets of
// the index count from there).
inline constexpr size_t kMpHeaderOffset = 10;

// The first picture with an APP2 MP index after its SOI, then the other pictures.
Bytes Mpo(const MpoFile& m);

// The stereo descriptor of a JPS file: media type in bits 0-7, layout in bits 8-15, flags
// (0x04: left eye first) in bits 16-23.
inline constexpr uint32_t kJpsStereo = 0x01, kJpsSideBySide = 0x0200, kJpsOverUnder = 0x0300,
                          kJpsAnaglyph = 0x0400, kJpsLeftFirst = 0x040000;

// An APP3 "_JPSJPS_" segment with that descriptor.
Bytes JpsSegment(uint32_t descriptor);

// The stream with segment put right after its SOI.
Bytes WithSegment(const Bytes& jpeg, const Bytes& segment);

}  // namespace vx::test
