// The cost of writing a stereo pair as one MPO file against writing its eyes as two JPEG files,
// and of making a photo's Exif true of an output, in process:
//   vx-mpo [WIDTH HEIGHT [ROUNDS [FOLDER]]]     (default 4000 3000 15, a private folder in TMPDIR)
// and, for reading photos taken upright, of turning an eye by its EXIF orientation.
// Both eyes of the synthetic scene are coded once. Each round then writes, in turn, the two coded
// pictures as two JPEG files and the same pictures as one MPO file (with the Exif of a phone
// photo, edited for them), each through the programs' safe writer; and codes both eyes and writes
// them either way. Prints the medians and their ratios as tab-separated lines.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench_support.h"
#include "image/exif/exif_editor.h"
#include "image/exif/exif_reader.h"
#include "image/exif/tiff.h"
#include "image/format_registry.h"
#include "image/image_format.h"
#include "image/jpeg/jpeg_format.h"
#include "image/orientation.h"
#include "image/stereo/mpo_writer.h"
#include "image/temporary_write.h"
#include "platform/error_box.h"

namespace {

namespace exif = vx::image::exif;
using Clock = std::chrono::steady_clock;

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "vx-mpo: %s\n", what.c_str());
    std::exit(1);
}

double Seconds(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The Exif a phone writes: IFD0, an Exif IFD of the usual tags, a GPS IFD, a maker note of 8 KB
// and a thumbnail of 20 KB in IFD1.
std::vector<uint8_t> PhoneExif(uint32_t width, uint32_t height) {
    const exif::ByteOrder o{.little = true};
    std::vector<uint8_t> t;
    exif::TiffWriter w(o, t);
    w.Header(8);
    const auto text = [](uint16_t tag, const std::string& s) {
        std::vector<uint8_t> v(s.begin(), s.end());
        v.push_back(0);
        return exif::TiffField{.tag = tag, .type = exif::kAscii, .count = static_cast<uint32_t>(v.size()), .value = v};
    };
    uint32_t ifd0Next = 0;
    const uint32_t ifd0 = w.AppendIfd({text(0x010F, "Phonemaker"), text(0x0110, "Model 7 Pro"),
                                       exif::TiffField::Short(0x0112, 6, o), exif::TiffField::Rational(0x011A, 72, 1, o),
                                       exif::TiffField::Rational(0x011B, 72, 1, o), exif::TiffField::Short(0x0128, 2, o),
                                       text(0x0131, "Phone OS 17.1"), text(0x0132, "2024:05:06 07:08:09"),
                                       exif::TiffField::Long(0x8769, 0, o), exif::TiffField::Long(0x8825, 0, o)},
                                      0, &ifd0Next);
    std::vector<exif::TiffField> fields = {text(0x9003, "2024:05:06 07:08:09"), text(0x9004, "2024:05:06 07:08:09"),
                                           exif::TiffField::Long(0xA002, width, o), exif::TiffField::Long(0xA003, height, o),
                                           exif::TiffField::Undefined(0x927C, std::vector<uint8_t>(8192, 0x4D))};
    for (uint16_t tag = 0x829A; fields.size() < 30; ++tag) fields.push_back(exif::TiffField::Rational(tag, tag, 100, o));
    const uint32_t exifIfd = w.AppendIfd(fields, 0);
    const uint32_t gps = w.AppendIfd({text(0x0001, "N"), exif::TiffField::Rational(0x0002, 52, 1, o)}, 0);
    std::vector<uint8_t> thumbnail(20000, 0x55);
    thumbnail[0] = 0xFF;
    thumbnail[1] = 0xD8;
    const uint32_t ifd1 = w.AppendIfd({exif::TiffField::Short(0x0103, 6, o), exif::TiffField::Long(0x0201, 0, o),
                                       exif::TiffField::Long(0x0202, static_cast<uint32_t>(thumbnail.size()), o)},
                                      0);
    if (t.size() % 2) t.push_back(0);
    w.SetValue(ifd1, 0x0201, static_cast<uint32_t>(t.size()));
    t.insert(t.end(), thumbnail.begin(), thumbnail.end());
    w.SetValue(ifd0, 0x8769, exifIfd);
    w.SetValue(ifd0, 0x8825, gps);
    w.Put32At(ifd0Next, ifd1);
    std::vector<uint8_t> payload(exif::kExifId.begin(), exif::kExifId.end());
    payload.insert(payload.end(), t.begin(), t.end());
    return payload;
}

struct Eye {
    vx::image::ImageBuffer image;
    vx::image::EncodedImage coded;
};

void Code(Eye& eye) {
    const vx::image::ImageBuffer& image = eye.image;
    eye.coded.reset();
    if (!vx::image::EncodeJpeg(image.height, image.width, [&](int64_t r) { return image.row(r); }, {}, eye.coded))
        Fail("the JPEG library refused an eye");
}

void WriteTwoFiles(const std::string& folder, Eye* eyes) {
    for (int k = 0; k < 2; ++k)
        if (!vx::image::WriteEncodedJpeg(folder + "/EYE_" + std::to_string(k + 1) + ".JPG", eyes[k].coded, vx::image::ErrorSink::Shown()))
            Fail("cannot write a JPEG file");
}

void WriteMpo(const std::string& folder, Eye* eyes, const std::vector<uint8_t>& source) {
    std::vector<uint8_t> edited;
    std::string why;
    if (!exif::EditExif(source, eyes[0].image.width, eyes[0].image.height, edited, why)) Fail(why);
    const std::string path = folder + "/PAIR.MPO";
    vx::image::stereo::MpoWriter writer;
    std::string message;
    if (!writer.Lay(path, {{eyes[0].coded.data, eyes[0].coded.size}, edited},
                    {{eyes[1].coded.data, eyes[1].coded.size}, {}}, message))
        Fail(message);
    const bool written =
        vx::image::WriteThroughTemporary(path, vx::image::ErrorSink::Shown(), [&](FILE* file) -> std::string {
            const bool ok = writer.WriteTo([&](std::span<const uint8_t> s) {
                return std::fwrite(s.data(), 1, s.size(), file) == s.size();
            });
            return ok && std::fflush(file) == 0 ? "" : "a write failed";
        });
    if (!written) Fail("cannot write the MPO file");
}

}  // namespace

