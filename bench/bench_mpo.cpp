// The cost of writing a stereo pair as one MPO file against writing its eyes as two JPEG files,
// and of carrying a photo's Exif in an output, in process and through the image layer's own
// calls (WriteImage, WriteStereoFile, ReadImage):
//   vx-mpo [WIDTH HEIGHT [ROUNDS [FOLDER]]]     (default 4000 3000 15, a private folder in TMPDIR)
// Each round runs, in turn: the two eyes written as two JPEG files and as one MPO file (both coded
// from their pixels); one eye written as a JPEG file with a phone's Exif and profile and without;
// the MPO file written again from the eyes read back out of it (the pictures copied, not coded);
// the eyes as a JPS and a PNS file; a photo read upright and one read taken sideways (orientation
// 6, turned by the read); and, for scale, the Exif edit alone and the turns alone. Prints the
// medians and their ratios as tab-separated lines.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "image/exif/exif_editor.h"
#include "image/exif/exif_reader.h"
#include "image/exif/jpeg_head.h"
#include "image/exif/tiff.h"
#include "image/format_registry.h"
#include "image/image_format.h"
#include "image/orientation.h"
#include "image/stereo/stereo_source.h"
#include "image/stereo/stereo_writer.h"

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

vx::image::ErrorSink& Errors() { return vx::image::ErrorSink::Shown(); }

void Write(const std::string& path, const vx::image::ImageBuffer& image) {
    std::string name = path;
    if (!WriteImage(name, image, Errors())) Fail("cannot write " + path);
}

void WritePair(const std::string& path, const vx::image::ImageBuffer& left, const vx::image::ImageBuffer& right,
               bool copyCoded = true) {
    std::string name = path;
    if (!vx::image::stereo::WriteStereoFile(name, left, right, {.copyCoded = copyCoded}, Errors()))
        Fail("cannot write " + path);
}

