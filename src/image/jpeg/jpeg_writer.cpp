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
    cinfo->in_color_space = JCS_EXT_BGR;
    // Nothing is changed after the defaults: quality 75, YCbCr, baseline, JFIF marker.
    jpeg_set_defaults(cinfo);
    jpeg_start_compress(cinfo, TRUE);
    JSAMPROW rows[kRowsPerCall];
    // The library reads blue-green-red rows in place and never writes to them; the padding
    // after the 3 × width bytes of a row is not read.
    while (cinfo->next_scanline < cinfo->image_height) {
        const int n = static_cast<int>(std::min<JDIMENSION>(kRowsPerCall, cinfo->image_height - cinfo->next_scanline));
        for (int i = 0; i < n; ++i)
            rows[i] = const_cast<JSAMPROW>(block + (cinfo->next_scanline + i) * stride);
        jpeg_write_scanlines(cinfo, rows, n);
    }
    // Flushes the destination and raises an error when a write failed.
    jpeg_finish_compress(cinfo);
}

}  // namespace

bool WriteJpeg(const std::string& path, int32_t height, int32_t width, const uint8_t* pixels, int32_t,
               int showErrors) {
    const ErrorReport report{showErrors};
    int64_t bytes = 0;
    if (!PixelBlockBytes(width, height, bytes) || (bytes > 0 && !pixels)) {
        report(FormatText("Error writing '%s': no image of %d x %d pixels to write", path.c_str(), width, height));
        return false;
    }
    // The data goes to a temporary file that replaces the old one only once it is complete.
    platform::SafeFileWriter writer;
    if (!writer.Open(path)) {
        report(FormatText("couldn't open '%s' for writing", path.c_str()));
        return false;
    }
    Compressor c;
    FILE* file = writer.File();
    const int64_t stride = RowStride(width);
    if (!jpeg::Guarded(c.err, [&] {
            EncodeRows(&c.cinfo, file, static_cast<JDIMENSION>(width), static_cast<JDIMENSION>(height), pixels,
                       stride);
        })) {
        writer.Abandon();
        report(FormatText("Error writing '%s': %s", path.c_str(), c.err.text));
        return false;
    }
    if (!writer.Commit()) {
        report(FormatText("Error writing '%s'", path.c_str()));
        return false;
    }
    return true;
}

}  // namespace vx
