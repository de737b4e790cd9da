// Fuzz target: Exif from any file. The input is an APP1 payload when it starts with "Exif\0\0",
// else the TIFF structure alone (as a PNG's eXIf chunk holds it). It is read; edited for a
// 3 x 5 output, which must read back as that output's Exif with the parallax the reader found
// still there, and which a second edit must leave as it is; and found again inside a JPEG head.
#include <cmath>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_common.h"
#include "image/exif/exif_editor.h"
#include "image/exif/exif_reader.h"
#include "image/exif/jpeg_head.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace exif = vx::image::exif;
    using vx::fuzz::Require;
    std::vector<uint8_t> payload;
    if (size < exif::kExifId.size() || std::memcmp(data, exif::kExifId.data(), exif::kExifId.size()) != 0)
        payload.assign(exif::kExifId.begin(), exif::kExifId.end());
    payload.insert(payload.end(), data, data + size);

    exif::ExifInfo info, fromTiff;
    const bool read = exif::ReadExif(payload, info);
    Require(exif::ReadExifTiff(std::span<const uint8_t>(payload).subspan(exif::kExifId.size()), fromTiff) == read,
            "the payload and its TIFF structure read differently");
    if (read) {
        Require(info.orientation >= 0 && info.orientation <= 8, "an orientation out of range");
        Require(info.pixelWidth >= -1 && info.pixelHeight >= -1, "a negative pixel size");
        Require(!info.parallax || std::isfinite(*info.parallax), "a parallax that is no number");
    }

    std::vector<uint8_t> edited;
    std::string why;
    if (exif::EditExif(payload, 3, 5, edited, why)) {
        Require(read, "an edit of an Exif that can't be read");
        Require(edited.size() <= exif::kMaxSegmentPayload, "an edited Exif too long for a segment");
        exif::ExifInfo after;
        Require(exif::ReadExif(edited, after), "an edited Exif that can't be read");
        Require(after.pixelWidth == 3 && after.pixelHeight == 5, "the output's size not set");
        Require(after.orientation == 1 || (after.orientation == 0 && info.orientation == 0), "the orientation not set");
        // One may appear where a note's value lay past the end and the structure grew over it.
        Require(!info.parallax || after.parallax == info.parallax, "the parallax lost or changed");
        std::vector<uint8_t> again;
        Require(exif::EditExif(edited, 3, 5, again, why) && again == edited, "a second edit changed the Exif");
    } else {
        Require(edited.empty() && !why.empty(), "a refused edit without its reason, or with output");
    }

    // The same payload as the APP1 segment of a JPEG head.
    std::vector<uint8_t> jpeg = {0xFF, 0xD8}, segment;
    if (exif::MakeSegment(0xE1, payload, segment)) {
        jpeg.insert(jpeg.end(), segment.begin(), segment.end());
        jpeg.insert(jpeg.end(), {0xFF, 0xD9});
        const std::span<const uint8_t> found = exif::FindExif(jpeg);
        Require(found.size() == payload.size() && std::memcmp(found.data(), payload.data(), payload.size()) == 0,
                "the Exif not found in its segment");
    }
    return 0;
}
