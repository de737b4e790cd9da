#include "image/exif/exif_editor.h"

#include <algorithm>
#include <cstring>

#include "image/exif/exif_layout.h"
#include "image/exif/exif_reader.h"
#include "image/exif/exif_tags.h"

namespace vx::image::exif {
namespace {

struct Range {
    uint64_t from, to;
};

// The values a directory keeps outside its entries (those that lie in the structure).
void AddValueRanges(const TiffView& tiff, const TiffIfd& ifd, std::vector<Range>& ranges) {
    for (const TiffEntry& e : ifd.entries)
        if (!e.valueInEntry() && !tiff.Value(e).empty()) ranges.push_back({e.valueOffset, e.valueOffset + e.valueBytes});
}

// The directories an output keeps: all but IFD1.
std::vector<const TiffIfd*> KeptIfds(const ExifLayout& layout) {
    std::vector<const TiffIfd*> ifds = {&layout.ifd0};
    if (layout.hasExifIfd) ifds.push_back(&layout.exifIfd);
    if (layout.hasGpsIfd) ifds.push_back(&layout.gpsIfd);
    if (layout.hasInteropIfd) ifds.push_back(&layout.interopIfd);
    return ifds;
}

std::vector<Range> KeptValues(const ExifLayout& layout) {
    std::vector<Range> values;
    for (const TiffIfd* ifd : KeptIfds(layout)) AddValueRanges(layout.tiff, *ifd, values);
    return values;
}

bool Covered(const std::vector<Range>& ranges, uint64_t at) {
    return std::any_of(ranges.begin(), ranges.end(), [&](const Range& r) { return r.from <= at && at < r.to; });
}

// The thumbnail's bytes: a JPEG stream, or the strips of an uncompressed one.
void AddThumbnailRanges(const TiffView& tiff, const TiffIfd& ifd1, std::vector<Range>& ranges) {
    const uint64_t size = tiff.bytes().size();
    const auto clipped = [&](uint64_t from, uint64_t length) {
        if (from < size) ranges.push_back({from, from + std::min(length, size - from)});
    };
    const TiffEntry* offset = ifd1.Find(tag::kThumbnailOffset);
    const TiffEntry* length = ifd1.Find(tag::kThumbnailLength);
    uint32_t at = 0, bytes = 0;
    if (offset && length && tiff.Unsigned(*offset, at) && tiff.Unsigned(*length, bytes)) clipped(at, bytes);
    const TiffEntry* strips = ifd1.Find(tag::kStripOffsets);
    const TiffEntry* counts = ifd1.Find(tag::kStripByteCounts);
    if (!strips || !counts || strips->type != counts->type || (strips->type != kShort && strips->type != kLong)) return;
    const std::span<const uint8_t> s = tiff.Value(*strips), c = tiff.Value(*counts);
    const size_t step = TypeBytes(strips->type);
    for (size_t k = 0; k + step <= std::min(s.size(), c.size()); k += step) {
        const ByteOrder o = tiff.order();
        clipped(step == 2 ? o.U16(&s[k]) : o.U32(&s[k]), step == 2 ? o.U16(&c[k]) : o.U32(&c[k]));
    }
}

// The ranges sorted and joined where they touch or overlap, clipped to size bytes.
std::vector<Range> Merged(std::vector<Range> ranges, uint64_t size) {
    std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.from < b.from; });
    std::vector<Range> merged;
    for (Range r : ranges) {
        r.to = std::min(r.to, size);
        if (r.from >= r.to) continue;
        if (!merged.empty() && r.from <= merged.back().to)
            merged.back().to = std::max(merged.back().to, r.to);
        else
            merged.push_back(r);
    }
    return merged;
}

