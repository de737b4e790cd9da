#include "image/stereo/stereo_descriptors.h"

#include <zlib.h>

#include <cstring>

#include "image/exif/jpeg_head.h"
#include "image/format_text.h"
#include "image/image_format.h"

namespace vx::image::stereo {
namespace {

// The descriptor: media type in its low byte (1: stereo), the layout in the next (2: side by
// side, 3: over and under), then the flags (0x04: left eye first) and the separation.
constexpr uint32_t kStereo = 0x01, kSideBySide = 0x02, kOverUnder = 0x03, kLeftFieldFirst = 0x04;
constexpr char kJpsId[] = "_JPSJPS_";
constexpr uint8_t kApp3 = 0xE3;

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

uint32_t Big32(const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }
void PutBig32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

uint32_t ChunkCrc(const uint8_t* typeAndData, size_t bytes) {
    uLong crc = crc32(0, nullptr, 0);
    // zlib takes at most 4 GiB a call; a chunk's data is below 2^31 bytes.
    return static_cast<uint32_t>(crc32(crc, typeAndData, static_cast<uInt>(bytes)));
}

}  // namespace

std::vector<uint8_t> JpsDescriptorSegment(const StereoLayout& layout) {
    const uint32_t descriptor =
        kStereo | (layout.overUnder ? kOverUnder : kSideBySide) << 8 | (layout.leftFirst ? kLeftFieldFirst : 0) << 16;
    std::vector<uint8_t> payload(kJpsId, kJpsId + 8);
    payload.push_back(0);
    payload.push_back(4);  // the descriptor's length
    PutBig32(payload, descriptor);
    payload.push_back(0);
    payload.push_back(0);  // the comment's length: none
    std::vector<uint8_t> segment;
    exif::MakeSegment(kApp3, payload, segment);
    return segment;
}

bool JpsFits(const std::string& name, int64_t eyeWidth, int64_t height, std::string& message) {
    const int64_t width = 2 * eyeWidth;
    if (width <= kJpegMaxDimension && height <= kJpegMaxDimension) return true;
    message = width > kJpegMaxDimension
                  ? FormatText("'%s' can't be written as a JPS file: its two eyes side by side would be %lld pixels "
                               "wide, more than a JPEG picture's %lld",
                               name.c_str(), static_cast<long long>(width), static_cast<long long>(kJpegMaxDimension))
                  : FormatText("'%s' can't be written as a JPS file: its eyes are %lld pixels high, more than a JPEG "
                               "picture's %lld",
                               name.c_str(), static_cast<long long>(height), static_cast<long long>(kJpegMaxDimension));
    return false;
}

std::vector<uint8_t> SterChunk(bool leftFirst) {
    std::vector<uint8_t> out;
    PutBig32(out, 1);
    out.insert(out.end(), {'s', 'T', 'E', 'R', static_cast<uint8_t>(leftFirst ? 1 : 0)});
    PutBig32(out, ChunkCrc(out.data() + 4, 5));
    return out;
}

bool ParseSter(std::span<const uint8_t> data, StereoLayout& layout) {
    if (data.size() != 1 || data[0] > 1) return false;
    layout = StereoLayout{.overUnder = false, .leftFirst = data[0] == 1};
    return true;
}

SterStatus FindSter(std::span<const uint8_t> png, StereoLayout& layout, std::string& why) {
    if (png.size() < 8 || std::memcmp(png.data(), kPngSignature, 8) != 0) return SterStatus::Absent;
    size_t at = 8;
    while (png.size() - at >= 12) {
        const uint64_t length = Big32(&png[at]);
        const uint8_t* type = &png[at + 4];
        if (std::memcmp(type, "IDAT", 4) == 0 || length > png.size() - at - 12) return SterStatus::Absent;
        if (std::memcmp(type, "sTER", 4) == 0) {
            const std::span<const uint8_t> data = png.subspan(at + 8, static_cast<size_t>(length));
            if (ChunkCrc(type, 4 + data.size()) != Big32(data.data() + data.size())) {
                why = "its sTER chunk fails its CRC check";
                return SterStatus::Damaged;
            }
            if (!ParseSter(data, layout)) {
                why = data.size() == 1 ? "its sTER chunk names an unknown mode " + std::to_string(data[0])
                                       : "its sTER chunk holds " + std::to_string(data.size()) + " bytes, not 1";
                return SterStatus::Damaged;
            }
            return SterStatus::Present;
        }
        at += 12 + static_cast<size_t>(length);
    }
    return SterStatus::Absent;
}

PnsGeometry PnsGeometryForEyes(int64_t eyeWidth) {
    const int64_t second = (eyeWidth + 7) / 8 * 8;
    return {.eyeWidth = eyeWidth, .secondStart = second, .width = second + eyeWidth};
}

bool PnsGeometryOfWidth(int64_t width, PnsGeometry& geometry) {
    // width = w + p + w with the second eye at w + p, a multiple of 8, and p from 0 to 7: so
    // p = 15 - (width - 1) mod 16, and only widths whose p comes out below 8 have a layout.
    if (width < 2) return false;
    const int64_t padding = 15 - (width - 1) % 16;
    if (padding > 7) return false;
    geometry = PnsGeometryForEyes((width - padding) / 2);
    return true;
}

}  // namespace vx::image::stereo
