// Fuzz target: a PNS file, whose chunks are walked for its sTER layout; both eyes are read as the
// jobs read them, each agreeing with its header read, and both of one size.
#include "fuzz/fuzz_common.h"
#include "image/stereo/stereo_source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace stereo = vx::image::stereo;
    vx::fuzz::QuietErrorBoxes();
    const std::string path = vx::fuzz::WriteInput("in.pns", data, size);
    int32_t width = -1, height = -1;
    for (const stereo::StereoEye eye : {stereo::kLeftEye, stereo::kRightEye}) {
        vx::image::ImageBuffer image;
        vx::image::ImageSize header;
        const bool infoOk = stereo::ReadStereoEyeInfo(path, stereo::StereoKind::Pns, eye, header, vx::image::ErrorSink::Shown());
        const bool ok = stereo::ReadStereoEye(path, stereo::StereoKind::Pns, eye, image, vx::image::ErrorSink::Shown());
        vx::fuzz::CheckReadResult(ok, image);
        vx::fuzz::CheckInfoAgreesWithRead(infoOk, header, ok, image);
        if (!ok) continue;
        if (width >= 0) vx::fuzz::Require(image.width == width && image.height == height, "eyes of different sizes");
        width = image.width;
        height = image.height;
    }
    return 0;
}
