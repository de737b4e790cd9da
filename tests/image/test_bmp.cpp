#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "image/bmp/bmp_format.h"
#include "image/image_buffer.h"
#include "platform/error_box.h"
#include "platform/pixel_block.h"
#include "support/files.h"
#include "support/images.h"
#include "support/limits.h"
#include "support/byte_reads.h"
#include "support/unprivileged.h"

namespace vx {
namespace {

using test::Bmp;
using test::BmpFile;
using test::ByteBuilder;
using test::Bytes;
using test::TempDir;

using test::ReadResult;

ReadResult ReadBmpFile(const std::string& path, bool shown = true) { return test::ReadRecorded(image::ReadBmp, path, shown); }

ReadResult ReadBytes(const Bytes& bytes) { return test::ReadBytesAs(image::ReadBmp, "in.bmp", bytes); }

struct WriteResult {
    bool written = false;
    std::vector<std::string> messages;
};

WriteResult WriteBmpFile(const std::string& path, const image::ImageBuffer& image) {
    platform::ErrorRecorder recorder;
    WriteResult w;
    w.written = image::WriteBmp(path, image.height, image.width, image.pixels.data(), image::ErrorSink::Shown());
    w.messages = recorder.messages;
    return w;
}

// Every byte of the block, padding included, differs from its neighbours.
image::ImageBuffer Pattern(int32_t width, int32_t height) {
    image::ImageBuffer image = test::AllocateImage(width, height);
    const int64_t bytes = image.pixels ? image.stride() * height : 0;
    for (int64_t i = 0; i < bytes; ++i) image.pixels.data()[i] = static_cast<uint8_t>(i * 7 + i / 251);
    return image;
}

using test::BlockOf;

// The block as a reader leaves it: the pixels, with zero padding.
Bytes ClearedBlock(const image::ImageBuffer& image) {
    Bytes bytes = BlockOf(image);
    image::ClearRowPadding(bytes.data(), image.width, image.height);
    return bytes;
}

Bytes Rgb(uint8_t b, uint8_t g, uint8_t r) { return {b, g, r}; }
Bytes PixelAt(const image::ImageBuffer& image, int row, int x) {
    const uint8_t* p = image.row(row) + 3 * x;
    return {p[0], p[1], p[2]};
}

using Messages = std::vector<std::string>;

TEST(BmpRead, EachFailureReportsItsOneMessage) {
    BmpFile depth2planes2;
    depth2planes2.bits = 2;
    depth2planes2.planes = 2;
    BmpFile planes2;
    planes2.planes = 2;
    planes2.pixels = Bytes(4, 0);
    // Depth and planes pass, then the compression is refused: JPEG and PNG data, run-length
    // codes for another depth, bit fields for 24 bits or in an OS/2 header.
    auto compressed = [](unsigned bits, uint32_t compression, uint32_t headerSize = 40) {
        BmpFile s;
        s.bits = bits;
        s.compression = compression;
        s.headerSize = headerSize;
        return Bmp(s);
    };
    BmpFile core16;
    core16.headerSize = 12;
    core16.bits = 16;
    core16.planes = 3;
    BmpFile os2Bits32;
    os2Bits32.headerSize = 64;
    os2Bits32.bits = 32;
    BmpFile corePlanes;
    corePlanes.headerSize = 12;
    corePlanes.planes = 0;
    BmpFile cmap300;
    cmap300.bits = 8;
    cmap300.coloursUsed = 300;
    BmpFile coreOffsetLow;  // the 12-byte header's map is always 256 × 3 bytes
    coreOffsetLow.headerSize = 12;
    coreOffsetLow.bits = 8;
    coreOffsetLow.map = Bytes(768, 1);
    coreOffsetLow.dataOffset = 14 + 12 + 768 - 1;
    BmpFile offsetInHeader;
    offsetInHeader.dataOffset = 50;
    offsetInHeader.pixels = Bytes(8, 0);
    BmpFile shortMap;
    shortMap.bits = 8;
    shortMap.coloursUsed = 4;
    shortMap.map = Bytes(4 * 4 - 1, 0);
    shortMap.dataOffset = 0;  // the file ends inside the map
    BmpFile gap;
    gap.dataOffset = 200;
    Bytes shortGap = Bmp(gap);
    shortGap.resize(120);  // the file ends inside the gap
    BmpFile short24;
    short24.width = 2;
    short24.height = 2;
    short24.pixels = Bytes(10, 0);
    BmpFile short8;
    short8.bits = 8;
    short8.width = 5;
    short8.height = 2;
    short8.coloursUsed = 1;
    short8.map = Bytes(4, 0);
    short8.pixels = Bytes(13, 0);

    const Bytes tooShort = Bytes{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0};
    Bytes notBm = Bmp(BmpFile{});
    notBm[1] = 'A';
    Bytes noSize = Bmp(BmpFile{});
    noSize.resize(16);
    Bytes halfHeader = Bmp(BmpFile{});
    halfHeader.resize(30);

    auto withSize = [](uint32_t size, bool whole) {
        BmpFile s;
        s.headerSize = size;
        Bytes b = Bmp(s);
        if (!whole) b.resize(14 + 4 + 2);
        return b;
    };
    // Sizes above 124 are refused from the size field alone; 16, 52 and 56 once the rest is read.
    Bytes size16Short = withSize(16, true);
    size16Short.resize(14 + 10);

    struct Case {
        const char* what;
        Bytes bytes;
        const char* message;
    } cases[] = {
        {"13 bytes", tooShort, "'in.bmp': JERR_INPUT_EOF while reading BMP header (the file ends at byte 13, inside its header)"},
        {"signature BA", notBm, "JERR_BMP_NOT"},
        {"no header size", noSize, "'in.bmp': JERR_INPUT_EOF (the file ends at byte 16, inside its header)"},
        {"header cut short", halfHeader, "'in.bmp': JERR_INPUT_EOF (the file ends at byte 30, inside its header)"},
        {"header size 8", withSize(8, true), "JERR_BMP_BADHEADER"},
        {"header size 128", withSize(128, false), "JERR_BMP_BADHEADER"},
        {"header size 16", withSize(16, true), "JERR_BMP_BADHEADER"},
        {"header size 52", withSize(52, true), "JERR_BMP_BADHEADER"},
        {"header size 56", withSize(56, true), "JERR_BMP_BADHEADER"},
        {"header size 16 cut short", size16Short, "'in.bmp': JERR_INPUT_EOF (the file ends at byte 24, inside its header)"},
        {"2 bits, 2 planes", Bmp(depth2planes2), "JERR_BMP_BADDEPTH"},
        {"2 planes", Bmp(planes2), "JERR_BMP_BADPLANES"},
        {"JPEG data", compressed(24, 4), "JERR_BMP_COMPRESSED"},
        {"PNG data", compressed(32, 5), "JERR_BMP_COMPRESSED"},
        {"RLE8 codes, 24 bits", compressed(24, 1), "JERR_BMP_COMPRESSED"},
        {"RLE4 codes, 8 bits", compressed(8, 2), "JERR_BMP_COMPRESSED"},
        {"bit fields, 24 bits", compressed(24, 3), "JERR_BMP_COMPRESSED"},
        {"bit fields, 8 bits, 124-byte header", compressed(8, 3, 124), "JERR_BMP_COMPRESSED"},
        {"OS/2 Huffman code 3, 1 bit", compressed(1, 3, 64), "JERR_BMP_COMPRESSED"},
        {"12-byte header, 16 bits, 3 planes", Bmp(core16), "JERR_BMP_BADDEPTH"},
        {"64-byte header, 32 bits", Bmp(os2Bits32), "JERR_BMP_BADDEPTH"},
        {"12-byte header, 0 planes", Bmp(corePlanes), "JERR_BMP_BADPLANES"},
        {"300 colours", Bmp(cmap300), "JERR_BMP_BADCMAP"},
        {"offset inside the 12-byte map", Bmp(coreOffsetLow), "JERR_BMP_BADHEADER"},
        {"offset inside the header", Bmp(offsetInHeader), "JERR_BMP_BADHEADER"},
        {"file ends in the map", Bmp(shortMap), "'in.bmp': JERR_INPUT_EOF (the file ends at byte 69, inside its colour map)"},
        {"file ends in the gap", shortGap,
         "'in.bmp': JERR_INPUT_EOF (the file ends at byte 120, before its pixel data at byte 200)"},
        {"24-bit area short", Bmp(short24), "'in.bmp': Read 10 of 16 (the file ends at byte 64, inside its pixel data)"},
        {"8-bit area short", Bmp(short8), "'in.bmp': Read 13 of 16 (the file ends at byte 71, inside its pixel data)"},
    };
    for (const auto& c : cases) {
        const ReadResult r = ReadBytes(c.bytes);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_FALSE(r.image.pixels) << c.what;
        // The message the format names first; what follows it tells which file and why. A file cut
        // short is named first, then what its headers promised and where the file ends.
        ASSERT_EQ(r.messages.size(), 1u) << c.what;
        EXPECT_EQ(r.messages[0].rfind(c.message, 0), 0u) << r.messages[0];
    }
    // A refused pixel format names the file and what its header says.
    const ReadResult r = ReadBytes(Bmp(depth2planes2));
    EXPECT_EQ(r.messages, Messages{"JERR_BMP_BADDEPTH: 'in.bmp' has 2 bits per pixel, 2 planes, compression 0"});
}

TEST(BmpRead, MissingFileAndLongPathAreReportedWhole) {
    TempDir dir;
    const std::string path = dir / (std::string(300, 'x') + ".bmp");
    const ReadResult r = ReadBmpFile(path);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.messages, Messages{"couldn't open '" + path + "': File name too long"});
}

TEST(BmpRead, ShowErrorsClearIsSilent) {
    TempDir dir;
    test::WriteFile(dir / "bad.bmp", {'B', 'X'});
    const long before = platform::ErrorReportCount();
    const ReadResult r = ReadBmpFile(dir / "bad.bmp", 0);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.messages.empty());
    EXPECT_EQ(platform::ErrorReportCount(), before + 1);  // counted, not shown
}

