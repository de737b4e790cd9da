// The Targa writer: 24-bit true colour, uncompressed, top row first.
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>

#include "image/image_buffer.h"
#include "image/targa/tga_format.h"
#include "image/targa/tga_header.h"
#include "platform/fs.h"

namespace vx {

using namespace tga;

namespace {

#ifdef IOV_MAX
constexpr int kRowsPerCall = IOV_MAX;
#else
constexpr int kRowsPerCall = 1024;
#endif

// Writes the first rowBytes bytes of each block row, top row first, straight from the block:
// stdio would copy every row through its small buffer and make two calls per row.
bool WriteRows(int fd, const uint8_t* block, int64_t stride, size_t rowBytes, int64_t rows) {
    const int64_t total = static_cast<int64_t>(rowBytes) * rows;
    const int64_t length = static_cast<int64_t>(rowBytes);
    int64_t done = 0;
    iovec iov[kRowsPerCall];
    while (done < total) {
        int64_t row = done / length;
        int64_t within = done % length;
        int count = 0;
        for (; count < kRowsPerCall && row < rows; ++count, ++row, within = 0) {
            iov[count].iov_base = const_cast<uint8_t*>(block + row * stride + within);
            iov[count].iov_len = static_cast<size_t>(length - within);
        }
        const ssize_t n = writev(fd, iov, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

}  // namespace

int CTgaFormat::Write(const std::string& path, int32_t height, int32_t width, const uint8_t* pixels, int32_t,
                      int showErrors) {
    m_showErrors = showErrors;
    try {
        if (width < 0 || height < 0 || width > kMaxDimension || height > kMaxDimension) {
            Report(FormatText("Can't write '%s': a TGA image holds at most 65535 x 65535 pixels, not %d x %d",
                              path.c_str(), width, height));
            return 1;
        }
        platform::SafeFileWriter out;
        if (!out.Open(path)) {
            Report(FormatText("while Creating '%s'", path.c_str()));
            return 1;
        }
        TgaHeader header;
        header.imageType = kTypeTrueColour;
        header.width = static_cast<uint16_t>(width);
        header.height = static_cast<uint16_t>(height);
        header.pixelBits = 24;
        header.descriptor = kDescriptorTopDown;
        uint8_t raw[kHeaderSize];
        SerializeHeader(header, raw);

        FILE* f = out.File();
        bool ok = std::fwrite(raw, 1, kHeaderSize, f) == kHeaderSize;
        const size_t rowBytes = size_t{3} * static_cast<size_t>(width);
        const int64_t stride = RowStride(width);
        if (rowBytes && height && !pixels) ok = false;
        if (ok && rowBytes && height) ok = std::fflush(f) == 0 && WriteRows(fileno(f), pixels, stride, rowBytes, height);
        if (ok) ok = out.Commit();
        if (!ok) {
            out.Abandon();
            Report(FormatText("Error writing '%s'", path.c_str()));
            return 1;
        }
        return 0;
    } catch (...) {
        return 1;
    }
}

}  // namespace vx
