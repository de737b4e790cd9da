#include "image/bmp/bmp_row_converter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "image/bmp/bmp_structs.h"
#include "image/image_buffer.h"
#include "image/image_format.h"
#include "image/row_io.h"

namespace vx {
namespace {

constexpr int64_t kIndexBandBytes = int64_t{4} << 20;

// Reads rows × rowBytes bytes so that file row r lands at block row rows - 1 - r. Returns the
// number of bytes read, short only at the end of the file or on a read error.
int64_t ReadRowsBottomUp(FILE* file, uint8_t* block, int64_t rowBytes, int64_t rows) {
    const int64_t total = rowBytes * rows;
    int64_t done = 0;
    if (total == 0) return 0;
    const int fd = fileno(file);
    const off_t start = ftello(file);  // stdio has buffered ahead; this is the logical position
    if (start >= 0) {
        const RowLayout layout{block, rowBytes, rowBytes, rows, true};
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
        const size_t got = std::fread(block + (rows - 1 - row) * rowBytes, 1, static_cast<size_t>(rowBytes), file);
        done += static_cast<int64_t>(got);
        if (got != static_cast<size_t>(rowBytes)) break;
    }
    return done;
}

void ReportShortRead(const BmpReport& report, int64_t got, int64_t expected) {
    report(FormatText("Read %d of %d", static_cast<int>(got), static_cast<int>(expected)));
}

}  // namespace

PixelBlock CBmpRowConverter::ConvertRows(const BmpPixelArea&, const BmpReport&) const { return PixelBlock(); }

PixelBlock CBmp8RowConverter::ConvertRows(const BmpPixelArea& area, const BmpReport& report) const {
    const int64_t width = area.width;
    const int64_t height = area.height;
    const int64_t fileRow = bmp::IndexRowLength(width);
    const int64_t areaBytes = fileRow * height;  // below the output block's size, checked by the caller
    // The indexes are read a band of rows at a time: the whole area next to the output block
    // would take a third more memory than the image itself.
    const int64_t bandRows = fileRow > 0 ? std::clamp<int64_t>(kIndexBandBytes / fileRow, 1, std::max<int64_t>(height, 1)) : 1;
    PixelBlock indexes = PixelBlock::Allocate(std::min(areaBytes, bandRows * fileRow));
    if (!indexes) {
        report("Insufficient memory for bmp image");
        return PixelBlock();
    }
    int64_t got = 0;
    const auto readBand = [&](int64_t rows) {
        const size_t want = static_cast<size_t>(rows * fileRow);
        const size_t n = want ? std::fread(indexes.data(), 1, want, area.file) : 0;
        got += static_cast<int64_t>(n);
        if (n == want) return true;
        ReportShortRead(report, got, areaBytes);
        return false;
    };
    int64_t rows = std::min(bandRows, height);
    if (!readBand(rows)) return PixelBlock();
    int64_t outputBytes = 0;
    if (!PixelBlockBytes(width, height, outputBytes)) return PixelBlock();
    PixelBlock out = PixelBlock::Allocate(outputBytes);
    if (!out) {
        report("Insufficient memory for bmp8 image");
        return PixelBlock();
    }
    // No columns, no bytes: a height of two billion must not cost a loop over empty rows.
    if (outputBytes == 0) return out;

    // Every index has an entry: those past the file's map are black, so no index reads past it.
    uint8_t table[bmp::kMaxColours][3] = {};
    const int colours = area.colours < bmp::kMaxColours ? area.colours : bmp::kMaxColours;
    for (int i = 0; i < colours; ++i) {
        table[i][0] = area.colourMap[3 * i + 2];
        table[i][1] = area.colourMap[3 * i + 1];
        table[i][2] = area.colourMap[3 * i];
    }
    const int64_t stride = RowStride(width);
    for (int64_t r = 0;;) {
        for (int64_t i = 0; i < rows; ++i, ++r) {
            const uint8_t* src = indexes.data() + i * fileRow;
            uint8_t* dst = out.data() + (height - 1 - r) * stride;
            for (int64_t x = 0; x < width; ++x, dst += 3) std::memcpy(dst, table[src[x]], 3);
            std::memset(dst, 0, static_cast<size_t>(stride - 3 * width));
        }
        if (r >= height) break;
        rows = std::min(bandRows, height - r);
        if (!readBand(rows)) return PixelBlock();
    }
    return out;
}

PixelBlock CBmp24RowConverter::ConvertRows(const BmpPixelArea& area, const BmpReport& report) const {
    int64_t bytes = 0;
    if (!PixelBlockBytes(area.width, area.height, bytes)) return PixelBlock();
    PixelBlock out = PixelBlock::Allocate(bytes);
    if (!out) {
        report("Insufficient memory for bmp24 image");
        return PixelBlock();
    }
    const int64_t got = ReadRowsBottomUp(area.file, out.data(), RowStride(area.width), area.height);
    if (got != bytes) {
        ReportShortRead(report, got, bytes);
        return PixelBlock();
    }
    return out;
}

}  // namespace vx
