// Fuzz target: the stereo descriptor of a JPS file. The input is the file: its marker segments
// are walked for the APP3 "_JPSJPS_" segment, whose descriptor is parsed; then both eyes are read
// as the jobs read them, and small ones are written as a JPS file again and read back.
#include "fuzz/fuzz_common.h"
#include "image/stereo/stereo_index.h"
#include "image/stereo/stereo_source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace stereo = vx::image::stereo;
    vx::fuzz::QuietErrorBoxes();
    const std::span<const uint8_t> file(data, size);
    stereo::Segment jps;
    if (stereo::FindAppSegment(file, 0xE3, "_JPSJPS_", jps)) {
        stereo::StereoLayout layout;
        std::string why;
        const bool ok = stereo::ParseJpsDescriptor(stereo::PayloadIn(file, jps, 8), layout, why);
        vx::fuzz::Require(ok == why.empty(), "a reason given for an accepted descriptor, or none for a refusal");
    }
    const std::string path = vx::fuzz::WriteInput("in.jps", data, size);
    vx::image::ImageBuffer eyes[2];
    if (!vx::fuzz::ReadBothEyes(path, vx::image::stereo::StereoKind::Jps, eyes)) return 0;
    // Both halves of one picture are the same size.
    vx::fuzz::Require(eyes[0].width == eyes[1].width && eyes[0].height == eyes[1].height, "eyes of different sizes");
    vx::fuzz::CheckStereoRoundTrip(eyes, "out.jps");
    return 0;
}
