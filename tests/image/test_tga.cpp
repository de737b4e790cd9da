#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <random>

#include "image/image_buffer.h"
#include "image/tga/tga_decode.h"
#include "image/tga/tga_format.h"
#include "platform/error_box.h"
#include "support/files.h"
#include "support/byte_reads.h"
#include "support/limits.h"
#include "support/unprivileged.h"

namespace vx {
namespace {

using test::ByteBuilder;
using test::Bytes;
using test::TempDir;
using test::TgaFile;
using test::TgaHeader;
using Pixel = std::array<uint8_t, 3>;  // blue, green, red as the buffer holds them

struct ReadResult {
    bool ok = false;
    int32_t height = -1, width = -1, bits = -1;
    platform::PixelBlock pixels;
    std::vector<std::string> messages;

    Pixel At(int x, int y) const {
        const uint8_t* p = pixels.data() + image::RowStride(width) * y + 3 * x;
        return {p[0], p[1], p[2]};
    }
};

ReadResult FromRead(test::ReadResult read) {
    image::ImageBuffer& image = read.image;
    return {read.ok, image.height, image.width, image.bitsPerPixel, std::move(image.pixels),
            std::move(read.messages)};
}

ReadResult ReadPath(const std::string& path, bool shown = true) {
    return FromRead(test::ReadRecorded(image::ReadTga, path, shown));
}

ReadResult ReadBytes(const Bytes& bytes) { return FromRead(test::ReadBytesAs(image::ReadTga, "IN.TGA", bytes)); }

// The pixels of a successful read, row by row, top row first.
std::vector<Pixel> AllPixels(const ReadResult& r) {
    std::vector<Pixel> out;
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x) out.push_back(r.At(x, y));
    return out;
}

// A file whose data ends early still reads, and says so.
const std::string kEndsEarly = "'IN.TGA' ends before its pixels do (the missing pixels repeat the last one)";

void ExpectPixels(const Bytes& file, int width, int height, const std::vector<Pixel>& expected,
                  bool endsEarly = false) {
    const ReadResult r = ReadBytes(file);
    ASSERT_TRUE(r.ok) << (r.messages.empty() ? "" : r.messages[0]);
    if (endsEarly) {
        EXPECT_EQ(r.messages, std::vector<std::string>{kEndsEarly});
    } else {
        EXPECT_TRUE(r.messages.empty()) << (r.messages.empty() ? "" : r.messages[0]);
    }
    EXPECT_EQ(r.width, width);
    EXPECT_EQ(r.height, height);
    EXPECT_EQ(r.bits, 24);
    EXPECT_EQ(AllPixels(r), expected);
}

Bytes Map24(std::initializer_list<Pixel> entries) {
    ByteBuilder b;
    for (const Pixel& p : entries) b.u8(p[0]).u8(p[1]).u8(p[2]);
    return b.bytes;
}

// --- failures ---

TEST(TgaRead, EveryRefusalReportsItsOneMessage) {
    const Bytes pixel = {1, 2, 3};
    struct Case {
        const char* what;
        Bytes file;
        const char* message;
    };
    auto mapped = [](TgaFile h) {
        h.type = 1;
        h.bits = 8;
        h.mapType = 1;
        if (!h.mapLength) h.mapLength = 2;
        if (!h.mapBits) h.mapBits = 24;
        return h;
    };
    TgaFile longMap = mapped({});
    longMap.mapLength = 257;
    TgaFile firstOne = mapped({});
    firstOne.firstEntry = 1;
    TgaFile map16 = mapped({});
    map16.mapBits = 16;
    TgaFile map32 = mapped({});
    map32.mapBits = 32;
    TgaFile trueColourBadMap;
    trueColourBadMap.mapLength = 2;
    trueColourBadMap.mapBits = 16;
    const Case cases[] = {
        {"17 header bytes", Bytes(17, 0), "JERR_INPUT_EOF while reading TGA header"},
        {"empty file", Bytes{}, "JERR_INPUT_EOF while reading TGA header"},
        {"colour-map type 2", TgaHeader({.mapType = 2}).append(pixel).bytes, "JERR_TGA_BADPARMS"},
        {"pixel size 40", TgaHeader({.bits = 40}).append(pixel).bytes, "JERR_TGA_BADPARMS"},
        {"pixel size 12", TgaHeader({.bits = 12}).append(pixel).bytes, "JERR_TGA_BADPARMS"},
        {"pixel size 0", TgaHeader({.bits = 0}).append(pixel).bytes, "JERR_TGA_BADPARMS"},
        {"descriptor bit 6", TgaHeader({.descriptor = 0x60}).append(pixel).bytes, "JERR_TGA_BADPARMS"},
        {"descriptor bit 7", TgaHeader({.descriptor = 0x80}).append(pixel).bytes, "JERR_TGA_BADPARMS"},
        {"type 0", TgaHeader({.type = 0}).append(pixel).bytes, "JERR_TGA_BADPARMS"},
        {"type 32", TgaHeader({.type = 32}).append(pixel).bytes, "JERR_TGA_BADPARMS"},
        {"type 8", TgaHeader({.type = 8}).append(pixel).bytes, "JERR_TGA_BADPARMS"},
        {"true colour, 8 bits", TgaHeader({.bits = 8}).append(pixel).bytes, "JERR_TGA_BADPARMS"},
        {"grey, 24 bits", TgaHeader({.type = 3}).append(pixel).bytes, "JERR_TGA_BADPARMS"},
        {"mapped, 16 bits", TgaHeader({.type = 1, .bits = 16, .mapType = 1, .mapLength = 1, .mapBits = 24}).bytes,
         "JERR_TGA_BADPARMS"},
        {"mapped without colour-map type 1", TgaHeader({.type = 1, .bits = 8, .mapLength = 1, .mapBits = 24}).bytes,
         "JERR_TGA_BADPARMS"},
        {"colour-map type 1, map length 0", TgaHeader({.mapType = 1}).append(pixel).bytes, "JERR_TGA_BADPARMS"},
        {"257 map entries", TgaHeader(longMap).fill(257 * 3, 0).u8(0).bytes, "JERR_TGA_BADCMAP"},
        {"first map entry 1", TgaHeader(firstOne).fill(6, 0).u8(0).bytes, "JERR_TGA_BADCMAP"},
        {"16-bit map entries", TgaHeader(map16).fill(4, 0).u8(0).bytes, "JERR_TGA_BADCMAP"},
        {"32-bit map entries", TgaHeader(map32).fill(8, 0).u8(0).bytes, "JERR_TGA_BADCMAP"},
        {"true colour, 16-bit map", TgaHeader(trueColourBadMap).fill(4, 0).append(pixel).bytes, "JERR_TGA_BADCMAP"},
    };
    for (const Case& c : cases) {
        const ReadResult r = ReadBytes(c.file);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_FALSE(r.pixels) << c.what;
        EXPECT_EQ(r.messages, std::vector<std::string>{c.message}) << c.what;
    }
}

TEST(TgaRead, MissingFileNamesThePathInFull) {
    TempDir dir;
    const std::string path = dir / (std::string(300, 'n') + "/" + std::string(200, 'm') + ".TGA");
    const ReadResult r = ReadPath(path);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.messages, std::vector<std::string>{"couldn't open '" + path + "': File name too long"});
}

