#pragma once
// Moving a block's rows to and from a file with one call per batch of rows, straight from the
// block: stdio would copy every row through its small buffer and make two calls per row.
#include <sys/uio.h>

#include <climits>
#include <cstdint>
#include <cstdio>

#include "image/image_format.h"
#include "platform/safe_file_writer.h"

namespace vx::image {

#ifdef IOV_MAX
inline constexpr int kRowsPerCall = IOV_MAX;
#else
inline constexpr int kRowsPerCall = 1024;
#endif

// The file holds rows of rowBytes bytes each; row r of the file is the start of block row r, or of
// block row rows - 1 - r when bottomUp. Block rows are stride bytes apart (stride >= rowBytes).
// The block is const for the writers; a reader passes its own writable block. A writer may give
// source in place of the block: block row r is then source(r), and a call takes at most
// kRowsHeld of them.
struct RowLayout {
    const uint8_t* block;
    int64_t stride;
    int64_t rowBytes;
    int64_t rows;
    bool bottomUp;
    const RowSource* source = nullptr;

    int64_t FileBytes() const { return rowBytes * rows; }
};

// Fills iov with the block spans that hold the file's bytes from offset done on, at most
// kRowsPerCall of them; returns how many (0 when the source abandoned the next row). done must lie
// below FileBytes().
int RowSpans(const RowLayout& layout, int64_t done, iovec (&iov)[kRowsPerCall]);

// Writes all of the layout's file rows to fd. False on a write error.
bool WriteRows(int fd, const RowLayout& layout);

// Writes header, then the rows, to out's file and commits it; on any failure the file is abandoned,
// so an earlier file of that name stays as it was. Rows without a block or a source are a failure.
bool WriteHeaderAndRows(platform::SafeFileWriter& out, const uint8_t* header, size_t headerBytes,
                        const RowLayout& layout);

}  // namespace vx::image
