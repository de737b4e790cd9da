#include "image/exif/tiff.h"

#include <algorithm>
#include <cstring>

namespace vx::image::exif {

uint32_t TypeBytes(uint16_t type) {
    switch (type) {
        case kByte: case kAscii: case kSByte: case kUndefined: return 1;
        case kShort: case kSShort: return 2;
        case kLong: case kSLong: case kFloat: case kIfdPointer: return 4;
        case kRational: case kSRational: case kDouble: return 8;
        default: return 0;
    }
}

void ByteOrder::Put16(uint8_t* p, uint32_t v) const {
    const auto hi = static_cast<uint8_t>(v >> 8), lo = static_cast<uint8_t>(v);
    p[0] = little ? lo : hi;
    p[1] = little ? hi : lo;
}

void ByteOrder::Put32(uint8_t* p, uint32_t v) const {
    Put16(p + (little ? 0 : 2), v & 0xFFFF);
    Put16(p + (little ? 2 : 0), v >> 16);
}

const TiffEntry* TiffIfd::Find(uint16_t tag) const {
    for (const TiffEntry& e : entries)
        if (e.tag == tag) return &e;
    return nullptr;
}

bool TiffView::Open(std::span<const uint8_t> bytes) {
    if (bytes.size() < 8) return false;
    const uint8_t* p = bytes.data();
    if (p[0] == 'I' && p[1] == 'I' && p[2] == 42 && p[3] == 0)
        m_order.little = true;
    else if (p[0] == 'M' && p[1] == 'M' && p[2] == 0 && p[3] == 42)
        m_order.little = false;
    else
        return false;
    m_bytes = bytes;
    return true;
}

void TiffView::OpenRaw(std::span<const uint8_t> bytes, ByteOrder order) {
    m_bytes = bytes;
    m_order = order;
}

uint32_t TiffView::FirstIfd() const { return m_bytes.size() >= 8 ? m_order.U32(m_bytes.data() + 4) : 0; }

bool TiffView::ReadIfd(uint64_t offset, TiffIfd& ifd) const {
    const uint64_t size = m_bytes.size();
    if (offset + 2 > size) return false;
    const uint8_t* p = m_bytes.data();
    const uint32_t count = m_order.U16(p + offset);
    if (offset + 2 + 12 * uint64_t{count} + 4 > size) return false;  // so the entries fit the bytes
    ifd.offset = static_cast<uint32_t>(offset);
    ifd.entries.clear();
    ifd.entries.reserve(count);
    for (uint32_t k = 0; k < count; ++k) {
        const uint64_t at = offset + 2 + 12 * uint64_t{k};
        TiffEntry e;
        e.at = static_cast<uint32_t>(at);
        e.tag = m_order.U16(p + at);
        e.type = m_order.U16(p + at + 2);
        e.count = m_order.U32(p + at + 4);
        e.valueBytes = uint64_t{e.count} * TypeBytes(e.type);
        e.valueOffset = e.valueInEntry() ? at + 8 : m_order.U32(p + at + 8);
        ifd.entries.push_back(e);
    }
    ifd.next = m_order.U32(p + offset + 2 + 12 * uint64_t{count});
    return true;
}

std::span<const uint8_t> TiffView::Value(const TiffEntry& entry) const {
    if (TypeBytes(entry.type) == 0 || entry.valueOffset > m_bytes.size() ||
        entry.valueBytes > m_bytes.size() - entry.valueOffset)
        return {};
    return m_bytes.subspan(static_cast<size_t>(entry.valueOffset), static_cast<size_t>(entry.valueBytes));
}

bool TiffView::Unsigned(const TiffEntry& entry, uint32_t& value) const {
    if (entry.type != kShort && entry.type != kLong) return false;
    const std::span<const uint8_t> v = Value(entry);
    if (v.empty()) return false;
    value = entry.type == kShort ? m_order.U16(v.data()) : m_order.U32(v.data());
    return true;
}

bool TiffView::Rational(const TiffEntry& entry, int64_t& numerator, int64_t& denominator) const {
    if (entry.type != kRational && entry.type != kSRational) return false;
    const std::span<const uint8_t> v = Value(entry);
    if (v.empty()) return false;
    const uint32_t n = m_order.U32(v.data()), d = m_order.U32(v.data() + 4);
    const bool isSigned = entry.type == kSRational;
    numerator = isSigned ? int64_t{static_cast<int32_t>(n)} : int64_t{n};
    denominator = isSigned ? int64_t{static_cast<int32_t>(d)} : int64_t{d};
    return true;
}

TiffField TiffField::Short(uint16_t tag, uint32_t v, ByteOrder order) {
    TiffField f{.tag = tag, .type = kShort, .count = 1, .value = std::vector<uint8_t>(2)};
    order.Put16(f.value.data(), v);
    return f;
}

TiffField TiffField::Long(uint16_t tag, uint32_t v, ByteOrder order) {
    TiffField f{.tag = tag, .type = kLong, .count = 1, .value = std::vector<uint8_t>(4)};
    order.Put32(f.value.data(), v);
    return f;
}

TiffField TiffField::Rational(uint16_t tag, uint32_t numerator, uint32_t denominator, ByteOrder order) {
    TiffField f{.tag = tag, .type = kRational, .count = 1, .value = std::vector<uint8_t>(8)};
    order.Put32(f.value.data(), numerator);
    order.Put32(f.value.data() + 4, denominator);
    return f;
}

TiffField TiffField::Undefined(uint16_t tag, std::span<const uint8_t> bytes) {
    return {.tag = tag, .type = kUndefined, .count = static_cast<uint32_t>(bytes.size()),
            .value = std::vector<uint8_t>(bytes.begin(), bytes.end())};
}

TiffField TiffField::Copy(const TiffEntry& entry, std::span<const uint8_t> tiff) {
    TiffField f{.tag = entry.tag, .type = entry.type, .count = entry.count, .value = {}, .copied = true};
    std::memcpy(f.field, tiff.data() + entry.at + 8, 4);
    return f;
}

void TiffWriter::Header(uint32_t firstIfd) {
    const size_t at = m_out.size();
    m_out.resize(at + 8);
    uint8_t* p = m_out.data() + at;
    p[0] = p[1] = m_order.little ? 'I' : 'M';
    m_order.Put16(p + 2, 42);
    m_order.Put32(p + 4, firstIfd);
}

uint32_t TiffWriter::AppendIfd(std::vector<TiffField> fields, uint32_t next, uint32_t* nextField) {
    std::stable_sort(fields.begin(), fields.end(), [](const TiffField& a, const TiffField& b) { return a.tag < b.tag; });
    if (m_out.size() % 2) m_out.push_back(0);
    const size_t ifd = m_out.size();
    size_t values = ifd + 2 + 12 * fields.size() + 4;
    m_out.resize(values);
    m_order.Put16(m_out.data() + ifd, static_cast<uint32_t>(fields.size()));
    for (size_t k = 0; k < fields.size(); ++k) {
        const TiffField& f = fields[k];
        const size_t at = ifd + 2 + 12 * k;
        m_order.Put16(m_out.data() + at, f.tag);
        m_order.Put16(m_out.data() + at + 2, f.type);
        m_order.Put32(m_out.data() + at + 4, f.count);
        if (f.copied) {
            std::memcpy(m_out.data() + at + 8, f.field, 4);
        } else if (f.value.size() <= 4) {
            if (!f.value.empty()) std::memcpy(m_out.data() + at + 8, f.value.data(), f.value.size());
        } else {
            values += values % 2;
            m_order.Put32(m_out.data() + at + 8, static_cast<uint32_t>(values));
            m_out.resize(values + f.value.size());
            std::memcpy(m_out.data() + values, f.value.data(), f.value.size());
            values = m_out.size();
        }
    }
    const size_t nextAt = ifd + 2 + 12 * fields.size();
    m_order.Put32(m_out.data() + nextAt, next);
    if (nextField) *nextField = static_cast<uint32_t>(nextAt);
    return static_cast<uint32_t>(ifd);
}

void TiffWriter::SetValue(uint32_t ifd, uint16_t tag, uint32_t v) {
    const uint32_t count = m_order.U16(m_out.data() + ifd);
    for (uint32_t k = 0; k < count; ++k) {
        uint8_t* entry = m_out.data() + ifd + 2 + 12 * k;
        if (m_order.U16(entry) == tag) m_order.Put32(entry + 8, v);
    }
}

}  // namespace vx::image::exif