TEST(TgaRead, BlockOverTheSizeLimitIsRefusedBeforeAllocating) {
    // 65535 pixels make a 196608-byte row; 10923 rows pass 2^31 - 1 bytes.
    TempDir dir;
    const std::string path = dir / "HUGE.TGA";
    test::WriteFile(path, TgaHeader({.width = 65535, .height = 10923}).append({1, 2, 3}).bytes);
    platform::FailPixelAllocationForTest(1);  // would turn a refused size into the allocation message
    const ReadResult r = ReadPath(path);
    platform::FailPixelAllocationForTest(0);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.messages, std::vector<std::string>{"'" + path + "' is too large: 65535 x 10923 pixels"});
}

TEST(TgaRead, AllocationFailureIsReported) {
    TempDir dir;
    const std::string path = dir / "A.TGA";
    test::WriteFile(path, TgaHeader({}).append({1, 2, 3}).bytes);
    platform::FailPixelAllocationForTest(1);
    const ReadResult r = ReadPath(path);
    platform::FailPixelAllocationForTest(0);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.messages, std::vector<std::string>{"memory allocation error: '" + path + "' needs 1 x 1 pixels (0.0 MB)"});
}

TEST(TgaRead, SilentWhenErrorsAreOff) {
    TempDir dir;
    const long before = platform::ErrorReportCount();
    const ReadResult r = ReadPath(dir / "NONE.TGA", 0);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.messages.empty());
    EXPECT_EQ(platform::ErrorReportCount(), before + 1);
}

