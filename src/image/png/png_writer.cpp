// The PNG writer: 8-bit RGB, not interlaced, coded by libspng one row at a time from the block.
#include <spng.h>
#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "image/format_text.h"
#include "image/image_buffer.h"
#include "image/png/png_format.h"
#include "image/temporary_write.h"
#include "platform/fs.h"

namespace vx::image {

// Measured on the benchmark's 4000 × 6000 Composite (bench/RESULTS.md, "PNG"): the Sub filter
// alone with zlib's run-length strategy codes about 2.5 times faster than the adaptive filters
// with the default strategy, and the file comes out no larger (the level barely matters then).
const PngWriteSettings kPngWriteSettings = {1, SPNG_FILTER_CHOICE_SUB, Z_RLE};

namespace png {
namespace {

int WriteToFile(spng_ctx*, void* user, void* data, size_t length) {
    return std::fwrite(data, 1, length, static_cast<FILE*>(user)) == length ? 0 : SPNG_IO_ERROR;
}

// Bytes coded into memory: a buffer from malloc that doubles as it fills.
struct MemoryOut {
    EncodedImage& out;
    size_t capacity = 0;
};

int WriteToMemory(spng_ctx*, void* user, void* data, size_t length) {
    auto& m = *static_cast<MemoryOut*>(user);
    if (m.out.size + length > m.capacity) {
        size_t capacity = m.capacity ? m.capacity : size_t{64} << 10;
        while (capacity < m.out.size + length) {
            if (capacity > SIZE_MAX / 2) return SPNG_EMEM;
            capacity *= 2;
        }
        void* grown = std::realloc(m.out.data, capacity);
        if (!grown) return SPNG_EMEM;
        m.out.data = static_cast<unsigned char*>(grown);
        m.capacity = capacity;
    }
    std::memcpy(m.out.data + m.out.size, data, length);
    m.out.size += length;
    return 0;
}

int EncodeRowsToStream(spng_rw_fn* write, void* user, int32_t height, int32_t width, const PngRowSource& row,
                       const PngWriteSettings& settings, const PngExtras& extras);
void ToRgb(const uint8_t* in, uint8_t* out, size_t rowBytes);

}  // namespace

PngExtras ExtrasOf(const WriteOptions& options) {
    PngExtras extras;
    if (options.photo) extras.icc = options.photo->icc;
    return extras;
}

// The profile's name in the iCCP chunk: the sources the profiles come from (a JPEG file's APP2
// chunks) name none.
constexpr char kProfileName[] = "ICC profile";

int EncodeRowsToFile(FILE* file, int32_t height, int32_t width, const PngRowSource& row,
                     const PngWriteSettings& settings, const PngExtras& extras) {
    return EncodeRowsToStream(WriteToFile, file, height, width, row, settings, extras);
}

namespace {

int EncodeRowsToStream(spng_rw_fn* write, void* user, int32_t height, int32_t width, const PngRowSource& row,
                       const PngWriteSettings& settings, const PngExtras& extras) {
    const std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(SPNG_CTX_ENCODER), spng_ctx_free);
    if (!ctx) return SPNG_EMEM;
    spng_ctx* c = ctx.get();
    if (const int error = spng_set_png_stream(c, write, user)) return error;
    spng_ihdr ihdr = {};
    ihdr.width = static_cast<uint32_t>(width);
    ihdr.height = static_cast<uint32_t>(height);
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
    if (const int error = spng_set_ihdr(c, &ihdr)) return error;
    spng_iccp iccp = {};
    if (!extras.icc.empty()) {
        std::memcpy(iccp.profile_name, kProfileName, sizeof kProfileName);
        iccp.profile_len = extras.icc.size();
        iccp.profile = reinterpret_cast<char*>(const_cast<uint8_t*>(extras.icc.data()));
        if (const int error = spng_set_iccp(c, &iccp)) return error;
    }
    spng_unknown_chunk chunk = {};
    if (extras.chunk.size() >= 12) {
        std::memcpy(chunk.type, extras.chunk.data() + 4, 4);
        chunk.length = extras.chunk.size() - 12;
        chunk.data = const_cast<uint8_t*>(extras.chunk.data() + 8);
        chunk.location = SPNG_AFTER_IHDR;
        if (const int error = spng_set_unknown_chunks(c, &chunk, 1)) return error;
    }
    spng_set_option(c, SPNG_IMG_COMPRESSION_LEVEL, settings.level);
    spng_set_option(c, SPNG_FILTER_CHOICE, settings.filters);
    spng_set_option(c, SPNG_IMG_COMPRESSION_STRATEGY, settings.strategy);
    if (const int error = spng_encode_image(c, nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE))
        return error;

