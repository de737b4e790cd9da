#include "image/exif/exif_layout.h"

#include <initializer_list>

#include "image/exif/exif_tags.h"

namespace vx::image::exif {
namespace {

bool Overlaps(const TiffIfd& a, const TiffIfd& b) { return a.offset < b.end() && b.offset < a.end(); }

// Reads the IFD at offset when it fits the bytes, lies past the header and overlaps none of the
// directories taken so far.
bool TakeIfd(const TiffView& tiff, uint64_t offset, std::initializer_list<const TiffIfd*> taken, TiffIfd& ifd) {
    if (offset < 8 || !tiff.ReadIfd(offset, ifd)) return false;
    for (const TiffIfd* other : taken)
        if (other && Overlaps(*other, ifd)) return false;
    return true;
}

bool TakeSubIfd(const TiffView& tiff, const TiffIfd& parent, uint16_t pointerTag,
                std::initializer_list<const TiffIfd*> taken, TiffIfd& ifd) {
    const TiffEntry* pointer = parent.Find(pointerTag);
    uint32_t offset = 0;
    return pointer && PointerValue(tiff, *pointer, offset) && TakeIfd(tiff, offset, taken, ifd);
}

}  // namespace

bool PointerValue(const TiffView& tiff, const TiffEntry& entry, uint32_t& offset) {
    if (entry.type != kLong && entry.type != kIfdPointer) return false;
    const std::span<const uint8_t> v = tiff.Value(entry);
    if (v.empty()) return false;
    offset = tiff.order().U32(v.data());
    return true;
}

bool ReadExifLayout(std::span<const uint8_t> tiff, ExifLayout& layout) {
    layout = ExifLayout{};
    if (!layout.tiff.Open(tiff) || !TakeIfd(layout.tiff, layout.tiff.FirstIfd(), {}, layout.ifd0)) return false;
    const TiffView& t = layout.tiff;
    layout.hasExifIfd = TakeSubIfd(t, layout.ifd0, tag::kExifIfd, {&layout.ifd0}, layout.exifIfd);
    const TiffIfd* exifIfd = layout.hasExifIfd ? &layout.exifIfd : nullptr;
    layout.hasGpsIfd = TakeSubIfd(t, layout.ifd0, tag::kGpsIfd, {&layout.ifd0, exifIfd}, layout.gpsIfd);
    const TiffIfd* gpsIfd = layout.hasGpsIfd ? &layout.gpsIfd : nullptr;
    layout.hasInteropIfd = exifIfd && TakeSubIfd(t, layout.exifIfd, tag::kInteropIfd, {&layout.ifd0, exifIfd, gpsIfd},
                                                 layout.interopIfd);
    const TiffIfd* interopIfd = layout.hasInteropIfd ? &layout.interopIfd : nullptr;
    layout.hasIfd1 = layout.ifd0.next != 0 &&
                     TakeIfd(t, layout.ifd0.next, {&layout.ifd0, exifIfd, gpsIfd, interopIfd}, layout.ifd1);
    return true;
}

}  // namespace vx::image::exif
