#include <gtest/gtest.h>
#include <sys/stat.h>

#include <latch>
#include <map>
#include <thread>

#include "image/bmp/bmp_format.h"
#include "image/format_registry.h"
#include "platform/ascii.h"
#include "platform/error_box.h"
#include "platform/fs.h"
#include "support/files.h"
#include "support/images.h"

namespace vx {
namespace {

using test::Bytes;
using test::TempDir;
using Messages = std::vector<std::string>;

// The name of the format chosen, "" for none.
std::string NameOf(const image::ImageFormat* format) { return format ? format->name : ""; }

TEST(HasSupportedExtension, IsUpperCaseAndWhole) {
    struct Case { const char* name; bool expected; } cases[] = {
        {"A.TGA", true}, {"A.JPG", true}, {"A.JPEG", true}, {"A.BMP", true}, {"A.PNG", true}, {"A.jpg", false},
        {"A.png", false}, {"A.JPE", false}, {"A.PNGX", false}, {"FILE", false}, {"DIR.TGA/FILE", false},
        {"DIR.PNG/FILE", false},
    };
    for (const auto& c : cases) EXPECT_EQ(image::HasSupportedExtension(c.name), c.expected) << c.name;
}

// A 2 × 1 24-bit bitmap as the BMP writer makes it.
Bytes SmallBmp(const TempDir& dir) {
    const uint8_t pixels[8] = {1, 2, 3, 4, 5, 6, 0, 0};
    EXPECT_TRUE(image::WriteBmp(dir / "source.bmp", 1, 2, pixels, image::ErrorSink::Shown()));
    return test::ReadFile(dir / "source.bmp");
}

TEST(ProbeFormat, NameBeforeFirstByte) {
    TempDir dir;
    const Bytes bmpBytes = SmallBmp(dir);
    Bytes other = bmpBytes;
    other[0] = 'X';
    const Bytes pngBytes = test::Png({});
    const Bytes almostPng = test::Cut(pngBytes, 7);  // the signature less its last byte
    struct Case {
        const char* name;
        Bytes bytes;
        std::string expected;  // "" for none
    } cases[] = {
        {"shot.tga", bmpBytes, "TGA"},
        {"SHOT.TGA", other, "TGA"},
        {"photo.jpg.bmp", bmpBytes, "JPEG"},
        {"a.tga.jpg", bmpBytes, "TGA"},  // ".tga" is tested first
        {"picture", bmpBytes, "BMP"},
        {"picture.bmp", bmpBytes, "BMP"},
        {"picture.bmp", other, ""},
        {"photo.jpeg", bmpBytes, "JPEG"},
        {"a.JPEG.bmp", pngBytes, "JPEG"},
        {"a.png", bmpBytes, "PNG"},  // the name before the 'B'
        {"a.tga.png", pngBytes, "TGA"},
        {"a.png.jpg", pngBytes, "JPEG"},  // ".jpg" is tested before ".png"
        {"a.png.jpg.tga", pngBytes, "TGA"},  // the probe order: ".tga", ".jpg", ".png", then the bytes
        {"picture", pngBytes, "PNG"},  // by the signature
        {"picture.bmp", pngBytes, "PNG"},
        {"picture", almostPng, ""},
    };
    for (const auto& c : cases) {
        const std::string path = dir / c.name;
        test::WriteFile(path, c.bytes);
        EXPECT_EQ(NameOf(image::ProbeFormat(path, image::ErrorSink::Hidden())), c.expected) << c.name;
        platform::ErrorRecorder recorder;
        const image::ImageFormat* chosen = &image::ImageFormats()[0];
        image::ImageBuffer image;
        ReadImage(path, image, image::ErrorSink::Shown(), &chosen);
        EXPECT_EQ(NameOf(chosen), c.expected) << c.name;
        // The message names the file and shows what it starts with.
        std::string start;
        for (size_t i = 0; i < std::min<size_t>(8, c.bytes.size()); ++i)
            start += (i ? " " : "") + std::string(1, "0123456789ABCDEF"[c.bytes[i] >> 4]) + "0123456789ABCDEF"[c.bytes[i] & 15];
        const std::string message = "JERR_UNKNOWN_FORMAT for input file '" + path + "' (it starts with " + start + ")";
        const bool unknown = !recorder.messages.empty() && recorder.messages[0] == message;
        EXPECT_EQ(unknown, c.expected.empty()) << c.name << ": " << (recorder.messages.empty() ? "" : recorder.messages[0]);
        if (c.expected.empty()) {
            EXPECT_EQ(recorder.messages.size(), 1u);
        }
    }
}

TEST(ReadImage, GivesTheChosenFormatAndReadsBmpByFirstByte) {
    TempDir dir;
    const Bytes bmpBytes = SmallBmp(dir);
    image::ImageBuffer image;
    const image::ImageFormat* chosen = nullptr;
    test::WriteFile(dir / "shot.tga", bmpBytes);
    ReadImage(dir / "shot.tga", image, image::ErrorSink::Hidden(), &chosen);
    EXPECT_EQ(NameOf(chosen), "TGA");
    test::WriteFile(dir / "photo.jpg.bmp", bmpBytes);
    ReadImage(dir / "photo.jpg.bmp", image, image::ErrorSink::Hidden(), &chosen);
    EXPECT_EQ(NameOf(chosen), "JPEG");

    test::WriteFile(dir / "picture", bmpBytes);
    platform::ErrorRecorder recorder;
    image::ImageBuffer read;
    ASSERT_TRUE(ReadImage(dir / "picture", read, image::ErrorSink::Shown(), &chosen));
    EXPECT_EQ(NameOf(chosen), "BMP");
    EXPECT_EQ(read.width, 2);
    EXPECT_EQ(read.height, 1);
    EXPECT_EQ(read.row(0)[3], 4);
    EXPECT_TRUE(recorder.messages.empty());
}

TEST(ReadImage, FilesThatCannotBeProbed) {
    TempDir dir;
    test::WriteFile(dir / "empty.bmp", {});
    const std::string missing = dir / "missing.bmp";
    struct Case {
        std::string path;
        std::string message;
    } cases[] = {
        {dir / "empty.bmp", "JERR_INPUT_EMPTY"},
        {missing, "Error opening '" + missing + "': No such file or directory\n"},
        {dir.path(), "Error opening '" + dir.path() + "': Is a directory\n"},  // a folder is no file
    };
    for (const auto& c : cases) {
        platform::ErrorRecorder recorder;
        image::ImageBuffer image;
        image.width = 77;
        const image::ImageFormat* chosen = &image::ImageFormats()[0];
        EXPECT_FALSE(ReadImage(c.path, image, image::ErrorSink::Shown(), &chosen)) << c.path;
        EXPECT_EQ(chosen, nullptr);
        EXPECT_EQ(image.width, 77);  // the image is untouched without a format
        EXPECT_EQ(recorder.messages, Messages{c.message});
    }
}

TEST(ReadImage, ShowErrorsClearIsSilentInRegistryAndFormat) {
    TempDir dir;
    test::WriteFile(dir / "empty.bmp", {});
    test::WriteFile(dir / "bad.bmp", {'B', 'X', 0});
    platform::ErrorRecorder recorder;
    image::ImageBuffer image;
    for (const char* name : {"empty.bmp", "bad.bmp", "missing.bmp"}) EXPECT_FALSE(ReadImage(dir / name, image, image::ErrorSink::Hidden())) << name;
    EXPECT_TRUE(recorder.messages.empty());
}

TEST(ReadImage, UpperCasedNameReachesLowerCaseFile) {
    TempDir dir;
    const Bytes bmpBytes = SmallBmp(dir);
    ASSERT_EQ(mkdir((dir / "pics").c_str(), 0700), 0);
    test::WriteFile(dir / "pics/left_1.bmp", bmpBytes);
    image::ImageBuffer image;
    EXPECT_TRUE(ReadImage(platform::UpperAscii(dir / "pics/left_1.bmp"), image, image::ErrorSink::Shown()));
    EXPECT_EQ(image.width, 2);
}

TEST(WriteImage, UpperCasesTheCallersTextAndWrites) {
    TempDir dir;
    image::ImageBuffer image = test::AllocateImage(1, 1);
    const uint8_t pixels[4] = {9, 8, 7, 0};
    std::copy(pixels, pixels + 4, image.pixels.data());
    std::string path = dir / "photo.jpg.bmp";
    const image::ImageFormat* chosen = nullptr;
    EXPECT_TRUE(WriteImage(path, image, image::ErrorSink::Shown(), &chosen));
    EXPECT_EQ(path, platform::UpperAscii(dir / "photo.jpg.bmp"));
    EXPECT_EQ(NameOf(chosen), "BMP");  // ".BMP" wins over ".JPG"
    // The folders exist in their own case; the new file takes the name as written.
    EXPECT_EQ(test::ListDir(dir.path()), std::vector<std::string>{"PHOTO.JPG.BMP"});
    EXPECT_EQ(test::ReadFile(dir / "PHOTO.JPG.BMP").size(), 58u);
}

// Only the file's own name counts: folders named like the other kinds change nothing.
TEST(Registry, FoldersNamedLikeImagesDoNotChooseTheFormat) {
    TempDir dir;
    const Bytes bmpBytes = SmallBmp(dir);
    for (const char* folder : {"album.jpg.d", "shots.tga.d", "x.jpg.tga"}) {
        SCOPED_TRACE(folder);
        ASSERT_EQ(mkdir((dir / folder).c_str(), 0700), 0);
        const std::string path = dir / folder + "/a.bmp";
        test::WriteFile(path, bmpBytes);
        platform::ErrorRecorder recorder;
        image::ImageBuffer image;
        const image::ImageFormat* chosen = nullptr;
        EXPECT_TRUE(ReadImage(path, image, image::ErrorSink::Shown(), &chosen));
        EXPECT_EQ(NameOf(chosen), "BMP");
        EXPECT_TRUE(recorder.messages.empty());
        EXPECT_EQ(image.width, 2);
    }
    // Writing: the upper-cased name's last component alone picks the writer.
    struct Case { const char* folder; const char* name; std::string expected; } cases[] = {
        {"shots.bmp.d", "out.jpg", "JPEG"}, {"shots.bmp.d", "out.tga", "TGA"}, {"pics.jpg", "out.bmp", "BMP"},
        {"pics.bmp", "out", ""}, {"a.tga.d", "photo.jpg.bmp", "BMP"}, {"a.png.d", "out.jpeg", "JPEG"},
        {"a.jpg.d", "out.png", "PNG"},
    };
    const image::ImageBuffer image = test::AllocateImage(1, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + "/" + c.name);
        mkdir((dir / platform::UpperAscii(c.folder)).c_str(), 0700);
        std::string path = dir / c.folder + "/" + c.name;
        const image::ImageFormat* chosen = &image::ImageFormats()[0];
        EXPECT_EQ(WriteImage(path, image, image::ErrorSink::Shown(), &chosen), !c.expected.empty());
        EXPECT_EQ(NameOf(chosen), c.expected);
        // The file holds what its name says: BMP "BM", a JPEG marker, a Targa header without an ID.
        const std::map<std::string, uint8_t> firstByte = {{"TGA", 0}, {"JPEG", 0xFF}, {"BMP", 'B'}, {"PNG", 0x89}};
        if (!c.expected.empty()) {
            const Bytes written = test::ReadFile(platform::ResolveName(path));
            ASSERT_FALSE(written.empty());
            EXPECT_EQ(written[0], firstByte.at(c.expected));
        }
    }
}

TEST(WriteImage, ChoosesByTheLastOfTgaJpgBmpPngInThatOrder) {
    TempDir dir;
    struct Case { const char* name; std::string expected; } cases[] = {
        {"a.bmp.tga", "BMP"}, {"a.tga.jpg", "JPEG"}, {"a.jpg.tga", "JPEG"}, {"a.jpeg", "JPEG"}, {"a.jpeg.tga", "JPEG"},
        {"a.png", "PNG"}, {"a.png.bmp", "PNG"}, {"a.bmp.png", "PNG"}, {"a.png.jpeg", "PNG"}, {"a.gif", ""},
    };
    const image::ImageBuffer image = test::AllocateImage(1, 1);
    for (const auto& c : cases) {
        std::string path = dir / "none/";  // a folder that does not exist: nothing is written
        path += c.name;
        EXPECT_EQ(NameOf(image::FormatForWriting(platform::UpperAscii(path))), c.expected) << c.name;
        platform::ErrorRecorder recorder;
        const image::ImageFormat* chosen = &image::ImageFormats()[0];
        EXPECT_FALSE(WriteImage(path, image, image::ErrorSink::Hidden(), &chosen)) << c.name;
        EXPECT_EQ(NameOf(chosen), c.expected) << c.name;
        EXPECT_TRUE(recorder.messages.empty());
    }
}

// Every format: a written image reads back through the registry with its size (and, for the
// lossless ones, its pixels); a write that cannot create its file fails with one report.
TEST(ImageFormats, RoundTripEveryFormat) {
    TempDir dir;
    const image::ImageBuffer image = test::TaggedImage(5, 3, 1);
    for (const image::ImageFormat& format : image::ImageFormats()) {
        std::string path = dir / (std::string("RT") + format.writeName);
        const image::ImageFormat* chosen = nullptr;
        ASSERT_TRUE(WriteImage(path, image, image::ErrorSink::Shown(), &chosen)) << format.name;
        EXPECT_EQ(chosen, &format);
        image::ImageBuffer back;
        ASSERT_TRUE(ReadImage(path, back, image::ErrorSink::Shown(), &chosen)) << format.name;
        EXPECT_EQ(chosen, &format);
        EXPECT_EQ(back.width, image.width) << format.name;
        EXPECT_EQ(back.height, image.height) << format.name;
        EXPECT_EQ(back.bitsPerPixel, 24);
        if (format.lossless) {
            for (int r = 0; r < image.height; ++r) EXPECT_TRUE(test::SameRow(image, r, back, r)) << format.name << r;
        }

        platform::ErrorRecorder recorder;
        const long before = platform::ErrorReportCount();
        const std::string unwritable = dir / (std::string("none/RT") + format.writeName);
        EXPECT_FALSE(format.write(unwritable, image.height, image.width, image.pixels.data(), image::ErrorSink::Shown(), {})) << format.name;
        EXPECT_EQ(recorder.messages.size(), 1u) << format.name;
        EXPECT_FALSE(format.write(unwritable, image.height, image.width, image.pixels.data(), image::ErrorSink::Hidden(), {})) << format.name;
        EXPECT_EQ(recorder.messages.size(), 1u) << "shown by a sink that does not show: " << format.name;
        EXPECT_EQ(platform::ErrorReportCount(), before + 2);
        EXPECT_FALSE(test::PathExists(dir / "none"));
    }
}

// A FIFO (or a device) is neither read nor written by any format, and each says why in the same
// words, without waiting for the other end; the FIFO stays as it was.
TEST(ImageFormats, AFifoIsNotARegularFileForEveryFormat) {
    TempDir dir;
    const image::ImageBuffer image = test::TaggedImage(5, 3, 1);
    for (const image::ImageFormat& format : image::ImageFormats()) {
        SCOPED_TRACE(format.name);
        const std::string fifoPath = dir / (std::string("f") + format.writeName);
        const test::ScopedFifo fifo(fifoPath);
        platform::ErrorRecorder recorder;
        std::string path = fifoPath;
        EXPECT_FALSE(WriteImage(path, image, image::ErrorSink::Shown()));  // as the upper-cased name reaches it
        image::ImageBuffer back;
        EXPECT_FALSE(format.read(path, back, image::ErrorSink::Shown()));
        EXPECT_FALSE(ReadImage(path, back, image::ErrorSink::Shown()));
        const std::string refused = "'" + path + "' is not a regular file";
        EXPECT_EQ(recorder.messages, (std::vector<std::string>{refused, refused, refused}));
        struct stat st;
        ASSERT_EQ(lstat(fifoPath.c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
    }
}

// The formats keep no state between calls: two threads reading two different files of every
// format at once get the pixels that reads one after the other get, and two threads writing at
// once write the bytes that writes one after the other write.
TEST(ImageFormats, ReadsAndWritesOnTwoThreadsAtOnce) {
    TempDir dir;
    const image::ImageBuffer images[2] = {test::TaggedImage(301, 203, 1), test::TaggedImage(157, 389, 2)};
    const auto name = [&](const image::ImageFormat& format, const char* kind, int k) {
        return dir / (kind + std::to_string(k) + format.writeName);
    };
    for (const image::ImageFormat& format : image::ImageFormats())
        for (int k = 0; k < 2; ++k) {
            std::string path = name(format, "IN", k);
            ASSERT_TRUE(WriteImage(path, images[k], image::ErrorSink::Shown())) << format.name;
            path = name(format, "ONE", k);
            ASSERT_TRUE(WriteImage(path, images[k], image::ErrorSink::Shown())) << format.name;
        }
    std::vector<image::ImageBuffer> alone[2];
    for (int k = 0; k < 2; ++k)
        for (const image::ImageFormat& format : image::ImageFormats()) {
            alone[k].emplace_back();
            ASSERT_TRUE(format.read(name(format, "IN", k), alone[k].back(), image::ErrorSink::Shown())) << format.name;
        }

    constexpr int kRounds = 4;
    std::vector<image::ImageBuffer> together[2];
    bool ok[2] = {true, true};
    std::latch start(2);
    const auto work = [&](int k) {
        start.arrive_and_wait();
        for (int round = 0; round < kRounds; ++round)
            for (const image::ImageFormat& format : image::ImageFormats()) {
                image::ImageBuffer image;
                ok[k] = ok[k] && format.read(name(format, "IN", k), image, image::ErrorSink::Hidden());
                if (round == 0) {
                    together[k].push_back(std::move(image));
                    std::string path = name(format, "TWO", k);
                    ok[k] = ok[k] && WriteImage(path, images[k], image::ErrorSink::Hidden());
                }
            }
    };
    std::thread other(work, 1);
    work(0);
    other.join();

    for (int k = 0; k < 2; ++k) {
        ASSERT_TRUE(ok[k]) << "thread " << k;
        ASSERT_EQ(together[k].size(), image::ImageFormats().size());
        for (size_t f = 0; f < image::ImageFormats().size(); ++f) {
            const image::ImageFormat& format = image::ImageFormats()[f];
            const image::ImageBuffer& a = alone[k][f];
            const image::ImageBuffer& b = together[k][f];
            ASSERT_EQ(a.width, b.width) << format.name;
            ASSERT_EQ(a.height, b.height) << format.name;
            for (int r = 0; r < a.height; ++r) ASSERT_TRUE(test::SameRow(a, r, b, r)) << format.name << " row " << r;
            EXPECT_EQ(test::ReadFile(name(format, "TWO", k)), test::ReadFile(name(format, "ONE", k))) << format.name;
        }
    }
}

// Every reader leaves the padding bytes of its rows zero, whatever the new block held: the files
// are written from rows whose padding holds other bytes, for each amount of padding.
TEST(ImageFormats, ReadersLeaveThePaddingZero) {
    TempDir dir;
    for (const image::ImageFormat& format : image::ImageFormats())
        for (int width : {1, 2, 3, 5}) {
            SCOPED_TRACE(testing::Message() << format.name << " width " << width);
            std::string path = dir / (std::string("PAD") + format.writeName);
            ASSERT_TRUE(WriteImage(path, test::TaggedImage(width, 19, 1), image::ErrorSink::Shown()));
            image::ImageBuffer back;
            platform::FillNewPixelBlocksForTest(0xA5);
            const bool read = ReadImage(path, back, image::ErrorSink::Shown());
            platform::FillNewPixelBlocksForTest(-1);
            ASSERT_TRUE(read);
            for (int r = 0; r < back.height; ++r)
                for (int64_t i = 3 * int64_t{width}; i < back.stride(); ++i) ASSERT_EQ(back.row(r)[i], 0) << "row " << r;
        }
}

}  // namespace
}  // namespace vx
