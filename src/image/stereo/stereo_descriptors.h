#pragma once
// What marks a picture as a stereo pair when the programs write one: the stereo descriptor of a
// JPS file (an APP3 "_JPSJPS_" segment) and the sTER chunk of a PNS file (a PNG whose eyes lie
// side by side). Both files hold the eyes side by side, the right eye on the left half by
// default (for crossed eyes); the left-first form says the opposite. Bytes only: no files.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "image/stereo/stereo_index.h"

namespace vx::image::stereo {

// ---- JPS

// The largest width or height a JPEG picture may have (the JPEG library's limit).
inline constexpr int64_t kJpegMaxDimension = 65500;

// The whole APP3 segment (marker, length, "_JPSJPS_", the descriptor's length and the
// descriptor, an empty comment) of a stereo JPEG with that layout: side by side or over and
// under, the left-first flag set when layout.leftFirst. To go in after the picture's SOI.
std::vector<uint8_t> JpsDescriptorSegment(const StereoLayout& layout);

// Two eyes of eyeWidth × height pixels side by side fit one JPEG picture: true. Otherwise
// false with message naming the file: "'NAME' can't be written as a JPS file: ...".
bool JpsFits(const std::string& name, int64_t eyeWidth, int64_t height, std::string& message);

// ---- PNS

// The sTER chunk, whole (length, type, mode, CRC): mode 0 (cross-fuse: the right eye on the
// left) or, when leftFirst, mode 1 (diverging-fuse: the left eye on the left). It goes before
// the first IDAT chunk.
std::vector<uint8_t> SterChunk(bool leftFirst);

// The data of an sTER chunk: false for a length other than 1 or a mode other than 0 and 1.
bool ParseSter(std::span<const uint8_t> data, StereoLayout& layout);

enum class SterStatus {
    Absent,   // no sTER chunk before the first IDAT (or the end of the bytes)
    Present,  // layout holds what it says
    Damaged,  // one is there, but its CRC, length or mode is wrong (why says which)
};
// Walks a PNG file's chunks, from its signature up to its first IDAT, for an sTER chunk.
// Absent for bytes that are no PNG file or end first.
SterStatus FindSter(std::span<const uint8_t> png, StereoLayout& layout, std::string& why);

// Where the eyes of a side-by-side PNG lie: the first from column 0, the second from column
// secondStart (a multiple of 8, as the sTER chunk asks, with padding columns between), each
// eyeWidth wide, in a picture width wide.
struct PnsGeometry {
    int64_t eyeWidth = 0;
    int64_t secondStart = 0;
    int64_t width = 0;
};
// The picture for two eyes of eyeWidth pixels: the second starts at the first multiple of 8
// from eyeWidth on.
PnsGeometry PnsGeometryForEyes(int64_t eyeWidth);
// The eyes of a picture width wide laid out as the sTER chunk asks; false for a width no such
// layout has (half of all widths: those 1 to 8 above a multiple of 16).
bool PnsGeometryOfWidth(int64_t width, PnsGeometry& geometry);

}  // namespace vx::image::stereo
