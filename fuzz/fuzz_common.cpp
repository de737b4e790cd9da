#include "fuzz/fuzz_common.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "image/format_registry.h"
#include "image/stereo/stereo_descriptors.h"
#include "image/stereo/stereo_writer.h"
#include "platform/error_box.h"
#include "platform/fs.h"

namespace vx::fuzz {
namespace {

std::string g_dir;

// A small pixel limit, set before the first input: a header claiming a large image is refused
// at once, so the targets explore the formats instead of filling gigabytes.
const bool g_limited = (image::SetMaxImagePixels(kFuzzMaxPixels), true);

void RemoveDir() {
    if (g_dir.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(g_dir, ec);
}

class CountingSink : public platform::ErrorBoxSink {
public:
    void ShowError(const std::string& text) override { m_bytes += text.size(); }
    size_t m_bytes = 0;
};

}  // namespace

const std::string& PrivateDir() {
    if (g_dir.empty()) {
        const char* base = std::getenv("TMPDIR");
        std::string tmpl = std::string(base && *base ? base : "/tmp") + "/vx-fuzz-XXXXXX";
        if (!mkdtemp(tmpl.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        g_dir = tmpl;
        std::atexit(RemoveDir);
    }
    return g_dir;
}

std::string WriteInput(const std::string& name, const uint8_t* data, size_t size) {
    const std::string path = PrivateDir() + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    Require(f != nullptr, "cannot create the input file");
    if (size) Require(std::fwrite(data, 1, size, f) == size, "cannot write the input file");
    Require(std::fclose(f) == 0, "cannot close the input file");
    return path;
}

void QuietErrorBoxes() {
    static CountingSink sink;
    platform::SetErrorBoxSink(&sink);
}

void Require(bool cond, const char* what) {
    if (cond) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

void CheckReadResult(bool ok, const image::ImageBuffer& image) {
    if (!ok) {
        Require(!image.pixels, "a failed read handed over a pixel block");
        return;
    }
    Require(image.width >= 0 && image.height >= 0, "negative size");
    Require(image.bitsPerPixel == 24, "depth not 24");
    int64_t bytes = 0;
    Require(image::PixelBlockBytes(image.width, image.height, bytes), "size over the pixel-block limit");
    Require(static_cast<int64_t>(image.pixels.size()) == bytes, "pixel block of the wrong size");
    Require(bytes == 0 || image.pixels.data() != nullptr, "no pixel block");
    // Touch the first and last byte of every row of a sample, the last rows among them, and a
    // byte in every 4093: enough for the sanitizers to see a short block, at a cost that does not
    // grow with the width of a row.
    const uint8_t* p = image.pixels.data();
    volatile uint8_t sink = 0;
    if (bytes > 0) {
        const int64_t stride = image.stride();
        const int64_t used = 3 * int64_t{image.width};
        const int64_t rowStep = std::max<int64_t>(1, image.height / 64);
        for (int64_t r = 0; r < image.height; r += rowStep) sink = sink ^ p[r * stride] ^ p[r * stride + used - 1];
        sink = sink ^ p[bytes - stride] ^ p[bytes - stride + used - 1];
        for (int64_t off = 0; off < bytes; off += 4093) sink = sink ^ p[off];
    }
    (void)sink;
    (void)g_limited;
}

void CheckInfoAgreesWithRead(bool infoOk, const image::ImageSize& size, bool readOk, const image::ImageBuffer& image) {
    if (!readOk) return;
    Require(infoOk, "a file read whose header read refused it");
    Require(size.width == image.width && size.height == image.height, "a header read of another size than the read");
    Require(size.orientation == image::OrientationOf(image.photo), "a header read of another orientation than the read");
}

void CheckRoundTrip(const image::ImageBuffer& image, const std::string& name, bool lossless) {
    std::string path = PrivateDir() + "/" + name;
    WriteImage(path, image, vx::image::ErrorSink::Shown());
    image::ImageBuffer back;
    const bool ok = ReadImage(path, back, vx::image::ErrorSink::Shown());
    std::remove(path.c_str());
    Require(ok, "an image written could not be read back");
    Require(back.width == image.width && back.height == image.height, "size changed in a round trip");
    if (!lossless) return;
    const int64_t used = 3 * int64_t{image.width};
    for (int64_t r = 0; r < image.height; ++r)
        Require(std::memcmp(image.row(r), back.row(r), static_cast<size_t>(used)) == 0,
                "pixels changed in a round trip");
}

bool ReadBothEyes(const std::string& path, image::stereo::StereoKind kind, image::ImageBuffer (&eyes)[2]) {
    bool both = true;
    for (const image::stereo::StereoEye eye : {image::stereo::kLeftEye, image::stereo::kRightEye}) {
        image::ImageBuffer& image = eyes[eye == image::stereo::kLeftEye ? 0 : 1];
        image::ImageSize header;
        const bool infoOk = image::stereo::ReadStereoEyeInfo(path, kind, eye, header, image::ErrorSink::Shown());
        const bool ok = image::stereo::ReadStereoEye(path, kind, eye, image, image::ErrorSink::Shown());
        CheckReadResult(ok, image);
        CheckInfoAgreesWithRead(infoOk, header, ok, image);
        both = both && ok;
    }
    return both;
}

void CheckStereoRoundTrip(const image::ImageBuffer (&eyes)[2], const std::string& name) {
    for (const image::ImageBuffer& eye : eyes)
        if (int64_t{eye.width} * eye.height > kRoundTripPixels || eye.width == 0 || eye.height == 0) return;
    std::string path = PrivateDir() + "/" + name;
    std::string unused;
    if (image::stereo::StereoKindOfName(name) == image::stereo::StereoKind::Jps &&
        !image::stereo::JpsFits(name, eyes[0].width, eyes[0].height, unused))
        return;  // refused before anything is written, as it must be
    Require(image::stereo::WriteStereoFile(path, eyes[0], eyes[1], {}, image::ErrorSink::Shown()),
            "two eyes read could not be written as a stereo file");
    path = platform::ResolveName(path);
    image::ImageBuffer back[2];
    const image::stereo::StereoKind kind = image::stereo::StereoKindOfName(path);
    Require(ReadBothEyes(path, kind, back), "a stereo file written could not be read back");
    std::remove(path.c_str());
    for (int k = 0; k < 2; ++k) {
        Require(back[k].width == eyes[k].width && back[k].height == eyes[k].height, "an eye's size changed in a round trip");
        if (kind != image::stereo::StereoKind::Pns) continue;
        for (int64_t r = 0; r < eyes[k].height; ++r)
            Require(std::memcmp(eyes[k].row(r), back[k].row(r), static_cast<size_t>(3 * int64_t{eyes[k].width})) == 0,
                    "an eye's pixels changed in a round trip");
    }
}

}  // namespace vx::fuzz