// --- pixel encodings ---

TEST(TgaRead, RowOrderFollowsDescriptorBit5) {
    const Pixel a{1, 2, 3}, b{4, 5, 6};
    const Bytes rows = {1, 2, 3, 4, 5, 6};
    ExpectPixels(TgaHeader({.height = 2, .descriptor = 0x20}).append(rows).bytes, 1, 2, {a, b});
    ExpectPixels(TgaHeader({.height = 2, .descriptor = 0x00}).append(rows).bytes, 1, 2, {b, a});
    // Bits 0 to 4 carry no meaning here.
    ExpectPixels(TgaHeader({.height = 2, .descriptor = 0x3F}).append(rows).bytes, 1, 2, {a, b});
}

TEST(TgaRead, SixteenBitWordsWidenEachChannel) {
    struct Case {
        unsigned word;
        Pixel expected;
    } cases[] = {
        {0x001F, {255, 0, 0}}, {0x03E0, {0, 255, 0}}, {0x7C00, {0, 0, 255}}, {0x7FFF, {255, 255, 255}},
        {0xFFFF, {255, 255, 255}}, {0x8000, {0, 0, 0}}, {0x801F, {255, 0, 0}}, {0x0421, {8, 8, 8}},
    };
    for (unsigned bits : {15u, 16u}) {
        ByteBuilder file = TgaHeader({.bits = bits, .width = static_cast<unsigned>(std::size(cases))});
        std::vector<Pixel> expected;
        for (const Case& c : cases) {
            file.le16(c.word);
            expected.push_back(c.expected);
        }
        ExpectPixels(file.bytes, static_cast<int>(std::size(cases)), 1, expected);
    }
    // Every 5-bit value, rounded (3, 7, 24 and 28 are where BMP's rule gives other bytes).
    const uint8_t widened[32] = {0,   8,   16,  25,  33,  41,  49,  58,  66,  74,  82,  90,  99,  107, 115, 123,
                                 132, 140, 148, 156, 165, 173, 181, 189, 197, 206, 214, 222, 230, 239, 247, 255};
    ByteBuilder ramp = TgaHeader({.bits = 16, .width = 32});
    std::vector<Pixel> expected;
    for (unsigned v = 0; v < 32; ++v) {
        ramp.le16(v | (v << 5) | (v << 10));
        expected.push_back({widened[v], widened[v], widened[v]});
    }
    ExpectPixels(ramp.bytes, 32, 1, expected);
}

TEST(TgaRead, ThirtyTwoBitPixelsDropTheFourthByte) {
    ExpectPixels(TgaHeader({.bits = 32, .width = 2}).append({1, 2, 3, 99, 4, 5, 6, 77}).bytes, 2, 1,
                 {{1, 2, 3}, {4, 5, 6}});
}

TEST(TgaRead, GreyByteFillsAllThreeChannels) {
    ExpectPixels(TgaHeader({.type = 3, .bits = 8, .width = 3}).append({0, 0x80, 0xFF}).bytes, 3, 1,
                 {{0, 0, 0}, {0x80, 0x80, 0x80}, {0xFF, 0xFF, 0xFF}});
}

