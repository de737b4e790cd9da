#include "image/exif/exif_reader.h"

#include <cstring>

#include "image/exif/exif_layout.h"
#include "image/exif/exif_tags.h"
#include "image/stereo/stereo_index.h"

namespace vx::image::exif {
namespace {

constexpr uint8_t kApp1 = 0xE1;

// A FujiFilm maker note: "FUJIFILM", then the little-endian offset of its IFD; every offset in
// it counts from the note's first byte, whatever the byte order of the Exif around it.
constexpr std::string_view kFujiId = "FUJIFILM";

std::optional<double> FujiParallax(const ExifLayout& layout) {
    const TiffEntry* note = layout.exifIfd.Find(tag::kMakerNote);
    if (!note) return std::nullopt;
    const std::span<const uint8_t> value = layout.tiff.Value(*note);
    if (value.size() < kFujiId.size() + 4 || std::memcmp(value.data(), kFujiId.data(), kFujiId.size()) != 0)
        return std::nullopt;
    // Only the note's own bytes are read, those the editor keeps where they lie.
    TiffView fuji;
    fuji.OpenRaw(value, ByteOrder{.little = true});
    TiffIfd ifd;
    if (!fuji.ReadIfd(fuji.order().U32(value.data() + kFujiId.size()), ifd)) return std::nullopt;
    const TiffEntry* parallax = ifd.Find(tag::kFujiParallax);
    int64_t numerator = 0, denominator = 0;
    if (!parallax || !fuji.Rational(*parallax, numerator, denominator) || denominator == 0) return std::nullopt;
    return static_cast<double>(numerator) / static_cast<double>(denominator);
}

int64_t Dimension(const ExifLayout& layout, uint16_t id) {
    const TiffEntry* entry = layout.exifIfd.Find(id);
    uint32_t value = 0;
    return entry && layout.tiff.Unsigned(*entry, value) ? int64_t{value} : -1;
}

}  // namespace

bool ReadExifTiff(std::span<const uint8_t> tiff, ExifInfo& info) {
    ExifLayout layout;
    if (!ReadExifLayout(tiff, layout)) return false;
    info = ExifInfo{};
    uint32_t orientation = 0;
    const TiffEntry* entry = layout.ifd0.Find(tag::kOrientation);
    if (entry && layout.tiff.Unsigned(*entry, orientation) && orientation >= 1 && orientation <= 8)
        info.orientation = static_cast<int>(orientation);
    if (layout.hasExifIfd) {
        info.pixelWidth = Dimension(layout, tag::kPixelXDimension);
        info.pixelHeight = Dimension(layout, tag::kPixelYDimension);
        info.parallax = FujiParallax(layout);
    }
    return true;
}

bool ReadExif(std::span<const uint8_t> payload, ExifInfo& info) {
    if (payload.size() < kExifId.size() || std::memcmp(payload.data(), kExifId.data(), kExifId.size()) != 0)
        return false;
    return ReadExifTiff(payload.subspan(kExifId.size()), info);
}

std::span<const uint8_t> FindExif(std::span<const uint8_t> jpeg) {
    stereo::Segment segment;
    if (!stereo::FindAppSegment(jpeg, kApp1, kExifId, segment)) return {};
    return stereo::PayloadIn(jpeg, segment, 0);
}

}  // namespace vx::image::exif
