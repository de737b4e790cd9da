#include "builders/file_builders.h"

#include <algorithm>
#include <csetjmp>
#include <cstdlib>

namespace vx::test {

Bytes Cut(Bytes bytes, size_t keep) {
    if (bytes.size() > keep) bytes.resize(keep);
    return bytes;
}

uint8_t PatternByte(int x, int y, int c) { return static_cast<uint8_t>(x * 37 + y * 101 + c * 59); }

// ---- BMP

namespace {

bool MasksAfterHeader(const BmpFile& s) { return s.headerSize == 40 && !s.masks.empty(); }

}  // namespace

int64_t BmpNaturalOffset(const BmpFile& s) {
    return 14 + int64_t{s.headerSize} + (MasksAfterHeader(s) ? 4 * int64_t(s.masks.size()) : 0) +
           int64_t(s.map.size());
}

Bytes Bmp(const BmpFile& s) {
    ByteBuilder info;  // the info header after its size field
    if (s.headerSize == 12) {
        info.le16(s.width).le16(s.height).le16(s.planes).le16(s.bits);
    } else {
        info.le32(s.width).le32(s.height).le16(s.planes).le16(s.bits).le32(s.compression).le32(0);
        info.le32(s.resolution).le32(s.resolution).le32(s.coloursUsed).le32(0);
        if (s.headerSize >= 108)
            for (uint32_t m : s.masks) info.le32(m);
    }
    info.bytes.resize(s.headerSize >= 4 ? s.headerSize - 4 : 0, 0);
    const int64_t natural = BmpNaturalOffset(s);
    const int64_t offset = s.dataOffset >= 0 ? s.dataOffset : natural;
    ByteBuilder b;
    b.u8('B').u8('M').le32(s.fileSize).le16(0).le16(0).le32(static_cast<uint32_t>(offset)).le32(s.headerSize);
    b.append(info.bytes);
    if (MasksAfterHeader(s))
        for (uint32_t m : s.masks) b.le32(m);
    b.append(s.map);
    if (offset > natural) b.fill(static_cast<size_t>(offset - natural), 0xEE);
    b.append(s.pixels);
    return b.bytes;
}

Bytes PatternBmp(BmpFile s, int32_t mapEntries, int32_t gap) {
    const bool mapped = s.bits <= 8;
    const bool core = s.headerSize == 12;
    if (s.map.empty()) {
        int entries = 0;
        if (mapped) entries = core || s.coloursUsed <= 0 ? 1 << s.bits : s.coloursUsed;
        if (mapEntries >= 0) entries = mapEntries;
        ByteBuilder map;
        for (int i = 0; i < entries; ++i) {
            map.u8(i).u8(255 - i).u8(i * 7);
            if (!core) map.u8(0);
        }
        s.map = std::move(map.bytes);
    }
    const int64_t w = s.width < 0 ? -int64_t{s.width} : s.width;
    const int64_t h = s.height < 0 ? -int64_t{s.height} : s.height;
    const int64_t rowBytes = (w * s.bits + 31) / 32 * 4;
    if (s.pixels.empty() && w * h <= 4096) {
        ByteBuilder p;
        if (s.bits != 8 && s.bits != 24) {
            for (int64_t i = 0; i < rowBytes * h; ++i) p.u8(PatternByte(static_cast<int>(i), 0, 1));
        } else {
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
    for (unsigned i = 0; i < h.mapLength * ((h.mapBits + 7) / 8); ++i) b.u8(i * 3);
    return b.bytes;
}

namespace {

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

struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

[[noreturn]] void OnJpegError(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

}  // namespace

Bytes Jpeg(const JpegCase& s) {
    jpeg_compress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = OnJpegError;
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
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
    jpeg_set_defaults(&cinfo);
    if (s.fileSpace != JCS_UNKNOWN) jpeg_set_colorspace(&cinfo, s.fileSpace);
    jpeg_set_quality(&cinfo, s.quality, TRUE);
    if (s.components == 3 && s.hSamp > 0) cinfo.comp_info[0].h_samp_factor = s.hSamp;
    if (s.components == 3 && s.vSamp > 0) cinfo.comp_info[0].v_samp_factor = s.vSamp;
    if (s.progressive) jpeg_simple_progression(&cinfo);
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
    Bytes bytes(out, out + outSize);
    std::free(out);
    return bytes;
}

size_t JpegFrameHeader(const Bytes& b) {
    for (size_t i = 0; i + 8 < b.size(); ++i)
        if (b[i] == 0xFF && (b[i + 1] == 0xC0 || b[i + 1] == 0xC1 || b[i + 1] == 0xC2)) return i;
    return std::string::npos;
}

Bytes WithFrameSize(Bytes b, unsigned width, unsigned height) {
    const size_t i = JpegFrameHeader(b);
    if (i == std::string::npos) return b;
    b[i + 5] = static_cast<uint8_t>(height >> 8);
    b[i + 6] = static_cast<uint8_t>(height);
    b[i + 7] = static_cast<uint8_t>(width >> 8);
    b[i + 8] = static_cast<uint8_t>(width);
    return b;
}

}  // namespace vx::test
