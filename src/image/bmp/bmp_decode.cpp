#include "image/bmp/bmp_decode.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "image/bmp/bmp_file.h"
#include "image/channel_widening.h"
#include "image/format_text.h"
#include "image/image_buffer.h"
#include "image/row_io.h"

namespace vx::image::bmp {
namespace {

constexpr int64_t kBandBytes = int64_t{4} << 20;

// A pixel area that ends early: "Read %d of %d", the bytes read and the bytes expected.
void ReportShortRead(const PixelArea& area, ErrorSink& errors, int64_t got, int64_t expected) {
    ReportCutShort(errors, area.file, *area.name,
                   FormatText("Read %lld of %lld", static_cast<long long>(got), static_cast<long long>(expected)),
                   "inside its pixel data");
}

const char* OutputMessage(unsigned bits) {
    switch (bits) {
        case 1: return "Insufficient memory for bmp1 image";
        case 4: return "Insufficient memory for bmp4 image";
        case 8: return "Insufficient memory for bmp8 image";
        case 16: return "Insufficient memory for bmp16 image";
        default: return "Insufficient memory for bmp32 image";
    }
}

// One mask of a 16- or 32-bit pixel: where its bits lie and what each value widens to.
class Channel {
public:
    explicit Channel(uint32_t mask) : m_mask(mask), m_shift(__builtin_ctz(mask)) {
        const int w = __builtin_popcount(mask);
        m_drop = w > 8 ? w - 8 : 0;
        const int kept = w - m_drop;
        for (uint32_t v = 0; v < (1u << kept); ++v) m_widened[v] = WidenByRepeatingBits(v, kept);
    }
    uint8_t operator()(uint32_t pixel) const { return m_widened[((pixel & m_mask) >> m_shift) >> m_drop]; }

private:
    uint32_t m_mask;
    int m_shift;
    int m_drop = 0;
    uint8_t m_widened[256] = {};
};

// Reads an uncompressed pixel area of fileRow bytes per row a band of rows at a time and
// converts each row into its place in a new block (convert(fileRow, bufferRow) makes width
// pixels): the bottom row first unless the format is top-down. The block's allocation failure
// reports outputMessage.
template <class Convert>
platform::PixelBlock ReadBands(const PixelArea& area, int64_t fileRow, const char* outputMessage, const Convert& convert,
                               ErrorSink& errors) {
    const int64_t width = area.width;
    const int64_t height = area.height;
    const int64_t areaBytes = fileRow * height;
    const int64_t bandRows =
        fileRow > 0 ? std::clamp<int64_t>(kBandBytes / fileRow, 1, std::max<int64_t>(height, 1)) : 1;
    platform::PixelBlock band = platform::PixelBlock::Allocate(std::min(areaBytes, bandRows * fileRow));
    if (!band) {
        errors.Report("Insufficient memory for bmp image");
        return platform::PixelBlock();
    }
    int64_t got = 0;
    const auto readBand = [&](int64_t rows) {
        const size_t want = static_cast<size_t>(rows * fileRow);
        const size_t n = want ? std::fread(band.data(), 1, want, area.file) : 0;
        got += static_cast<int64_t>(n);
        if (n == want) return true;
        ReportShortRead(area, errors, got, areaBytes);
        return false;
    };
    // The first band before the block: a file far shorter than its header claims fails without
    // the block's memory.
    int64_t rows = std::min(bandRows, height);
    if (!readBand(rows)) return platform::PixelBlock();
    int64_t outputBytes = 0;
    if (!PixelBlockBytes(width, height, outputBytes)) return platform::PixelBlock();
    platform::PixelBlock out = platform::PixelBlock::Allocate(outputBytes);
    if (!out) {
        errors.Report(outputMessage);
        return platform::PixelBlock();
    }
    // No columns, no bytes: a height of two billion must not cost a loop over empty rows.
    if (outputBytes == 0) return out;

    const int64_t stride = RowStride(width);
    const bool topDown = area.format.topDown;
    for (int64_t r = 0;;) {
        for (int64_t i = 0; i < rows; ++i, ++r) {
            uint8_t* dst = out.data() + (topDown ? r : height - 1 - r) * stride;
            convert(band.data() + i * fileRow, dst);
            std::memset(dst + 3 * width, 0, static_cast<size_t>(stride - 3 * width));
        }
        if (r >= height) break;
        rows = std::min(bandRows, height - r);
        if (!readBand(rows)) return platform::PixelBlock();
    }
    return out;
}

platform::PixelBlock DecodeMasked(const PixelArea& area, int64_t fileRow, ErrorSink& errors) {
    const PixelFormat& f = area.format;
    const int64_t width = area.width;
    if (f.bits == 32 && f.masks[0] == 0xFF0000 && f.masks[1] == 0xFF00 && f.masks[2] == 0xFF) {
        return ReadBands(area, fileRow, OutputMessage(32), [width](const uint8_t* in, uint8_t* out) {
            for (int64_t x = 0; x < width; ++x, in += 4, out += 3) std::memcpy(out, in, 3);
        }, errors);
    }
    const Channel red(f.masks[0]), green(f.masks[1]), blue(f.masks[2]);
    const bool wide = f.bits == 32;
    return ReadBands(area, fileRow, OutputMessage(f.bits), [&](const uint8_t* in, uint8_t* out) {
        for (int64_t x = 0; x < width; ++x, out += 3) {
            const uint32_t pixel = wide ? Le32(in + 4 * x) : Le16(in + 2 * x);
            out[0] = blue(pixel);
            out[1] = green(pixel);
            out[2] = red(pixel);
        }
    }, errors);
}

platform::PixelBlock DecodeIndexed(const PixelArea& area, int64_t fileRow, ErrorSink& errors) {
    const Palette& palette = area.palette;
    const int64_t width = area.width;
    const unsigned bits = area.format.bits;
    if (bits == 8) {
        return ReadBands(area, fileRow, OutputMessage(8), [&](const uint8_t* in, uint8_t* out) {
            for (int64_t x = 0; x < width; ++x, out += 3) std::memcpy(out, palette[in[x]], 3);
        }, errors);
    }
    // Several indexes to a byte, the leftmost pixel in the high bits.
    const unsigned perByte = 8 / bits;
    const unsigned mask = (1u << bits) - 1;
    return ReadBands(area, fileRow, OutputMessage(bits), [&](const uint8_t* in, uint8_t* out) {
        for (int64_t x = 0; x < width; ++x, out += 3) {
            const unsigned shift = 8 - bits * (static_cast<unsigned>(x % perByte) + 1);
            std::memcpy(out, palette[static_cast<uint8_t>((in[x / perByte] >> shift) & mask)], 3);
        }
    }, errors);
}

// RLE8 and RLE4: pairs of a count and a value (count pixels of that index; in RLE4 the value's
// two nibbles alternate), or a 0 followed by an escape: 0 end of line, 1 end of bitmap, 2 a
// delta (right, up), 3 and above that many indexes stored as they are, padded to an even number
// of bytes. Runs past the end of a row are cut there, rows past the last one end the decoding,
// and nothing is written outside the block.
platform::PixelBlock DecodeRle(const PixelArea& area, ErrorSink& errors, bool& endedEarly) {
    const PixelFormat& f = area.format;
    const bool four = f.compression == kRle4;
    const int64_t width = area.width;
    const int64_t height = area.height;
    int64_t bytes = 0;
    if (!PixelBlockBytes(width, height, bytes)) return platform::PixelBlock();
    platform::PixelBlock out = platform::PixelBlock::Allocate(bytes);
    if (!out) {
        errors.Report(OutputMessage(four ? 4 : 8));
        return platform::PixelBlock();
    }
    if (bytes == 0) return out;

    // Pixels the data never sets take the colour of index 0.
    const Palette& palette = area.palette;
    const int64_t stride = RowStride(width);
    uint8_t* first = out.data();
    for (int64_t x = 0; x < width; ++x) std::memcpy(first + 3 * x, palette[0], 3);
    std::memset(first + 3 * width, 0, static_cast<size_t>(stride - 3 * width));
    for (int64_t r = 1; r < height; ++r) std::memcpy(first + r * stride, first, static_cast<size_t>(stride));

    FILE* file = area.file;
    int64_t x = 0;
    int64_t y = 0;  // rows counted in file order
    const auto rowAt = [&](int64_t fileRow) { return out.data() + (f.topDown ? fileRow : height - 1 - fileRow) * stride; };
    const auto put = [&](uint8_t* row, uint8_t index) {
        std::memcpy(row + 3 * x, palette[index], 3);
        ++x;
    };
    for (;;) {
        if (y >= height) return out;
        const int count = getc_unlocked(file);
        const int value = count == EOF ? EOF : getc_unlocked(file);
        if (value == EOF) break;
        if (count > 0) {
            uint8_t* row = rowAt(y);
            for (int i = 0; i < count && x < width; ++i)
                put(row, static_cast<uint8_t>(four ? ((i & 1) ? value & 0xF : value >> 4) : value));
            continue;
        }
        if (value == 0) {
            x = 0;
            ++y;
        } else if (value == 1) {
            return out;
        } else if (value == 2) {
            const int dx = getc_unlocked(file);
            const int dy = dx == EOF ? EOF : getc_unlocked(file);
            if (dy == EOF) break;
            x = std::min(x + dx, width);
            y += dy;
        } else {
            const size_t stored = static_cast<size_t>(four ? (value + 1) / 2 : value);
            uint8_t run[256];
            const size_t got = std::fread(run, 1, stored + (stored & 1), file);
            const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(value), four ? 2 * got : got));
            uint8_t* row = rowAt(y);
            for (int i = 0; i < n && x < width; ++i)
                put(row, four ? static_cast<uint8_t>((i & 1) ? run[i / 2] & 0xF : run[i / 2] >> 4) : run[i]);
            if (got < stored) break;
        }
    }
    // The data ended without an end of bitmap: only a file cut short leaves pixels unset here.
    endedEarly = y < height - 1 || x < width;
    return out;
}

