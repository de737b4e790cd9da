// Fuzz target: the stereo descriptor of a JPS file. The input is the file: its marker segments
// are walked for the APP3 "_JPSJPS_" segment, whose descriptor is parsed; then both eyes are read
// as the jobs read them.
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
    int32_t width = -1, height = -1;
    for (vx::image::stereo::StereoEye eye : {vx::image::stereo::kLeftEye, vx::image::stereo::kRightEye}) {
        vx::image::ImageBuffer image;
        vx::image::ImageSize header;
        const bool infoOk =
            vx::image::stereo::ReadStereoEyeInfo(path, vx::image::stereo::StereoKind::Jps, eye, header, vx::image::ErrorSink::Shown());
        const bool ok =
            vx::image::stereo::ReadStereoEye(path, vx::image::stereo::StereoKind::Jps, eye, image, vx::image::ErrorSink::Shown());
        vx::fuzz::CheckReadResult(ok, image);
        vx::fuzz::CheckInfoAgreesWithRead(infoOk, header, ok, image);
        if (!ok) continue;
        // Both halves of one picture are the same size.
        if (width >= 0) vx::fuzz::Require(image.width == width && image.height == height, "eyes of different sizes");
        width = image.width;
        height = image.height;
    }
    return 0;
}