    const size_t rowBytes = size_t{3} * static_cast<size_t>(width);
    platform::PixelBlock rgb = platform::PixelBlock::Allocate(static_cast<int64_t>(rowBytes));
    if (!rgb) return SPNG_EMEM;
    uint8_t* out = rgb.data();
    for (int32_t r = 0; r < height; ++r) {
        if (!row(r, out)) return kPngRowMissing;
        const int error = spng_encode_row(c, out, rowBytes);
        if (error == SPNG_EOI) return r + 1 == height ? 0 : SPNG_EINTERNAL;
        if (error) return error;
    }
    return SPNG_EINTERNAL;  // the library did not see the last row
}

// Blue-green-red pixels to red-green-blue, rowBytes bytes.
void ToRgb(const uint8_t* in, uint8_t* out, size_t rowBytes) {
    for (size_t i = 0; i < rowBytes; i += 3) {
        out[i] = in[i + 2];
        out[i + 1] = in[i + 1];
        out[i + 2] = in[i];
    }
}

}  // namespace

int EncodeToFile(FILE* file, int32_t height, int32_t width, const uint8_t* pixels, const PngWriteSettings& settings,
                 const PngExtras& extras) {
    const int64_t stride = RowStride(width);
    const size_t rowBytes = size_t{3} * static_cast<size_t>(width);
    return EncodeRowsToFile(
        file, height, width,
        [&](int64_t r, uint8_t* out) {
            ToRgb(pixels + r * stride, out, rowBytes);
            return true;
        },
        settings, extras);
}

std::string EncodeErrorText(int error) {
    return error == SPNG_IO_ERROR && errno ? std::strerror(errno) : spng_strerror(error);
}

}  // namespace png

bool WritePng(const std::string& path, int32_t height, int32_t width, const uint8_t* pixels, ErrorSink& errors,
              const WriteOptions& options) {
    int64_t bytes = 0;
    if (!PixelBlockBytes(width, height, bytes) || !pixels) {
        errors.Report(
            FormatText("Error writing '%s': no image of %d x %d pixels to write", path.c_str(), width, height));
        return false;
    }
    if (width == 0 || height == 0) {
        errors.Report(FormatText("Error writing '%s': a PNG file cannot hold an image of %d x %d pixels", path.c_str(),
                                 width, height));
        return false;
    }
    return WriteThroughTemporary(path, errors, [&](FILE* file) -> std::string {
        errno = 0;
        const int error = png::EncodeToFile(file, height, width, pixels, kPngWriteSettings, png::ExtrasOf(options));
        return error ? png::EncodeErrorText(error) : "";
    });
}

bool EncodePng(int32_t height, int32_t width, const RowSource& rowAt, const WriteOptions& options, EncodedImage& out) {
    out.reset();
    int64_t bytes = 0;
    if (!PixelBlockBytes(width, height, bytes) || width == 0 || height == 0) return false;
    const size_t rowBytes = size_t{3} * static_cast<size_t>(width);
    png::MemoryOut memory{out};
    const int error = png::EncodeRowsToStream(
        png::WriteToMemory, &memory, height, width,
        [&](int64_t r, uint8_t* rgb) {
            const uint8_t* row = rowAt(r);
            if (!row) return false;
            png::ToRgb(row, rgb, rowBytes);
            return true;
        },
        kPngWriteSettings, png::ExtrasOf(options));
    if (error) out.reset();
    return error == 0;
}

bool WriteEncodedPng(const std::string& path, const EncodedImage& encoded, ErrorSink& errors) {
    return WriteThroughTemporary(path, errors, [&](FILE* file) -> std::string {
        errno = 0;
        if (std::fwrite(encoded.data, 1, encoded.size, file) != encoded.size || std::fflush(file) != 0 ||
            std::ferror(file))
            return png::EncodeErrorText(SPNG_IO_ERROR);
        return "";
    });
}

}  // namespace vx::image