TEST(TgaRead, MappedPixelsLookUpTheMapAndIndexesPastItAreBlack) {
    // Entries are stored blue, green, red.
    const Bytes map = Map24({{10, 20, 30}, {40, 50, 60}});
    const Bytes file =
        TgaHeader({.type = 1, .bits = 8, .width = 4, .mapType = 1, .mapLength = 2, .mapBits = 24, .idLength = 3})
            .append({'I', 'D', '!'})
            .append(map)
            .append({1, 0, 2, 255})
            .bytes;
    ExpectPixels(file, 4, 1, {{40, 50, 60}, {10, 20, 30}, {0, 0, 0}, {0, 0, 0}});
}

TEST(TgaRead, TrueColourFileWithAColourMapSkipsIt) {
    const Bytes file = TgaHeader({.width = 2, .mapType = 1, .mapLength = 2, .mapBits = 24})
                           .append(Map24({{9, 9, 9}, {8, 8, 8}}))
                           .append({1, 2, 3, 4, 5, 6})
                           .bytes;
    ExpectPixels(file, 2, 1, {{1, 2, 3}, {4, 5, 6}});
}

TEST(TgaRead, PaddingBytesAreCleared) {
    const ReadResult r = ReadBytes(TgaHeader({.height = 2}).append({1, 2, 3, 4, 5, 6}).bytes);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.pixels.size(), 8u);
    EXPECT_EQ(Bytes(r.pixels.data(), r.pixels.data() + 8), (Bytes{1, 2, 3, 0, 4, 5, 6, 0}));
}

// --- run-length encoding ---

TEST(TgaRead, RunAndLiteralPackets) {
    const Pixel a{1, 2, 3}, b{4, 5, 6}, c{7, 8, 9}, d{10, 11, 12};
    ExpectPixels(TgaHeader({.type = 10, .width = 7}).u8(0x83).append({1, 2, 3}).u8(0x02).append({4, 5, 6, 7, 8, 9, 10, 11, 12}).bytes,
                 7, 1, {a, a, a, a, b, c, d});
}

TEST(TgaRead, PacketsCarryAcrossRows) {
    const Pixel a{1, 2, 3}, b{4, 5, 6}, c{7, 8, 9}, d{10, 11, 12};
    // A run that starts two pixels before the end of row 0, and a literal packet split by the
    // row boundary.
    const Bytes file = TgaHeader({.type = 10, .width = 3, .height = 3})
                           .u8(0x00).append({1, 2, 3})
                           .u8(0x83).append({4, 5, 6})
                           .u8(0x03).append({7, 8, 9, 10, 11, 12, 7, 8, 9, 7, 8, 9})
                           .bytes;
    ExpectPixels(file, 3, 3, {a, b, b, b, b, c, d, c, c});
}

TEST(TgaRead, RunLengthEncodingOfEveryKind) {
    // Mapped, 16-bit and grey images run-length encoded; the repeated pixel is decoded the same way.
    ExpectPixels(TgaHeader({.type = 9, .bits = 8, .width = 4, .mapType = 1, .mapLength = 2, .mapBits = 24})
                     .append(Map24({{10, 20, 30}, {40, 50, 60}}))
                     .u8(0x82).u8(1).u8(0x00).u8(0)
                     .bytes,
                 4, 1, {{40, 50, 60}, {40, 50, 60}, {40, 50, 60}, {10, 20, 30}});
    ExpectPixels(TgaHeader({.type = 10, .bits = 16, .width = 3}).u8(0x81).le16(0x001F).u8(0x00).le16(0x7C00).bytes, 3, 1,
                 {{255, 0, 0}, {255, 0, 0}, {0, 0, 255}});
    ExpectPixels(TgaHeader({.type = 11, .bits = 8, .width = 3}).u8(0x01).u8(7).u8(9).u8(0x80).u8(5).bytes, 3, 1,
                 {{7, 7, 7}, {9, 9, 9}, {5, 5, 5}});
    ExpectPixels(TgaHeader({.type = 10, .bits = 32, .width = 3}).u8(0x82).append({1, 2, 3, 4}).bytes, 3, 1,
                 {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}});
}

