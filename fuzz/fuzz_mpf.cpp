// Fuzz target: the MP index of an MPO file. The input is the file: its first picture's marker
// segments are walked for the APP2 MPF segment, whose index is parsed against the file's size;
// then both eyes are read and copied out as the jobs read them, and small ones are written as an
// MPO file again (their coded pictures copied where the reads kept them) and read back.
#include <sys/stat.h>

#include <cstdio>

#include "fuzz/fuzz_common.h"
#include "image/stereo/stereo_index.h"
#include "image/stereo/stereo_source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace stereo = vx::image::stereo;
    vx::fuzz::QuietErrorBoxes();
    const std::span<const uint8_t> file(data, size);
    stereo::Segment mpf;
    if (stereo::FindAppSegment(file, 0xE2, std::string_view("MPF\0", 4), mpf)) {
        vx::fuzz::Require(mpf.offset >= 4 && mpf.offset <= size, "a segment outside the bytes walked");
        stereo::MpIndex index;
        std::string why;
        if (stereo::ParseMpIndex(stereo::PayloadIn(file, mpf, 4), mpf.offset + 4, size, index, why)) {
            vx::fuzz::Require(index.count >= 2 && index.count <= stereo::kMaxMpPictures, "a count out of range");
            for (const stereo::Picture& p : index.pictures)
                vx::fuzz::Require(p.size > 0 && p.offset <= size && p.size <= size - p.offset, "a picture outside the file");
            const stereo::Picture &a = index.pictures[0], &b = index.pictures[1];
            vx::fuzz::Require(b.offset >= a.offset + a.size || a.offset >= b.offset + b.size, "pictures that overlap");
        } else {
            vx::fuzz::Require(!why.empty(), "a refusal without a reason");
        }
    }
    const std::string path = vx::fuzz::WriteInput("in.mpo", data, size);
    vx::image::ImageBuffer eyes[2];
    const bool both = vx::fuzz::ReadBothEyes(path, vx::image::stereo::StereoKind::Mpo, eyes);
    for (vx::image::stereo::StereoEye eye : {vx::image::stereo::kLeftEye, vx::image::stereo::kRightEye}) {
        const std::string out = vx::fuzz::PrivateDir() + "/out.jpg";
        if (vx::image::stereo::WriteMpoPicture(path, eye, out, vx::image::ErrorSink::Shown())) {
            struct stat st;
            vx::fuzz::Require(stat(out.c_str(), &st) == 0 && static_cast<uint64_t>(st.st_size) <= size,
                              "a picture larger than its file");
        }
        std::remove(out.c_str());
    }
    // The eyes as an MPO file again: their coded pictures copied where a read kept them.
    if (both) vx::fuzz::CheckStereoRoundTrip(eyes, "out.mpo");
    return 0;
}
