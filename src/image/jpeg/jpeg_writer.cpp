#include <algorithm>
#include <cstdio>

#include "image/image_buffer.h"
#include "image/jpeg/jpeg_error.h"
#include "image/jpeg/jpeg_format.h"
#include "platform/fs.h"

namespace vx {
namespace {

class Compressor {
public:
    Compressor() { jpeg::Install(err); cinfo.err = &err.pub; }
    ~Compressor() { jpeg_destroy_compress(&cinfo); }
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;

    jpeg_compress_struct cinfo = {};
    jpeg::ErrorManager err;
};

constexpr int kRowsPerCall = 16;

// Called under Guarded: plain data only.
void EncodeRows(j_compress_ptr cinfo, FILE* file, JDIMENSION width, JDIMENSION height, const uint8_t* block,
                int64_t stride) {
    jpeg_create_compress(cinfo);
    jpeg_stdio_dest(cinfo, file);
    cinfo->image_width = width;
    cinfo->image_height = height;
    cinfo->input_components = 3;
#ifdef JCS_EXTENSIONS
    cinfo->in_color_space = JCS_EXT_BGR;
#else
    cinfo->in_color_space = JCS_RGB;
#endif
    // Nothing is changed after the defaults: quality 75, YCbCr, baseline, JFIF marker.
    jpeg_set_defaults(cinfo);
    jpeg_start_compress(cinfo, TRUE);
    JSAMPROW rows[kRowsPerCall];
#ifdef JCS_EXTENSIONS
    // The library reads blue-green-red rows in place and never writes to them; the padding
    // after the 3 × width bytes of a row is not read.
    while (cinfo->next_scanline < cinfo->image_height) {
        const int n = static_cast<int>(std::min<JDIMENSION>(kRowsPerCall, cinfo->image_height - cinfo->next_scanline));
        for (int i = 0; i < n; ++i)
            rows[i] = const_cast<JSAMPROW>(block + (cinfo->next_scanline + i) * stride);
        jpeg_write_scanlines(cinfo, rows, n);
    }
#else
    JSAMPARRAY buffer = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, width * 3, 1);
    rows[0] = buffer[0];
    while (cinfo->next_scanline < cinfo->image_height) {
        const uint8_t* in = block + cinfo->next_scanline * stride;
        for (JDIMENSION i = 0; i < width; ++i) {
            rows[0][3 * i] = in[3 * i + 2];
            rows[0][3 * i + 1] = in[3 * i + 1];
            rows[0][3 * i + 2] = in[3 * i];
        }
        jpeg_write_scanlines(cinfo, rows, 1);
    }
#endif
    // Flushes the destination and raises an error when a write failed.
    jpeg_finish_compress(cinfo);
}

}  // namespace

int CJpegFormat::Write(const std::string& path, int32_t height, int32_t width, const uint8_t* pixels, int32_t,
                       int showErrors) {
    m_showErrors = showErrors;
    int64_t bytes = 0;
    if (!PixelBlockBytes(width, height, bytes) || (bytes > 0 && !pixels)) {
        Report(FormatText("Error writing '%s': no image of %d x %d pixels to write", path.c_str(), width, height));
        return 1;
    }
    // The data goes to a temporary file that replaces the old one only once it is complete.
    platform::SafeFileWriter writer;
    if (!writer.Open(path)) {
        Report(FormatText("couldn't open '%s' for writing", path.c_str()));
        return 1;
    }
    Compressor c;
    FILE* file = writer.File();
    const int64_t stride = RowStride(width);
    if (!jpeg::Guarded(c.err, [&] {
            EncodeRows(&c.cinfo, file, static_cast<JDIMENSION>(width), static_cast<JDIMENSION>(height), pixels,
                       stride);
        })) {
        writer.Abandon();
        Report(FormatText("Error writing '%s': %s", path.c_str(), c.err.text));
        return 1;
    }
    if (!writer.Commit()) {
        Report(FormatText("Error writing '%s'", path.c_str()));
        return 1;
    }
    return 0;
}

}  // namespace vx