void ReadEye(const std::string& path, vx::image::stereo::StereoEye eye, vx::image::ImageBuffer& image) {
    if (!vx::image::stereo::ReadStereoEye(path, vx::image::stereo::StereoKind::Mpo, eye, image, Errors()))
        Fail("cannot read " + path);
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
    // The eyes of the synthetic scene; the left one also as a phone photo (its Exif and profile).
    vx::image::ImageBuffer eyes[2], phoneEye;
    const vxbench::Scene scene(width, height, 7);
    for (int k = 0; k < 3; ++k) {
        vx::image::ImageBuffer& eye = k < 2 ? eyes[k] : phoneEye;
        eye = vx::image::ImageBuffer::Allocate(width, height);
        if (!eye.pixels) Fail("no memory for the eyes");
        for (int y = 0; y < height; ++y) scene.RenderRow(k == 1 ? 2 : 1, y, eye.row(y));
        vx::image::ClearRowPadding(eye.pixels.data(), width, height);
    }
    const std::vector<uint8_t> phone = PhoneExif(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    auto photo = std::make_shared<vx::image::PhotoData>();
    photo->exif = phone;
    photo->icc.assign(3144, 0x42);  // the size of a common sRGB profile
    phoneEye.photo = photo;
    // A photo as stored by a phone held upright: the same picture, stored sideways, orientation 6.
    const std::string upright = folder + "/UPRIGHT.JPG", sideways = folder + "/SIDEWAYS.JPG";
    Write(upright, eyes[0]);
    {
        vx::image::ImageBuffer stored = vx::image::ImageBuffer::Allocate(width, height);
        std::memcpy(stored.pixels.data(), eyes[0].pixels.data(), eyes[0].pixels.size());
        vx::image::TurnUpright(stored, vx::image::kLeftBottom);  // turned the other way: 6 stands it up again
        Write(sideways, stored);
        // The phone's Exif (orientation 6) put in as the camera wrote it: the writers would make it 1.
        std::ifstream in(sideways, std::ios::binary);
        std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<uint8_t> app1;
        if (file.size() < 2 || !exif::MakeSegment(0xE1, phone, app1)) Fail("cannot make the sideways photo");
        file.insert(file.begin() + 2, app1.begin(), app1.end());
        std::ofstream(sideways, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                        static_cast<std::streamsize>(file.size()));
    }
    // An MPO source, and its eyes as a read keeps them (their coded pictures with them).
    const std::string source = folder + "/SOURCE.MPO";
    WritePair(source, eyes[0], eyes[1]);
    vx::image::ImageBuffer read[2];
    ReadEye(source, vx::image::stereo::kLeftEye, read[0]);
    ReadEye(source, vx::image::stereo::kRightEye, read[1]);
    if (!read[0].photo || read[0].photo->coded.empty()) Fail("the MPO source's eye kept no coded picture");

    std::vector<double> two, mpo, withExif, bare, copied, jps, pns, readUpright, readSideways, edit, quarter, half;
    for (int r = 0; r < rounds; ++r) {
        two.push_back(Seconds([&] {
            Write(folder + "/EYE_1.JPG", eyes[0]);
            Write(folder + "/EYE_2.JPG", eyes[1]);
        }));
        mpo.push_back(Seconds([&] { WritePair(folder + "/PAIR.MPO", phoneEye, eyes[1]); }));
        withExif.push_back(Seconds([&] { Write(folder + "/EXIF.JPG", phoneEye); }));
        bare.push_back(Seconds([&] { Write(folder + "/BARE.JPG", eyes[0]); }));
        copied.push_back(Seconds([&] { WritePair(folder + "/COPY.MPO", read[0], read[1]); }));
        jps.push_back(Seconds([&] { WritePair(folder + "/PAIR.JPS", phoneEye, eyes[1]); }));
        pns.push_back(Seconds([&] { WritePair(folder + "/PAIR.PNS", phoneEye, eyes[1]); }));
        readUpright.push_back(Seconds([&] {
            vx::image::ImageBuffer image;
            if (!ReadImage(upright, image, Errors())) Fail("cannot read " + upright);
        }));
        readSideways.push_back(Seconds([&] {
            vx::image::ImageBuffer image;
            if (!ReadImage(sideways, image, Errors()) || image.width != width) Fail("cannot read " + sideways);
        }));
        // Turned and turned back, so that the eye stays as it was for the next round.
        quarter.push_back(Seconds([&] {
                              vx::image::TurnUpright(eyes[0], vx::image::kRightTop);
                              vx::image::TurnUpright(eyes[0], vx::image::kLeftBottom);
                          }) /
                          2);
        half.push_back(Seconds([&] {
            vx::image::TurnUpright(eyes[0], vx::image::kBottomRight);
            vx::image::TurnUpright(eyes[0], vx::image::kBottomRight);
        }) / 2);
        // One edit takes microseconds: timed over many, per edit.
        edit.push_back(Seconds([&] {
                           std::vector<uint8_t> out;
                           std::string why;
                           for (int k = 0; k < 1000; ++k) exif::EditExif(phone, 10, 10, out, why);
                       }) /
                       1000);
    }
    const double m2 = Median(two), mm = Median(mpo), we = Median(withExif), wb = Median(bare);
    const double ru = Median(readUpright), rs = Median(readSideways);
    std::printf("pair\t%d x %d\tphone Exif\t%zu bytes\trounds\t%d\n", width, height, phone.size(), rounds);
    std::printf("write two JPEG files\t%.4f s\twrite one MPO file\t%.4f s\tratio\t%.3f\n", m2, mm, mm / m2);
    std::printf("write a JPEG file without Exif\t%.4f s\twith a phone's Exif and profile\t%.4f s\tratio\t%.3f"
                "\tdifference\t%.2f ms\n",
                wb, we, we / wb, (we - wb) * 1e3);
    std::printf("write one MPO file from an MPO source's eyes (pictures copied)\t%.4f s\tratio to two JPEG files"
                "\t%.3f\n",
                Median(copied), Median(copied) / m2);
    std::printf("write one JPS file\t%.4f s\twrite one PNS file\t%.4f s\n", Median(jps), Median(pns));
    std::printf("read an upright photo\t%.4f s\tread one taken sideways (orientation 6)\t%.4f s\tratio\t%.3f\n", ru,
                rs, rs / ru);
    std::printf("edit a phone's Exif\t%.2f us\tturn an eye a quarter (orientation 6)\t%.4f s\thalf round (3)"
                "\t%.4f s\n",
                Median(edit) * 1e6, Median(quarter), Median(half));
    if (argc <= 4) std::filesystem::remove_all(folder);
    return 0;
}
