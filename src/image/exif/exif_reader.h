#pragma once
// What the programs take from a photo's Exif: how the picture is to be turned to stand upright,
// the pixel size the camera recorded, and the parallax a stereo camera notes for its pair. The
// Exif arrives as a JPEG's APP1 payload ("Exif\0\0", then a TIFF structure) or as the TIFF
// structure alone (a PNG's eXIf chunk), from any file: nothing in it is trusted.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace vx::image::exif {

// The identifier that starts an Exif APP1 payload.
inline constexpr std::string_view kExifId{"Exif\0\0", 6};
// The most payload a JPEG marker segment holds (its length field counts itself too).
inline constexpr size_t kMaxSegmentPayload = 65533;

struct ExifInfo {
    int orientation = 0;    // 1 to 8 as EXIF numbers them; 0: not stated, or a value outside them
    int64_t pixelWidth = -1;   // PixelXDimension; -1: not stated
    int64_t pixelHeight = -1;  // PixelYDimension; -1: not stated
    // The FujiFilm maker note's Parallax (in pixels, as the note states it); none without it.
    std::optional<double> parallax;
};

// From an APP1 payload. False (info as it was) when the payload is not Exif or its IFD0 can't be
// read; a part that can't be read (a sub-IFD, a value) just leaves its field unstated.
bool ReadExif(std::span<const uint8_t> payload, ExifInfo& info);
// The same from the TIFF structure alone.
bool ReadExifTiff(std::span<const uint8_t> tiff, ExifInfo& info);

// The Exif APP1 payload (identifier included) of a JPEG picture: the first APP1 segment that
// starts with kExifId before the image data, cut to the bytes given; empty when there is none.
std::span<const uint8_t> FindExif(std::span<const uint8_t> jpeg);

}  // namespace vx::image::exif