TEST(BmpRead, AllocationFailuresNameTheirBlock) {
    BmpFile bmp24;
    bmp24.width = 2;
    bmp24.pixels = Bytes(8, 0);
    BmpFile bmp8;
    bmp8.bits = 8;
    bmp8.width = 2;
    bmp8.coloursUsed = 1;
    bmp8.map = Bytes(4, 0);
    bmp8.pixels = Bytes(4, 0);
    // The 24-bit reader has one block only, the final image, so its failure names that block.
    struct Case {
        BmpFile file;
        int failing;
        const char* message;
    } cases[] = {
        {bmp24, 1, "Insufficient memory for bmp24 image"},
        {bmp8, 1, "Insufficient memory for bmp image"},
        {bmp8, 2, "Insufficient memory for bmp8 image"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        test::WriteFile(dir / "in.bmp", Bmp(c.file));
        platform::FailPixelAllocationForTest(c.failing);
        const ReadResult r = ReadBmpFile(dir / "in.bmp");
        platform::FailPixelAllocationForTest(0);
        EXPECT_FALSE(r.ok) << c.message;
        EXPECT_EQ(r.messages, Messages{c.message});
    }
}

TEST(BmpRead, SizesThatCannotBeHeldAreRefusedBeforeAllocating) {
    struct Case {
        uint32_t headerSize;
        int32_t width, height;
        unsigned bits;
        const char* message;
    } cases[] = {
        {40, -1, 1, 24, "BMP image size -1 x 1 not supported"},
        {40, 40000, -40000, 24, "BMP image size 40000 x 40000 not supported"},  // top-down rows
        {40, 40000, 40000, 24, "BMP image size 40000 x 40000 not supported"},
        {40, 40000, 40000, 8, "BMP image size 40000 x 40000 not supported"},  // the output block is too big
        {40, INT32_MIN, INT32_MIN, 24, "BMP image size -2147483648 x -2147483648 not supported"},
        {12, 65535, 65535, 24, "BMP image size 65535 x 65535 not supported"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        BmpFile s;
        s.headerSize = c.headerSize;
        s.width = c.width;
        s.height = c.height;
        s.bits = c.bits;
        if (c.bits == 8) s.map = Bytes(c.headerSize == 12 ? 768 : 1024, 0);
        test::WriteFile(dir / "in.bmp", Bmp(s));
        platform::FailPixelAllocationForTest(1);  // any allocation would report a memory message instead
        const ReadResult r = ReadBmpFile(dir / "in.bmp");
        platform::FailPixelAllocationForTest(0);
        EXPECT_FALSE(r.ok) << c.message;
        EXPECT_EQ(r.messages, Messages{c.message});
    }
}

TEST(BmpRead, ZeroWidthOrHeightIsAnEmptyImage) {
    for (auto [w, h, bits] : {std::tuple{0, 5, 24u}, {5, 0, 24u}, {0, 3, 8u}, {3, 0, 8u}}) {
        BmpFile s;
        s.width = w;
        s.height = h;
        s.bits = bits;
        if (bits == 8) s.map = Bytes(1024, 0);
        const ReadResult r = ReadBytes(Bmp(s));
        EXPECT_TRUE(r.ok) << w << "x" << h;
        EXPECT_TRUE(r.messages.empty());
        EXPECT_EQ(r.image.width, w);
        EXPECT_EQ(r.image.height, h);
        EXPECT_TRUE(r.image.pixels);
    }
}

TEST(BmpRoundTrip, KeepsSizeBytesAndRowOrder) {
    const int widths[] = {1, 2, 3, 4, 5, 101};
    const int heights[] = {1, 2, 3, 7};
    TempDir dir;
    auto check = [&](int w, int h) {
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        const image::ImageBuffer image = Pattern(w, h);
        const std::string path = dir / "rt.bmp";
        const WriteResult wr = WriteBmpFile(path, image);
        ASSERT_TRUE(wr.written);
        EXPECT_TRUE(wr.messages.empty());
        const Bytes file = test::ReadFile(path);
        const int64_t stride = image::RowStride(w);
        ASSERT_EQ(static_cast<int64_t>(file.size()), 54 + h * stride);
        // The file starts with the bottom row, padding included.
        EXPECT_TRUE(std::equal(file.begin() + 54, file.begin() + 54 + stride, image.row(h - 1)));
        EXPECT_TRUE(std::equal(file.end() - stride, file.end(), image.row(0)));

        const ReadResult r = ReadBmpFile(path);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.image.width, w);
        EXPECT_EQ(r.image.height, h);
        EXPECT_EQ(r.image.bitsPerPixel, 24);
        EXPECT_EQ(BlockOf(r.image), ClearedBlock(image));
    };
    for (int w : widths)
        for (int h : heights) check(w, h);
    check(7, 2500);  // more rows than one vectored read or write takes
    check(1000, 600);
}

TEST(BmpRoundTrip, EmptyImagesAreWrittenAsHeadersOnly) {
    TempDir dir;
    for (auto [w, h] : {std::pair{0, 4}, {4, 0}}) {
        const image::ImageBuffer image = Pattern(w, h);
        ASSERT_TRUE(WriteBmpFile(dir / "e.bmp", image).written);
        EXPECT_EQ(test::ReadFile(dir / "e.bmp").size(), 54u);
        const ReadResult r = ReadBmpFile(dir / "e.bmp");
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.image.width, w);
        EXPECT_EQ(r.image.height, h);
    }
}

