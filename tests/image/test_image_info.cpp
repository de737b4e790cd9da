// The size a read would give, from a file's headers alone: for every format and for each eye of
// a stereo source, with the reader's own words for a header it refuses, and no pixel block.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builders/stereo_builders.h"
#include "image/format_registry.h"
#include "image/stereo/stereo_source.h"
#include "platform/error_box.h"
#include "platform/pixel_block.h"
#include "support/files.h"
#include "support/limits.h"

namespace vx {
namespace {

using test::Bytes;
using Messages = std::vector<std::string>;
using image::stereo::StereoEye;
using image::stereo::StereoKind;

struct Outcome {
    bool ok = false;
    image::ImageSize size;
    Messages messages;
};

// The header read and the whole read of one file, each with what it reported.
struct Both {
    Outcome info, read;
};

template <class Info, class Read>
Both InfoAndRead(const Info& info, const Read& read) {
    Both b;
    {
        platform::ErrorRecorder recorder;
        platform::FailPixelAllocationForTest(1);  // the header read takes no pixel block
        b.info.ok = info(b.info.size);
        platform::FailPixelAllocationForTest(0);
        b.info.messages = recorder.messages;
    }
    platform::ErrorRecorder recorder;
    image::ImageBuffer image;
    b.read.ok = read(image);
    b.read.size = {image.width, image.height};
    b.read.messages = recorder.messages;
    return b;
}

Both OfFile(const std::string& path) {
    return InfoAndRead([&](image::ImageSize& s) { return ReadImageInfo(path, s, image::ErrorSink::Shown()); },
                       [&](image::ImageBuffer& i) { return ReadImage(path, i, image::ErrorSink::Shown()); });
}

Both OfEye(const std::string& path, StereoKind kind, StereoEye eye) {
    return InfoAndRead(
        [&](image::ImageSize& s) { return image::stereo::ReadStereoEyeInfo(path, kind, eye, s, image::ErrorSink::Shown()); },
        [&](image::ImageBuffer& i) { return image::stereo::ReadStereoEye(path, kind, eye, i, image::ErrorSink::Shown()); });
}

// A good header gives the read's size; a refused one the read's own message, word for word.
void ExpectAlike(const Both& b) {
    EXPECT_EQ(b.info.ok, b.read.ok);
    if (b.read.ok) {
        EXPECT_EQ(b.info.size.width, b.read.size.width);
        EXPECT_EQ(b.info.size.height, b.read.size.height);
        EXPECT_TRUE(b.info.messages.empty()) << b.info.messages[0];
    } else {
        EXPECT_EQ(b.info.messages, b.read.messages);
    }
}

TEST(ImageInfo, EveryFormatGivesTheSizeOrTheReadersRefusal) {
    Bytes bmpBadDepth = test::PatternBmp({.width = 3, .height = 2});
    bmpBadDepth[28] = 2;  // bits per pixel
    Bytes tgaBadMap = test::TgaRaw({.type = 1, .bits = 8, .width = 3, .height = 2, .mapType = 1, .mapLength = 2,
                                    .mapBits = 16});
    Bytes pngNoHeader = test::Png({.width = 3, .height = 2});
    pngNoHeader[12] = 'X';  // the first chunk's type
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"A.BMP", test::PatternBmp({.width = 7, .height = 5})},
        {"A.BMP", test::PatternBmp({.width = 7, .height = -5, .bits = 8})},
        {"A.BMP", bmpBadDepth},
        {"A.BMP", test::Cut(test::PatternBmp({.width = 7, .height = 5}), 20)},
        {"A.TGA", test::TgaRle({.type = 10, .width = 9, .height = 4})},
        {"A.TGA", tgaBadMap},
        {"A.TGA", Bytes(10, 0)},
        {"A.JPG", test::Jpeg({.width = 33, .height = 17})},
        {"A.JPG", test::Jpeg({.width = 33, .height = 17, .components = 1, .space = JCS_GRAYSCALE})},
        {"A.JPG", Bytes{'h', 'e', 'l', 'l', 'o'}},
        {"A.PNG", test::Png({.width = 6, .height = 3, .interlaced = true})},
        {"A.PNG", pngNoHeader},
        {"A.PNG", test::Cut(test::Png({.width = 6, .height = 3}), 20)},
        {"NOTHING", Bytes{'?'}},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " of " + std::to_string(c.bytes.size()) + " bytes");
        test::WriteFile(dir / c.name, c.bytes);
        ExpectAlike(OfFile(dir / c.name));
    }
}

