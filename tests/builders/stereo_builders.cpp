/*
 * Joins coded JPEG streams into an MPO file and puts stereo segments into a stream. Mpo works out
 * where each picture will start, writes the index into a header of its own, then places that
 * header behind the first picture's SOI. This order works because the header's length depends on
 * the number of pictures alone.
 */
#include "builders/stereo_builders.h"

namespace vx::test {
namespace {

// The 16- and 32-bit fields of the index in either byte order.
struct Fields {
    ByteBuilder b;
    bool big;
    Fields& u16(unsigned v) {
        if (big) b.u8(v >> 8 & 0xFF).u8(v & 0xFF);
        else b.le16(v);
        return *this;
    }
    Fields& u32(uint32_t v) { return big ? u16(v >> 16).u16(v & 0xFFFF) : u16(v & 0xFFFF).u16(v >> 16); }
};

constexpr size_t kIfdOffset = 8;
constexpr unsigned kTags = 3;
// 8 + 2 + 3 * 12 + 4 = 50: header start, tag count, tags and the next-IFD field.
constexpr size_t kEntriesOffset = kIfdOffset + 2 + kTags * 12 + 4;

}  // namespace

Bytes Mpo(const MpoFile& m) {
    const size_t n = m.pictures.size();
    const size_t headerBytes = kEntriesOffset + 16 * n;
    const size_t segmentBytes = 2 + 2 + 4 + headerBytes;  // marker, length, "MPF\0", header
    const size_t headerAt = kMpHeaderOffset + m.before.size();
    std::vector<uint64_t> starts(n), sizes(n);
    uint64_t at = 0;
    for (size_t k = 0; k < n; ++k) {
        // The first picture grows by everything inserted after its SOI. Two pictures need a header
        // of 50 + 32 = 82 bytes and a segment of 90.
        sizes[k] = m.pictures[k].size() + (k == 0 ? segmentBytes + m.before.size() : 0);
        starts[k] = at;
        at += sizes[k];
    }
    const auto stored = [](const std::vector<int64_t>& v, size_t k, uint64_t truth) {
        return static_cast<uint32_t>(k < v.size() && v[k] >= 0 ? static_cast<uint64_t>(v[k]) : truth);
    };
    // A false count changes the stored number and the size in the entry tag; the entries written
    // remain n.
    const uint32_t count = static_cast<uint32_t>(m.count < 0 ? n : static_cast<uint64_t>(m.count));
    Fields h{{}, m.bigEndian};
    if (!m.byteOrderMark) h.b.u8('X').u8('X').u8(0).u8(0);
    else if (m.bigEndian) h.b.u8('M').u8('M').u8(0).u8(0x2A);
    else h.b.u8('I').u8('I').u8(0x2A).u8(0);
    h.u32(kIfdOffset).u16(kTags);
    h.u16(0xB000).u16(7).u32(4);
    h.b.u8('0').u8('1').u8('0').u8('0');
    h.u16(0xB001).u16(4).u32(1).u32(count);
    h.u16(0xB002).u16(7).u32(16 * count).u32(kEntriesOffset);
    h.u32(0);  // no next IFD
    for (size_t k = 0; k < n; ++k) {
        const uint32_t attribute = k == 0 ? 0x20030000 : 0x00020002;
        h.u32(attribute).u32(stored(m.sizes, k, sizes[k]));
        // Offsets count from the MP header, except the first picture's, which is 0 by definition.
        // With nothing in before, a picture starting at 1000 is stored as 990.
        h.u32(stored(m.offsets, k, k == 0 ? 0 : starts[k] - headerAt)).u16(0).u16(0);
    }
    ByteBuilder file;
    for (size_t k = 0; k < n; ++k) {
        const Bytes& p = m.pictures[k];
        if (k == 0) {
            file.u8(0xFF).u8(0xD8).append(m.before).u8(0xFF).u8(0xE2);
            // The length field counts itself but not the marker.
            const size_t length = segmentBytes - 2;
            file.u8(length >> 8 & 0xFF).u8(length & 0xFF).u8('M').u8('P').u8('F').u8(0).append(h.b.bytes);
            // The SOI is already written, so the first picture needs at least its two bytes.
            file.bytes.insert(file.bytes.end(), p.begin() + 2, p.end());
        } else {
            file.append(p);
        }
    }
    return file.bytes;
}

Bytes JpsSegment(uint32_t descriptor) {
    ByteBuilder s;
    // The length, 16, covers itself, the name, the inner length and the descriptor.
    s.u8(0xFF).u8(0xE3).u8(0).u8(2 + 8 + 2 + 4);
    for (char c : std::string("_JPSJPS_")) s.u8(static_cast<uint8_t>(c));
    s.u8(0).u8(4);
    for (int shift = 24; shift >= 0; shift -= 8) s.u8(descriptor >> shift & 0xFF);
    return s.bytes;
}

// jpeg must hold at least the two bytes of its SOI.
Bytes WithSegment(const Bytes& jpeg, const Bytes& segment) {
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    out.insert(out.end(), segment.begin(), segment.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

}  // namespace vx::test
