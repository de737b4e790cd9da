#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "image/image_buffer.h"
#include "image/jpeg/jpeg_error.h"
#include "image/jpeg/jpeg_format.h"
#include "image/row_feed.h"
#include "platform/file_handle.h"
#include "platform/fs.h"

namespace vx {
namespace {

class Decompressor {
public:
    Decompressor() { jpeg::Install(err); cinfo.err = &err.pub; }
    ~Decompressor() { jpeg_destroy_decompress(&cinfo); }  // also abandons an unfinished decode
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;

    jpeg_decompress_struct cinfo = {};
    jpeg::ErrorManager err;
    jpeg::ScanLimit scans;
};

// Most rows one jpeg_read_scanlines call hands out; the library never asks for more than a few.
constexpr int kRowsPerCall = 16;

// Decodes every scanline into the block, first scanline to row 0. Called under Guarded: plain
// data only.
void DecodeRows(j_decompress_ptr cinfo, uint8_t* block, int64_t stride, RowFeed* feed) {
    JSAMPROW rows[kRowsPerCall];
    // The library converts to blue-green-red itself and writes each row in place.
    const int batch = std::clamp(cinfo->rec_outbuf_height, 1, kRowsPerCall);
    // A short file may claim a huge image: once the data has ended, a single-scan Huffman file
    // decodes to zero blocks, so after a few iMCU rows every further row is the same. Rather
    // than run the library over hundreds of millions of such rows, the last one is repeated
    // when a whole iMCU row of output has come out identical.
    const auto* err = reinterpret_cast<const jpeg::ErrorManager*>(cinfo->err);
    const bool zeroAfterEnd = !cinfo->progressive_mode && !cinfo->arith_code &&
                              cinfo->comps_in_scan == cinfo->num_components;
    const JDIMENSION iMcuRows = static_cast<JDIMENSION>(cinfo->max_v_samp_factor * DCTSIZE);
    const size_t rowBytes = size_t{3} * cinfo->output_width;
    const size_t padding = static_cast<size_t>(stride) - rowBytes;
    JDIMENSION endedAt = 0;
    bool ended = false;
    while (cinfo->output_scanline < cinfo->output_height) {
        const int n = static_cast<int>(std::min<JDIMENSION>(batch, cinfo->output_height - cinfo->output_scanline));
        for (int i = 0; i < n; ++i) rows[i] = block + (cinfo->output_scanline + i) * stride;
        const JDIMENSION got = jpeg_read_scanlines(cinfo, rows, n);
        if (got == 0) break;  // only a suspending source returns 0
        // The library writes the pixels only; the padding is cleared while the rows are in cache.
        if (padding)
            for (JDIMENSION i = 0; i < got; ++i) std::memset(rows[i] + rowBytes, 0, padding);
        if (feed) feed->Rows(cinfo->output_scanline);
        if (!zeroAfterEnd || !err->dataEnded) continue;
        const JDIMENSION done = cinfo->output_scanline;
        if (!ended) {
            ended = true;
            endedAt = done;
        }
        if (done < endedAt + 3 * iMcuRows || done >= cinfo->output_height) continue;
        const uint8_t* last = block + (done - 1) * stride;
        bool same = true;
        for (JDIMENSION r = done - iMcuRows; r + 1 < done && same; ++r)
            same = std::memcmp(block + r * stride, last, rowBytes) == 0;
        if (!same) continue;
        for (JDIMENSION r = done; r < cinfo->output_height; ++r)
            std::memcpy(block + r * stride, last, static_cast<size_t>(stride));
        if (feed) feed->Rows(cinfo->output_height);
        jpeg_abort_decompress(cinfo);
        return;
    }
    jpeg_finish_decompress(cinfo);
}

}  // namespace

bool ReadJpeg(const std::string& path, ImageBuffer& image, int showErrors) {
    const ErrorReport report{showErrors};
    const platform::UniqueFile opened(platform::OpenForRead(path));
    FILE* file = opened.get();
    if (!file) {
        report(OpenFailureText("couldn't open '%s': %s", path));
        return false;
    }
    Decompressor d;
    j_decompress_ptr cinfo = &d.cinfo;

    const auto reportStop = [&] {
        if (d.err.stop == jpeg::Stop::TooManyScans)
            report(FormatText("'%s' has more than %d progressive scans", path.c_str(), kJpegMaxScans));
        else if (d.err.pub.msg_code == JERR_NO_BACKING_STORE)
            report(FormatText("'%s' needs more than %ld MiB of decoder memory", path.c_str(), kJpegMaxLibraryMemory >> 20));
        else
            report(d.err.text);
        return false;
    };

    // The header alone: no large buffer exists before the size is checked.
    if (!jpeg::Guarded(d.err, [&] {
            jpeg_create_decompress(cinfo);
            cinfo->mem->max_memory_to_use = kJpegMaxLibraryMemory;
            jpeg::Install(d.scans, cinfo, kJpegMaxScans);
            jpeg_stdio_src(cinfo, file);
            jpeg_read_header(cinfo, TRUE);
        }))
        return reportStop();

    if (cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK) {
        report(FormatText("'%s' is a CMYK JPEG file, which is not supported", path.c_str()));
        return false;
    }
    cinfo->out_color_space = JCS_EXT_BGR;  // greyscale files too: the library repeats the sample
    if (!jpeg::Guarded(d.err, [&] { jpeg_calc_output_dimensions(cinfo); })) return reportStop();

    int64_t bytes = 0;
    if (!PixelBlockBytes(cinfo->output_width, cinfo->output_height, bytes)) {
        report(FormatText("'%s' is too large: %u x %u pixels", path.c_str(), cinfo->output_width,
                          cinfo->output_height));
        return false;
    }
    if (std::string message; !WithinPixelLimit(path, cinfo->output_width, cinfo->output_height, message)) {
        report(message);
        return false;
    }
    if (!jpeg::Guarded(d.err, [&] { jpeg_start_decompress(cinfo); })) return reportStop();

    PixelBlock block = PixelBlock::Allocate(bytes);
    if (!block) {
        report(AllocationFailureMessage("'" + path + "'", cinfo->output_width, cinfo->output_height));
        return false;
    }
    const int64_t stride = RowStride(cinfo->output_width);
    uint8_t* data = block.data();
    // Another thread may take the rows as they come; a failed decoding leaves it the block.
    RowFeed* feed = RowFeed::Current();
    if (feed) feed->Begin(data, static_cast<int32_t>(cinfo->output_height), static_cast<int32_t>(cinfo->output_width));
    if (!jpeg::Guarded(d.err, [&] { DecodeRows(cinfo, data, stride, feed); })) {
        if (feed) feed->Fail(std::move(block));
        return reportStop();
    }
    if (d.err.fileEnded)
        report(FormatText("'%s' ends before its pixels do (the JPEG library fills in the missing part)", path.c_str()));

    return HandOver(static_cast<int32_t>(cinfo->output_height), static_cast<int32_t>(cinfo->output_width),
                    std::move(block), image);
}

}  // namespace vx
