// Fuzz target: the MPO writer, from hostile Exif and picture bytes. The input is a 16-bit
// big-endian length, that many bytes of Exif for the first picture, another 16-bit length, that
// many bytes of the first picture, and the second picture (the rest); the second picture's Exif
// is the first one's as edited for it, when it edits. A file laid out must be what it says:
// its size, the MP index that our reader parses to the same two pictures, the Exif first; and
// both eyes read from it as the jobs read them.
#include <cstring>
#include <vector>

#include "fuzz/fuzz_common.h"
#include "image/exif/exif_editor.h"
#include "image/exif/exif_reader.h"
#include "image/exif/jpeg_head.h"
#include "image/stereo/mpo_writer.h"
#include "image/stereo/stereo_index.h"
#include "image/stereo/stereo_source.h"

namespace {

// The next part of the input: a 16-bit length, then as many of the bytes left.
std::span<const uint8_t> Take(std::span<const uint8_t>& in) {
    if (in.size() < 2) return in = {};
    const size_t n = std::min<size_t>(in.size() - 2, size_t{in[0]} << 8 | in[1]);
    const std::span<const uint8_t> part = in.subspan(2, n);
    in = in.subspan(2 + n);
    return part;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace exif = vx::image::exif;
    namespace stereo = vx::image::stereo;
    using vx::fuzz::Require;
    vx::fuzz::QuietErrorBoxes();
    std::span<const uint8_t> in(data, size);
    const std::span<const uint8_t> exif1 = Take(in), first = Take(in), second = in;

    std::vector<uint8_t> exif2;
    exif::JpegHead head;
    std::string why;
    if (exif::ReadJpegHead(second, head, why) && head.width > 0 && head.height > 0)
        exif::EditExif(exif1, head.width, head.height, exif2, why);

    stereo::MpoWriter writer;
    std::string message;
    if (!writer.Lay("OUT.MPO", {first, exif1}, {second, exif2}, message)) {
        Require(message.rfind("'OUT.MPO' can't be written as an MPO file: ", 0) == 0, "a refusal that names no file");
        Require(writer.size() == 0, "a refused file with bytes");
        return 0;
    }
    const std::vector<uint8_t> file = writer.Bytes();
    Require(file.size() == writer.size(), "a size other than the bytes written");
    const stereo::Picture a = writer.picture(0), b = writer.picture(1);
    Require(a.offset == 0 && b.offset == a.size && a.size + b.size == file.size(), "pictures that do not tile the file");
    Require(file.size() >= 4 && file[2] == 0xFF && file[3] == 0xE1, "a file whose Exif does not come first");
    stereo::Segment mpf;
    Require(stereo::FindAppSegment(file, 0xE2, std::string_view("MPF\0", 4), mpf), "no MPF segment in the first picture");
    stereo::MpIndex index;
    Require(stereo::ParseMpIndex(stereo::PayloadIn(file, mpf, 4), mpf.offset + 4, file.size(), index, why),
            "an MP index our reader refuses");
    Require(index.count == 2 && index.pictures[0].size == a.size && index.pictures[1].offset == b.offset &&
                index.pictures[1].size == b.size,
            "an MP index that places the pictures elsewhere");
    const std::span<const uint8_t> secondPicture = std::span<const uint8_t>(file).subspan(b.offset);
    Require(stereo::FindAppSegment(secondPicture, 0xE2, std::string_view("MPF\0", 4), mpf),
            "no MPF segment in the second picture");
    Require(!exif::FindExif(secondPicture).empty(), "no Exif in the second picture");

    const std::string path = vx::fuzz::WriteInput("out.mpo", file.data(), file.size());
    for (vx::image::stereo::StereoEye eye : {vx::image::stereo::kLeftEye, vx::image::stereo::kRightEye}) {
        vx::image::ImageBuffer image;
        vx::fuzz::CheckReadResult(vx::image::stereo::ReadStereoEye(path, vx::image::stereo::StereoKind::Mpo, eye, image, vx::image::ErrorSink::Hidden()), image);
    }
    return 0;
}