// Reads rows × rowBytes bytes so that file row r lands at block row rows - 1 - r (or r, top-down).
// Returns the number of bytes read, short only at the end of the file or on a read error.
int64_t ReadRows(FILE* file, uint8_t* block, int64_t rowBytes, int64_t rows, bool topDown) {
    const int64_t total = rowBytes * rows;
    int64_t done = 0;
    if (total == 0) return 0;
    const int fd = fileno(file);
    const off_t start = ftello(file);  // stdio has buffered ahead; this is the logical position
    if (start >= 0) {
        const RowLayout layout{block, rowBytes, rowBytes, rows, !topDown};
        iovec iov[kRowsPerCall];
        while (done < total) {
            const ssize_t n = preadv(fd, iov, RowSpans(layout, done, iov), start + done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == ESPIPE && done == 0) break;  // not seekable: read through stdio
            if (n <= 0) return done;
            done += n;
        }
        if (done == total) return done;
    }
    for (int64_t row = 0; row < rows; ++row) {
        const size_t got = std::fread(block + (topDown ? row : rows - 1 - row) * rowBytes, 1, static_cast<size_t>(rowBytes), file);
        done += static_cast<int64_t>(got);
        if (got != static_cast<size_t>(rowBytes)) break;
    }
    return done;
}