TEST(BmpWrite, OneByOneIsA58ByteFileWithExactHeaders) {
    TempDir dir;
    image::ImageBuffer image = Pattern(1, 1);
    std::copy_n(Bytes{0x10, 0x20, 0x30, 0x99}.begin(), 4, image.pixels.data());
    ASSERT_TRUE(WriteBmpFile(dir / "one.bmp", image).written);
    const Bytes expected = ByteBuilder()
                               .u8('B').u8('M').le32(58).le16(0).le16(0).le32(54)
                               .le32(40).le32(1).le32(1).le16(1).le16(24).le32(0).le32(0).le32(0).le32(0)
                               .le32(0).le32(0)
                               .u8(0x10).u8(0x20).u8(0x30).u8(0x99)
                               .bytes;
    EXPECT_EQ(test::ReadFile(dir / "one.bmp"), expected);
}

TEST(BmpWrite, ImageWithoutPixelsIsRefusedAndNothingCreated) {
    TempDir dir;
    const WriteResult w = WriteBmpFile(dir / "p.bmp", image::ImageBuffer::Placeholder());
    EXPECT_FALSE(w.written);
    EXPECT_EQ(w.messages, Messages{"JERR_FILE_WRITE: '" + (dir / "p.bmp") + "': no pixels to write"});
    EXPECT_TRUE(test::ListDir(dir.path()).empty());
}