// Headers alone: a file claiming a large image gives its size at once, without the memory of its
// pixels, while pixels that are damaged or missing only show in the read. Over the pixel limit,
// both refuse with the limit's message.
TEST(ImageInfo, TheHeaderIsAllThatIsRead) {
    test::TempDir dir;
    test::WriteFile(dir / "BIG.JPG", test::WithFrameSize(test::Jpeg({.width = 16, .height = 16}), 16000, 16000));
    Both big = OfFile(dir / "BIG.JPG");
    EXPECT_TRUE(big.info.ok);
    EXPECT_EQ(big.info.size.width, 16000);
    EXPECT_EQ(big.info.size.height, 16000);

    Bytes badCrc = test::Png({.width = 5, .height = 4});
    badCrc[test::PngChunkAt(badCrc, "IDAT") + 9] ^= 0x40;
    test::WriteFile(dir / "CRC.PNG", badCrc);
    test::WriteFile(dir / "SHORT.BMP", test::Cut(test::PatternBmp({.width = 40, .height = 40}), 100));
    for (const char* name : {"CRC.PNG", "SHORT.BMP"}) {
        SCOPED_TRACE(name);
        const Both b = OfFile(dir / name);
        EXPECT_TRUE(b.info.ok);
        EXPECT_FALSE(b.read.ok);
    }

    const test::ScopedPixelLimit limit(100);
    big = OfFile(dir / "BIG.JPG");
    EXPECT_FALSE(big.info.ok);
    ExpectAlike(big);
    ASSERT_EQ(big.info.messages.size(), 1u);
    EXPECT_NE(big.info.messages[0].find("is too large: 16000 x 16000 pixels"), std::string::npos);
}

// Each eye of an MPO, JPS or PNS file: the size its read gives, or the same refusal.
TEST(ImageInfo, EachEyeOfAStereoSource) {
    const Bytes left = test::Jpeg({.width = 20, .height = 10});
    const Bytes right = test::Jpeg({.width = 20, .height = 10, .quality = 90});
    test::TempDir dir;
    test::WriteFile(dir / "X.MPO", test::Mpo({.pictures = {left, right}}));
    test::WriteFile(dir / "ONE.MPO", test::Mpo({.pictures = {left, right}, .count = 1}));
    test::WriteFile(dir / "PNG.MPO", test::Mpo({.pictures = {left, test::Png({})}}));
    test::WriteFile(dir / "X.JPS", test::WithSegment(test::Jpeg({.width = 21, .height = 12}),
                                                    test::JpsSegment(test::kJpsStereo | test::kJpsOverUnder)));
    test::WriteFile(dir / "A.JPS", test::WithSegment(test::Jpeg({.width = 8, .height = 8}),
                                                    test::JpsSegment(test::kJpsStereo | test::kJpsAnaglyph)));
    test::WriteFile(dir / "X.PNS", test::Png({.width = 9, .height = 3}));
    test::WriteFile(dir / "NARROW.PNS", test::Png({.width = 1, .height = 3}));
    const struct {
        const char* name;
        StereoKind kind;
        int width, height;  // of each eye; 0: refused
    } cases[] = {
        {"X.MPO", StereoKind::Mpo, 20, 10},    {"ONE.MPO", StereoKind::Mpo, 0, 0}, {"PNG.MPO", StereoKind::Mpo, 0, 0},
        {"X.JPS", StereoKind::Jps, 21, 6},     {"A.JPS", StereoKind::Jps, 0, 0},   {"X.PNS", StereoKind::Pns, 4, 3},
        {"NARROW.PNS", StereoKind::Pns, 0, 0},
    };
    for (const auto& c : cases) {
        for (const StereoEye eye : {image::stereo::kLeftEye, image::stereo::kRightEye}) {
            SCOPED_TRACE(std::string(c.name) + (eye == image::stereo::kLeftEye ? " left" : " right"));
            const Both b = OfEye(dir / c.name, c.kind, eye);
            ExpectAlike(b);
            if (std::string(c.name) == "PNG.MPO" && eye == image::stereo::kLeftEye) continue;  // its first picture reads
            EXPECT_EQ(b.info.ok, c.width > 0);
            if (c.width > 0) {
                EXPECT_EQ(b.info.size.width, c.width);
                EXPECT_EQ(b.info.size.height, c.height);
            }
        }
    }
    // A job's frame: the whole file, or the eye of a source found by its content.
    image::ImageSize size;
    ASSERT_TRUE(image::stereo::ReadFrameInfo(dir / "X.PNS", image::stereo::kWholeFile, size, image::ErrorSink::Shown()));
    EXPECT_EQ(size.width, 9);
    test::WriteFile(dir / "pair.jpg", test::Mpo({.pictures = {left, right}}));
    ASSERT_TRUE(image::stereo::ReadFrameInfo(dir / "pair.jpg", image::stereo::kRightEye, size, image::ErrorSink::Shown()));
    EXPECT_EQ(size.width, 20);
}

}  // namespace
}  // namespace vx
