// BMP writer: an uncompressed bottom-up 24-bit file with the 40-byte info header, written through
// a temporary file so that a failed write leaves any earlier file of that name as it was.
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "image/bmp/bmp_format.h"
#include "image/bmp/bmp_structs.h"
#include "image/image_buffer.h"
#include "platform/fs.h"

namespace vx {
namespace {

#ifdef IOV_MAX
constexpr int kRowsPerCall = IOV_MAX;
#else
constexpr int kRowsPerCall = 1024;
#endif

// Writes the rows from the last to the first straight from the caller's block.
bool WriteRowsBottomUp(int fd, const uint8_t* block, int64_t rowBytes, int64_t rows) {
    const int64_t total = rowBytes * rows;
    int64_t done = 0;
    iovec iov[kRowsPerCall];
    while (done < total) {
        int64_t row = done / rowBytes;
        int64_t within = done % rowBytes;
        int count = 0;
        for (; count < kRowsPerCall && row < rows; ++count, ++row, within = 0) {
            iov[count].iov_base = const_cast<uint8_t*>(block + (rows - 1 - row) * rowBytes + within);
            iov[count].iov_len = static_cast<size_t>(rowBytes - within);
        }
        const ssize_t n = writev(fd, iov, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

}  // namespace

int CBmpFormat::Write(const std::string& path, int32_t height, int32_t width, const uint8_t* pixels,
                      int32_t bitsPerPixel, int showErrors) {
    m_showErrors = showErrors;
    int64_t bytes = 0;
    if (!PixelBlockBytes(width, height, bytes)) {
        Report(BmpSizeMessage(width, height));
        return 1;
    }
    if (!pixels && bytes > 0) {  // an image without pixels (the placeholder) has nothing to write
        Report("JERR_FILE_WRITE");
        return 1;
    }
    platform::SafeFileWriter out;
    if (!out.Open(path)) {
        Report(FormatText("while Creating '%s'", path.c_str()));
        return 1;
    }

    const int64_t stride = RowStride(width);
    uint8_t fileHeader[bmp::kFileHeaderSize] = {};
    fileHeader[0] = 'B';
    fileHeader[1] = 'M';
    bmp::PutLe32(fileHeader + bmp::kFileSizeOffset, static_cast<uint32_t>(bmp::kWrittenDataOffset + bytes));
    bmp::PutLe32(fileHeader + bmp::kDataOffsetOffset, bmp::kWrittenDataOffset);

    uint8_t infoHeader[bmp::kInfoHeaderSize] = {};
    bmp::PutLe32(infoHeader, bmp::kInfoHeaderSize);
    bmp::PutLe32(infoHeader + bmp::info::kWidth, static_cast<uint32_t>(width));
    bmp::PutLe32(infoHeader + bmp::info::kHeight, static_cast<uint32_t>(height));  // positive: bottom-up
    bmp::PutLe16(infoHeader + bmp::info::kPlanes, 1);
    bmp::PutLe16(infoHeader + bmp::info::kBitsPerPixel, static_cast<uint32_t>(bitsPerPixel));

    FILE* file = out.File();
    bool ok = std::fwrite(fileHeader, 1, sizeof fileHeader, file) == sizeof fileHeader &&
              std::fwrite(infoHeader, 1, sizeof infoHeader, file) == sizeof infoHeader &&
              std::fflush(file) == 0 && WriteRowsBottomUp(fileno(file), pixels, stride, height);
    if (ok) ok = out.Commit();  // a failed Commit removes the temporary file itself
    if (!ok) {
        out.Abandon();
        Report("JERR_FILE_WRITE");
        return 1;
    }
    return 0;
}

}  // namespace vx
