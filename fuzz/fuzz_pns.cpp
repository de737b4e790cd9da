// Fuzz target: a PNS file, whose chunks are walked for its sTER layout; both eyes are read as the
// jobs read them (of one size, each agreeing with its header read), and small ones are written
// as a PNS file again and read back to the same pixels.
#include "fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vx::fuzz::QuietErrorBoxes();
    const std::string path = vx::fuzz::WriteInput("in.pns", data, size);
    vx::image::ImageBuffer eyes[2];
    if (!vx::fuzz::ReadBothEyes(path, vx::image::stereo::StereoKind::Pns, eyes)) return 0;
    vx::fuzz::Require(eyes[0].width == eyes[1].width && eyes[0].height == eyes[1].height, "eyes of different sizes");
    vx::fuzz::CheckStereoRoundTrip(eyes, "out.pns");
    return 0;
}