// --- data ending early ---

TEST(TgaRead, DataEndingEarlyRepeatsTheLastPixel) {
    const Pixel zero{0, 0, 0}, a{1, 2, 3}, b{4, 5, 6};
    struct Case {
        const char* what;
        int width;
        Bytes file;
        std::vector<Pixel> expected;
    } cases[] = {
        {"raw, whole pixels", 2, TgaHeader({.width = 2, .height = 2}).append({1, 2, 3, 4, 5, 6}).bytes, {a, b, b, b}},
        // A pixel cut short at the very end is dropped.
        {"raw, partial pixel", 2, TgaHeader({.width = 2, .height = 2}).append({1, 2, 3, 4, 5, 6, 7, 8}).bytes, {a, b, b, b}},
        {"raw, no data", 2, TgaHeader({.width = 2, .height = 2}).bytes, {zero, zero, zero, zero}},
        {"RLE, literal cut short", 2,
         TgaHeader({.type = 10, .width = 2, .height = 2}).u8(0x03).append({1, 2, 3, 4, 5, 6, 9}).bytes,
         {a, b, b, b}},
        {"RLE, packet header missing", 2, TgaHeader({.type = 10, .width = 2, .height = 2}).u8(0x00).append({1, 2, 3}).bytes,
         {a, a, a, a}},
        {"RLE, run pixel missing", 2,
         TgaHeader({.type = 10, .width = 2, .height = 2}).u8(0x00).append({4, 5, 6}).u8(0x85).bytes,
         {b, b, b, b}},
        {"16-bit, odd byte at the end", 3, TgaHeader({.bits = 16, .width = 3}).le16(0x001F).u8(0xFF).bytes,
         {{255, 0, 0}, {255, 0, 0}, {255, 0, 0}}},
        // The zero pixel is index 0: its map entry, not black.
        {"mapped, no data", 2,
         TgaHeader({.type = 1, .bits = 8, .width = 2, .mapType = 1, .mapLength = 1, .mapBits = 24}).append({7, 8, 9}).bytes,
         {{7, 8, 9}, {7, 8, 9}}},
        {"file ends inside the image ID", 2, TgaHeader({.width = 2, .idLength = 10}).append({1, 2, 3}).bytes, {zero, zero}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectPixels(c.file, c.width, static_cast<int>(c.expected.size()) / c.width, c.expected, true);
    }
    // Data that ends exactly with the last pixel is whole: nothing to report.
    ExpectPixels(TgaHeader({.width = 2, .height = 1}).append({1, 2, 3, 4, 5, 6}).bytes, 2, 1, {a, b});
    ExpectPixels(TgaHeader({.type = 10, .width = 2, .height = 1}).u8(0x81).append({1, 2, 3}).bytes, 2, 1, {a, a});
}

TEST(TgaRead, TinyFileClaimingTheLargestImageDecodes) {
    // 65535 x 10922 is the largest such image whose block fits the size limit (2 GiB); once the
    // data ends every remaining pixel repeats the last one read.
    const test::ScopedPixelLimit limit(int64_t{1} << 40);
    TempDir dir;
    const std::string path = dir / "BIG.TGA";
    test::WriteFile(path, TgaHeader({.type = 10, .width = 65535, .height = 10922, .descriptor = 0})
                              .u8(0x01).append({1, 2, 3, 4, 5, 6})
                              .u8(0x81).append({7, 8, 9})
                              .bytes);
    const ReadResult r = ReadPath(path);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.messages, std::vector<std::string>{"'" + path + "' ends before its pixels do (the missing pixels repeat the last one)"});
    EXPECT_EQ(r.width, 65535);
    EXPECT_EQ(r.height, 10922);
    const int last = 10921;
    // Bottom-up: the file's first row is the buffer's last.
    EXPECT_EQ(r.At(0, last), (Pixel{1, 2, 3}));
    EXPECT_EQ(r.At(1, last), (Pixel{4, 5, 6}));
    EXPECT_EQ(r.At(2, last), (Pixel{7, 8, 9}));
    EXPECT_EQ(r.At(3, last), (Pixel{7, 8, 9}));
    EXPECT_EQ(r.At(65534, last), (Pixel{7, 8, 9}));
    EXPECT_EQ(r.At(0, last - 1), (Pixel{7, 8, 9}));
    EXPECT_EQ(r.At(31000, 5000), (Pixel{7, 8, 9}));
    EXPECT_EQ(r.At(65534, 0), (Pixel{7, 8, 9}));
    EXPECT_EQ(r.At(0, 0), (Pixel{7, 8, 9}));
}

