#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>

#include "image/format_registry.h"
#include "image/image_buffer.h"
#include "image/png/png_format.h"
#include "platform/error_box.h"
#include "support/byte_reads.h"
#include "support/files.h"
#include "support/images.h"
#include "support/limits.h"

namespace vx {
namespace {

using test::Bytes;
using test::PngFile;
using test::TempDir;
using Pixel = std::array<uint8_t, 3>;  // blue, green, red as the buffer holds them
using Messages = std::vector<std::string>;

struct ReadResult {
    bool ok = false;
    image::ImageBuffer image;
    Messages messages;

    Pixel At(uint32_t x, uint32_t y) const {
        const uint8_t* p = image.row(y) + 3 * x;
        return {p[0], p[1], p[2]};
    }
};

// Reads bytes both ways, from a file and from memory, and expects the same outcome of each.
ReadResult ReadBoth(const Bytes& bytes, const std::string& name = "IN.png") {
    TempDir dir;
    const std::string path = dir / name;
    test::WriteFile(path, bytes);
    ReadResult fromFile, fromMemory;
    {
        platform::ErrorRecorder recorder;
        fromFile.ok = ReadPng(path, fromFile.image, image::ErrorSink::Shown());
        fromFile.messages = recorder.messages;
    }
    {
        platform::ErrorRecorder recorder;
        fromMemory.ok = DecodePng(bytes.data(), bytes.size(), path, fromMemory.image, image::ErrorSink::Shown());
        fromMemory.messages = recorder.messages;
    }
    EXPECT_EQ(fromFile.ok, fromMemory.ok);
    EXPECT_EQ(fromFile.messages, fromMemory.messages);
    EXPECT_EQ(fromFile.image.width, fromMemory.image.width);
    EXPECT_EQ(fromFile.image.height, fromMemory.image.height);
    if (fromFile.ok && fromMemory.ok) {
        EXPECT_EQ(0, std::memcmp(fromFile.image.pixels.data(), fromMemory.image.pixels.data(),
                                 fromFile.image.pixels.size()));
    }
    // Messages name the file, whichever way it was read.
    for (std::string& m : fromFile.messages) {
        const size_t at = m.find(path);
        if (at != std::string::npos) m.replace(at, path.size(), "@");
    }
    return fromFile;
}

// A sample of depth bits that varies with x, y and the channel.
unsigned Sample(uint32_t x, uint32_t y, int c, unsigned depth) {
    const unsigned v = x * 2654435761u ^ (y * 40503u + 7u) ^ (static_cast<unsigned>(c) * 9973u);
    return depth == 16 ? (v >> 7) & 0xFFFF : (v >> 11) & ((1u << depth) - 1);
}

// The 8-bit value a depth-bit sample stands for: the same fraction of full scale, rounded.
uint8_t Scaled(unsigned v, unsigned depth) {
    const double full = depth == 16 ? 65535.0 : (1u << depth) - 1;
    return static_cast<uint8_t>(std::lround(v * 255.0 / full));
}

Bytes Palette(int entries) {
    Bytes p;
    for (int i = 0; i < entries; ++i) p.insert(p.end(), {uint8_t(i * 3 + 1), uint8_t(200 - i), uint8_t(i * 7)});
    return p;
}

// Every colour type and depth the format has, plain and interlaced, with and without tRNS: each
// pixel reads as its colour (alpha dropped, grey repeated, 16 bits rounded to 8), the padding zero.
TEST(PngReader, ReadsEveryColourTypeAndDepth) {
    struct Case {
        unsigned colourType, depth;
        int paletteEntries = 0;
        Bytes trns{};
    } cases[] = {
        {0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {0, 8, 0, {0, 7}},
        {2, 8}, {2, 16}, {2, 8, 0, {0, 1, 0, 2, 0, 3}},
        {3, 1, 2}, {3, 2, 4}, {3, 4, 16}, {3, 8, 256}, {3, 8, 200, {0, 128, 255}}, {3, 4, 16, Bytes(16, 0)},
        {4, 8}, {4, 16}, {6, 8}, {6, 16},
    };
    // 13 × 11: rows of every Adam7 pass and partial bytes of packed samples; 1 × 1 and 5 × 3:
    // passes without pixels.
    const std::pair<uint32_t, uint32_t> sizes[] = {{13, 11}, {1, 1}, {5, 3}};
    for (const Case& c : cases)
        for (bool interlaced : {false, true})
            for (const auto& [width, height] : sizes) {
                SCOPED_TRACE(testing::Message() << "colour type " << c.colourType << ", depth " << c.depth << ", palette "
                                                << c.paletteEntries << ", tRNS " << c.trns.size()
                                                << (interlaced ? ", interlaced " : ", ") << width << " x " << height);
                PngFile s{.width = width, .height = height, .depth = c.depth, .colourType = c.colourType,
                          .interlaced = interlaced};
                s.palette = Palette(c.paletteEntries);
                s.trns = c.trns;
                s.samples = [&](uint32_t x, uint32_t y, int ch) {
                    if (c.colourType == 3) return Sample(x, y, 0, 16) % static_cast<unsigned>(c.paletteEntries);
                    return Sample(x, y, ch, c.depth);
                };
                const ReadResult r = ReadBoth(test::Png(s));
                ASSERT_TRUE(r.ok) << (r.messages.empty() ? "" : r.messages[0]);
                EXPECT_TRUE(r.messages.empty());
                ASSERT_EQ(r.image.width, static_cast<int32_t>(width));
                ASSERT_EQ(r.image.height, static_cast<int32_t>(height));
                EXPECT_EQ(r.image.bitsPerPixel, 24);
                for (uint32_t y = 0; y < height; ++y) {
                    for (uint32_t x = 0; x < width; ++x) {
                        Pixel expected;
                        if (c.colourType == 3) {
                            const unsigned i = s.samples(x, y, 0);
                            expected = {s.palette[3 * i + 2], s.palette[3 * i + 1], s.palette[3 * i]};
                        } else if (c.colourType == 0 || c.colourType == 4) {
                            const uint8_t g = Scaled(s.samples(x, y, 0), c.depth);
                            expected = {g, g, g};
                        } else {
                            expected = {Scaled(s.samples(x, y, 2), c.depth), Scaled(s.samples(x, y, 1), c.depth),
                                        Scaled(s.samples(x, y, 0), c.depth)};
                        }
                        ASSERT_EQ(r.At(x, y), expected) << "pixel " << x << ", " << y;
                    }
                    for (int64_t i = 3 * int64_t{width}; i < r.image.stride(); ++i) EXPECT_EQ(r.image.row(y)[i], 0);
                }
            }
}

// 16-bit samples go to the nearest 8-bit value (v / 257 rounded), not to their high byte.
TEST(PngReader, SixteenBitSamplesRoundToNearest) {
    const std::vector<std::pair<unsigned, uint8_t>> samples = {
        {0, 0}, {128, 0}, {129, 1}, {385, 1}, {386, 2}, {32767, 127}, {32896, 128}, {65406, 254}, {65407, 255}, {65535, 255},
    };
    PngFile s{.width = static_cast<uint32_t>(samples.size()), .height = 1, .depth = 16, .colourType = 0};
    s.samples = [&](uint32_t x, uint32_t, int) { return samples[x].first; };
    const ReadResult r = ReadBoth(test::Png(s));
    ASSERT_TRUE(r.ok);
    for (size_t x = 0; x < samples.size(); ++x)
        EXPECT_EQ(r.At(x, 0)[0], samples[x].second) << "sample " << samples[x].first;
}

// A file with the wrong bytes in one place: the chunk made again with that byte changed, or with
// a correct CRC over changed data.
Bytes WithByte(Bytes b, size_t at, uint8_t value) {
    b[at] = value;
    return b;
}
Bytes WithChunk(const Bytes& b, const char* type, const Bytes& data) {
    const size_t at = test::PngChunkAt(b, type);
    const uint32_t length = uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
    Bytes out(b.begin(), b.begin() + static_cast<ptrdiff_t>(at));
    const Bytes chunk = test::PngChunk(type, data);
    out.insert(out.end(), chunk.begin(), chunk.end());
    out.insert(out.end(), b.begin() + static_cast<ptrdiff_t>(at + 12 + length), b.end());
    return out;
}
Bytes ChunkData(const Bytes& b, const char* type) {
    const size_t at = test::PngChunkAt(b, type);
    const uint32_t length = uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
    return Bytes(b.begin() + static_cast<ptrdiff_t>(at + 8), b.begin() + static_cast<ptrdiff_t>(at + 8 + length));
}

// Damaged files are refused with one message that names the file and says why; no image.
TEST(PngReader, RefusesDamagedFiles) {
    const Bytes good = test::Png({.width = 9, .height = 7});
    const size_t ihdr = test::PngChunkAt(good, "IHDR"), idat = test::PngChunkAt(good, "IDAT");
    const size_t idatLength = ChunkData(good, "IDAT").size();
    Bytes badZlib = ChunkData(good, "IDAT");
    badZlib[0] = 0x08;  // a zlib header whose check bits are wrong
    Bytes badDeflate = ChunkData(good, "IDAT");
    for (size_t i = 2; i + 4 < badDeflate.size(); ++i) badDeflate[i] = 0xFF;
    PngFile indexed{.width = 9, .height = 7, .colourType = 3, .palette = Palette(2)};
    indexed.samples = [](uint32_t x, uint32_t y, int) { return x == 5 && y == 4 ? 3u : x % 2; };
    Bytes bmp = test::PatternBmp({.width = 2, .height = 2});
    struct Case {
        const char* what;
        Bytes bytes;
        std::string message;
    } cases[] = {
        {"IHDR CRC", WithByte(good, ihdr + 8 + 13, good[ihdr + 8 + 13] ^ 1), "'@' is damaged: a chunk's checksum (CRC) is wrong"},
        {"IDAT CRC", WithByte(good, idat + 8 + idatLength, good[idat + 8 + idatLength] ^ 0x40),
         "'@' is damaged: a chunk's checksum (CRC) is wrong"},
        {"IDAT data", WithByte(good, idat + 12, good[idat + 12] ^ 0x40), "'@' is damaged: "},
        {"zlib header", WithChunk(good, "IDAT", badZlib), "'@' is damaged: its compressed pixel data is invalid"},
        {"deflate data", WithChunk(good, "IDAT", badDeflate), "'@' is damaged: its compressed pixel data is invalid"},
        {"index past the palette", test::Png(indexed), "'@' is damaged: a pixel's palette index 3 lies past the 2 colours of its palette"},
        {"no palette", test::Png({.width = 2, .height = 2, .colourType = 3, .samples = [](uint32_t, uint32_t, int) { return 0u; }}),
         "'@' is damaged: it has no palette for its colour indexes"},
        {"not a PNG file", bmp, "'@' is not a PNG file (its first bytes are not the PNG signature)"},
        {"cut in its header", test::Cut(good, 20), "'@' ends before its image data begins"},
        {"bad depth", WithChunk(good, "IHDR", {0, 0, 0, 9, 0, 0, 0, 7, 5, 2, 0, 0, 0}), "'@' is not a readable PNG file: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ReadResult r = ReadBoth(c.bytes);
        EXPECT_FALSE(r.ok);
        ASSERT_EQ(r.messages.size(), 1u);
        EXPECT_EQ(r.messages[0].substr(0, c.message.size()), c.message);
        EXPECT_FALSE(r.image.pixels);
    }
}

// Chunks the reader does not use are passed over unread wherever they stand: a compressed text
// chunk that would inflate past the library's limits, or more text chunks than it counts, read
// alike before the pixels and after them, and the image reads whole without a word.
TEST(PngReader, UnusedChunksCostNothingBeforeOrAfterThePixels) {
    const size_t inflated = image::kPngMaxChunkCache + (8u << 20);
    const Bytes zeros(1u << 20, 'a');
    z_stream z = {};
    ASSERT_EQ(deflateInit(&z, 9), Z_OK);
    Bytes text = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0};
    Bytes piece(1u << 16);
    for (size_t done = 0; done < inflated; done += zeros.size()) {
        z.next_in = const_cast<Bytef*>(zeros.data());
        z.avail_in = static_cast<uInt>(zeros.size());
        const int flush = done + zeros.size() >= inflated ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = piece.data();
            z.avail_out = static_cast<uInt>(piece.size());
            deflate(&z, flush);
            text.insert(text.end(), piece.data(), piece.data() + (piece.size() - z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    const Bytes bomb = test::PngChunk("zTXt", text);
    Bytes many;
    for (int i = 0; i < 2000; ++i) {
        const Bytes t = test::PngChunk("tEXt", {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'x'});
        many.insert(many.end(), t.begin(), t.end());
    }
    const Bytes plain = test::Png({.width = 4, .height = 4});
    const ReadResult expected = ReadBoth(plain);
    ASSERT_TRUE(expected.ok);
    for (const char* before : {"IDAT", "IEND"}) {
        for (const Bytes* chunks : std::initializer_list<const Bytes*>{&bomb, &many}) {
            SCOPED_TRACE(std::string(chunks == &bomb ? "a zTXt that inflates past the limit" : "2000 tEXt") +
                         " before " + before);
            Bytes b = plain;
            b.insert(b.begin() + static_cast<ptrdiff_t>(test::PngChunkAt(b, before)), chunks->begin(), chunks->end());
            const ReadResult r = ReadBoth(b);
            ASSERT_TRUE(r.ok) << (r.messages.empty() ? "" : r.messages[0]);
            EXPECT_TRUE(r.messages.empty());
            EXPECT_EQ(test::BlockOf(r.image), test::BlockOf(expected.image));
        }
    }
}

// The header must be the first chunk: a file whose header comes later says so.
TEST(PngReader, AHeaderThatIsNotFirstIsNamed) {
    const Bytes good = test::Png({.width = 3, .height = 2});
    const size_t ihdr = test::PngChunkAt(good, "IHDR");
    for (const char* type : {"tEXt", "IDAT"}) {
        SCOPED_TRACE(type);
        const Bytes chunk = test::PngChunk(type, {'a', 0, 'b'});
        Bytes b = good;
        b.insert(b.begin() + static_cast<ptrdiff_t>(ihdr), chunk.begin(), chunk.end());
        const ReadResult r = ReadBoth(b);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.messages, Messages{"'@' is damaged: its first chunk is " + std::string(type) + ", not the header (IHDR)"});
    }
}

// A row of the file's own samples that no block can hold (268435456 RGBA pixels of 16 bits:
// 2 GiB) is refused as such from the header, before any memory is taken for it.
TEST(PngReader, RefusesARowNoBlockCanHold) {
    Bytes b = test::Cut(test::Png({}), 8);  // the signature
    for (const Bytes& chunk : {test::PngChunk("IHDR", {0x10, 0, 0, 0, 0, 0, 0, 1, 16, 6, 0, 0, 0}),
                               test::PngChunk("IDAT", {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}),
                               test::PngChunk("IEND", {})})
        b.insert(b.end(), chunk.begin(), chunk.end());
    platform::FailPixelAllocationForTest(1);  // any block would fail with a memory message instead
    const ReadResult r = ReadBoth(b);
    platform::FailPixelAllocationForTest(0);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.messages, Messages{"'@' is too wide: one row of its samples takes 2147483648 bytes, more than the "
                                   "2147483647 bytes a block of memory may hold"});
}

// A file cut inside its image data reads the rows it has, from the top, and says it is not
// whole; the missing pixels are black. Interlaced, the early passes' pixels are kept. A file cut
// in its last checksum or after it lacks no pixel and reads silently.
TEST(PngReader, FileCutInItsImageDataKeepsTheRowsItHas) {
    constexpr uint32_t kSize = 40;
    struct Case {
        const char* what;
        bool interlaced;
        double keep;       // of the IDAT chunk's data; > 1: that many bytes past the data
        uint32_t minRows;  // plain files: rows that must come back whole
    } cases[] = {
        {"plain, cut at 3/4 of its data", false, 0.75, 27},
        {"plain, cut at 1/10", false, 0.1, 2},
        {"plain, cut right after the chunk's header", false, 0.0, 0},
        {"interlaced, cut at 1/2", true, 0.5, 0},
        {"plain, cut inside the checksum", false, 3, kSize},
        {"plain, cut before the end chunk", false, 4, kSize},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PngFile s{.width = kSize, .height = kSize, .interlaced = c.interlaced};
        s.samples = [](uint32_t x, uint32_t y, int ch) { return 1 + Sample(x, y, ch, 8) % 250; };  // never 0
        const Bytes whole = test::Png(s);
        const size_t data = test::PngChunkAt(whole, "IDAT") + 8, length = ChunkData(whole, "IDAT").size();
        const size_t keep = c.keep > 1 ? length + static_cast<size_t>(c.keep) : static_cast<size_t>(length * c.keep);
        const ReadResult r = ReadBoth(test::Cut(whole, data + keep));
        ASSERT_TRUE(r.ok) << (r.messages.empty() ? "" : r.messages[0]);
        uint32_t kept = 0, black = 0, wholeRows = 0;
        for (uint32_t y = 0; y < kSize; ++y) {
            uint32_t inRow = 0;
            for (uint32_t x = 0; x < kSize; ++x) {
                const Pixel p = r.At(x, y);
                if (p == Pixel{0, 0, 0}) {
                    ++black;
                    continue;
                }
                ++kept;
                ++inRow;
                ASSERT_EQ(p, (Pixel{uint8_t(s.samples(x, y, 2)), uint8_t(s.samples(x, y, 1)), uint8_t(s.samples(x, y, 0))}));
            }
            if (!c.interlaced) {  // whole rows from the top, then black ones
                EXPECT_TRUE(inRow == 0 || inRow == kSize) << "row " << y;
                if (inRow == kSize) {
                    EXPECT_EQ(wholeRows++, y);
                }
            }
        }
        if (c.minRows == kSize) {
            EXPECT_TRUE(r.messages.empty());
            EXPECT_EQ(black, 0u);
            continue;
        }
        EXPECT_EQ(r.messages, Messages{"'@' ends before its pixels do (the missing pixels are black)"});
        EXPECT_GE(wholeRows, c.minRows);
        EXPECT_GT(black, 0u);
        if (c.interlaced) {
            EXPECT_GT(kept, 0u);
            EXPECT_NE(r.At(0, kSize - 8), (Pixel{0, 0, 0}));  // the first pass reaches the bottom rows
        }
    }
}

// Chunks spread over many IDATs, and ancillary chunks the reader passes over, change nothing;
// an ancillary chunk with a bad CRC is dropped, not refused.
TEST(PngReader, ChunkLayoutDoesNotMatter) {
    PngFile s{.width = 21, .height = 5, .idatBytes = 7};
    const ReadResult split = ReadBoth(test::Png(s));
    s.idatBytes = 0;
    Bytes plain = test::Png(s);
    ASSERT_TRUE(split.ok);
    Bytes text = test::PngChunk("tEXt", {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'h', 'i'});
    text.back() ^= 1;
    const size_t idat = test::PngChunkAt(plain, "IDAT");
    const Bytes gama = test::PngChunk("gAMA", {0, 0, 0xB1, 0x8F});
    plain.insert(plain.begin() + static_cast<ptrdiff_t>(idat), text.begin(), text.end());
    plain.insert(plain.begin() + static_cast<ptrdiff_t>(idat), gama.begin(), gama.end());
    const ReadResult extra = ReadBoth(plain);
    ASSERT_TRUE(extra.ok);
    EXPECT_TRUE(extra.messages.empty());
    for (uint32_t y = 0; y < 5; ++y)
        for (uint32_t x = 0; x < 21; ++x) {
            const Pixel expected = {test::PatternByte(x, y, 2), test::PatternByte(x, y, 1), test::PatternByte(x, y, 0)};
            EXPECT_EQ(split.At(x, y), expected);
            EXPECT_EQ(extra.At(x, y), expected);  // no gamma applied
        }
}

// The writer makes 8-bit RGB, not interlaced, that reads back with the same pixels; an image
// without pixels cannot be a PNG file and is refused.
TEST(PngWriter, WritesEightBitRgbThatReadsBack) {
    TempDir dir;
    const image::ImageBuffer image = test::TaggedImage(37, 23, 3);
    ASSERT_TRUE(image::WritePng(dir / "OUT.PNG", image.height, image.width, image.pixels.data(), image::ErrorSink::Shown()));
    const Bytes file = test::ReadFile(dir / "OUT.PNG");
    const Bytes ihdr = ChunkData(file, "IHDR");
    EXPECT_EQ(ihdr, (Bytes{0, 0, 0, 37, 0, 0, 0, 23, 8, 2, 0, 0, 0}));
    const ReadResult r = ReadBoth(file);
    ASSERT_TRUE(r.ok);
    for (int y = 0; y < 23; ++y) EXPECT_TRUE(test::SameRow(image, y, r.image, y)) << y;

    platform::ErrorRecorder recorder;
    const image::ImageBuffer empty = test::AllocateImage(0, 4);
    EXPECT_FALSE(image::WritePng(dir / "EMPTY.PNG", 4, 0, empty.pixels.data(), image::ErrorSink::Shown()));
    EXPECT_EQ(recorder.messages,
              Messages{"Error writing '" + dir / "EMPTY.PNG" + "': a PNG file cannot hold an image of 0 x 4 pixels"});
    EXPECT_FALSE(test::PathExists(dir / "EMPTY.PNG"));
}

// Coding in memory, as the job's workers do, gives the bytes of a direct write, with the photo
// data's profile; written out, the bytes fail as a direct write fails; a row that never comes
// abandons the coding, and nothing is reported.
TEST(PngWriter, MemoryCodingMatchesDirectWrite) {
    TempDir dir;
    image::PhotoData photo;
    photo.icc.assign(300, 7);
    const image::SharedPhotoData shared = image::Keep(std::move(photo));
    for (const image::SharedPhotoData& with : {image::SharedPhotoData{}, shared}) {
        for (const auto& [w, h] : {std::pair{1, 1}, {37, 23}, {300, 700}}) {
            SCOPED_TRACE(testing::Message() << w << " x " << h << (with ? " with a profile" : ""));
            const image::ImageBuffer image = test::TaggedImage(w, h, 5);
            const image::WriteOptions options{.photo = with};
            ASSERT_TRUE(image::WritePng(dir / "DIRECT.PNG", h, w, image.pixels.data(), image::ErrorSink::Shown(), options));
            image::EncodedImage coded;
            ASSERT_TRUE(image::EncodePng(h, w, [&](int64_t r) { return image.row(r); }, options, coded));
            EXPECT_EQ(Bytes(coded.data, coded.data + coded.size), test::ReadFile(dir / "DIRECT.PNG"));
        }
    }

    // Noise, which codes to far more than the file size limit below.
    image::ImageBuffer image = test::AllocateImage(300, 200);
    uint32_t seed = 99;
    for (int64_t i = 0; i < image.stride() * 200; ++i) image.pixels.data()[i] = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
    image::EncodedImage coded;
    ASSERT_TRUE(image::EncodePng(200, 300, [&](int64_t r) { return image.row(r); }, {}, coded));
    for (const bool full : {false, true}) {
        const std::string path = full ? dir / "FULL.PNG" : dir / "NO/SUCH/FOLDER.PNG";
        SCOPED_TRACE(path);
        Messages said[2];
        for (int k = 0; k < 2; ++k) {
            platform::ErrorRecorder recorder;
            test::ScopedFileSizeLimit limit(full ? 2000 : RLIM_INFINITY);
            EXPECT_FALSE(k == 0 ? image::WritePng(path, 200, 300, image.pixels.data(), image::ErrorSink::Shown())
                                : image::WriteEncodedPng(path, coded, image::ErrorSink::Shown()));
            EXPECT_FALSE(test::PathExists(path));
            said[k] = recorder.messages;
        }
        ASSERT_EQ(said[0].size(), 1u);
        EXPECT_EQ(said[1], said[0]);
    }

    platform::ErrorRecorder recorder;
    image::EncodedImage abandoned;
    EXPECT_FALSE(image::EncodePng(200, 300, [&](int64_t r) { return r < 150 ? image.row(r) : nullptr; }, {}, abandoned));
    EXPECT_EQ(abandoned.data, nullptr);
    EXPECT_FALSE(image::EncodePng(4, 0, [&](int64_t r) { return image.row(r); }, {}, abandoned));
    EXPECT_TRUE(recorder.messages.empty());
}

}  // namespace
}  // namespace vx
