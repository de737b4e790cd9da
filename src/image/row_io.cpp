#include "image/row_io.h"

#include <unistd.h>

#include <cerrno>

namespace vx::image {

int RowSpans(const RowLayout& layout, int64_t done, iovec (&iov)[kRowsPerCall]) {
    int64_t row = done / layout.rowBytes;
    int64_t within = done % layout.rowBytes;
    int count = 0;
    const int most = layout.source ? kRowsHeld : kRowsPerCall;
    for (; count < most && row < layout.rows; ++count, ++row, within = 0) {
        const int64_t blockRow = layout.bottomUp ? layout.rows - 1 - row : row;
        const uint8_t* start = layout.source ? (*layout.source)(blockRow) : layout.block + blockRow * layout.stride;
        if (!start) break;
        iov[count].iov_base = const_cast<uint8_t*>(start + within);
        iov[count].iov_len = static_cast<size_t>(layout.rowBytes - within);
    }
    return count;
}

bool WriteRows(int fd, const RowLayout& layout) {
    const int64_t total = layout.FileBytes();
    int64_t done = 0;
    iovec iov[kRowsPerCall];
    while (done < total) {
        const ssize_t n = writev(fd, iov, RowSpans(layout, done, iov));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

bool WriteHeaderAndRows(platform::SafeFileWriter& out, const uint8_t* header, size_t headerBytes,
                        const RowLayout& layout) {
    FILE* file = out.File();
    errno = 0;  // a short write sets none: the writer then says "Input/output error"
    bool ok = (layout.block || layout.source || layout.FileBytes() == 0) &&
              std::fwrite(header, 1, headerBytes, file) == headerBytes && std::fflush(file) == 0 &&
              WriteRows(fileno(file), layout);
    if (ok) ok = out.Commit();  // a failed Commit removes the temporary file itself
    if (!ok) out.Abandon();
    return ok;
}

}  // namespace vx::image