// 24 bits per pixel, uncompressed: file rows and buffer rows are the same bytes.
platform::PixelBlock DecodeStraight(const PixelArea& area, ErrorSink& errors) {
    int64_t bytes = 0;
    if (!PixelBlockBytes(area.width, area.height, bytes)) return platform::PixelBlock();
    platform::PixelBlock out = platform::PixelBlock::Allocate(bytes);
    if (!out) {
        errors.Report("Insufficient memory for bmp24 image");
        return platform::PixelBlock();
    }
    const int64_t got = ReadRows(area.file, out.data(), RowStride(area.width), area.height, area.format.topDown);
    if (got != bytes) {
        ReportShortRead(area, errors, got, bytes);
        return platform::PixelBlock();
    }
    // The file's rows carry its own padding bytes, which need not be zero.
    ClearRowPadding(out.data(), area.width, area.height);
    return out;
}

}  // namespace

const char* CheckPixelFormat(int headerSize, unsigned bits, unsigned planes, uint32_t compression) {
    // The OS/2 headers know no 16- or 32-bit pixels, and their codes from 3 on mean other things.
    const bool os2 = headerSize == kCoreHeaderSize || headerSize == kOs2InfoHeaderSize;
    const bool depth = bits == 1 || bits == 4 || bits == 8 || bits == 24 || (!os2 && (bits == 16 || bits == 32));
    if (!depth) return "JERR_BMP_BADDEPTH";
    if (planes != 1) return "JERR_BMP_BADPLANES";
    const bool known = compression == kRgb || (compression == kRle8 && bits == 8) ||
                       (compression == kRle4 && bits == 4) ||
                       (compression == kBitFields && !os2 && (bits == 16 || bits == 32));
    return known ? nullptr : "JERR_BMP_COMPRESSED";
}