// The thumbnail goes: its directory, values and pixels are zeroed where nothing kept shares
// them, and cut off where they end the structure.
void DropThumbnail(const ExifLayout& layout, std::vector<uint8_t>& out) {
    std::vector<Range> kept = KeptValues(layout);
    kept.push_back({0, 8});
    for (const TiffIfd* ifd : KeptIfds(layout)) kept.push_back({ifd->offset, ifd->end()});
    std::vector<Range> dropped = {{layout.ifd1.offset, layout.ifd1.end()}};
    AddValueRanges(layout.tiff, layout.ifd1, dropped);
    AddThumbnailRanges(layout.tiff, layout.ifd1, dropped);

    const uint64_t size = out.size();
    const std::vector<Range> keep = Merged(std::move(kept), size);
    for (const Range& d : Merged(std::move(dropped), size)) {
        // d less the kept ranges: the gaps between those that meet it.
        uint64_t from = d.from;
        auto k = std::lower_bound(keep.begin(), keep.end(), d.from, [](const Range& r, uint64_t at) { return r.to <= at; });
        for (; from < d.to; ++k) {
            const uint64_t to = k == keep.end() ? d.to : std::min(d.to, k->from);
            if (from < to) std::fill(out.begin() + static_cast<std::ptrdiff_t>(from), out.begin() + static_cast<std::ptrdiff_t>(to), 0);
            if (k == keep.end()) break;
            from = std::max(from, k->to);
        }
    }
    // Past the last kept byte: cut when all that is left is the thumbnail and zeros.
    const uint64_t keptEnd = keep.empty() ? 0 : keep.back().to;
    if (std::find_if(out.begin() + static_cast<std::ptrdiff_t>(keptEnd), out.end(), [](uint8_t b) { return b != 0; }) ==
        out.end())
        out.resize(std::min(size, keptEnd + keptEnd % 2));
}

// An entry written over the 12 bytes at entry.
void PutEntry(const TiffField& f, ByteOrder order, uint8_t* entry) {
    order.Put16(entry, f.tag);
    order.Put16(entry + 2, f.type);
    order.Put32(entry + 4, f.count);
    std::memset(entry + 8, 0, 4);
    if (f.copied)
        std::memcpy(entry + 8, f.field, 4);
    else if (!f.value.empty())
        std::memcpy(entry + 8, f.value.data(), std::min<size_t>(4, f.value.size()));
}

// A directory with its entries as they stand, to be changed and written back.
struct Directory {
    std::vector<TiffField> fields;
    // Whose value lies (partly) outside the structure: no reader can use it, and once the
    // structure grows it would point into bytes added, so a directory written anew leaves it out.
    std::vector<bool> outside;
    bool changedCount = false;

    Directory(const TiffView& tiff, const TiffIfd& ifd) {
        for (const TiffEntry& e : ifd.entries) {
            fields.push_back(TiffField::Copy(e, tiff.bytes()));
            outside.push_back(!e.valueInEntry() && tiff.Value(e).empty());
        }
    }
    Directory() = default;
    TiffField* Find(uint16_t tag) {
        for (TiffField& f : fields)
            if (f.tag == tag) return &f;
        return nullptr;
    }
    // Sets the tag's entry (values of up to 4 bytes only), adding one where there is none.
    void Set(TiffField field) {
        if (TiffField* f = Find(field.tag)) {
            outside[static_cast<size_t>(f - fields.data())] = false;
            *f = std::move(field);
        } else {
            fields.push_back(std::move(field));
            outside.push_back(false);
            changedCount = true;
        }
    }
    // Writes the directory over itself (same entry count), or appended at the end where it has
    // more entries or where writing it in place would change a byte of a value kept (a hostile
    // file can lay a maker note over a directory). next, when given, is set as its next IFD;
    // else an old directory keeps the one it has (an appended one gets 0).
    uint32_t Write(ByteOrder order, const TiffIfd* old, const uint32_t* next, const std::vector<Range>& values,
                   std::vector<uint8_t>& out) const {
        if (old && !changedCount) {
            const auto from = out.begin() + old->offset, to = out.begin() + static_cast<std::ptrdiff_t>(old->end());
            std::vector<uint8_t> region(from, to);
            for (size_t k = 0; k < fields.size(); ++k) PutEntry(fields[k], order, region.data() + 2 + 12 * k);
            if (next) order.Put32(region.data() + 2 + 12 * fields.size(), *next);
            bool clash = false;
            for (size_t k = 0; k < region.size() && !clash; ++k)
                clash = region[k] != out[old->offset + k] && Covered(values, old->offset + k);
            if (!clash) {
                std::copy(region.begin(), region.end(), from);
                return old->offset;
            }
        }
        std::vector<TiffField> kept;
        for (size_t k = 0; k < fields.size(); ++k)
            if (!outside[k]) kept.push_back(fields[k]);
        return TiffWriter(order, out).AppendIfd(std::move(kept), next ? *next : 0);
    }
};

TiffField Dimension(uint16_t tag, uint32_t value, const TiffField* old, ByteOrder order) {
    if (old && old->type == kShort && value <= 0xFFFF) return TiffField::Short(tag, value, order);
    return TiffField::Long(tag, value, order);
}

// A larger source is refused before any work: for what it keeps to fit one segment, nearly
// all of it would have to be thumbnail.
constexpr size_t kMaxSourceBytes = size_t{1} << 20;

