#include "image/bmp/bmp_row_converter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "image/bmp/bmp_decode.h"
#include "image/image_buffer.h"
#include "image/image_format.h"
#include "image/row_io.h"

namespace vx {
namespace {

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

}  // namespace

PixelBlock CBmpRowConverter::ConvertRows(const BmpPixelArea&, const BmpReport&) const { return PixelBlock(); }

PixelBlock CBmp8RowConverter::ConvertRows(const BmpPixelArea& area, const BmpReport& report) const {
    // The indexes are read a band of rows at a time: the whole area next to the output block
    // would take a third more memory than the image itself.
    bool endedEarly = false;  // only run-length data can end early
    return bmp::DecodePixels(area, report, endedEarly);
}

PixelBlock CBmp24RowConverter::ConvertRows(const BmpPixelArea& area, const BmpReport& report) const {
    int64_t bytes = 0;
    if (!PixelBlockBytes(area.width, area.height, bytes)) return PixelBlock();
    PixelBlock out = PixelBlock::Allocate(bytes);
    if (!out) {
        report("Insufficient memory for bmp24 image");
        return PixelBlock();
    }
    const int64_t got = ReadRows(area.file, out.data(), RowStride(area.width), area.height, area.format.topDown);
    if (got != bytes) {
        bmp::ReportShortRead(report, got, bytes);
        return PixelBlock();
    }
    // The file's rows carry its own padding bytes, which need not be zero.
    ClearRowPadding(out.data(), area.width, area.height);
    return out;
}

}  // namespace vx