void SetDefaultMasks(PixelFormat& format) {
    if (format.bits == 16) {
        format.masks[0] = 0x7C00;
        format.masks[1] = 0x03E0;
        format.masks[2] = 0x001F;
    } else {
        format.masks[0] = 0xFF0000;
        format.masks[1] = 0x00FF00;
        format.masks[2] = 0x0000FF;
    }
}

bool ReadMasks(FILE* file, const std::string& name, int headerSize, const uint8_t* infoHeader, PixelFormat& format,
               int64_t& gap, ErrorSink& errors) {
    if (format.bits != 16 && format.bits != 32) return true;
    if (format.compression != kBitFields) {
        SetDefaultMasks(format);
        return true;
    }
    const uint8_t* stored = infoHeader + info::kMasks;
    uint8_t after[kMaskBytes];
    if (headerSize == kInfoHeaderSize) {
        if (std::fread(after, 1, sizeof after, file) != sizeof after) {
            ReportCutShort(errors, file, name, "JERR_INPUT_EOF", "inside its colour masks");
            return false;
        }
        gap -= kMaskBytes;
        stored = after;
    }
    for (int i = 0; i < 3; ++i) format.masks[i] = Le32(stored + 4 * i);
    if (MasksUsable(format)) return true;
    errors.Report(FormatText("Invalid BMP colour masks (red 0x%08X, green 0x%08X, blue 0x%08X)", format.masks[0],
                      format.masks[1], format.masks[2]));
    return false;
}

bool MasksUsable(const PixelFormat& format) {
    const uint64_t pixelBits = format.bits == 16 ? 0xFFFF : 0xFFFFFFFF;
    uint64_t seen = 0;
    for (const uint32_t mask : format.masks) {
        if (mask == 0 || (mask & ~pixelBits) != 0 || (mask & seen) != 0) return false;
        const uint64_t run = uint64_t{mask} >> __builtin_ctz(mask);
        if ((run & (run + 1)) != 0) return false;  // a gap inside the mask
        seen |= mask;
    }
    return true;
}

void ReportCutShort(ErrorSink& errors, FILE* file, const std::string& name, const std::string& words,
                    const std::string& where) {
    struct stat st;
    const long long size = fstat(fileno(file), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
    errors.Report(
        FormatText("'%s': %s (the file ends at byte %lld, %s)", name.c_str(), words.c_str(), size, where.c_str()));
}

platform::PixelBlock DecodePixels(const PixelArea& area, ErrorSink& errors, bool& endedEarly) {
    endedEarly = false;
    const PixelFormat& f = area.format;
    if (f.compression == kRle8 || f.compression == kRle4) return DecodeRle(area, errors, endedEarly);
    if (f.bits == 24) return DecodeStraight(area, errors);
    const int64_t fileRow = (int64_t{area.width} * f.bits + 31) / 32 * 4;
    if (f.bits <= 8) return DecodeIndexed(area, fileRow, errors);
    return DecodeMasked(area, fileRow, errors);
}

}  // namespace vx::image::bmp