constexpr uint8_t kExifVersion[4] = {'0', '2', '3', '0'};

}  // namespace

bool EditExif(std::span<const uint8_t> source, uint32_t width, uint32_t height, std::vector<uint8_t>& out,
              std::string& why) {
    out.clear();
    ExifLayout layout;
    if (source.size() < kExifId.size() || std::memcmp(source.data(), kExifId.data(), kExifId.size()) != 0) {
        why = "it is not an Exif segment";
        return false;
    }
    const std::span<const uint8_t> tiff = source.subspan(kExifId.size());
    if (tiff.size() > kMaxSourceBytes) {
        why = "its Exif is larger than " + std::to_string(kMaxSourceBytes >> 20) + " MiB";
        return false;
    }
    if (!ReadExifLayout(tiff, layout)) {
        why = "its Exif has no readable IFD0";
        return false;
    }
    const ByteOrder order = layout.tiff.order();
    std::vector<uint8_t> t(tiff.begin(), tiff.end());
    if (layout.hasIfd1) DropThumbnail(layout, t);
    const std::vector<Range> values = KeptValues(layout);

    Directory exifIfd = layout.hasExifIfd ? Directory(layout.tiff, layout.exifIfd) : Directory();
    if (!layout.hasExifIfd) exifIfd.Set(TiffField::Undefined(tag::kExifVersion, kExifVersion));
    exifIfd.Set(Dimension(tag::kPixelXDimension, width, exifIfd.Find(tag::kPixelXDimension), order));
    exifIfd.Set(Dimension(tag::kPixelYDimension, height, exifIfd.Find(tag::kPixelYDimension), order));
    const uint32_t exifAt = exifIfd.Write(order, layout.hasExifIfd ? &layout.exifIfd : nullptr, nullptr, values, t);

    Directory ifd0(layout.tiff, layout.ifd0);
    if (ifd0.Find(tag::kOrientation)) ifd0.Set(TiffField::Short(tag::kOrientation, 1, order));
    ifd0.Set(TiffField::Long(tag::kExifIfd, exifAt, order));
    const uint32_t noNext = 0;  // IFD1 goes
    const uint32_t ifd0At = ifd0.Write(order, &layout.ifd0, &noNext, values, t);
    if (ifd0At != layout.ifd0.offset) {
        if (Covered(values, 4) || Covered(values, 5) || Covered(values, 6) || Covered(values, 7)) {
            why = "its Exif holds a value over its own header";
            return false;
        }
        order.Put32(t.data() + 4, ifd0At);
    }

    if (t.size() + kExifId.size() > kMaxSegmentPayload) {
        why = "its Exif would not fit one JPEG segment";
        return false;
    }
    out.reserve(kExifId.size() + t.size());
    out.assign(kExifId.begin(), kExifId.end());
    out.insert(out.end(), t.begin(), t.end());
    return true;
}

std::vector<uint8_t> MinimalExif(uint32_t width, uint32_t height) {
    const ByteOrder order{.little = false};
    std::vector<uint8_t> t;
    TiffWriter writer(order, t);
    writer.Header(8);
    const uint32_t ifd0 = writer.AppendIfd({TiffField::Short(tag::kOrientation, 1, order),
                                            TiffField::Rational(tag::kXResolution, 72, 1, order),
                                            TiffField::Rational(tag::kYResolution, 72, 1, order),
                                            TiffField::Short(tag::kResolutionUnit, 2, order),  // inches
                                            TiffField::Short(tag::kYCbCrPositioning, 1, order),  // centred
                                            TiffField::Long(tag::kExifIfd, 0, order)},
                                           0);
    constexpr uint8_t kComponents[4] = {1, 2, 3, 0};  // Y, Cb, Cr
    constexpr uint8_t kFlashpixVersion[4] = {'0', '1', '0', '0'};
    const uint32_t exifIfd = writer.AppendIfd({TiffField::Undefined(tag::kExifVersion, kExifVersion),
                                               TiffField::Undefined(tag::kComponentsConfiguration, kComponents),
                                               TiffField::Undefined(tag::kFlashpixVersion, kFlashpixVersion),
                                               TiffField::Short(tag::kColorSpace, 1, order),  // sRGB
                                               TiffField::Long(tag::kPixelXDimension, width, order),
                                               TiffField::Long(tag::kPixelYDimension, height, order)},
                                              0);
    writer.SetValue(ifd0, tag::kExifIfd, exifIfd);
    std::vector<uint8_t> out(kExifId.begin(), kExifId.end());
    out.insert(out.end(), t.begin(), t.end());
    return out;
}

}  // namespace vx::image::exif
