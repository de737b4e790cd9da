/*
 * Turns plans of TIFF directories into exact bytes, then wraps them, or ICC profiles, as JPEG
 * segments and PNG chunks and splices those into an existing image. The entry helpers fill plan
 * records and nothing is encoded until Tiff runs. Tiff works in two passes, first fixing the place
 * of each directory, long value and blob, then writing, so an entry may refer to a directory or
 * blob laid out later. Both passes must agree on which values leave the entry and how they are
 * padded. Stored offsets count from the start of the TIFF structure, not of the segment or file
 * around it.
 */
#include "builders/exif_builders.h"

#include <zlib.h>

#include <algorithm>

namespace vx::test {
namespace {

// Overwrites bytes in place and never grows the buffer, so out must already reach past the last
// byte written.
struct Writer {
    Bytes& out;
    bool big;
    void Put16(size_t at, uint32_t v) {
        out[at + (big ? 0 : 1)] = static_cast<uint8_t>(v >> 8);
        out[at + (big ? 1 : 0)] = static_cast<uint8_t>(v);
    }
    // Both the halves and the bytes within them swap: little-endian 0x01020304 puts 0x0304 at at
    // and 0x0102 at at + 2, giving 04 03 02 01.
    void Put32(size_t at, uint32_t v) {
        Put16(at + (big ? 0 : 2), v >> 16);
        Put16(at + (big ? 2 : 0), v & 0xFFFF);
    }
};

// Bytes per value, used as a divisor in Count; the default of 1 keeps an unknown type from
// dividing by zero.
size_t TypeSize(uint16_t type) {
    switch (type) {
        case 3: case 8: return 2;
        case 4: case 9: case 11: case 13: return 4;
        case 5: case 10: case 12: return 8;
        default: return 1;
    }
}

// Types whose values come from numbers. The rest, 11, 12 and 13 included, take bytes verbatim, so
// the caller must already have those in the plan's byte order.
bool Numeric(uint16_t type) { return type == 3 || type == 4 || type == 5 || type == 8 || type == 9 || type == 10; }

// The entry's values as stored, in the byte order.
Bytes Values(const TiffEntryPlan& e, bool big) {
    if (!Numeric(e.type)) return e.bytes;
    // A rational is two 4-byte numbers in a row, so it needs no case of its own here.
    const size_t size = e.type == 3 || e.type == 8 ? 2 : 4;
    Bytes out(size * e.numbers.size());
    Writer w{out, big};
    for (size_t k = 0; k < e.numbers.size(); ++k) {
        if (size == 2) w.Put16(size * k, e.numbers[k]);
        else w.Put32(size * k, e.numbers[k]);
    }
    return out;
}

// A stated count wins over the real one. A pointer has no values to measure, so it counts as 1;
// otherwise six numbers of type 5 make 24 bytes, and 24 / 8 = 3.
uint32_t Count(const TiffEntryPlan& e, const Bytes& values) {
    if (e.count >= 0) return static_cast<uint32_t>(e.count);
    if (e.pointsTo >= 0 || e.blob >= 0) return 1;
    return static_cast<uint32_t>(values.size() / TypeSize(e.type));
}

// True when the values go after the directory. It must match the branches in Tiff's second pass,
// or the places reserved there and the bytes written drift apart.
bool Outside(const TiffEntryPlan& e, const Bytes& values) {
    return e.pointsTo < 0 && e.blob < 0 && e.offset < 0 && values.size() > 4;
}

}  // namespace

TiffEntryPlan Short(uint16_t tag, uint32_t v) { return {.tag = tag, .type = 3, .numbers = {v}}; }
TiffEntryPlan Long(uint16_t tag, uint32_t v) { return {.tag = tag, .type = 4, .numbers = {v}}; }
TiffEntryPlan Ascii(uint16_t tag, const std::string& text) {
    Bytes b(text.begin(), text.end());
    // The terminating NUL is part of the value and so of the count: "N" is stored as 2 bytes.
    b.push_back(0);
    return {.tag = tag, .type = 2, .bytes = b};
}
TiffEntryPlan Undefined(uint16_t tag, const Bytes& bytes) { return {.tag = tag, .type = 7, .bytes = bytes}; }
TiffEntryPlan Rational(uint16_t tag, uint32_t numerator, uint32_t denominator, bool isSigned) {
    return {.tag = tag, .type = static_cast<uint16_t>(isSigned ? 10 : 5), .numbers = {numerator, denominator}};
}
TiffEntryPlan Pointer(uint16_t tag, int ifd) { return {.tag = tag, .type = 4, .pointsTo = ifd}; }
TiffEntryPlan BlobOffset(uint16_t tag, int blob) { return {.tag = tag, .type = 4, .blob = blob}; }

Bytes Tiff(const TiffPlan& plan) {
    // First the places: each IFD after its gap, its long values after it, then the blobs.
    std::vector<size_t> ifdAt, blobAt;
    // The first directory can start right after the 8-byte header.
    size_t at = 8;
    for (const TiffIfdPlan& ifd : plan.ifds) {
        at += ifd.gapBefore;
        ifdAt.push_back(at);
        // A 2-byte entry count, 12 bytes per entry and the 4-byte offset of the next directory.
        at += 2 + 12 * ifd.entries.size() + 4;
        for (const TiffEntryPlan& e : ifd.entries) {
            const Bytes values = Values(e, plan.bigEndian);
            // Odd lengths take one pad byte, so 11 bytes reserve 12. An odd gapBefore therefore
            // keeps its effect on the values and directories that follow.
            if (Outside(e, values)) at += values.size() + values.size() % 2;
        }
    }
    for (const Bytes& blob : plan.blobs) {
        at += at % 2;
        blobAt.push_back(at);
        at += blob.size();
    }
    // Zero fill supplies the gaps, the pad bytes and the unused end of short value fields.
    Bytes out(at, 0);
    Writer w{out, plan.bigEndian};
    out[0] = out[1] = plan.bigEndian ? 'M' : 'I';
    w.Put16(2, 42);
    w.Put32(4, static_cast<uint32_t>(plan.firstIfd >= 0 ? plan.firstIfd : ifdAt.empty() ? 0 : ifdAt[0]));
    for (size_t i = 0; i < plan.ifds.size(); ++i) {
        const TiffIfdPlan& ifd = plan.ifds[i];
        const size_t base = ifdAt[i];
        size_t values = base + 2 + 12 * ifd.entries.size() + 4;
        w.Put16(base, static_cast<uint32_t>(ifd.entries.size()));
        for (size_t k = 0; k < ifd.entries.size(); ++k) {
            const TiffEntryPlan& e = ifd.entries[k];
            const size_t entry = base + 2 + 12 * k;
            const Bytes v = Values(e, plan.bigEndian);
            w.Put16(entry, e.tag);
            w.Put16(entry + 2, e.type);
            w.Put32(entry + 4, Count(e, v));
            // The order sets precedence: a literal offset beats a directory index, which beats a
            // blob index. The literal is not checked, while at() throws for an index the plan
            // lacks.
            if (e.offset >= 0) {
                w.Put32(entry + 8, static_cast<uint32_t>(e.offset));
            } else if (e.pointsTo >= 0) {
                w.Put32(entry + 8, static_cast<uint32_t>(ifdAt.at(static_cast<size_t>(e.pointsTo))));
            } else if (e.blob >= 0) {
                w.Put32(entry + 8, static_cast<uint32_t>(blobAt.at(static_cast<size_t>(e.blob))));
            } else if (v.size() <= 4) {
                // Short values sit at the start of the field in either byte order: a big-endian
                // SHORT of 6 gives 00 06 00 00.
                std::copy(v.begin(), v.end(), out.begin() + static_cast<std::ptrdiff_t>(entry + 8));
            } else {
                w.Put32(entry + 8, static_cast<uint32_t>(values));
                std::copy(v.begin(), v.end(), out.begin() + static_cast<std::ptrdiff_t>(values));
                // Must advance exactly as the first pass did, padding included.
                values += v.size() + v.size() % 2;
            }
        }
        // A literal nextOffset wins over an index; 0 ends the chain. An index may name this
        // directory or an earlier one, which makes a loop.
        const int64_t next = ifd.nextOffset >= 0 ? ifd.nextOffset
                             : ifd.next >= 0     ? static_cast<int64_t>(ifdAt.at(static_cast<size_t>(ifd.next)))
                                                 : 0;
        w.Put32(base + 2 + 12 * ifd.entries.size(), static_cast<uint32_t>(next));
    }
    for (size_t b = 0; b < plan.blobs.size(); ++b)
        std::copy(plan.blobs[b].begin(), plan.blobs[b].end(), out.begin() + static_cast<std::ptrdiff_t>(blobAt[b]));
    return out;
}

Bytes ExifPayload(const TiffPlan& plan) {
    Bytes out = {'E', 'x', 'i', 'f', 0, 0};
    const Bytes t = Tiff(plan);
    out.insert(out.end(), t.begin(), t.end());
    return out;
}

Bytes App1(const Bytes& payload) {
    // The length counts its own two bytes but not the marker. It is stored in 16 bits, so the
    // payload must not exceed 65533 bytes.
    const size_t length = payload.size() + 2;
    Bytes out = {0xFF, 0xE1, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length & 0xFF)};
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

Bytes FujiMakerNote(int32_t numerator, int32_t denominator) {
    // "FUJIFILM", the IFD's offset (12), then the IFD at 12: two entries and the next field, then
    // the values from 12 + 2 + 24 + 4 = 42 on.
    ByteBuilder b;
    for (char c : std::string("FUJIFILM")) b.u8(static_cast<uint8_t>(c));
    b.le32(12).le16(2);
    b.le16(0x1000).le16(2).le32(8).le32(42);  // Quality, "NORMAL " and its NUL
    // The 8 bytes of text fill 42 to 49, which puts the rational at 50.
    b.le16(0xB211).le16(10).le32(1).le32(50);  // Parallax, an SRATIONAL
    b.le32(0);
    for (char c : std::string("NORMAL ")) b.u8(static_cast<uint8_t>(c));
    b.u8(0);
    // The casts keep the two's complement bits, so -1 is stored as FF FF FF FF.
    b.le32(static_cast<uint32_t>(numerator)).le32(static_cast<uint32_t>(denominator));
    return b.bytes;
}

TiffPlan PhoneExif(int orientation, uint32_t width, uint32_t height, const Bytes& thumbnail, const Bytes& makerNote) {
    TiffPlan s;
    // The pointers and next below use these indices, so the order of the four directories matters.
    s.ifds.resize(4);
    s.ifds[0].entries = {Ascii(0x010F, "Phonemaker"), Ascii(0x0110, "Model 7"),
                         Short(0x0112, static_cast<uint32_t>(orientation)), Ascii(0x0132, "2024:05:06 07:08:09"),
                         Pointer(0x8769, 1), Pointer(0x8825, 2)};
    s.ifds[0].next = 3;
    s.ifds[1].entries = {Ascii(0x9003, "2024:05:06 07:08:09"), Long(0xA002, width), Long(0xA003, height)};
    // Inserting after the first entry keeps the tags ascending: 0x9003, 0x927C, 0xA002.
    if (!makerNote.empty()) s.ifds[1].entries.insert(s.ifds[1].entries.begin() + 1, Undefined(0x927C, makerNote));
    s.ifds[2].entries = {Ascii(0x0001, "N"), {.tag = 0x0002, .type = 5, .numbers = {52, 1, 31, 1, 0, 1}}};
    s.ifds[3].entries = {Short(0x0103, 6), BlobOffset(0x0201, 0),
                         Long(0x0202, static_cast<uint32_t>(thumbnail.size()))};
    s.blobs = {thumbnail};
    return s;
}

TiffPlan OrientationExif(int orientation) {
    TiffPlan s;
    s.bigEndian = true;
    s.ifds = {{.entries = {Short(0x0112, static_cast<uint32_t>(orientation))}}};
    return s;
}

Bytes IccProfile(const std::string& copyright) {
    // The header (128 bytes), a tag count of 1, the tag's entry, then its 'text' value at 144.
    Bytes text = {'t', 'e', 'x', 't', 0, 0, 0, 0};
    text.insert(text.end(), copyright.begin(), copyright.end());
    text.push_back(0);
    Bytes p(144, 0);
    const auto big32 = [&](size_t at, uint32_t v) {
        for (size_t i = 0; i < 4; ++i) p[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    };
    const auto put = [&](size_t at, const char* four) { std::copy(four, four + 4, p.begin() + static_cast<std::ptrdiff_t>(at)); };
    big32(0, static_cast<uint32_t>(p.size() + text.size()));
    p[8] = 4;  // version 4.0
    put(12, "mntr");
    put(16, "RGB ");
    put(20, "XYZ ");
    put(36, "acsp");
    big32(128, 1);
    put(132, "cprt");
    big32(136, 144);
    big32(140, static_cast<uint32_t>(text.size()));
    p.insert(p.end(), text.begin(), text.end());
    return p;
}

// Adds 14 bytes ahead of the data, which leaves room for at most 65519 bytes of it. Number and
// count are each cut to one byte.
Bytes IccSegment(unsigned number, unsigned count, const Bytes& data) {
    Bytes payload = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, static_cast<uint8_t>(number),
                     static_cast<uint8_t>(count)};
    payload.insert(payload.end(), data.begin(), data.end());
    const size_t length = payload.size() + 2;
    Bytes out = {0xFF, 0xE2, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length & 0xFF)};
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

std::vector<Bytes> IccSegments(const Bytes& profile, size_t chunkBytes) {
    // Rounds up, so 10 bytes in chunks of 4 make three segments of 4, 4 and 2. chunkBytes must not
    // be 0; an empty profile gives no segments.
    const size_t count = (profile.size() + chunkBytes - 1) / chunkBytes;
    std::vector<Bytes> segments;
    for (size_t k = 0; k < count; ++k) {
        const auto from = profile.begin() + static_cast<std::ptrdiff_t>(k * chunkBytes);
        const auto to = profile.begin() + static_cast<std::ptrdiff_t>(std::min(profile.size(), (k + 1) * chunkBytes));
        // Segment numbers start at 1, and each segment repeats the total.
        segments.push_back(IccSegment(static_cast<unsigned>(k + 1), static_cast<unsigned>(count), Bytes(from, to)));
    }
    return segments;
}

Bytes WithSegments(const Bytes& jpeg, const std::vector<Bytes>& segments) {
    // The first two bytes are the SOI marker, so the stream must hold at least those.
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    for (const Bytes& s : segments) out.insert(out.end(), s.begin(), s.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

Bytes IccpChunk(const Bytes& profile, const std::string& name) {
    Bytes data(name.begin(), name.end());
    // One zero ends the name, the other is the compression method.
    data.insert(data.end(), {0, 0});
    // Goes in as the buffer's capacity and comes back as the compressed length, so just that many
    // bytes are copied.
    uLongf size = compressBound(static_cast<uLong>(profile.size()));
    Bytes packed(size);
    compress2(packed.data(), &size, profile.data(), static_cast<uLong>(profile.size()), 9);
    data.insert(data.end(), packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(size));
    return PngChunk("iCCP", data);
}

Bytes WithChunksBeforeImageData(const Bytes& png, const std::vector<Bytes>& chunks) {
    Bytes out = png;
    // The PNG must contain an IDAT, since the result is used as an insert position.
    size_t at = PngChunkAt(png, "IDAT");
    for (const Bytes& c : chunks) {
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), c.begin(), c.end());
        // Stepping past each inserted chunk keeps them in the order given.
        at += c.size();
    }
    return out;
}

}  // namespace vx::test