TEST(BmpWrite, NegativeSizeIsRefused) {
    TempDir dir;
    platform::ErrorRecorder recorder;
    const uint8_t pixel[4] = {};
    EXPECT_FALSE(image::WriteBmp(dir / "n.bmp", -1, 1, pixel, image::ErrorSink::Shown()));
    EXPECT_EQ(recorder.messages, Messages{"BMP image size 1 x -1 not supported"});
    EXPECT_TRUE(test::ListDir(dir.path()).empty());
}

TEST(BmpRead8, ColourMapsOfEachHeader) {
    // Two rows of width 3: file rows of 4 bytes, buffer rows of 12; the first file row is the bottom.
    const Bytes indexes = {0, 1, 2, 0xAA, 2, 1, 0, 0xBB};
    Bytes map3, map4;
    for (int i = 0; i < 256; ++i) {
        const Bytes entry = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i ^ 0x5A)};
        map3.insert(map3.end(), entry.begin(), entry.end());
        map4.insert(map4.end(), entry.begin(), entry.end());
        map4.push_back(0x77);
    }
    auto colour = [](int i) { return Rgb(i, 255 - i, i ^ 0x5A); };
    BmpFile core;
    core.headerSize = 12;
    core.map = map3;
    BmpFile info;
    info.map = map4;  // colours used 0: 256 entries
    BmpFile os2 = info;
    os2.headerSize = 64;
    BmpFile withGap = info;
    withGap.dataOffset = 14 + 40 + 1024 + 9;
    for (BmpFile s : {core, info, os2, withGap}) {
        SCOPED_TRACE(s.headerSize);
        s.bits = 8;
        s.width = 3;
        s.height = 2;
        s.pixels = indexes;
        const ReadResult r = ReadBytes(Bmp(s));
        ASSERT_TRUE(r.ok);
        EXPECT_TRUE(r.messages.empty());
        EXPECT_EQ(r.image.bitsPerPixel, 24);
        EXPECT_EQ(PixelAt(r.image, 1, 0), colour(0));
        EXPECT_EQ(PixelAt(r.image, 1, 2), colour(2));
        EXPECT_EQ(PixelAt(r.image, 0, 0), colour(2));
        EXPECT_EQ(PixelAt(r.image, 0, 2), colour(0));
    }
}

TEST(BmpRead24, FirstFileRowBecomesLastBufferRowAndPaddingIsCleared) {
    BmpFile s;
    s.width = 1;
    s.height = 3;
    s.pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const ReadResult r = ReadBytes(Bmp(s));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(BlockOf(r.image), (Bytes{9, 10, 11, 0, 5, 6, 7, 0, 1, 2, 3, 0}));
}

// A FIFO (or a device) would hold an open until a writer came: it is refused without waiting.
TEST(BmpRead24, RefusesAPipeWithoutWaiting) {
    TempDir dir;
    const std::string fifo = dir / "pipe.bmp";
    const test::ScopedFifo pipe(fifo);
    for (const std::string& path : {fifo, std::string("/dev/null")}) {
        const ReadResult r = ReadBmpFile(path);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.messages, std::vector<std::string>{"'" + path + "' is not a regular file"});
    }
}

}  // namespace
}  // namespace vx
