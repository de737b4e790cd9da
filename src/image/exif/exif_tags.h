#pragma once
// The Exif and TIFF tags this folder reads or writes.
#include <cstdint>

namespace vx::image::exif::tag {

// IFD0 (the main picture) and IFD1 (its thumbnail)
inline constexpr uint16_t kStripOffsets = 0x0111;
inline constexpr uint16_t kOrientation = 0x0112;
inline constexpr uint16_t kStripByteCounts = 0x0117;
inline constexpr uint16_t kXResolution = 0x011A;
inline constexpr uint16_t kYResolution = 0x011B;
inline constexpr uint16_t kResolutionUnit = 0x0128;
inline constexpr uint16_t kThumbnailOffset = 0x0201;  // JPEGInterchangeFormat
inline constexpr uint16_t kThumbnailLength = 0x0202;  // JPEGInterchangeFormatLength
inline constexpr uint16_t kYCbCrPositioning = 0x0213;
inline constexpr uint16_t kExifIfd = 0x8769;
inline constexpr uint16_t kGpsIfd = 0x8825;

// The Exif IFD
inline constexpr uint16_t kExifVersion = 0x9000;
inline constexpr uint16_t kComponentsConfiguration = 0x9101;
inline constexpr uint16_t kMakerNote = 0x927C;
inline constexpr uint16_t kFlashpixVersion = 0xA000;
inline constexpr uint16_t kColorSpace = 0xA001;
inline constexpr uint16_t kPixelXDimension = 0xA002;
inline constexpr uint16_t kPixelYDimension = 0xA003;
inline constexpr uint16_t kInteropIfd = 0xA005;

// A FujiFilm maker note: the horizontal shift between the eyes of a stereo camera's pictures.
inline constexpr uint16_t kFujiParallax = 0xB211;

}  // namespace vx::image::exif::tag