// The reference the span fetches are held to: the file's pixels one at a time, in the plainest
// form, over a byte reader of its own.
struct OnePixelAtATime {
    image::tga::ByteReader reader;
    int bytesPerPixel = 0;
    int32_t repeatCount = 0;
    int32_t literalCount = 0;
    uint8_t pixel[4] = {};
    bool ended = false;

    // Reads one whole pixel into the value; a pixel cut short by the end of the file is dropped,
    // the value stays and the data counts as ended.
    bool ReadOnePixel() {
        if (ended) return false;
        const size_t bpp = static_cast<size_t>(bytesPerPixel);
        if (reader.Fill(bpp) < bpp) {
            ended = true;
            return false;
        }
        std::memcpy(pixel, reader.Data(), bpp);
        reader.Consume(bpp);
        return true;
    }

    // Loads the next pixel into the value. For packets, the counts are taken after the packet's
    // first pixel; a packet header missing at the end of the file counts as a run.
    void Fetch(bool rle) {
        if (!rle) {
            ReadOnePixel();
            return;
        }
        if (repeatCount > 0) {
            --repeatCount;
            return;
        }
        if (--literalCount < 0) {
            int h = ended ? -1 : reader.ReadByte();
            if (h < 0) {
                ended = true;
                h = 0xFF;
            }
            if (h & 0x80) {
                repeatCount = h & 0x7F;
                literalCount = 0;
            } else {
                literalCount = h & 0x7F;
            }
        }
        ReadOnePixel();
    }
};

// The span fetches must give exactly the pixels of one single-pixel fetch after another.
TEST(TgaPixelSources, SpansMatchSinglePixelFetches) {
    TempDir dir;
    std::mt19937 rng(12345);
    for (int round = 0; round < 300; ++round) {
        const int bpp = 1 + static_cast<int>(rng() % 4);
        const bool rle = rng() % 3 != 0;
        Bytes data;
        const size_t length = rng() % 400;
        for (size_t i = 0; i < length; ++i) {
            // Mostly small packet headers, so both packet kinds and ends inside them all occur.
            const unsigned v = rng();
            data.push_back(static_cast<uint8_t>(rle && (v & 0x100) ? (v & 0x87) : v));
        }
        const std::string path = dir / "S.BIN";
        test::WriteFile(path, data);
        const int total = 1 + static_cast<int>(rng() % 700);

        auto one = [&] {
            OnePixelAtATime reference;
            reference.bytesPerPixel = bpp;
            EXPECT_TRUE(reference.reader.Open(std::fopen(path.c_str(), "rb")));
            std::vector<std::array<uint8_t, 4>> out;
            while (static_cast<int>(out.size()) < total) {
                reference.Fetch(rle);
                std::array<uint8_t, 4> p{};
                std::memcpy(p.data(), reference.pixel, 4);
                out.push_back(p);
            }
            return out;
        };
        auto spans = [&] {
            image::tga::ByteReader reader;
            EXPECT_TRUE(reader.Open(std::fopen(path.c_str(), "rb")));
            image::tga::PixelSource source(reader, bpp, rle);
            std::vector<std::array<uint8_t, 4>> out;
            std::mt19937 sizes(static_cast<unsigned>(round));
            while (static_cast<int>(out.size()) < total) {
                const int left = total - static_cast<int>(out.size());
                const image::tga::Span span = source.Fetch(1 + static_cast<int>(sizes() % static_cast<unsigned>(left)));
                EXPECT_GE(span.count, 1);
                for (int i = 0; i < span.count; ++i) {
                    std::array<uint8_t, 4> p{};
                    std::memcpy(p.data(), span.data + (span.repeated ? 0 : i * bpp), static_cast<size_t>(bpp));
                    out.push_back(p);
                }
                if (!span.repeated) {
                    // The last pixel follows the last pixel handed out.
                    EXPECT_EQ(std::memcmp(source.LastPixel(), out.back().data(), static_cast<size_t>(bpp)), 0);
                }
            }
            return out;
        };
        ASSERT_EQ(spans(), one()) << "round " << round << " bpp " << bpp << " rle " << rle;
    }
}

