// The byte-level parts of the stereo files the programs write: an MPO file of two coded
// pictures, the descriptor segment of a JPS file and the sTER chunk of a PNS file. What is
// written is read back by the programs' own stereo readers and, where installed, by Pillow and
// exiftool.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "builders/exif_builders.h"
#include "builders/stereo_builders.h"
#include "image/exif/exif_editor.h"
#include "image/exif/exif_reader.h"
#include "image/format_registry.h"
#include "image/stereo/mpo_writer.h"
#include "image/stereo/stereo_descriptors.h"
#include "image/stereo/stereo_index.h"
#include "image/stereo/stereo_source.h"
#include "image/stereo/stereo_writer.h"
#include "platform/ascii.h"
#include "platform/error_box.h"
#include "platform/fs.h"
#include "support/external_tools.h"
#include "support/files.h"
#include "support/images.h"

namespace vx {
namespace {

using test::Bytes;
namespace stereo = image::stereo;

struct Rgb {
    int r, g, b;
};
constexpr Rgb kRed{200, 40, 40}, kBlue{40, 40, 200};
// Greys differ in luma alone, which the coding does not spread across the halves of a picture as
// it does chroma.
constexpr Rgb kLight{220, 220, 220}, kDark{40, 40, 40};

// A coded picture of one colour, or of two: a on its left half.
Bytes Picture(int width, int height, Rgb a, Rgb b) {
    return test::Jpeg({.width = width, .height = height, .quality = 95, .samples = [=](int x, int, int c) {
                           const Rgb& p = x < width / 2 ? a : b;
                           return static_cast<uint8_t>(c == 0 ? p.r : c == 1 ? p.g : p.b);
                       }});
}
Bytes Picture(int width, int height, Rgb colour) { return Picture(width, height, colour, colour); }

bool Near(const image::ImageBuffer& image, Rgb c) {
    for (int64_t y = 0; y < image.height; ++y)
        for (int64_t x = 0; x < image.width; ++x) {
            const uint8_t* p = image.row(y) + 3 * x;
            if (std::abs(p[2] - c.r) > 8 || std::abs(p[1] - c.g) > 8 || std::abs(p[0] - c.b) > 8) return false;
        }
    return true;
}

bool SameImage(const image::ImageBuffer& a, const image::ImageBuffer& b) {
    if (a.width != b.width || a.height != b.height) return false;
    for (int64_t y = 0; y < a.height; ++y)
        if (!test::SameRow(a, y, b, y)) return false;
    return true;
}

uint32_t Big16(const Bytes& b, size_t at) { return uint32_t{b[at]} << 8 | b[at + 1]; }
uint32_t Big32(const Bytes& b, size_t at) { return Big16(b, at) << 16 | Big16(b, at + 2); }

// The markers of a picture's head, in order, up to its image data.
std::vector<uint8_t> HeadMarkers(const Bytes& file, size_t start) {
    std::vector<uint8_t> markers;
    for (size_t at = start + 2; at + 4 <= file.size() && file[at] == 0xFF && file[at + 1] != 0xDA;
         at += 2 + Big16(file, at + 2))
        markers.push_back(file[at + 1]);
    return markers;
}

// The value of the tag in the big-endian IFD at ifd of the TIFF structure at base: the value
// field's bytes, or the bytes at its offset.
struct Tag {
    uint32_t type = 0, count = 0, value = 0;
    bool found = false;
};
Tag FindTag(const Bytes& file, size_t base, size_t ifd, uint16_t tag) {
    const uint32_t n = Big16(file, base + ifd);
    for (uint32_t k = 0; k < n; ++k) {
        const size_t e = base + ifd + 2 + 12 * k;
        if (Big16(file, e) == tag) return {Big16(file, e + 2), Big32(file, e + 4), Big32(file, e + 8), true};
    }
    return {};
}

struct Pair {
    Bytes left = Picture(16, 8, kRed);
    Bytes right = Picture(16, 8, kBlue);
    Bytes leftExif;  // a phone's, made true of the output
    stereo::MpoWriter writer;
    Bytes file;

