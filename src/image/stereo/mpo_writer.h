#pragma once
// Writing an MPO file (CIPA DC-007, multi-picture format) of a stereo pair: two coded JPEG
// pictures one after the other, the left eye first. Each picture starts with its Exif (APP1)
// and an APP2 "MPF" segment: the first one's holds the MP index (version 0100, two entries:
// the first picture representative, a baseline MP primary image; the second a multi-frame
// disparity image, placed by its offset from the MP header) and the first picture's MP
// attributes (individual number 1); the second one's holds its attributes (individual number
// 2, base viewpoint 1). The pictures' own JFIF, Exif and MPF segments give way to these.
//
// Both pictures are laid out before any byte goes out: the entries need the second picture's
// size, and the programs hold both pictures coded in memory before a file is written, so its
// size is known and the file is written strictly forward (to a temporary file, a pipe: no seek
// back, no half-patched file). Writing hands the new segments and slices of the pictures to a
// sink: the pictures themselves are not copied.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "image/exif/jpeg_head.h"
#include "image/stereo/stereo_index.h"

namespace vx::image::stereo {

struct MpoPicture {
    std::span<const uint8_t> jpeg;  // the coded picture, SOI to EOI
    std::span<const uint8_t> exif;  // its Exif as an APP1 payload ("Exif\0\0" first); empty: a minimal one
};

// The largest MPO file: the MP entries hold 32-bit sizes and offsets.
inline constexpr uint64_t kMaxMpoBytes = UINT32_MAX;

class MpoWriter {
public:
    // Lays out the MPO file of the two pictures, named name in messages. False with the message
    // ("'NAME' can't be written as an MPO file: ...") when a picture is no JPEG picture, an Exif
    // given is no Exif payload or too long for a segment, or the file would be over
    // kMaxMpoBytes; nothing is laid out then.
    bool Lay(const std::string& name, const MpoPicture& left, const MpoPicture& right, std::string& message);

    // The file's size and its pictures (where each starts in the file, its size), once laid out.
    uint64_t size() const { return m_bytes.size(); }
    const Picture& picture(int k) const { return m_pictures[k]; }

    // Hands the file's bytes to sink in order; false as soon as sink answers false. The
    // pictures given to Lay must still be there.
    bool WriteTo(const std::function<bool(std::span<const uint8_t>)>& sink) const { return m_bytes.WriteTo(sink); }
    std::vector<uint8_t> Bytes() const { return m_bytes.Join(); }

private:
    exif::ByteSplice m_bytes;
    Picture m_pictures[2];
};

}  // namespace vx::image::stereo