// --- writing ---

TEST(TgaWrite, RoundTripsAndWritesTheFixedHeader) {
    TempDir dir;
    const int width = 3, height = 2;
    const int64_t stride = image::RowStride(width);
    std::vector<uint8_t> block(static_cast<size_t>(stride * height), 0xEE);
    for (int y = 0; y < height; ++y)
        for (int i = 0; i < 3 * width; ++i) block[static_cast<size_t>(y * stride + i)] = static_cast<uint8_t>(10 * y + i);
    const std::string path = dir / "OUT.TGA";
    platform::ErrorRecorder recorder;
    ASSERT_TRUE(image::WriteTga(path, height, width, block.data(), image::ErrorSink::Shown()));
    EXPECT_TRUE(recorder.messages.empty());

    const Bytes file = test::ReadFile(path);
    ASSERT_EQ(file.size(), 18u + 3 * width * height);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 18), TgaHeader({.width = 3, .height = 2}).bytes);
    EXPECT_EQ(Bytes(file.begin() + 18, file.begin() + 27), (Bytes{0, 1, 2, 3, 4, 5, 6, 7, 8}));

    const ReadResult r = ReadPath(path);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.width, width);
    EXPECT_EQ(r.height, height);
    for (int y = 0; y < height; ++y)
        EXPECT_EQ(std::memcmp(r.pixels.data() + y * stride, block.data() + y * stride, 3 * width), 0) << y;
}

TEST(TgaWrite, OnePixelIsTwentyOneBytes) {
    TempDir dir;
    const uint8_t block[4] = {7, 8, 9, 0xAA};
    ASSERT_TRUE(image::WriteTga(dir / "ONE.TGA", 1, 1, block, image::ErrorSink::Shown()));
    EXPECT_EQ(test::ReadFile(dir / "ONE.TGA"), TgaHeader({}).append({7, 8, 9}).bytes);
}

TEST(TgaWrite, RefusesSizesTheHeaderCannotHold) {
    TempDir dir;
    const uint8_t block[4] = {};
    for (auto [w, h] : {std::pair{65536, 1}, std::pair{1, 65536}, std::pair{-1, 1}}) {
        platform::ErrorRecorder recorder;
        const std::string path = dir / "WIDE.TGA";
        EXPECT_FALSE(image::WriteTga(path, h, w, block, image::ErrorSink::Shown()));
        ASSERT_EQ(recorder.messages.size(), 1u);
        EXPECT_NE(recorder.messages[0].find("65535 x 65535"), std::string::npos) << recorder.messages[0];
        EXPECT_NE(recorder.messages[0].find(path), std::string::npos);
        EXPECT_TRUE(test::ListDir(dir.path()).empty());
    }
}

}  // namespace
}  // namespace vx
