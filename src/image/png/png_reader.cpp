// The PNG reader: libspng decodes each scanline in the file's own sample format, and the
// scanline is turned into blue-green-red pixels straight in the pixel block, so no second copy
// of the image is made. Interlaced scanlines are spread over their rows here as they come.
#include <cerrno>
#include <cstring>

#include "image/image_buffer.h"
#include "image/png/png_file.h"
#include "image/row_feed.h"
#include "platform/file_handle.h"
#include "platform/fs.h"

namespace vx {
namespace png {

int SampleFormat::Channels() const {
    switch (colourType) {
        case SPNG_COLOR_TYPE_TRUECOLOR: return 3;
        case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA: return 2;
        case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA: return 4;
        default: return 1;  // grey, indexed
    }
}

std::string RefusalText(const std::string& name, int error) {
    const char* n = name.c_str();
    switch (error) {
        case SPNG_ESIGNATURE: return FormatText("'%s' is not a PNG file (its first bytes are not the PNG signature)", n);
        case SPNG_ECHUNK_CRC: return FormatText("'%s' is damaged: a chunk's checksum (CRC) is wrong", n);
        case SPNG_EZLIB:
        case SPNG_EIDAT_STREAM:
        case SPNG_EFILTER: return FormatText("'%s' is damaged: its compressed pixel data is invalid (%s)", n, spng_strerror(error));
        case SPNG_ECHUNK_LIMITS:
            return FormatText("'%s' has chunks larger than the reader's limit of %zu MiB", n, kPngMaxChunkCache >> 20);
        case SPNG_EMEM: return "memory allocation error";
        case SPNG_ENOPLTE: return FormatText("'%s' is damaged: it has no palette for its colour indexes", n);
        default:
            if (IsEndOfData(error)) return FormatText("'%s' ends before its image data begins", n);
            return FormatText("'%s' is not a readable PNG file: %s", n, spng_strerror(error));
    }
}

namespace {

// A sample of depth bits as 8 bits: sub-byte grey spread over 0 to 255, 16 bits rounded.
inline uint8_t From16(uint16_t v) { return static_cast<uint8_t>((uint32_t{v} * 255 + 32767) / 65535); }

inline uint16_t Load16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// Pixels of 8-bit samples: colour channels at 0, 1, 2 of each pixel (grey: all at 0).
template <int kChannels, bool kGrey>
void Convert8(const uint8_t* in, uint32_t count, uint8_t* out, int64_t step) {
    for (uint32_t i = 0; i < count; ++i, in += kChannels, out += step) {
        if constexpr (kGrey) {
            out[0] = out[1] = out[2] = in[0];
        } else {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
    }
}

template <int kChannels, bool kGrey>
void Convert16(const uint8_t* in, uint32_t count, uint8_t* out, int64_t step) {
    for (uint32_t i = 0; i < count; ++i, in += 2 * kChannels, out += step) {
        if constexpr (kGrey) {
            out[0] = out[1] = out[2] = From16(Load16(in));
        } else {
            out[0] = From16(Load16(in + 4));
            out[1] = From16(Load16(in + 2));
            out[2] = From16(Load16(in));
        }
    }
}

// Sample i of a row of depth-bit samples (depth 1, 2, 4 or 8), high bits first.
inline unsigned PackedSample(const uint8_t* in, uint32_t i, int depth) {
    if (depth == 8) return in[i];
    const uint32_t bit = i * static_cast<uint32_t>(depth);
    const unsigned shift = 8 - static_cast<unsigned>(depth) - bit % 8;
    return (in[bit / 8] >> shift) & ((1u << depth) - 1);
}

}  // namespace

bool ConvertScanline(const SampleFormat& f, const uint8_t* in, uint32_t count, uint8_t* out, int64_t step,
                     unsigned* badIndex) {
    const bool wide = f.depth == 16;
    switch (f.colourType) {
        case SPNG_COLOR_TYPE_TRUECOLOR:
            wide ? Convert16<3, false>(in, count, out, step) : Convert8<3, false>(in, count, out, step);
            return true;
        case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA:
            wide ? Convert16<4, false>(in, count, out, step) : Convert8<4, false>(in, count, out, step);
            return true;
        case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
            wide ? Convert16<2, true>(in, count, out, step) : Convert8<2, true>(in, count, out, step);
            return true;
        case SPNG_COLOR_TYPE_GRAYSCALE:
            if (wide) {
                Convert16<1, true>(in, count, out, step);
            } else if (f.depth == 8) {
                Convert8<1, true>(in, count, out, step);
            } else {
                const unsigned scale = 255u / ((1u << f.depth) - 1);  // 255, 85 or 17
                for (uint32_t i = 0; i < count; ++i, out += step)
                    out[0] = out[1] = out[2] = static_cast<uint8_t>(PackedSample(in, i, f.depth) * scale);
            }
            return true;
        default: {  // indexed
            const uint32_t entries = f.palette ? f.palette->n_entries : 0;
            for (uint32_t i = 0; i < count; ++i, out += step) {
                const unsigned index = PackedSample(in, i, f.depth);
                if (index >= entries) {
                    *badIndex = index;
                    return false;
                }
                const spng_plte_entry& e = f.palette->entries[index];
                out[0] = e.blue;
                out[1] = e.green;
                out[2] = e.red;
            }
            return true;
        }
    }
}

}  // namespace png

namespace {

using namespace png;

// One decoding from a source already attached to ctx; name stands for the file in messages.
bool Decode(spng_ctx* ctx, const std::string& name, ImageBuffer& image, const ErrorReport& report) {
    const char* n = name.c_str();
    spng_ihdr ihdr = {};
    if (const int error = spng_get_ihdr(ctx, &ihdr)) {
        report(RefusalText(name, error));
        return false;
    }
    // The header has been read and checked by the library; the size is known from here on.
    int64_t bytes = 0;
    if (ihdr.width > INT32_MAX || ihdr.height > INT32_MAX || !PixelBlockBytes(ihdr.width, ihdr.height, bytes)) {
        report(FormatText("'%s' is too large: %u x %u pixels", n, ihdr.width, ihdr.height));
        return false;
    }
    const int32_t width = static_cast<int32_t>(ihdr.width);
    const int32_t height = static_cast<int32_t>(ihdr.height);

    SampleFormat format{ihdr.color_type, ihdr.bit_depth, nullptr};
    spng_plte palette = {};
    if (ihdr.color_type == SPNG_COLOR_TYPE_INDEXED) {
        if (int error = spng_get_plte(ctx, &palette)) {
            report(RefusalText(name, error == SPNG_ECHUNKAVAIL ? SPNG_ENOPLTE : error));
            return false;
        }
        format.palette = &palette;
    }
    if (const int error = spng_decode_image(ctx, nullptr, 0, SPNG_FMT_PNG, SPNG_DECODE_PROGRESSIVE)) {
        report(RefusalText(name, error));
        return false;
    }

    PixelBlock block = PixelBlock::Allocate(bytes);
    const uint64_t scanlineBytes = format.ScanlineBytes(ihdr.width);
    PixelBlock scanline = PixelBlock::Allocate(scanlineBytes > uint64_t{INT64_MAX} ? -1 : static_cast<int64_t>(scanlineBytes));
    if (!block || !scanline) {
        report("memory allocation error");
        return false;
    }
    uint8_t* data = block.data();
    const int64_t stride = RowStride(width);
    const bool interlaced = ihdr.interlace_method != SPNG_INTERLACE_NONE;
    // Interlaced passes fill each row a few pixels at a time, so every row starts black; plain
    // rows are written whole and only their padding needs clearing.
    if (interlaced) std::memset(data, 0, static_cast<size_t>(bytes));
    RowFeed* feed = interlaced ? nullptr : RowFeed::Current();
    if (feed) feed->Begin(data, height, width);

    int32_t rowsDone = 0;  // plain rows decoded, from the top
    int error = 0;
    while (true) {
        spng_row_info info = {};
        error = spng_get_row_info(ctx, &info);
        if (error) break;
        error = spng_decode_scanline(ctx, scanline.data(), static_cast<size_t>(scanlineBytes));
        if (error != 0 && error != SPNG_EOI) break;
        uint32_t first = 0, stepPixels = 1;
        if (interlaced) {
            first = kPassColumnStart[info.pass];
            stepPixels = kPassColumnStep[info.pass];
        }
        const uint32_t count = first < ihdr.width ? (ihdr.width - first + stepPixels - 1) / stepPixels : 0;
        uint8_t* row = data + int64_t{info.row_num} * stride;
        unsigned badIndex = 0;
        if (!ConvertScanline(format, scanline.data(), count, row + 3 * int64_t{first}, 3 * int64_t{stepPixels},
                             &badIndex)) {
            if (feed) feed->Fail(std::move(block));
            report(FormatText("'%s' is damaged: a pixel's palette index %u lies past the %u colours of its palette", n,
                              badIndex, palette.n_entries));
            return false;
        }
        if (!interlaced) {
            std::memset(row + 3 * int64_t{width}, 0, static_cast<size_t>(stride - 3 * int64_t{width}));
            rowsDone = static_cast<int32_t>(info.row_num) + 1;
            if (feed) feed->Rows(rowsDone);
        }
        if (error == SPNG_EOI) break;
    }
    if (error == SPNG_EOI) {
        // The last IDAT chunk's checksum comes after the data the rows needed: reading the chunks
        // that follow checks it. A file that ends there, without its end chunk, lacks no pixels.
        const int after = spng_decode_chunks(ctx);
        if (after == SPNG_ECHUNK_CRC) {
            report(RefusalText(name, after));
            return false;
        }
        return HandOver(height, width, std::move(block), image);
    }
    if (!IsEndOfData(error)) {
        if (feed) feed->Fail(std::move(block));
        report(RefusalText(name, error));
        return false;
    }
    // The file ends inside its image data: the rows it has are kept, the rest stay black.
    if (!interlaced)
        std::memset(data + rowsDone * stride, 0, static_cast<size_t>((height - rowsDone) * stride));
    report(FormatText("'%s' ends before its pixels do (the missing pixels are black)", n));
    return HandOver(height, width, std::move(block), image);
}

// A new decoder with the limits every read has.
bool NewDecoder(Context& ctx, const ErrorReport& report) {
    if (!ctx) {
        report("memory allocation error");
        return false;
    }
    spng_set_chunk_limits(ctx.get(), kPngMaxChunkBytes, kPngMaxChunkCache);
    // A critical chunk with a wrong checksum is refused; an ancillary one is dropped.
    spng_set_crc_action(ctx.get(), SPNG_CRC_ERROR, SPNG_CRC_DISCARD);
    return true;
}

}  // namespace

bool ReadPng(const std::string& path, ImageBuffer& image, int showErrors) {
    const ErrorReport report{showErrors};
    const platform::UniqueFile file(platform::OpenForRead(path));
    if (!file) {
        report(FormatText("couldn't open '%s': %s", path.c_str(), std::strerror(errno)));
        return false;
    }
    Context ctx(0);
    if (!NewDecoder(ctx, report)) return false;
    spng_set_png_file(ctx.get(), file.get());
    return Decode(ctx.get(), path, image, report);
}

namespace {

// Bytes in memory handed to the library as a stream, as a file is: the library then reads the
// image data piece by piece, so a cut file gives the same rows from memory as from a file.
struct MemorySource {
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    static int Read(spng_ctx*, void* user, void* dest, size_t length) {
        auto* s = static_cast<MemorySource*>(user);
        if (length > s->size - s->at) return SPNG_IO_EOF;
        std::memcpy(dest, s->data + s->at, length);
        s->at += length;
        return 0;
    }
};

}  // namespace

bool DecodePng(const uint8_t* data, size_t size, const std::string& name, ImageBuffer& image, int showErrors) {
    const ErrorReport report{showErrors};
    Context ctx(0);
    if (!NewDecoder(ctx, report)) return false;
    MemorySource source{data, data ? size : 0};
    spng_set_png_stream(ctx.get(), MemorySource::Read, &source);
    return Decode(ctx.get(), name, image, report);
}

}  // namespace vx
