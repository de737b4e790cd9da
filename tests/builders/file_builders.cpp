/*
 * Turns small descriptions of pictures into the bytes of BMP, Targa, JPEG and PNG files. Made-up
 * samples come from PatternByte, apart from the indexes of 8-bit bitmaps, so a reader's result can
 * be compared with the same formula. PatternBmp completes a BmpFile and hands it to Bmp; TgaRaw
 * and TgaRle add pixels after TgaPrefix; Jpeg drives the JPEG library; Png gathers filtered rows
 * from AppendPass, compresses them with zlib and cuts them into chunks. Header fields are not
 * checked against the data that follows. No state is kept between calls.
 */
#include "builders/file_builders.h"

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include <zlib.h>

namespace vx::test {

// Works on its by-value parameter, so a caller's vector keeps its length. The test matters: a bare
// resize would pad short input with zeros.
Bytes Cut(Bytes bytes, size_t keep) {
    if (bytes.size() > keep) bytes.resize(keep);
    return bytes;
}

// The cast wraps the sum modulo 256: (2, 1, 1) gives 74 + 101 + 59 = 234, and (3, 1, 1) gives 271,
// stored as 15.
uint8_t PatternByte(int x, int y, int c) { return static_cast<uint8_t>(x * 37 + y * 101 + c * 59); }

// ---- BMP

namespace {

// Shared by BmpNaturalOffset and Bmp so that the computed offset and the written layout agree. For
// header sizes other than 40 and below 108 the masks are dropped.
bool MasksAfterHeader(const BmpFile& s) { return s.headerSize == 40 && !s.masks.empty(); }

}  // namespace

// Three masks after a 40-byte header without a map give 14 + 40 + 12 = 66; a full 8-bit map of
// 4-byte entries gives 14 + 40 + 1024 = 1078.
int64_t BmpNaturalOffset(const BmpFile& s) {
    return 14 + int64_t{s.headerSize} + (MasksAfterHeader(s) ? 4 * int64_t(s.masks.size()) : 0) +
           int64_t(s.map.size());
}

Bytes Bmp(const BmpFile& s) {
    ByteBuilder info;  // the info header after its size field
    // The 12-byte header has 16-bit sizes, so le16 drops the upper bits of anything above 65535.
    if (s.headerSize == 12) {
        info.le16(s.width).le16(s.height).le16(s.planes).le16(s.bits);
    } else {
        info.le32(s.width).le32(s.height).le16(s.planes).le16(s.bits).le32(s.compression).le32(0);
        info.le32(s.resolution).le32(s.resolution).le32(s.coloursUsed).le32(0);
        // 36 bytes stand in info by now; with the 4-byte size field in front, the first mask lands
        // at byte 40 of the header.
        if (s.headerSize >= 108)
            for (uint32_t m : s.masks) info.le32(m);
    }
    // Pads or cuts the header to its declared size: 124 gains zeros, while 16 keeps 12 of the 36
    // bytes.
    info.bytes.resize(s.headerSize >= 4 ? s.headerSize - 4 : 0, 0);
    const int64_t natural = BmpNaturalOffset(s);
    // Zero counts as an explicit offset; a negative value selects the natural one.
    const int64_t offset = s.dataOffset >= 0 ? s.dataOffset : natural;
    ByteBuilder b;
    b.u8('B').u8('M').le32(s.fileSize).le16(0).le16(0).le32(static_cast<uint32_t>(offset)).le32(s.headerSize);
    b.append(info.bytes);
    if (MasksAfterHeader(s))
        for (uint32_t m : s.masks) b.le32(m);
    b.append(s.map);
    // An offset below the natural one adds nothing: the pixels still follow the map, and the
    // header alone points earlier.
    if (offset > natural) b.fill(static_cast<size_t>(offset - natural), 0xEE);
    b.append(s.pixels);
    return b.bytes;
}

Bytes PatternBmp(BmpFile s, int32_t mapEntries, int32_t gap) {
    const bool mapped = s.bits <= 8;
    const bool core = s.headerSize == 12;
    if (s.map.empty()) {
        int entries = 0;
        // At 8 bits, coloursUsed 0 gives 256 entries and 16 gives 16. The 12-byte header has no
        // colour count, so its map is full size.
        if (mapped) entries = core || s.coloursUsed <= 0 ? 1 << s.bits : s.coloursUsed;
        // A given count wins at any depth, and 0 leaves the map empty.
        if (mapEntries >= 0) entries = mapEntries;
        ByteBuilder map;
        for (int i = 0; i < entries; ++i) {
            // Entry 40 is 40, 215, 24, as 280 wraps to 24. The fourth, zero byte is left out for
            // the 12-byte header, whose entries are three bytes.
            map.u8(i).u8(255 - i).u8(i * 7);
            if (!core) map.u8(0);
        }
        s.map = std::move(map.bytes);
    }
    // Widened before negating, because -INT32_MIN does not fit in 32 bits.
    const int64_t w = s.width < 0 ? -int64_t{s.width} : s.width;
    const int64_t h = s.height < 0 ? -int64_t{s.height} : s.height;
    // Rounds a row up to whole 32-bit words: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3
    // words, 12 bytes.
    const int64_t rowBytes = (w * s.bits + 31) / 32 * 4;
    if (s.pixels.empty() && w * h <= 4096) {
        ByteBuilder p;
        // Other depths get pattern bytes straight through the row, padding included, without
        // regard to pixel borders.
        if (s.bits != 8 && s.bits != 24) {
            for (int64_t i = 0; i < rowBytes * h; ++i) p.u8(PatternByte(static_cast<int>(i), 0, 1));
        } else {
            // y counts rows as stored, so with a positive height y = 0 is the bottom row of the
            // picture.
            for (int64_t y = 0; y < h; ++y) {
                for (int64_t x = 0; x < w; ++x) {
                    if (mapped)
                        p.u8(static_cast<uint8_t>(x * 16 + y));
                    else
                        p.u8(PatternByte(x, y, 0)).u8(PatternByte(x, y, 1)).u8(PatternByte(x, y, 2));
                }
                p.fill(static_cast<size_t>(rowBytes - (mapped ? w : 3 * w)), 0);
            }
        }
        s.pixels = std::move(p.bytes);
    }
    // Has to follow the filling of the map, whose size is part of the natural offset. The file
    // size below counts the claimed rows even when no pixels were made.
    const int64_t offset = BmpNaturalOffset(s) + gap;
    s.dataOffset = offset;
    s.fileSize = static_cast<uint32_t>(offset + rowBytes * h);
    s.resolution = 2835;
    return Bmp(s);
}

// ---- Targa

ByteBuilder TgaHeader(const TgaFile& h) {
    ByteBuilder b;
    b.u8(h.idLength).u8(h.mapType).u8(h.type).le16(h.firstEntry).le16(h.mapLength).u8(h.mapBits);
    b.le16(0).le16(0).le16(h.width).le16(h.height).u8(h.bits).u8(h.descriptor);
    return b;
}

Bytes TgaPrefix(const TgaFile& h) {
    ByteBuilder b = TgaHeader(h);
    for (unsigned i = 0; i < h.idLength; ++i) b.u8('A' + i % 26);
    // Entry sizes round up to bytes, so 15 bits take two. mapType is not consulted: a length and
    // entry size alone bring map bytes.
    for (unsigned i = 0; i < h.mapLength * ((h.mapBits + 7) / 8); ++i) b.u8(i * 3);
    return b.bytes;
}

namespace {

// 15-bit pixels are stored in two bytes; 15 / 8 would give one.
int TgaPixelBytes(const TgaFile& h) { return (h.bits == 15 ? 16 : static_cast<int>(h.bits)) / 8; }

ByteBuilder& TgaPixel(ByteBuilder& b, int bytesPerPixel, int x, int y) {
    for (int c = 0; c < bytesPerPixel; ++c) b.u8(PatternByte(x, y, c));
    return b;
}

}  // namespace

Bytes TgaRaw(const TgaFile& h) {
    ByteBuilder b;
    b.append(TgaPrefix(h));
    const int bpp = TgaPixelBytes(h);
    for (unsigned y = 0; y < h.height; ++y)
        for (unsigned x = 0; x < h.width; ++x) TgaPixel(b, bpp, static_cast<int>(x), static_cast<int>(y));
    return b.bytes;
}

// Alternates runs of up to 4 pixels with literals of up to 3. Ten pixels become a run of 4 (0x83),
// a literal of 3 (0x02) and a run of 3 (0x82). Colours follow n, the pixels written so far, not
// row and column: a run repeats PatternByte(n, n, c) and literal pixel i is PatternByte(n + i, 1,
// c), so the picture is not the one TgaRaw makes.
Bytes TgaRle(const TgaFile& h) {
    ByteBuilder b;
    b.append(TgaPrefix(h));
    const int bpp = TgaPixelBytes(h);
    int left = static_cast<int>(h.width * h.height);
    bool run = true;
    int n = 0;
    while (left > 0) {
        const int count = std::min(left, run ? 4 : 3);
        if (run) {
            // The inner u8 call runs before TgaPixel's body, which puts the packet byte ahead of
            // the colour. Its top bit marks a run and the low seven hold count - 1.
            TgaPixel(b.u8(0x80 | (count - 1)), bpp, n, n);
        } else {
            b.u8(count - 1);
            for (int i = 0; i < count; ++i) TgaPixel(b, bpp, n + i, 1);
        }
        left -= count;
        n += count;
        run = !run;
    }
    return b.bytes;
}

// ---- JPEG

namespace {

// mgr must stay the first member: the library knows only its address, and OnJpegError casts that
// back to the whole struct.
struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

// The library expects error_exit not to return, and its default ends the process. The jump goes
// back to the setjmp in Jpeg, so it may run only while that call is active.
[[noreturn]] void OnJpegError(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

}  // namespace

Bytes Jpeg(const JpegCase& s) {
    jpeg_compress_struct cinfo;
    JpegError err;
    // jpeg_std_error fills in every handler, so error_exit has to be replaced after it.
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = OnJpegError;
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    // Constructed before setjmp, so a jump back does not pass over its construction and the early
    // return still frees it.
    std::vector<JSAMPLE> row(static_cast<size_t>(s.width) * s.components);
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(out);
        return {};
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = static_cast<JDIMENSION>(s.width);
    cinfo.image_height = static_cast<JDIMENSION>(s.height);
    cinfo.input_components = s.components;
    cinfo.in_color_space = s.space;
    // Needs the input colour space and component count set above, and overwrites the other
    // settings, so the choices of s come after it.
    jpeg_set_defaults(&cinfo);
    // Resets the sampling factors of the components, hence its place before hSamp and vSamp.
    if (s.fileSpace != JCS_UNKNOWN) jpeg_set_colorspace(&cinfo, s.fileSpace);
    jpeg_set_quality(&cinfo, s.quality, TRUE);
    if (s.components == 3 && s.hSamp > 0) cinfo.comp_info[0].h_samp_factor = s.hSamp;
    if (s.components == 3 && s.vSamp > 0) cinfo.comp_info[0].v_samp_factor = s.vSamp;
    if (s.progressive) jpeg_simple_progression(&cinfo);
    // Comes after jpeg_simple_progression, so a given script replaces the standard one. The
    // library keeps the pointer, and s.scans outlives the compression.
    if (!s.scans.empty()) {
        cinfo.scan_info = s.scans.data();
        cinfo.num_scans = static_cast<int>(s.scans.size());
    }
    cinfo.optimize_coding = s.optimize ? TRUE : FALSE;
    cinfo.restart_interval = static_cast<unsigned>(s.restart);
    cinfo.arith_code = s.arithmetic ? TRUE : FALSE;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = static_cast<int>(cinfo.next_scanline);
        for (int x = 0; x < s.width; ++x)
            for (int c = 0; c < s.components; ++c)
                row[static_cast<size_t>(x) * s.components + c] = s.samples ? s.samples(x, y, c) : PatternByte(x, y, c);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // The memory destination sets out and outSize for good when compression finishes. Destroying
    // cinfo leaves that buffer to the caller, who frees it after copying.
    Bytes bytes(out, out + outSize);
    std::free(out);
    return bytes;
}

// Looks at every byte position instead of walking the segments. The bound i + 8 < size guarantees
// that the height and width bytes exist, which WithFrameSize relies on.
size_t JpegFrameHeader(const Bytes& b) {
    for (size_t i = 0; i + 8 < b.size(); ++i)
        if (b[i] == 0xFF && (b[i + 1] == 0xC0 || b[i + 1] == 0xC1 || b[i + 1] == 0xC2)) return i;
    return std::string::npos;
}

Bytes WithFrameSize(Bytes b, unsigned width, unsigned height) {
    const size_t i = JpegFrameHeader(b);
    if (i == std::string::npos) return b;
    // Marker, length and precision take five bytes, then come height and width, high byte first:
    // 300 is stored as 1, 44. Bits above 16 are lost.
    b[i + 5] = static_cast<uint8_t>(height >> 8);
    b[i + 6] = static_cast<uint8_t>(height);
    b[i + 7] = static_cast<uint8_t>(width >> 8);
    b[i + 8] = static_cast<uint8_t>(width);
    return b;
}

// ---- PNG

int PngChannels(unsigned colourType) {
    switch (colourType) {
        case 2: return 3;
        case 4: return 2;
        case 6: return 4;
        default: return 1;
    }
}

namespace {

void Be32(Bytes& b, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<uint8_t>(v >> shift));
}

// Picks the neighbour closest to a + b - c, with ties going to left, then above. For 10, 20, 15
// the estimate is 15 and c wins. A decoder must break ties in the same order.
int Paeth(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// One pass's scanlines, each a filter byte and the filtered bytes; xs and ys list the pass's
// columns and rows of the image.
void AppendPass(const PngFile& s, const std::vector<uint32_t>& xs, const std::vector<uint32_t>& ys, int& line,
                Bytes& out) {
    // An empty pass has no filter bytes either. An interlaced 1 x 1 picture thus gets one line,
    // from the first pass.
    if (xs.empty() || ys.empty()) return;
    const int channels = PngChannels(s.colourType);
    const size_t bits = xs.size() * channels * s.depth;
    const size_t rowBytes = (bits + 7) / 8;
    // Distance to the left neighbour in bytes: 8 for 16-bit RGBA, and 1 for depths below a byte.
    const int bpp = std::max(1, channels * static_cast<int>(s.depth) / 8);
    Bytes previous(rowBytes, 0), raw(rowBytes);
    for (uint32_t y : ys) {
        // Samples below 8 bits are ORed in, so bits of the last row must be gone.
        std::fill(raw.begin(), raw.end(), 0);
        size_t bit = 0;
        for (uint32_t x : xs)
            for (int c = 0; c < channels; ++c) {
                const unsigned mask = s.depth == 16 ? 0xFFFF : (1u << s.depth) - 1;
                // Times 257 repeats the byte in both halves, 0xAB becoming 0xABAB; the mask then
                // keeps the low bits, 3 at depth 2.
                const unsigned v = (s.samples ? s.samples(x, y, c) : PatternByte(x, y, c) * 257u) & mask;
                if (s.depth == 16) {
                    raw[bit / 8] = static_cast<uint8_t>(v >> 8);
                    raw[bit / 8 + 1] = static_cast<uint8_t>(v);
                } else {
                    // Packs from the high bit down: at depth 2 the third sample starts at bit 4
                    // and is shifted by 8 - 2 - 4 = 2.
                    raw[bit / 8] |= static_cast<uint8_t>(v << (8 - s.depth - bit % 8));
                }
                bit += s.depth;
            }
        // line is the caller's counter, so the cycle of filters carries on from one pass to the
        // next.
        const int filter = s.filter >= 0 ? s.filter : line % 5;
        ++line;
        out.push_back(static_cast<uint8_t>(filter));
        for (size_t i = 0; i < rowBytes; ++i) {
            const int a = i >= size_t(bpp) ? raw[i - bpp] : 0, b = previous[i], c = i >= size_t(bpp) ? previous[i - bpp] : 0;
            const int predicted = filter == 1 ? a : filter == 2 ? b : filter == 3 ? (a + b) / 2 : filter == 4 ? Paeth(a, b, c) : 0;
            // Predictions use unfiltered bytes, and the difference wraps: 5 - 10 is stored as 251.
            out.push_back(static_cast<uint8_t>(raw[i] - predicted));
        }
        previous = raw;
    }
}

}  // namespace

Bytes PngChunk(const char* type, const Bytes& data) {
    Bytes b;
    Be32(b, static_cast<uint32_t>(data.size()));
    b.insert(b.end(), type, type + 4);
    b.insert(b.end(), data.begin(), data.end());
    // The CRC covers type and data, so it skips the four length bytes. type must have at least
    // four characters.
    const uLong crc = crc32(crc32(0, nullptr, 0), b.data() + 4, static_cast<uInt>(b.size() - 4));
    Be32(b, static_cast<uint32_t>(crc));
    return b;
}

Bytes Png(const PngFile& s) {
    Bytes filtered;
    int line = 0;
    const auto range = [](uint32_t start, uint32_t step, uint32_t end) {
        std::vector<uint32_t> v;
        for (uint32_t i = start; i < end; i += step) v.push_back(i);
        return v;
    };
    if (s.interlaced) {
        // Starts and steps of the seven passes, which together visit each pixel once. At width 5
        // the first pass takes column 0 and the second column 4.
        const uint32_t x0[7] = {0, 4, 0, 2, 0, 1, 0}, dx[7] = {8, 8, 4, 4, 2, 2, 1};
        const uint32_t y0[7] = {0, 0, 4, 0, 2, 0, 1}, dy[7] = {8, 8, 8, 4, 4, 2, 2};
        for (int p = 0; p < 7; ++p)
            AppendPass(s, range(x0[p], dx[p], s.width), range(y0[p], dy[p], s.height), line, filtered);
    } else {
        AppendPass(s, range(0, 1, s.width), range(0, 1, s.height), line, filtered);
    }
    // compressBound covers the worst case; compress2 then replaces packedSize with the real size,
    // to which the buffer is cut.
    uLongf packedSize = compressBound(static_cast<uLong>(filtered.size()));
    Bytes packed(packedSize);
    compress2(packed.data(), &packedSize, filtered.data(), static_cast<uLong>(filtered.size()), 6);
    packed.resize(packedSize);

    Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    Be32(ihdr, s.width);
    Be32(ihdr, s.height);
    ihdr.insert(ihdr.end(), {static_cast<uint8_t>(s.depth), static_cast<uint8_t>(s.colourType), 0, 0,
                             static_cast<uint8_t>(s.interlaced ? 1 : 0)});
    const auto add = [&](const char* type, const Bytes& data) {
        const Bytes chunk = PngChunk(type, data);
        b.insert(b.end(), chunk.begin(), chunk.end());
    };
    add("IHDR", ihdr);
    // PNG wants PLTE before tRNS and both before IDAT. They are written whatever the colour type.
    if (!s.palette.empty()) add("PLTE", s.palette);
    if (!s.trns.empty()) add("tRNS", s.trns);
    // With idatBytes 10, 25 packed bytes become chunks of 10, 10 and 5.
    const size_t piece = s.idatBytes ? s.idatBytes : std::max<size_t>(packed.size(), 1);
    for (size_t at = 0; at < packed.size(); at += piece)
        add("IDAT", Bytes(packed.begin() + at, packed.begin() + std::min(packed.size(), at + piece)));
    add("IEND", {});
    return b;
}

// Starts after the signature and steps by 12 plus the data length: IHDR with 13 bytes leads from 8
// to 33. A length that points past the end stops the walk with npos.
size_t PngChunkAt(const Bytes& b, const char* type) {
    for (size_t at = 8; at + 8 <= b.size();) {
        if (std::memcmp(&b[at + 4], type, 4) == 0) return at;
        const uint32_t length = uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
        at += 12 + size_t{length};
    }
    return std::string::npos;
}

}  // namespace vx::test
