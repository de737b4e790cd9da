#pragma once
// TIFF structures in memory, as an Exif segment and a multi-picture index hold them: a header
// naming the byte order, then image file directories (IFDs) of 12-byte entries whose values lie
// in the entry itself (up to 4 bytes) or at an offset. Reading trusts nothing: every IFD and
// value is checked against the bytes it lies in, with 64-bit sums, before it is used. Writing
// appends IFDs with their values after them.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vx::image::exif {

enum TiffType : uint16_t {
    kByte = 1,
    kAscii = 2,
    kShort = 3,
    kLong = 4,
    kRational = 5,
    kSByte = 6,
    kUndefined = 7,
    kSShort = 8,
    kSLong = 9,
    kSRational = 10,
    kFloat = 11,
    kDouble = 12,
    kIfdPointer = 13,
};

// The bytes of one value of the type; 0 for a type TIFF does not define.
uint32_t TypeBytes(uint16_t type);

// 16- and 32-bit numbers in one of TIFF's two byte orders.
struct ByteOrder {
    bool little = false;
    uint16_t U16(const uint8_t* p) const {
        return static_cast<uint16_t>(little ? p[0] | p[1] << 8 : p[0] << 8 | p[1]);
    }
    uint32_t U32(const uint8_t* p) const {
        return little ? uint32_t{U16(p + 2)} << 16 | U16(p) : uint32_t{U16(p)} << 16 | U16(p + 2);
    }
    void Put16(uint8_t* p, uint32_t v) const;
    void Put32(uint8_t* p, uint32_t v) const;
};

// One entry of an IFD as stored.
struct TiffEntry {
    uint16_t tag = 0;
    uint16_t type = 0;
    uint32_t count = 0;
    uint32_t at = 0;             // where the entry starts
    uint64_t valueBytes = 0;     // count × the type's size (0 for an unknown type)
    uint64_t valueOffset = 0;    // where the value starts: inside the entry when it fits 4 bytes
    bool valueInEntry() const { return valueBytes <= 4; }
};

struct TiffIfd {
    uint32_t offset = 0;
    std::vector<TiffEntry> entries;
    uint32_t next = 0;  // the next IFD's offset as stored; 0: none
    // The byte after the IFD (its next-IFD field included).
    uint64_t end() const { return uint64_t{offset} + 2 + 12 * uint64_t{entries.size()} + 4; }
    const TiffEntry* Find(uint16_t tag) const;
};

// A TIFF structure: bytes whose offsets count from their first byte.
class TiffView {
public:
    // Bytes that start with a TIFF header ("II" 42 or "MM" 42); false otherwise.
    bool Open(std::span<const uint8_t> bytes);
    // Bytes in a byte order fixed by their container (a maker note), without a header.
    void OpenRaw(std::span<const uint8_t> bytes, ByteOrder order);

    ByteOrder order() const { return m_order; }
    std::span<const uint8_t> bytes() const { return m_bytes; }
    // The header's offset of IFD0.
    uint32_t FirstIfd() const;

    // The IFD at offset: false when its entry count, entries or next field run past the bytes.
    // Entries of a type TIFF does not define are kept with no value.
    bool ReadIfd(uint64_t offset, TiffIfd& ifd) const;
    // The entry's value bytes; empty when they lie (partly) outside the bytes or the type is
    // unknown.
    std::span<const uint8_t> Value(const TiffEntry& entry) const;
    // The first value of a SHORT or LONG entry; false for any other type or an absent value.
    bool Unsigned(const TiffEntry& entry, uint32_t& value) const;
    // The first value of a RATIONAL or SRATIONAL entry as numerator and denominator.
    bool Rational(const TiffEntry& entry, int64_t& numerator, int64_t& denominator) const;

private:
    std::span<const uint8_t> m_bytes;
    ByteOrder m_order;
};

// An entry to write: a tag with a type and its values, or an entry copied as stored (its value
// field, possibly an offset into bytes that stay where they are, kept byte for byte).
struct TiffField {
    uint16_t tag = 0;
    uint16_t type = 0;
    uint32_t count = 0;
    std::vector<uint8_t> value;  // count values, already in the structure's byte order
    bool copied = false;
    uint8_t field[4] = {};       // the copied entry's value field

    static TiffField Short(uint16_t tag, uint32_t v, ByteOrder order);
    static TiffField Long(uint16_t tag, uint32_t v, ByteOrder order);
    static TiffField Rational(uint16_t tag, uint32_t numerator, uint32_t denominator, ByteOrder order);
    static TiffField Undefined(uint16_t tag, std::span<const uint8_t> bytes);
    static TiffField Copy(const TiffEntry& entry, std::span<const uint8_t> tiff);
};

// Writes a TIFF structure into out, whose offsets count from out's first byte.
class TiffWriter {
public:
    TiffWriter(ByteOrder order, std::vector<uint8_t>& out) : m_order(order), m_out(out) {}
    // The 8-byte header with IFD0's offset.
    void Header(uint32_t firstIfd);
    // Appends an IFD at the next even offset: the fields in ascending tag order, next as its
    // next-IFD offset, then the values longer than 4 bytes. Answers the IFD's offset; nextField,
    // when given, receives where its next-IFD field lies (to be set once the next IFD is placed).
    uint32_t AppendIfd(std::vector<TiffField> fields, uint32_t next, uint32_t* nextField = nullptr);
    // Sets the value field of the entry with that tag in the IFD written at ifd (a LONG that fits
    // the field: an offset placed later).
    void SetValue(uint32_t ifd, uint16_t tag, uint32_t v);
    // Sets the 32-bit number at offset at (the header's IFD0 offset, a next-IFD field).
    void Put32At(uint32_t at, uint32_t v) { m_order.Put32(m_out.data() + at, v); }

private:
    ByteOrder m_order;
    std::vector<uint8_t>& m_out;
};

}  // namespace vx::image::exif
