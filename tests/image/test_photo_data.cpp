// What a photo holds besides its pixels, through the registry: the reads keep a JPEG's Exif and
// ICC profile and a PNG's eXIf and iCCP and turn the picture upright by its EXIF orientation;
// the writes carry what their format can hold, made true of the output.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "builders/exif_builders.h"
#include "image/exif/exif_reader.h"
#include "image/format_registry.h"
#include "image/jpeg/jpeg_format.h"
#include "image/row_feed.h"
#include "platform/fs.h"
#include "support/external_tools.h"
#include "support/files.h"
#include "support/images.h"

namespace vx {
namespace {

using test::Bytes;

// ---- Pictures of letters: each letter one grey level, so that a turn shows in the grid.

// Letters a to f: levels 20, 60, ..., 220, far enough apart for a JPEG's error.
uint8_t Level(char letter) { return static_cast<uint8_t>(20 + 40 * (letter - 'a')); }
char LetterOf(uint8_t level) { return static_cast<char>('a' + level / 40); }

// A PNG of the letters, one pixel each; a JPEG (grey, quality 100) of 8 × 8 blocks of them.
Bytes LettersPng(const std::vector<std::string>& rows) {
    return test::Png({.width = static_cast<uint32_t>(rows[0].size()), .height = static_cast<uint32_t>(rows.size()),
                      .samples = [&](uint32_t x, uint32_t y, int) { return unsigned{Level(rows[y][x])}; }});
}
Bytes LettersJpeg(const std::vector<std::string>& rows) {
    return test::Jpeg({.width = 8 * static_cast<int>(rows[0].size()), .height = 8 * static_cast<int>(rows.size()),
                       .components = 1, .space = JCS_GRAYSCALE, .quality = 100,
                       .samples = [&](int x, int y, int) { return Level(rows[y / 8][x / 8]); }});
}

// The grid of a picture read back: one letter a pixel (cell 1) or a block (cell 8, its middle).
std::vector<std::string> Grid(const image::ImageBuffer& image, int cell) {
    std::vector<std::string> rows;
    for (int64_t y = cell / 2; y < image.height; y += cell) {
        std::string row;
        for (int64_t x = cell / 2; x < image.width; x += cell) {
            const uint8_t* p = image.row(y) + 3 * x;
            row += p[0] == p[1] && p[1] == p[2] ? LetterOf(p[0]) : '?';
        }
        rows.push_back(row);
    }
    return rows;
}

Bytes WithExif(const Bytes& jpeg, const Bytes& payload) { return test::WithSegments(jpeg, {test::App1(payload)}); }
Bytes WithExifChunk(const Bytes& png, const Bytes& tiff) {
    return test::WithChunksBeforeImageData(png, {test::PngChunk("eXIf", tiff)});
}

// Every EXIF orientation, from a JPEG's Exif and from a PNG's eXIf: the read stands the picture
// upright, says what it applied, and the header read gives the upright size.
TEST(PhotoData, EveryOrientationIsAppliedWhenReading) {
    // Stored:  abc    each case: the picture as it stood when it was taken
    //          def
    struct Case {
        int orientation;
        std::vector<std::string> upright;
    };
    const Case cases[] = {
        {1, {"abc", "def"}},     {2, {"cba", "fed"}},     {3, {"fed", "cba"}},     {4, {"def", "abc"}},
        {5, {"ad", "be", "cf"}}, {6, {"da", "eb", "fc"}}, {7, {"fc", "eb", "da"}}, {8, {"cf", "be", "ad"}},
    };
    test::TempDir dir;
    const std::vector<std::string> stored = {"abc", "def"};
    for (const Case& c : cases) {
        const Bytes tiff = test::Tiff(test::OrientationExif(c.orientation));
        const struct {
            const char* name;
            Bytes file;
            int cell;
        } files[] = {
            {"a.jpg", WithExif(LettersJpeg(stored), test::ExifPayload(test::OrientationExif(c.orientation))), 8},
            {"a.png", WithExifChunk(LettersPng(stored), tiff), 1},
        };
        for (const auto& f : files) {
            SCOPED_TRACE(std::string(f.name) + ", orientation " + std::to_string(c.orientation));
            test::WriteFile(dir / f.name, f.file);
            const image::ImageBuffer read = test::ReadImageFile(dir / f.name);
            EXPECT_EQ(Grid(read, f.cell), c.upright);
            EXPECT_EQ(image::OrientationOf(read.photo), c.orientation);
            image::ImageSize size;
            ASSERT_TRUE(ReadImageInfo(dir / f.name, size, image::ErrorSink::Shown()));
            EXPECT_EQ(size.width, read.width);
            EXPECT_EQ(size.height, read.height);
            EXPECT_EQ(size.orientation, c.orientation);
        }
    }
    // A number outside 1 to 8 turns nothing.
    test::WriteFile(dir / "nine.png", WithExifChunk(LettersPng(stored), test::Tiff(test::OrientationExif(9))));
    const image::ImageBuffer nine = test::ReadImageFile(dir / "nine.png");
    EXPECT_EQ(Grid(nine, 1), stored);
    EXPECT_EQ(image::OrientationOf(nine.photo), 1);
}

// A feed's consumer takes each row as soon as it is published: a picture still to be turned
// must not be published before it is, or the consumer codes it as stored.
TEST(PhotoData, AFeedGetsThePictureAsItStands) {
    test::TempDir dir;
    const std::vector<std::string> stored = {"abc", "def", "bca", "efd"};
    for (const int orientation : {1, 3, 6}) {
        for (const char* name : {"f.jpg", "f.png"}) {
            SCOPED_TRACE(std::string(name) + ", orientation " + std::to_string(orientation));
            const Bytes payload = test::ExifPayload(test::OrientationExif(orientation));
            test::WriteFile(dir / name, std::string(name) == "f.jpg"
                                            ? WithExif(LettersJpeg(stored), payload)
                                            : WithExifChunk(LettersPng(stored), test::Tiff(test::OrientationExif(orientation))));
            image::RowFeed feed;
            int32_t height = 0, width = 0;
            std::vector<Bytes> seen;
            image::SharedPhotoData photo;
            std::thread consumer([&] {
                if (!feed.Size(height, width)) return;
                photo = feed.Photo();
                for (int32_t r = 0; r < height; ++r) {
                    const uint8_t* row = feed.Row(r);
                    if (!row) return;
                    seen.emplace_back(row, row + 3 * int64_t{width});
                }
            });
            image::ImageBuffer image;
            bool read = false;
            {
                const image::RowFeed::Scope scope(&feed);
                read = ReadImage(dir / name, image, image::ErrorSink::Shown());
            }
            consumer.join();
            ASSERT_TRUE(read);
            ASSERT_EQ(height, image.height);
            ASSERT_EQ(width, image.width);
            ASSERT_EQ(seen.size(), static_cast<size_t>(image.height));
            for (int32_t r = 0; r < image.height; ++r)
                EXPECT_TRUE(std::equal(seen[r].begin(), seen[r].end(), image.row(r))) << "row " << r;
            EXPECT_EQ(photo, image.photo);
        }
    }
}

// The photo data a read keeps, and what it drops: a profile whose chunks do not make one whole,
// or that is larger than kept, is left out; the pixels are read all the same.
TEST(PhotoData, ReadsKeepTheExifAndTheProfile) {
    const Bytes profile = test::IccProfile(std::string(300, 'c'));
    const Bytes phone = test::ExifPayload(test::PhoneExif(1, 16, 8, Bytes(200, 0x55)));
    const std::vector<Bytes> chunks = test::IccSegments(profile, 120);
    ASSERT_EQ(chunks.size(), 4u);
    const Bytes jpeg = test::Jpeg({.width = 16, .height = 8});
    const Bytes png = test::Png({.width = 16, .height = 8});
    Bytes badCrc = test::IccpChunk(profile);
    badCrc.back() ^= 1;
    // A profile that inflates past the limit: a few kilobytes of zlib data.
    const Bytes bomb = test::IccpChunk(Bytes(image::kMaxIccProfileBytes + 1, 0));
    std::vector<Bytes> tooMany;
    const Bytes big(65000, 'x');
    for (unsigned k = 1; k <= 66; ++k) tooMany.push_back(test::IccSegment(k, 66, big));
    struct Case {
        const char* name;
        const char* file;
        Bytes bytes;
        bool exif, icc;
    };
    const Case cases[] = {
        {"chunks in order", "a.jpg", test::WithSegments(jpeg, {test::App1(phone), chunks[0], chunks[1], chunks[2], chunks[3]}),
         true, true},
        // The numbers give the order, whatever the file's.
        {"chunks out of order", "a.jpg", test::WithSegments(jpeg, {chunks[2], chunks[0], chunks[3], test::App1(phone), chunks[1]}),
         true, true},
        {"a chunk missing", "a.jpg", test::WithSegments(jpeg, {chunks[0], chunks[1], chunks[3]}), false, false},
        {"a chunk twice", "a.jpg", test::WithSegments(jpeg, {chunks[0], chunks[1], chunks[1], chunks[2], chunks[3]}), false,
         false},
        {"counts that disagree", "a.jpg",
         test::WithSegments(jpeg, {test::IccSegment(1, 2, profile), test::IccSegment(2, 3, {})}), false, false},
        {"chunk 0", "a.jpg", test::WithSegments(jpeg, {test::IccSegment(0, 1, profile)}), false, false},
        {"more than 4 MiB of chunks", "a.jpg", test::WithSegments(jpeg, tooMany), false, false},
        {"eXIf and iCCP", "a.png", test::WithChunksBeforeImageData(png, {test::IccpChunk(profile), test::PngChunk("eXIf", Bytes(phone.begin() + 6, phone.end()))}),
         true, true},
        {"eXIf with its APP1 identifier", "a.png", test::WithChunksBeforeImageData(png, {test::PngChunk("eXIf", phone)}), true,
         false},
        {"an iCCP with a bad CRC", "a.png", test::WithChunksBeforeImageData(png, {badCrc}), false, false},
        {"an iCCP that inflates past the limit", "a.png", test::WithChunksBeforeImageData(png, {bomb}), false, false},
        {"an iCCP of no zlib data", "a.png",
         test::WithChunksBeforeImageData(png, {test::PngChunk("iCCP", {'p', 0, 0, 1, 2, 3})}), false, false},
        {"an iCCP without a name", "a.png", test::WithChunksBeforeImageData(png, {test::IccpChunk(profile, "")}), false,
         false},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::WriteFile(dir / c.file, c.bytes);
        const image::ImageBuffer read = test::ReadImageFile(dir / c.file);
        EXPECT_EQ(read.width, 16);
        const image::PhotoData none;
        const image::PhotoData& photo = read.photo ? *read.photo : none;
        EXPECT_EQ(photo.exif, c.exif ? phone : Bytes{});
        EXPECT_EQ(photo.icc, c.icc ? profile : Bytes{});
    }
    // A profile of the largest size kept is kept.
    const Bytes largest(image::kMaxIccProfileBytes, 0);
    test::WriteFile(dir / "largest.png", test::WithChunksBeforeImageData(png, {test::IccpChunk(largest)}));
    const image::ImageBuffer read = test::ReadImageFile(dir / "largest.png");
    ASSERT_TRUE(read.photo);
    EXPECT_EQ(read.photo->icc.size(), largest.size());
}

// ---- Writing

// Image 1 of a phone pair: its Exif (orientation 6, a thumbnail), a profile; read upright.
struct PhoneShot {
    Bytes profile = test::IccProfile("A phone's display profile");
    image::ImageBuffer image;
    explicit PhoneShot(const test::TempDir& dir) {
        const Bytes exif = test::ExifPayload(test::PhoneExif(6, 4032, 3024, Bytes(500, 0x77)));
        Bytes file = test::WithSegments(test::Jpeg({.width = 24, .height = 16}),
                                        {test::App1(exif), test::IccSegments(profile, 60)[0],
                                         test::IccSegments(profile, 60)[1], test::IccSegments(profile, 60)[2]});
        test::WriteFile(dir / "shot.jpg", file);
        image = test::ReadImageFile(dir / "shot.jpg");
    }
};

uint32_t Big16(const Bytes& b, size_t at) { return uint32_t{b[at]} << 8 | b[at + 1]; }

// JPEG outputs carry the Exif made true of them and the profile, in the file and coded in memory
// alike; the Exif segment comes first, in place of the JFIF header.
TEST(PhotoData, JpegOutputsCarryTheExifAndTheProfile) {
    test::TempDir dir;
    const PhoneShot shot(dir);
    ASSERT_EQ(shot.image.width, 16);  // turned upright
    for (const image::ChromaSampling chroma : {image::ChromaSampling::k2x2, image::ChromaSampling::k2x1}) {
        SCOPED_TRACE(chroma == image::ChromaSampling::k2x1 ? "a Composite" : "a frame");
        const image::WriteOptions options{.chroma = chroma, .photo = shot.image.photo};
        std::string name = dir / "out.jpg";
        ASSERT_TRUE(WriteImage(name, shot.image, image::ErrorSink::Shown(), nullptr, options));
        name = platform::ResolveName(name);
        const Bytes file = test::ReadFile(name);
        image::EncodedImage coded;
        ASSERT_TRUE(image::EncodeJpeg(shot.image.height, shot.image.width,
                                      [&](int64_t r) { return shot.image.row(r); }, options, coded));
        EXPECT_EQ(Bytes(coded.data, coded.data + coded.size), file);

        EXPECT_EQ(Big16(file, 2), 0xFFE1u);  // no JFIF header: the Exif right after the SOI
        const image::ImageBuffer back = test::ReadImageFile(name);
        EXPECT_EQ(back.width, 16);  // orientation 1: not turned again
        ASSERT_TRUE(back.photo);
        image::exif::ExifInfo info;
        ASSERT_TRUE(image::exif::ReadExif(back.photo->exif, info));
        EXPECT_EQ(info.orientation, 1);
        EXPECT_EQ(info.pixelWidth, 16);
        EXPECT_EQ(info.pixelHeight, 24);
        EXPECT_EQ(back.photo->icc, shot.profile);
    }
}

// The image's own photo data goes with it when the write is given none; PNG carries the profile
// alone, BMP and Targa nothing (their files are the same with and without it).
TEST(PhotoData, EachFormatCarriesWhatItHolds) {
    test::TempDir dir;
    const PhoneShot shot(dir);
    image::ImageBuffer bare = test::AllocateImage(shot.image.width, shot.image.height);
    std::memcpy(bare.pixels.data(), shot.image.pixels.data(), shot.image.pixels.size());
    for (const char* ext : {".jpg", ".png", ".bmp", ".tga"}) {
        SCOPED_TRACE(ext);
        test::WriteImageFile(dir / (std::string("with") + ext), shot.image);
        test::WriteImageFile(dir / (std::string("bare") + ext), bare);
        const image::ImageBuffer with = test::ReadImageFile(dir / (std::string("with") + ext));
        const image::PhotoData none;
        const image::PhotoData& photo = with.photo ? *with.photo : none;
        const std::string e = ext;
        EXPECT_EQ(photo.icc, e == ".jpg" || e == ".png" ? shot.profile : Bytes{});
        EXPECT_EQ(photo.exif.empty(), e != ".jpg");
        if (e == ".bmp" || e == ".tga") {
            EXPECT_EQ(test::ReadFile(dir / (std::string("with") + ext)), test::ReadFile(dir / (std::string("bare") + ext)));
        }
    }
}

// exiftool and Pillow read the data carried as what it is: the camera's tags kept, the
// orientation normal, the size the output's, no thumbnail, the profile whole.
TEST(PhotoData, OtherReadersReadWhatIsCarried) {
    test::TempDir dir;
    const PhoneShot shot(dir);
    test::WriteImageFile(dir / "out.jpg", shot.image);
    test::WriteImageFile(dir / "out.png", shot.image);
    if (test::HaveExiftool()) {
        const std::string j = test::ExiftoolJson(dir / "out.jpg");
        EXPECT_TRUE(test::JsonHas(j, "IFD0:Make", "\"Phonemaker\"")) << j;
        EXPECT_TRUE(test::JsonHas(j, "IFD0:Orientation", "\"Horizontal (normal)\"")) << j;
        EXPECT_TRUE(test::JsonHas(j, "ExifIFD:ExifImageWidth", "16")) << j;
        EXPECT_TRUE(test::JsonHas(j, "ExifIFD:ExifImageHeight", "24")) << j;
        EXPECT_TRUE(test::JsonHas(j, "ICC_Profile:ProfileCopyright", "\"A phone's display profile\"")) << j;
        EXPECT_FALSE(test::JsonHasKey(j, "IFD1:ThumbnailImage")) << j;
        EXPECT_FALSE(test::JsonHasKey(j, "JFIF:JFIFVersion")) << j;
        EXPECT_EQ(j.find("Warning"), std::string::npos) << j;
        const std::string p = test::ExiftoolJson(dir / "out.png");
        EXPECT_TRUE(test::JsonHas(p, "ICC_Profile:ProfileCopyright", "\"A phone's display profile\"")) << p;
        EXPECT_EQ(p.find("Warning"), std::string::npos) << p;
    }
    const std::string& python = test::PythonWithPillow();
    if (python.empty()) GTEST_SKIP() << "no python3 with Pillow";
    std::string out;
    ASSERT_EQ(test::RunCommand(python + " -c 'import sys; from PIL import Image\n"
                                        "for f in sys.argv[1:]:\n"
                                        "    im = Image.open(f); im.load()\n"
                                        "    print(im.format, im.size, len(im.info.get(\"icc_profile\", b\"\")), "
                                        "im.getexif().get(0x0112))' '" +
                                        dir / "out.jpg" + "' '" + dir / "out.png" + "'",
                               out),
              0)
        << out;
    const std::string size = std::to_string(shot.profile.size());
    EXPECT_NE(out.find("JPEG (16, 24) " + size + " 1"), std::string::npos) << out;
    EXPECT_NE(out.find("PNG (16, 24) " + size + " None"), std::string::npos) << out;
}

}  // namespace
}  // namespace vx