int main(int argc, char** argv) {
    const int width = argc > 2 ? std::atoi(argv[1]) : 4000;
    const int height = argc > 2 ? std::atoi(argv[2]) : 3000;
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 15;
    std::string folder;
    if (argc > 4) {
        folder = argv[4];
    } else {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vx-mpo-XXXXXX";
        if (!mkdtemp(pattern.data())) Fail("cannot make a folder");
        folder = pattern;
    }
    Eye eyes[2];
    const vxbench::Scene scene(width, height, 7);
    for (int k = 0; k < 2; ++k) {
        eyes[k].image = vx::image::ImageBuffer::Allocate(width, height);
        if (!eyes[k].image.pixels) Fail("no memory for the eyes");
        for (int y = 0; y < height; ++y) scene.RenderRow(k + 1, y, eyes[k].image.row(y));
        vx::image::ClearRowPadding(eyes[k].image.pixels.data(), width, height);
        Code(eyes[k]);
    }
    const std::vector<uint8_t> phone = PhoneExif(static_cast<uint32_t>(width), static_cast<uint32_t>(height));

    std::vector<double> two, mpo, codeTwo, codeMpo, edit, code, quarter, half;
    for (int r = 0; r < rounds; ++r) {
        two.push_back(Seconds([&] { WriteTwoFiles(folder, eyes); }));
        mpo.push_back(Seconds([&] { WriteMpo(folder, eyes, phone); }));
        codeTwo.push_back(Seconds([&] {
            Code(eyes[0]);
            Code(eyes[1]);
            WriteTwoFiles(folder, eyes);
        }));
        codeMpo.push_back(Seconds([&] {
            Code(eyes[0]);
            Code(eyes[1]);
            WriteMpo(folder, eyes, phone);
        }));
        code.push_back(Seconds([&] { Code(eyes[0]); }));
        // Turned and turned back, so that the eye stays as it was for the next round.
        quarter.push_back(Seconds([&] {
                              vx::image::TurnUpright(eyes[0].image, vx::image::kRightTop);
                              vx::image::TurnUpright(eyes[0].image, vx::image::kLeftBottom);
                          }) /
                          2);
        half.push_back(Seconds([&] { vx::image::TurnUpright(eyes[0].image, vx::image::kBottomRight); }));
        // One edit takes microseconds: timed over many, per edit.
        edit.push_back(Seconds([&] {
                           std::vector<uint8_t> out;
                           std::string why;
                           for (int k = 0; k < 1000; ++k) exif::EditExif(phone, 10, 10, out, why);
                       }) /
                       1000);
    }
    const double m2 = Median(two), mm = Median(mpo), c2 = Median(codeTwo), cm = Median(codeMpo);
    std::printf("pair\t%d x %d\tpictures\t%lu + %lu bytes\tphone Exif\t%zu bytes\trounds\t%d\n", width, height,
                eyes[0].coded.size, eyes[1].coded.size, phone.size(), rounds);
    std::printf("write two JPEG files\t%.4f s\twrite one MPO file\t%.4f s\tratio\t%.3f\n", m2, mm, mm / m2);
    std::printf("code and write two JPEG files\t%.4f s\tcode and write one MPO file\t%.4f s\tratio\t%.3f\n", c2, cm,
                cm / c2);
    std::printf("edit a phone's Exif\t%.2f us\tcode one eye\t%.4f s\tshare\t%.5f%%\n", Median(edit) * 1e6,
                Median(code), 100 * Median(edit) / Median(code));
    std::printf("turn an eye a quarter (orientation 6)\t%.4f s\thalf round (3)\t%.4f s\n", Median(quarter),
                Median(half));
    if (argc <= 4) std::filesystem::remove_all(folder);
    return 0;
}
