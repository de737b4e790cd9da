#pragma once
// The directories of an Exif TIFF structure that this folder works on, found and checked once:
// IFD0, its Exif and GPS IFDs, the Exif IFD's interoperability IFD, and IFD1 (the thumbnail's).
// Only these are followed, each at most once, so a pointer that loops back costs nothing; a
// directory that does not fit the bytes, or overlaps one already taken, counts as absent.
#include <cstdint>
#include <span>

#include "image/exif/tiff.h"

namespace vx::image::exif {

struct ExifLayout {
    TiffView tiff;
    TiffIfd ifd0;
    TiffIfd exifIfd, gpsIfd, interopIfd, ifd1;
    bool hasExifIfd = false, hasGpsIfd = false, hasInteropIfd = false, hasIfd1 = false;
};

// False when the bytes are no TIFF structure or its IFD0 can't be read.
bool ReadExifLayout(std::span<const uint8_t> tiff, ExifLayout& layout);

// The offset a pointer entry (a sub-IFD's) holds: LONG or IFD type, one value or more.
bool PointerValue(const TiffView& tiff, const TiffEntry& entry, uint32_t& offset);

}  // namespace vx::image::exif