    explicit Pair(bool withExif = true) {
        if (withExif) {
            std::string why;
            EXPECT_TRUE(image::exif::EditExif(test::ExifPayload(test::PhoneExif(6, 4032, 3024, Bytes(500, 0x77))), 16,
                                              8, leftExif, why));
        }
        std::string message;
        EXPECT_TRUE(writer.Lay("PAIR.MPO", {left, leftExif}, {right, {}}, message)) << message;
        file = writer.Bytes();
    }
};

TEST(MpoWriter, OurReaderReadsTheSameEyesBack) {
    test::TempDir dir;
    const Pair pair;
    EXPECT_EQ(pair.file.size(), pair.writer.size());
    test::WriteFile(dir / "pair.mpo", pair.file);
    test::WriteFile(dir / "left.jpg", pair.left);
    test::WriteFile(dir / "right.jpg", pair.right);
    // Also known by its index where its name says JPEG.
    test::WriteFile(dir / "pair.jpg", pair.file);
    EXPECT_EQ(image::stereo::StereoKindOfFile(dir / "pair.jpg"), image::stereo::StereoKind::Mpo);

    // The coded pictures are copied, so each eye decodes to exactly what its picture alone does.
    for (const auto& [eye, alone] : {std::pair{image::stereo::kLeftEye, "left.jpg"}, std::pair{image::stereo::kRightEye, "right.jpg"}}) {
        image::ImageBuffer read;
        ASSERT_TRUE(image::stereo::ReadStereoEye(dir / "pair.mpo", image::stereo::StereoKind::Mpo, eye, read, image::ErrorSink::Shown()));
        EXPECT_TRUE(SameImage(read, test::ReadImageFile(dir / alone))) << alone;
        EXPECT_TRUE(Near(read, eye == image::stereo::kLeftEye ? kRed : kBlue));
    }
}

TEST(MpoWriter, TheFileAsTheStandardLaysItOut) {
    const Pair pair;
    const Bytes& f = pair.file;
    const stereo::Picture first = pair.writer.picture(0), second = pair.writer.picture(1);
    ASSERT_EQ(first.offset, 0u);
    ASSERT_EQ(first.size + second.size, f.size());
    ASSERT_EQ(second.offset, first.size);
    // Each picture: SOI, its Exif, its MPF segment, then its own segments but JFIF.
    for (const stereo::Picture& p : {first, second}) {
        EXPECT_EQ(Big16(f, p.offset), 0xFFD8u);
        const std::vector<uint8_t> markers = HeadMarkers(f, p.offset);
        ASSERT_GE(markers.size(), 3u);
        EXPECT_EQ(markers[0], 0xE1);
        EXPECT_EQ(markers[1], 0xE2);
        EXPECT_EQ(std::count(markers.begin(), markers.end(), 0xE0), 0);  // no JFIF
        EXPECT_EQ(Big16(f, p.offset + p.size - 2), 0xFFD9u);
    }
    // Picture 1's Exif is the one given; picture 2's a minimal one of its size.
    const size_t exifLength = Big16(f, 4);
    EXPECT_EQ(Bytes(f.begin() + 6, f.begin() + 4 + static_cast<std::ptrdiff_t>(exifLength)), pair.leftExif);
    image::exif::ExifInfo info;
    const Bytes secondPicture(f.begin() + static_cast<std::ptrdiff_t>(second.offset), f.end());
    ASSERT_TRUE(image::exif::ReadExif(image::exif::FindExif(secondPicture), info));
    EXPECT_EQ(info.pixelWidth, 16);
    EXPECT_EQ(info.orientation, 1);

    // The MP index, field by field. Its offsets count from the MP header ("MM" after "MPF\0").
    const size_t app2 = 4 + exifLength;
    ASSERT_EQ(Big16(f, app2), 0xFFE2u);
    ASSERT_EQ(std::string(f.begin() + static_cast<std::ptrdiff_t>(app2 + 4), f.begin() + static_cast<std::ptrdiff_t>(app2 + 8)),
              std::string("MPF\0", 4));
    const size_t header = app2 + 8;
    ASSERT_EQ(Big32(f, header), 0x4D4D002Au);
    const size_t index = Big32(f, header + 4);
    const Tag version = FindTag(f, header, index, 0xB000), count = FindTag(f, header, index, 0xB001),
              entries = FindTag(f, header, index, 0xB002);
    EXPECT_EQ(version.type, 7u);
    EXPECT_EQ(version.value, 0x30313030u);  // "0100"
    EXPECT_EQ(count.value, 2u);
    ASSERT_EQ(entries.count, 32u);
    const size_t e = header + entries.value;
    EXPECT_EQ(Big32(f, e), 0x20030000u);  // representative, baseline MP primary image
    EXPECT_EQ(Big32(f, e + 4), first.size);
    EXPECT_EQ(Big32(f, e + 8), 0u);
    EXPECT_EQ(Big32(f, e + 16), 0x00020002u);  // multi-frame, disparity
    EXPECT_EQ(Big32(f, e + 20), second.size);
    EXPECT_EQ(Big32(f, e + 24), second.offset - header);
    const size_t attributes = Big32(f, header + index + 2 + 12 * Big16(f, header + index));
    EXPECT_EQ(FindTag(f, header, attributes, 0xB101).value, 1u);
    // Picture 2's own MPF segment: its attributes alone.
    const size_t header2 = second.offset + 4 + Big16(f, second.offset + 4) + 8;
    const size_t ifd2 = Big32(f, header2 + 4);
    EXPECT_FALSE(FindTag(f, header2, ifd2, 0xB002).found);
    EXPECT_EQ(FindTag(f, header2, ifd2, 0xB000).value, 0x30313030u);
    EXPECT_EQ(FindTag(f, header2, ifd2, 0xB101).value, 2u);
    EXPECT_EQ(FindTag(f, header2, ifd2, 0xB204).value, 1u);

    // And the reader's own parser agrees.
    stereo::MpIndex parsed;
    std::string why;
    ASSERT_TRUE(stereo::ParseMpIndex(std::span<const uint8_t>(f).subspan(header, Big16(f, app2 + 2) - 6), header,
                                     f.size(), parsed, why))
        << why;
    EXPECT_EQ(parsed.pictures[1].offset, second.offset);
    EXPECT_EQ(parsed.pictures[1].size, second.size);
}

// The pictures' own JFIF, Exif and MPF segments (an MPO's picture copied as it was) give way;
// what else they hold stays, in its order.
TEST(MpoWriter, ReplacesThePicturesOwnSegmentsOnly) {
    const Bytes comment = {0xFF, 0xFE, 0x00, 0x06, 'n', 'o', 't', 'e'};
    const Bytes icc = {0xFF, 0xE2, 0x00, 0x10, 'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1, 1};
    const Bytes oldExif = test::App1(image::exif::MinimalExif(1, 1));
    const Bytes oldMpf = {0xFF, 0xE2, 0x00, 0x08, 'M', 'P', 'F', 0, 'I', 'I'};
    Bytes source = test::WithSegment(Picture(16, 8, kRed), comment);
    for (const Bytes& s : {icc, oldMpf, oldExif}) source = test::WithSegment(source, s);
    stereo::MpoWriter writer;
    std::string message;
    ASSERT_TRUE(writer.Lay("X.MPO", {source, {}}, {source, {}}, message)) << message;
    const Bytes f = writer.Bytes();
    for (const stereo::Picture& p : {writer.picture(0), writer.picture(1)}) {
        EXPECT_EQ(HeadMarkers(f, p.offset).size(), HeadMarkers(source, 0).size() - 3 + 2);
        const Bytes picture(f.begin() + static_cast<std::ptrdiff_t>(p.offset),
                            f.begin() + static_cast<std::ptrdiff_t>(p.offset + p.size));
        image::exif::ExifInfo info;
        ASSERT_TRUE(image::exif::ReadExif(image::exif::FindExif(picture), info));
        EXPECT_EQ(info.pixelWidth, 16);  // the new minimal Exif, not the old one of 1 x 1
        const auto has = [&](const Bytes& s) { return std::search(picture.begin(), picture.end(), s.begin(), s.end()) != picture.end(); };
        EXPECT_TRUE(has(comment));
        EXPECT_TRUE(has(icc));
        EXPECT_FALSE(has(oldExif));
    }
}

TEST(MpoWriter, StreamsSlicesOfThePictures) {
    const Pair pair;
    std::vector<std::span<const uint8_t>> pieces;
    ASSERT_TRUE(pair.writer.WriteTo([&](std::span<const uint8_t> s) {
        pieces.push_back(s);
        return true;
    }));
    // The image data of each picture goes out from the picture itself, not a copy.
    const auto inside = [](std::span<const uint8_t> s, const Bytes& b) {
        return s.data() >= b.data() && s.data() + s.size() <= b.data() + b.size();
    };
    EXPECT_TRUE(std::any_of(pieces.begin(), pieces.end(), [&](auto s) { return inside(s, pair.left) && s.size() > 300; }));
    EXPECT_TRUE(std::any_of(pieces.begin(), pieces.end(), [&](auto s) { return inside(s, pair.right) && s.size() > 300; }));
    // A sink that fails stops the writing.
    int calls = 0;
    EXPECT_FALSE(pair.writer.WriteTo([&](std::span<const uint8_t>) { return ++calls, false; }));
    EXPECT_EQ(calls, 1);
}

TEST(MpoWriter, RefusesWhatItCannotWrite) {
    const Bytes good = Picture(16, 8, kRed);
    Bytes noFrame = good;  // the frame header's marker made a comment's
    noFrame[test::JpegFrameHeader(noFrame) + 1] = 0xFE;
    struct Case {
        const char* name;
        Bytes left, leftExif, right;
        const char* says;
    };
    const Case cases[] = {
        {"no SOI", Bytes(good.begin() + 2, good.end()), {}, good, "first picture can't be used"},
        {"cut in its head", good, {}, test::Cut(good, 40), "second picture can't be used"},
        {"empty", good, {}, {}, "second picture can't be used"},
        {"no frame header", noFrame, {}, good, "first picture has no frame header"},
        {"an Exif without its identifier", good, Bytes{'M', 'M', 0, 42, 0, 0, 0, 8}, good, "is no Exif segment"},
        {"an Exif longer than a segment", good, Bytes(65534, 'E'), good, "too long for a JPEG segment"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes exif = c.leftExif;
        if (exif.size() > 8) std::memcpy(exif.data(), "Exif\0\0", 6);
        stereo::MpoWriter writer;
        std::string message;
        EXPECT_FALSE(writer.Lay("/some/where/OUT.MPO", {c.left, exif}, {c.right, {}}, message));
        EXPECT_EQ(message.find("'/some/where/OUT.MPO' can't be written as an MPO file: "), 0u) << message;
        EXPECT_NE(message.find(c.says), std::string::npos) << message;
        EXPECT_EQ(writer.size(), 0u);
    }
}

// Pictures of gigabytes, mapped but never touched past their heads: the layout reads only the
// heads, so the 4 GiB limit is tested at its exact edge without the memory.
class HugePictures {
public:
    explicit HugePictures(size_t bytes) : m_bytes(bytes) {
        void* p = mmap(nullptr, 2 * bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        m_base = p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
    }
    ~HugePictures() {
        if (m_base) munmap(m_base, 2 * m_bytes);
    }
    bool ok() const { return m_base != nullptr; }
    // Picture k: the head of a real picture (up to its image data), then zeros up to size bytes.
    std::span<const uint8_t> Make(int k, const Bytes& head, size_t size) {
        uint8_t* p = m_base + k * m_bytes;
        std::memcpy(p, head.data(), head.size());
        return {p, size};
    }

private:
    size_t m_bytes;
    uint8_t* m_base = nullptr;
};

TEST(MpoWriter, RefusesAFileOver4GiBBeforeWriting) {
    const Bytes small = test::Jpeg({.width = 8, .height = 8});
    Bytes head(small.begin(), small.begin() + static_cast<std::ptrdiff_t>(small.size() - 2));  // up to the image data
    // What Lay adds to two pictures with that head: found on small ones.
    stereo::MpoWriter probe;
    std::string message;
    ASSERT_TRUE(probe.Lay("P.MPO", {small, {}}, {small, {}}, message));
    const uint64_t added = probe.size() - 2 * small.size();

    const size_t half = size_t{1} << 31;
    HugePictures huge(half + 4096);
    if (!huge.ok()) GTEST_SKIP() << "4 GiB of address space can't be mapped here";
    const size_t second = static_cast<size_t>(stereo::kMaxMpoBytes - added - half);
    for (const uint64_t extra : {0, 1}) {
        SCOPED_TRACE(extra ? "one byte over" : "at the limit");
        const std::span<const uint8_t> a = huge.Make(0, head, half), b = huge.Make(1, head, second + extra);
        stereo::MpoWriter writer;
        int written = 0;
        const bool laid = writer.Lay("BIG.MPO", {a, {}}, {b, {}}, message);
        EXPECT_EQ(laid, extra == 0) << message;
        if (laid) {
            EXPECT_EQ(writer.size(), stereo::kMaxMpoBytes);
        } else {
            EXPECT_EQ(message, "'BIG.MPO' can't be written as an MPO file: it would take 4294967296 bytes, more than the "
                               "4 GiB an MPO file's index can address");
            EXPECT_TRUE(writer.WriteTo([&](std::span<const uint8_t>) { return ++written, true; }));
            EXPECT_EQ(written, 0);
        }
    }
}

// Pillow's MPO reader: two frames, the MP entries as the standard names them.
TEST(MpoWriter, PillowReadsBothFrames) {
    const std::string& python = test::PythonWithPillow();
    if (python.empty()) GTEST_SKIP() << "no python3 with Pillow";
    test::TempDir dir;
    const Pair pair;
    test::WriteFile(dir / "pair.mpo", pair.file);
    const std::string script =
        "import sys\n"
        "from PIL import Image\n"
        "im = Image.open(sys.argv[1])\n"
        "print('format', im.format, 'frames', im.n_frames, 'make', im.getexif().get(0x010F))\n"
        "print('version', im.mpinfo[0xB000], 'count', im.mpinfo[0xB001])\n"
        "for e in im.mpinfo[0xB002]:\n"
        "    print('entry', e['Attribute']['MPType'], e['Attribute']['RepresentativeImageFlag'], e['Size'])\n"
        "for k in range(im.n_frames):\n"
        "    im.seek(k); im.load(); p = im.getpixel((0, 0))\n"
        "    print('frame', k, im.size, 'red' if p[0] > 150 > p[2] else 'blue' if p[2] > 150 > p[0] else p)\n";
    test::WriteFile(dir / "check.py", Bytes(script.begin(), script.end()));
    std::string out;
    ASSERT_EQ(test::RunCommand(python + " '" + dir / "check.py" + "' '" + dir / "pair.mpo" + "'", out), 0) << out;
    EXPECT_NE(out.find("format MPO frames 2 make Phonemaker"), std::string::npos) << out;
    EXPECT_NE(out.find("version b'0100' count 2"), std::string::npos) << out;
    EXPECT_NE(out.find("entry Baseline MP Primary Image True " + std::to_string(pair.writer.picture(0).size)),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("entry Multi-Frame Image: (Disparity) False " + std::to_string(pair.writer.picture(1).size)),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("frame 0 (16, 8) red"), std::string::npos) << out;
    EXPECT_NE(out.find("frame 1 (16, 8) blue"), std::string::npos) << out;
}

// exiftool: the MPF tags of both pictures and the Exif kept.
TEST(MpoWriter, ExiftoolReadsTheMpfTagsAndTheExif) {
    if (!test::HaveExiftool()) GTEST_SKIP() << "exiftool is not installed";
    test::TempDir dir;
    const Pair pair;
    test::WriteFile(dir / "pair.mpo", pair.file);
    const std::string j = test::ExiftoolJson(dir / "pair.mpo");
    EXPECT_TRUE(test::JsonHas(j, "File:FileType", "\"MPO\"")) << j;
    EXPECT_TRUE(test::JsonHas(j, "MPF0:MPFVersion", "\"0100\"")) << j;
    EXPECT_TRUE(test::JsonHas(j, "MPF0:NumberOfImages", "2")) << j;
    EXPECT_TRUE(test::JsonHas(j, "MPF0:MPIndividualNum", "1")) << j;
    EXPECT_TRUE(test::JsonHas(j, "MPImage1:MPImageFlags", "\"Representative image\"")) << j;
    EXPECT_TRUE(test::JsonHas(j, "MPImage1:MPImageType", "\"Baseline MP Primary Image\"")) << j;
    EXPECT_TRUE(test::JsonHas(j, "MPImage1:MPImageLength", std::to_string(pair.writer.picture(0).size))) << j;
    EXPECT_TRUE(test::JsonHas(j, "MPImage2:MPImageType", "\"Multi-frame Disparity\"")) << j;
    EXPECT_TRUE(test::JsonHas(j, "MPImage2:MPImageStart", std::to_string(pair.writer.picture(1).offset))) << j;
    EXPECT_TRUE(test::JsonHas(j, "MPImage2:MPImageLength", std::to_string(pair.writer.picture(1).size))) << j;
    EXPECT_TRUE(test::JsonHas(j, "IFD0:Make", "\"Phonemaker\"")) << j;
    EXPECT_TRUE(test::JsonHas(j, "IFD0:Orientation", "\"Horizontal (normal)\"")) << j;
    EXPECT_TRUE(test::JsonHas(j, "ExifIFD:ExifImageWidth", "16")) << j;
    EXPECT_FALSE(test::JsonHasKey(j, "IFD1:ThumbnailImage")) << j;
    EXPECT_FALSE(test::JsonHasKey(j, "JFIF:JFIFVersion")) << j;
    EXPECT_EQ(j.find("Warning"), std::string::npos) << j;

    // The second picture, as exiftool reads it on its own.
    const Bytes second(pair.file.begin() + static_cast<std::ptrdiff_t>(pair.writer.picture(1).offset), pair.file.end());
    test::WriteFile(dir / "second.jpg", second);
    const std::string s = test::ExiftoolJson(dir / "second.jpg");
    EXPECT_TRUE(test::JsonHas(s, "MPF0:MPFVersion", "\"0100\"")) << s;
    EXPECT_TRUE(test::JsonHas(s, "MPF0:MPIndividualNum", "2")) << s;
    EXPECT_TRUE(test::JsonHas(s, "MPF0:BaseViewpointNum", "1")) << s;
    EXPECT_TRUE(test::JsonHas(s, "ExifIFD:ExifImageWidth", "16")) << s;
    EXPECT_EQ(s.find("Warning"), std::string::npos) << s;
}

// ---- JPS

TEST(JpsDescriptor, TheSegmentsBytes) {
    const Bytes id = {'_', 'J', 'P', 'S', 'J', 'P', 'S', '_'};
    const auto segment = [&](std::vector<uint8_t> descriptor) {
        Bytes s = {0xFF, 0xE3, 0x00, 0x12};
        s.insert(s.end(), id.begin(), id.end());
        s.insert(s.end(), {0x00, 0x04});
        s.insert(s.end(), descriptor.begin(), descriptor.end());
        s.insert(s.end(), {0x00, 0x00});
        return s;
    };
    //                                          separation, flags, layout, type (stereo)
    EXPECT_EQ(stereo::JpsDescriptorSegment({}), segment({0x00, 0x00, 0x02, 0x01}));
    EXPECT_EQ(stereo::JpsDescriptorSegment({.leftFirst = true}), segment({0x00, 0x04, 0x02, 0x01}));
    EXPECT_EQ(stereo::JpsDescriptorSegment({.overUnder = true}), segment({0x00, 0x00, 0x03, 0x01}));
}

TEST(JpsDescriptor, OurReaderTakesTheEyesItNames) {
    test::TempDir dir;
    const Bytes sideBySide = Picture(32, 8, kLight, kDark);  // light on the left half
    for (const bool leftFirst : {false, true}) {
        SCOPED_TRACE(leftFirst ? "left first" : "right first");
        test::WriteFile(dir / "pair.jps",
                        test::WithSegment(sideBySide, stereo::JpsDescriptorSegment({.leftFirst = leftFirst})));
        image::ImageBuffer left, right;
        ASSERT_TRUE(image::stereo::ReadStereoEye(dir / "pair.jps", image::stereo::StereoKind::Jps, image::stereo::kLeftEye, left, image::ErrorSink::Shown()));
        ASSERT_TRUE(image::stereo::ReadStereoEye(dir / "pair.jps", image::stereo::StereoKind::Jps, image::stereo::kRightEye, right, image::ErrorSink::Shown()));
        EXPECT_EQ(left.width, 16);
        EXPECT_TRUE(Near(left, leftFirst ? kLight : kDark));
        EXPECT_TRUE(Near(right, leftFirst ? kDark : kLight));
    }
}

TEST(JpsDescriptor, ExiftoolReadsIt) {
    if (!test::HaveExiftool()) GTEST_SKIP() << "exiftool is not installed";
    test::TempDir dir;
    const Bytes picture = Picture(32, 8, kRed, kBlue);
    test::WriteFile(dir / "cross.jps", test::WithSegment(picture, stereo::JpsDescriptorSegment({})));
    test::WriteFile(dir / "parallel.jps", test::WithSegment(picture, stereo::JpsDescriptorSegment({.leftFirst = true})));
    const std::string cross = test::ExiftoolJson(dir / "cross.jps");
    const std::string parallel = test::ExiftoolJson(dir / "parallel.jps");
    for (const std::string& j : {cross, parallel}) {
        EXPECT_TRUE(test::JsonHas(j, "JPS:JPSType", "\"Stereo\"")) << j;
        EXPECT_TRUE(test::JsonHas(j, "JPS:JPSLayout", "\"Side By Side\"")) << j;
        EXPECT_EQ(j.find("Warning"), std::string::npos) << j;
    }
    EXPECT_TRUE(test::JsonHas(cross, "JPS:JPSFlags", "\"(none)\"")) << cross;
    EXPECT_TRUE(test::JsonHas(parallel, "JPS:JPSFlags", "\"Left field first\"")) << parallel;
}

TEST(JpsDescriptor, WiderThanAJpegIsRefused) {
    struct Case {
        int64_t eyeWidth, height;
        bool fits;
        const char* says;
    };
    const Case cases[] = {
        {32750, 65500, true, ""},
        {32751, 10, false, "its two eyes side by side would be 65502 pixels wide, more than a JPEG picture's 65500"},
        {100, 65501, false, "its eyes are 65501 pixels high, more than a JPEG picture's 65500"},
    };
    for (const Case& c : cases) {
        std::string message;
        EXPECT_EQ(stereo::JpsFits("/out/WIDE.JPS", c.eyeWidth, c.height, message), c.fits);
        if (!c.fits) {
            EXPECT_EQ(message, std::string("'/out/WIDE.JPS' can't be written as a JPS file: ") + c.says);
        }
    }
}

// ---- PNS

Bytes WithChunkBeforeIdat(const Bytes& png, const Bytes& chunk) {
    Bytes out = png;
    const size_t idat = test::PngChunkAt(png, "IDAT");
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(idat), chunk.begin(), chunk.end());
    return out;
}

TEST(SterChunk, TheChunksBytes) {
    EXPECT_EQ(stereo::SterChunk(false), (Bytes{0, 0, 0, 1, 's', 'T', 'E', 'R', 0, 0xC2, 0xE3, 0x85, 0x0A}));
    EXPECT_EQ(stereo::SterChunk(true), (Bytes{0, 0, 0, 1, 's', 'T', 'E', 'R', 1, 0xB5, 0xE4, 0xB5, 0x9C}));
}

TEST(SterChunk, FoundBeforeTheImageData) {
    const Bytes png = test::Png({.width = 18, .height = 2});
    Bytes badCrc = stereo::SterChunk(true);
    badCrc.back() ^= 1;
    Bytes idatFirst = png;  // sTER after the first IDAT: not a stereo picture's chunk
    const size_t iend = test::PngChunkAt(png, "IEND");
    const Bytes late = stereo::SterChunk(true);
    idatFirst.insert(idatFirst.begin() + static_cast<std::ptrdiff_t>(iend), late.begin(), late.end());
    struct Case {
        const char* name;
        Bytes file;
        stereo::SterStatus status;
        bool leftFirst;
    };
    const Case cases[] = {
        {"mode 0", WithChunkBeforeIdat(png, stereo::SterChunk(false)), stereo::SterStatus::Present, false},
        {"mode 1", WithChunkBeforeIdat(png, stereo::SterChunk(true)), stereo::SterStatus::Present, true},
        {"none", png, stereo::SterStatus::Absent, false},
        {"after the image data", idatFirst, stereo::SterStatus::Absent, false},
        {"a bad CRC", WithChunkBeforeIdat(png, badCrc), stereo::SterStatus::Damaged, false},
        {"mode 2", WithChunkBeforeIdat(png, test::PngChunk("sTER", {2})), stereo::SterStatus::Damaged, false},
        {"two bytes", WithChunkBeforeIdat(png, test::PngChunk("sTER", {0, 0})), stereo::SterStatus::Damaged, false},
        {"cut inside it", test::Cut(WithChunkBeforeIdat(png, stereo::SterChunk(true)), 8 + 25 + 10),
         stereo::SterStatus::Absent, false},
        {"a chunk claiming 2 GiB first", WithChunkBeforeIdat(png, Bytes{0x7F, 0xFF, 0xFF, 0xFF, 't', 'E', 'X', 't'}),
         stereo::SterStatus::Absent, false},
        {"no PNG", Bytes(40, 0), stereo::SterStatus::Absent, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stereo::StereoLayout layout{.leftFirst = !c.leftFirst};
        std::string why;
        EXPECT_EQ(stereo::FindSter(c.file, layout, why), c.status);
        if (c.status == stereo::SterStatus::Present) {
            EXPECT_EQ(layout.leftFirst, c.leftFirst);
        }
        EXPECT_EQ(why.empty(), c.status != stereo::SterStatus::Damaged) << why;
    }
}

// A PNG with the chunk is still a PNG to our reader and to Pillow.
TEST(SterChunk, PngReadersStillReadThePicture) {
    test::TempDir dir;
    const Bytes png = WithChunkBeforeIdat(test::Png({.width = 18, .height = 2}), stereo::SterChunk(false));
    test::WriteFile(dir / "pair.png", png);
    const image::ImageBuffer read = test::ReadImageFile(dir / "pair.png");
    EXPECT_EQ(read.width, 18);
    const std::string& python = test::PythonWithPillow();
    if (python.empty()) GTEST_SKIP() << "no python3 with Pillow";
    std::string out;
    ASSERT_EQ(test::RunCommand(python + " -c 'import sys; from PIL import Image; im = Image.open(sys.argv[1]); im.load(); "
                                        "print(im.size)' '" + dir / "pair.png" + "'",
                               out),
              0)
        << out;
    EXPECT_NE(out.find("(18, 2)"), std::string::npos) << out;
}

TEST(PnsGeometry, TheSecondEyeStartsOnAColumnOfEight) {
    struct Case {
        int64_t eyeWidth, secondStart, width;
    };
    const Case cases[] = {{1, 8, 9}, {7, 8, 15}, {8, 8, 16}, {9, 16, 25}, {15, 16, 31}, {640, 640, 1280}, {1001, 1008, 2009}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.eyeWidth);
        const stereo::PnsGeometry made = stereo::PnsGeometryForEyes(c.eyeWidth);
        EXPECT_EQ(made.secondStart, c.secondStart);
        EXPECT_EQ(made.width, c.width);
        stereo::PnsGeometry read;
        ASSERT_TRUE(stereo::PnsGeometryOfWidth(c.width, read));
        EXPECT_EQ(read.eyeWidth, c.eyeWidth);
        EXPECT_EQ(read.secondStart, c.secondStart);
    }
    // No two equal eyes with the second on a multiple of 8 make these widths.
    for (const int64_t width : {0, 1, 2, 8, 24, 2002}) {
        stereo::PnsGeometry read;
        EXPECT_FALSE(stereo::PnsGeometryOfWidth(width, read)) << width;
    }
}

// ---- Stereo files written from two eyes

// Eyes that tell apart and show where each pixel went: a red slope across the left eye, a blue
// one down the right.
struct Eyes {
    image::ImageBuffer left, right;
    Eyes(int width, int height) {
        left = test::AllocateImage(width, height);
        right = test::AllocateImage(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                uint8_t* l = left.row(y) + 3 * x;
                uint8_t* r = right.row(y) + 3 * x;
                l[0] = 40, l[1] = 60, l[2] = static_cast<uint8_t>(60 + 150 * x / width);
                r[0] = static_cast<uint8_t>(60 + 150 * y / height), r[1] = 90, r[2] = 40;
            }
        image::ClearRowPadding(left.pixels.data(), width, height);
        image::ClearRowPadding(right.pixels.data(), width, height);
    }
};

// The mean difference of the two images' samples (255 when their sizes differ).
double MeanDifference(const image::ImageBuffer& a, const image::ImageBuffer& b) {
    if (a.width != b.width || a.height != b.height) return 255;
    double sum = 0;
    for (int64_t y = 0; y < a.height; ++y)
        for (int64_t k = 0; k < 3 * a.width; ++k) sum += std::abs(a.row(y)[k] - b.row(y)[k]);
    return sum / (3.0 * a.width * a.height);
}

std::string Written(const std::string& name) { return platform::ResolveName(name); }

// Each stereo file read back by our readers gives the eyes written: a PNS file exactly, MPO and
// JPS files within the coding's error; the file says how its eyes lie.
TEST(StereoFiles, OurReadersReadTheSameEyesBack) {
    test::TempDir dir;
    for (const int width : {17, 16}) {  // an odd eye width puts the JPS seam inside a chroma pair
        const Eyes eyes(width, 9);
        for (const char* name : {"pair.mpo", "pair.jps", "pair.pns"}) {
            for (const bool leftFirst : {false, true}) {
                SCOPED_TRACE(std::string(name) + (leftFirst ? ", left first" : ", right first") + ", width " +
                             std::to_string(width));
                std::string path = dir / name;
                ASSERT_TRUE(stereo::WriteStereoFile(path, eyes.left, eyes.right, {.leftFirst = leftFirst},
                                                    image::ErrorSink::Shown()));
                path = Written(path);
                const stereo::StereoKind kind = stereo::StereoKindOfName(path);
                image::ImageBuffer left, right;
                ASSERT_TRUE(stereo::ReadStereoEye(path, kind, stereo::kLeftEye, left, image::ErrorSink::Shown()));
                ASSERT_TRUE(stereo::ReadStereoEye(path, kind, stereo::kRightEye, right, image::ErrorSink::Shown()));
                const double tolerance = kind == stereo::StereoKind::Pns ? 0 : 6;  // JPEG at quality 75
                EXPECT_LE(MeanDifference(left, eyes.left), tolerance);
                EXPECT_LE(MeanDifference(right, eyes.right), tolerance);
                EXPECT_GT(MeanDifference(left, eyes.right), 40);

                const Bytes file = test::ReadFile(path);
                stereo::StereoLayout layout;
                std::string why;
                if (kind == stereo::StereoKind::Pns) {
                    ASSERT_EQ(stereo::FindSter(file, layout, why), stereo::SterStatus::Present);
                    EXPECT_EQ(layout.leftFirst, leftFirst);
                }
                if (kind == stereo::StereoKind::Jps) {
                    stereo::Segment segment;
                    ASSERT_TRUE(stereo::FindAppSegment(file, 0xE3, "_JPSJPS_", segment));
                    ASSERT_TRUE(stereo::ParseJpsDescriptor(stereo::PayloadIn(file, segment, 8), layout, why)) << why;
                    EXPECT_EQ(layout.leftFirst, leftFirst);
                    // Luma 1 x 2 over chroma: no colour sample, and no smoothing of one, across the seam.
                    EXPECT_EQ(file[test::JpegFrameHeader(file) + 11], 0x12);
                }
            }
        }
    }
}

// An MPO file made from an MPO source's eyes copies their coded pictures, with their Exif made
// true of them; an eye turned upright, eyes the job changed, or a source that has changed since
// the eyes were read are coded again.
TEST(StereoFiles, AnMpoSourcesPicturesAreCopied) {
    test::TempDir dir;
    const Bytes exif6 = test::ExifPayload(test::PhoneExif(6, 16, 8, Bytes(100, 0x77)));
    struct Case {
        const char* what;
        Bytes leftExif;
        bool copyCoded, changeSource;
        bool leftCopied, rightCopied;
    };
    const Case cases[] = {
        {"as read", {}, true, false, true, true},
        {"a left eye turned upright", exif6, true, false, false, true},
        {"eyes the job changed", {}, false, false, false, false},
        {"a source changed since", {}, true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        stereo::MpoWriter source;
        std::string message;
        const Bytes left = Picture(16, 8, kRed), right = Picture(16, 8, kBlue);
        ASSERT_TRUE(source.Lay("SRC.MPO", {left, c.leftExif}, {right, {}}, message)) << message;
        test::WriteFile(dir / "src.mpo", source.Bytes());
        Eyes eyes(1, 1);
        ASSERT_TRUE(stereo::ReadStereoEye(dir / "src.mpo", stereo::StereoKind::Mpo, stereo::kLeftEye, eyes.left,
                                          image::ErrorSink::Shown()));
        ASSERT_TRUE(stereo::ReadStereoEye(dir / "src.mpo", stereo::StereoKind::Mpo, stereo::kRightEye, eyes.right,
                                          image::ErrorSink::Shown()));
        if (c.changeSource) {
            Bytes changed = source.Bytes();
            changed.push_back(0);
            test::WriteFile(dir / "src.mpo", changed);
        }
        std::string path = dir / "out.mpo";
        ASSERT_TRUE(stereo::WriteStereoFile(path, eyes.left, eyes.right, {.copyCoded = c.copyCoded},
                                            image::ErrorSink::Shown()));
        const Bytes out = test::ReadFile(Written(path));
        stereo::MpIndex index;
        std::string why;
        stereo::Segment mpf;
        ASSERT_TRUE(stereo::FindAppSegment(out, 0xE2, std::string_view("MPF\0", 4), mpf));
        ASSERT_TRUE(stereo::ParseMpIndex(stereo::PayloadIn(out, mpf, 4), mpf.offset + 4, out.size(), index, why)) << why;
        // The image data of each picture, from its first scan on.
        const auto data = [](std::span<const uint8_t> picture) {
            image::exif::JpegHead head;
            std::string why;
            EXPECT_TRUE(image::exif::ReadJpegHead(picture, head, why)) << why;
            return Bytes(picture.begin() + static_cast<std::ptrdiff_t>(head.dataStart), picture.end());
        };
        const std::span<const uint8_t> all(out);
        const Bytes first = data(all.subspan(index.pictures[0].offset, index.pictures[0].size));
        const Bytes second = data(all.subspan(index.pictures[1].offset, index.pictures[1].size));
        EXPECT_EQ(first == data(left), c.leftCopied);
        EXPECT_EQ(second == data(right), c.rightCopied);
        // Each picture's Exif is true of it, the turned eye's too.
        image::exif::ExifInfo info;
        ASSERT_TRUE(image::exif::ReadExif(image::exif::FindExif(all.subspan(0, index.pictures[0].size)), info));
        EXPECT_EQ(info.orientation, 1);
        EXPECT_EQ(info.pixelWidth, eyes.left.width);
        EXPECT_EQ(eyes.left.width, c.leftExif.empty() ? 16 : 8);
    }
}

// What can't be written is refused with a message naming the file before anything is written:
// an earlier file of the name stays as it was.
TEST(StereoFiles, RefusedBeforeAnythingIsWritten) {
    test::TempDir dir;
    const Eyes small(16, 8), other(17, 8), wide(32751, 1);
    struct Case {
        const char* name;
        const image::ImageBuffer& left;
        const image::ImageBuffer& right;
        std::string says;
    };
    const Case cases[] = {
        {"WIDE.JPS", wide.left, wide.right,
         "'WIDE.JPS' can't be written as a JPS file: its two eyes side by side would be 65502 pixels wide, more than a "
         "JPEG picture's 65500"},
        {"ODD.JPS", small.left, other.right,
         "'ODD.JPS' can't be written as a JPS file: its eyes are not of one size (16 x 8 and 17 x 8)"},
        {"ODD.PNS", other.left, small.right,
         "'ODD.PNS' can't be written as a PNS file: its eyes are not of one size (17 x 8 and 16 x 8)"},
        {"PAIR.BMP", small.left, small.right, "'PAIR.BMP' names no stereo file: its name must end in .MPO, .JPS or .PNS"},
        {"NONE/PAIR.MPO", small.left, small.right, "couldn't open 'NONE/PAIR.MPO' for writing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir / c.name;
        if (std::string(c.name).find('/') == std::string::npos) test::WriteText(file, "an earlier file");
        platform::ErrorRecorder recorder;
        std::string path = file;
        EXPECT_FALSE(stereo::WriteStereoFile(path, c.left, c.right, {}, image::ErrorSink::Shown()));
        ASSERT_EQ(recorder.messages.size(), 1u);
        std::string said = recorder.messages[0];
        for (size_t at; (at = said.find(platform::UpperAscii(dir.path()) + "/")) != std::string::npos;)
            said.erase(at, dir.path().size() + 1);
        EXPECT_EQ(said.substr(0, c.says.size()), c.says);
        if (std::string(c.name).find('/') == std::string::npos) {
            EXPECT_EQ(test::ReadText(file), "an earlier file");
        }
    }
    EXPECT_EQ(test::ListDir(dir.path()), (std::vector<std::string>{"ODD.JPS", "ODD.PNS", "PAIR.BMP", "WIDE.JPS"}));
    // An MPO file's pictures need not be of one size.
    std::string path = dir / "mixed.mpo";
    EXPECT_TRUE(stereo::WriteStereoFile(path, small.left, other.right, {}, image::ErrorSink::Shown()));
}

// Pillow and exiftool read each stereo file as what it is.
TEST(StereoFiles, OtherReadersReadThemAsWhatTheyAre) {
    test::TempDir dir;
    Eyes eyes(16, 8);
    // The left eye's own Exif, as a read of a phone photo keeps it.
    auto photo = std::make_shared<image::PhotoData>();
    photo->exif = test::ExifPayload(test::PhoneExif(1, 16, 8, Bytes(300, 0x55)));
    eyes.left.photo = photo;
    for (const auto& [name, leftFirst] : {std::pair{"cross.mpo", false}, std::pair{"cross.jps", false},
                                          std::pair{"parallel.jps", true}, std::pair{"cross.pns", false},
                                          std::pair{"parallel.pns", true}}) {
        std::string path = dir / name;
        ASSERT_TRUE(stereo::WriteStereoFile(path, eyes.left, eyes.right, {.leftFirst = leftFirst},
                                            image::ErrorSink::Shown()));
        ASSERT_EQ(std::rename(Written(path).c_str(), (dir / name).c_str()), 0);
    }
    if (test::HaveExiftool()) {
        const std::string mpo = test::ExiftoolJson(dir / "cross.mpo");
        EXPECT_TRUE(test::JsonHas(mpo, "File:FileType", "\"MPO\"")) << mpo;
        EXPECT_TRUE(test::JsonHas(mpo, "MPF0:NumberOfImages", "2")) << mpo;
        EXPECT_TRUE(test::JsonHas(mpo, "MPImage2:MPImageType", "\"Multi-frame Disparity\"")) << mpo;
        EXPECT_TRUE(test::JsonHas(mpo, "IFD0:Make", "\"Phonemaker\"")) << mpo;
        EXPECT_FALSE(test::JsonHasKey(mpo, "IFD1:ThumbnailImage")) << mpo;
        for (const char* name : {"cross.jps", "parallel.jps"}) {
            const std::string j = test::ExiftoolJson(dir / name);
            EXPECT_TRUE(test::JsonHas(j, "JPS:JPSType", "\"Stereo\"")) << j;
            EXPECT_TRUE(test::JsonHas(j, "JPS:JPSLayout", "\"Side By Side\"")) << j;
            EXPECT_TRUE(test::JsonHas(j, "JPS:JPSFlags", name[0] == 'c' ? "\"(none)\"" : "\"Left field first\"")) << j;
            EXPECT_TRUE(test::JsonHas(j, "ExifIFD:ExifImageWidth", "32")) << j;
            EXPECT_EQ(j.find("Warning"), std::string::npos) << j;
        }
        EXPECT_TRUE(test::JsonHas(test::ExiftoolJson(dir / "cross.pns"), "PNG:StereoMode", "\"Cross-fuse Layout\""));
        EXPECT_TRUE(test::JsonHas(test::ExiftoolJson(dir / "parallel.pns"), "PNG:StereoMode", "\"Diverging-fuse Layout\""));
    }
    const std::string& python = test::PythonWithPillow();
    if (python.empty()) GTEST_SKIP() << "no python3 with Pillow";
    std::string out;
    ASSERT_EQ(test::RunCommand(python + " -c 'import sys; from PIL import Image\n"
                                        "for f in sys.argv[1:]:\n"
                                        "    im = Image.open(f); im.load()\n"
                                        "    print(im.format, getattr(im, \"n_frames\", 1), im.size)' '" +
                                        dir / "cross.mpo" + "' '" + dir / "cross.jps" + "' '" + dir / "cross.pns" + "'",
                               out),
              0)
        << out;
    EXPECT_NE(out.find("MPO 2 (16, 8)"), std::string::npos) << out;
    EXPECT_NE(out.find("JPEG 1 (32, 8)"), std::string::npos) << out;
    EXPECT_NE(out.find("PNG 1 (32, 8)"), std::string::npos) << out;
}

}  // namespace
}  // namespace vx
