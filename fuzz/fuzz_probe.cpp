// Fuzz target: the format probe and whichever reader it picks. The first input byte chooses the
// file's name (the name decides before the content does); the rest is the file.
#include <iterator>

#include "fuzz/fuzz_common.h"
#include "image/format_registry.h"

namespace {
const char* const kNames[] = {
    "in",         "in.bmp",     "in.tga",    "in.jpg",     "IN.TGA",   "IN.JPG",    "in.jpg.bmp",
    "in.tga.jpg", "in.bmp.tga", "in.txt",    "in.TgA",     "noext",    "in.jpeg",   "x.jpg.y",
    "in.png",     "in.png.jpg",
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    vx::fuzz::QuietErrorBoxes();
    const std::string name = kNames[data[0] % std::size(kNames)];
    const std::string path = vx::fuzz::WriteInput(name, data + 1, size - 1);
    const vx::image::ImageFormat* probed = vx::image::ProbeFormat(path, vx::image::ErrorSink::Shown());
    vx::fuzz::Require(size > 1 || probed == nullptr, "an empty file was given a format");
    vx::image::ImageBuffer image;
    const vx::image::ImageFormat* chosen = nullptr;
    const bool ok = vx::image::ReadImage(path, image, vx::image::ErrorSink::Shown(), &chosen);
    vx::fuzz::Require(chosen == probed, "ReadImage chose another format than the probe");
    vx::fuzz::CheckReadResult(ok, image);
    return 0;
}
