/*
 * Checks how the format registry picks a Targa, JPEG or BMP handler and what callers see when it
 * reads or writes through it. Tests write a tiny bitmap under a misleading name, call ReadImage or
 * WriteImage, then compare ChosenFormat with the address of the expected handler. Reading and
 * writing use different precedence when a name holds several extensions. The two calls also report
 * success differently: a good read returns non-zero, a good write returns 0. An error recorder
 * must exist before the call whose messages are examined.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "image/bmp/bmp_format.h"
#include "image/format_registry.h"
#include "image/jpeg/jpeg_format.h"
#include "image/targa/tga_format.h"
#include "platform/error_box.h"
#include "platform/fs.h"
#include "support/files.h"

namespace vx {
namespace {

using test::Bytes;
using test::TempDir;
using Messages = std::vector<std::string>;

// The text must end in the extension, in capitals: "A.jpg" fails on case, and "DIR.TGA/FILE"
// because the extension sits in the folder part.
TEST(HasSupportedExtension, IsUpperCaseAndWhole) {
    struct Case { const char* name; int expected; } cases[] = {
        {"A.TGA", 1}, {"A.JPG", 1}, {"A.BMP", 1}, {"A.jpg", 0}, {"A.JPEG", 0}, {"FILE", 0}, {"DIR.TGA/FILE", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(CFormatRegistry::HasSupportedExtension(c.name), c.expected) << c.name;
}

// A registry of its own over real format objects, so that the chosen format can be compared.
struct Registry {
    CTgaFormat tga;
    CJpegFormat jpeg;
    CBmpFormat bmp;
    // Declared last because members are built in order: the three formats must exist before the
    // registry is given them, and they outlive it on destruction.
    CFormatRegistry registry{tga, jpeg, bmp};
};

// A 2 × 1 24-bit bitmap as the BMP writer makes it.
Bytes SmallBmp(const TempDir& dir) {
    CBmpFormat bmp;
    // Two pixels of three bytes make 6, and rows are padded to a multiple of four, hence 8 bytes.
    const uint8_t pixels[8] = {1, 2, 3, 4, 5, 6, 0, 0};
    // Height comes before width in this call. EXPECT_EQ is used because ASSERT_EQ cannot return
    // from a function that yields a value.
    EXPECT_EQ(bmp.Write(dir / "source.bmp", 1, 2, pixels, 24, 1), 0);
    return test::ReadFile(dir / "source.bmp");
}

TEST(ProbeFormat, NameBeforeFirstByte) {
    TempDir dir;
    const Bytes bmpBytes = SmallBmp(dir);
    Bytes other = bmpBytes;
    // Spoils only the first byte, so a name that does not settle the format leaves nothing to
    // recognise the data by.
    other[0] = 'X';
    struct Case {
        const char* name;
        Bytes bytes;
        int expected;  // 0 none, 1 Targa, 2 JPEG, 3 BMP
    } cases[] = {
        {"shot.tga", bmpBytes, 1},
        {"SHOT.TGA", other, 1},
        {"photo.jpg.bmp", bmpBytes, 2},
        {"a.tga.jpg", bmpBytes, 1},  // ".tga" is tested first
        {"picture", bmpBytes, 3},
        {"picture.bmp", bmpBytes, 3},
        {"picture.bmp", other, 0},
    };
    for (const auto& c : cases) {
        // A new registry for each row keeps the previous row's chosen format from passing as this
        // one's.
        Registry r;
        const std::string path = dir / c.name;
        test::WriteFile(path, c.bytes);
        platform::ErrorRecorder recorder;
        CImageFormat* const want[] = {nullptr, &r.tga, &r.jpeg, &r.bmp};
        ImageBuffer image;
        r.registry.ReadImage(path, image, 1);
        EXPECT_EQ(r.registry.ChosenFormat(), want[c.expected]) << c.name;
        // Bitmap bytes handed to the Targa or JPEG reader may cause messages of their own, so rows
        // with a format look only for this one text.
        const bool unknown = !recorder.messages.empty() && recorder.messages[0] == "JERR_UNKNOWN_FORMAT for input file";
        EXPECT_EQ(unknown, c.expected == 0) << c.name;
        if (c.expected == 0) {
            EXPECT_EQ(recorder.messages.size(), 1u);
        }
    }
}

TEST(ReadImage, RecordsTheChosenFormatAndReadsBmpByFirstByte) {
    TempDir dir;
    const Bytes bmpBytes = SmallBmp(dir);
    Registry r;
    ImageBuffer image;
    test::WriteFile(dir / "shot.tga", bmpBytes);
    // The bytes are a bitmap, so the result of this read is not checked; only the choice made from
    // the name matters. The same registry is used again below, so each read must replace the
    // earlier choice.
    r.registry.ReadImage(dir / "shot.tga", image, 0);
    EXPECT_EQ(r.registry.ChosenFormat(), &r.tga);
    test::WriteFile(dir / "photo.jpg.bmp", bmpBytes);
    r.registry.ReadImage(dir / "photo.jpg.bmp", image, 0);
    EXPECT_EQ(r.registry.ChosenFormat(), &r.jpeg);

    test::WriteFile(dir / "picture", bmpBytes);
    platform::ErrorRecorder recorder;
    ImageBuffer read;
    ASSERT_NE(r.registry.ReadImage(dir / "picture", read, 1), 0);
    EXPECT_EQ(r.registry.ChosenFormat(), &r.bmp);
    EXPECT_EQ(read.width, 2);
    EXPECT_EQ(read.height, 1);
    // Byte 3 of the row is the first byte of the second pixel, which SmallBmp wrote as 4.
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
        {missing, "Error opening '" + missing + "'\n"},
        {dir.path(), "Error opening '" + dir.path() + "'\n"},  // a folder is no file
    };
    for (const auto& c : cases) {
        Registry r;
        platform::ErrorRecorder recorder;
        ImageBuffer image;
        // An arbitrary marker: any write to the buffer's width on the failure path would show up
        // below.
        image.width = 77;
        EXPECT_EQ(r.registry.ReadImage(c.path, image, 1), 0) << c.path;
        EXPECT_EQ(r.registry.ChosenFormat(), nullptr);
        EXPECT_EQ(image.width, 77);  // out-arguments untouched without a format
        EXPECT_EQ(recorder.messages, Messages{c.message});
    }
}

TEST(ReadImage, ShowErrorsClearIsSilentInRegistryAndFormat) {
    TempDir dir;
    test::WriteFile(dir / "empty.bmp", {});
    // The first byte leads to the BMP reader, which then has to reject the file itself. The empty
    // and missing files fail earlier, in the registry, so both layers are tried for silence.
    test::WriteFile(dir / "bad.bmp", {'B', 'X', 0});
    Registry r;
    platform::ErrorRecorder recorder;
    ImageBuffer image;
    for (const char* name : {"empty.bmp", "bad.bmp", "missing.bmp"})
        EXPECT_EQ(r.registry.ReadImage(dir / name, image, 0), 0) << name;
    EXPECT_TRUE(recorder.messages.empty());
}

TEST(ReadImage, UpperCasedNameReachesLowerCaseFile) {
    TempDir dir;
    const Bytes bmpBytes = SmallBmp(dir);
    ASSERT_EQ(mkdir((dir / "pics").c_str(), 0700), 0);
    test::WriteFile(dir / "pics/left_1.bmp", bmpBytes);
    Registry r;
    ImageBuffer image;
    // The whole path is upper-cased, temporary folder included, so each folder on the way has to
    // be found regardless of case.
    EXPECT_NE(r.registry.ReadImage(platform::UpperAscii(dir / "pics/left_1.bmp"), image, 1), 0);
    EXPECT_EQ(image.width, 2);
}

TEST(WriteImage, UpperCasesTheCallersTextAndWrites) {
    TempDir dir;
    Registry r;
    const uint8_t pixels[4] = {9, 8, 7, 0};
    // Not const, because WriteImage changes the caller's string in place, as the next check but
    // one shows.
    std::string path = dir / "photo.jpg.bmp";
    EXPECT_EQ(r.registry.WriteImage(path, 1, 1, pixels, 24, 1), 0);
    EXPECT_EQ(path, platform::UpperAscii(dir / "photo.jpg.bmp"));
    EXPECT_EQ(r.registry.ChosenFormat(), &r.bmp);  // ".BMP" wins over ".JPG"
    // The folders exist in their own case; the new file takes the name as written.
    EXPECT_EQ(test::ListDir(dir.path()), std::vector<std::string>{"PHOTO.JPG.BMP"});
    // 14 bytes of file header, 40 of info header and one row of 3 bytes padded to 4 make 58.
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
        Registry r;
        platform::ErrorRecorder recorder;
        ImageBuffer image;
        EXPECT_EQ(r.registry.ReadImage(path, image, 1), 1);
        EXPECT_EQ(r.registry.ChosenFormat(), &r.bmp);
        EXPECT_TRUE(recorder.messages.empty());
        EXPECT_EQ(image.width, 2);
    }
    // Writing: the upper-cased name's last component alone picks the writer.
    struct Case { const char* folder; const char* name; int expected; } cases[] = {
        {"shots.bmp.d", "out.jpg", 2}, {"shots.bmp.d", "out.tga", 1}, {"pics.jpg", "out.bmp", 3},
        {"pics.bmp", "out", 0}, {"a.tga.d", "photo.jpg.bmp", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + "/" + c.name);
        // The result is ignored because "shots.bmp.d" occurs in two rows, and the second attempt
        // finds the folder already there.
        mkdir((dir / platform::UpperAscii(c.folder)).c_str(), 0700);
        Registry r;
        CImageFormat* const want[] = {nullptr, &r.tga, &r.jpeg, &r.bmp};
        std::string path = dir / c.folder + "/" + c.name;
        const uint8_t pixels[4] = {9, 8, 7, 0};
        r.registry.WriteImage(path, 1, 1, pixels, 24, 1);
        EXPECT_EQ(r.registry.ChosenFormat(), want[c.expected]);
        // The file holds what its name says: BMP "BM", a JPEG marker, a Targa header without an ID.
        const uint8_t firstByte[] = {0, 0, 0xFF, 'B'};
        if (c.expected) {
            // WriteImage has upper-cased the path, including the temporary folder's part, so it
            // must be resolved before a plain read can find the file.
            const Bytes written = test::ReadFile(platform::ResolveName(path));
            ASSERT_FALSE(written.empty());
            EXPECT_EQ(written[0], firstByte[c.expected]);
        }
    }
}

// The position in the name does not matter: a later test in the fixed order overrides an earlier
// one, so "a.bmp.tga" gives BMP. Reading takes the first hit instead, so "a.tga.jpg" is written as
// JPEG but read as Targa.
TEST(WriteImage, ChoosesByTheLastOfTgaJpgBmpInThatOrder) {
    TempDir dir;
    struct Case { const char* name; int expected; } cases[] = {
        {"a.bmp.tga", 3}, {"a.tga.jpg", 2}, {"a.jpg.tga", 2}, {"a.png", 0},
    };
    for (const auto& c : cases) {
        Registry r;
        CImageFormat* const want[] = {nullptr, &r.tga, &r.jpeg, &r.bmp};
        std::string path = dir / "none/";  // a folder that does not exist: nothing is written
        path += c.name;
        platform::ErrorRecorder recorder;
        const uint8_t pixels[4] = {};
        const int result = r.registry.WriteImage(path, 1, 1, pixels, 24, 0);
        EXPECT_EQ(r.registry.ChosenFormat(), want[c.expected]) << c.name;
        // With a format chosen, the outcome depends on its writer meeting the missing folder, so
        // the result is checked only when none was. That 0 equals a successful write's result, so
        // callers cannot tell the two apart by it.
        if (!c.expected) {
            EXPECT_EQ(result, 0);
        }
    }
}

}  // namespace
}  // namespace vx
