#pragma once
// Rows of an image being read, handed to another thread as the reader makes them: a job codes a
// file from rows that are still being decoded. The reader publishes its block once allocated and
// then how many rows, from the top, are final; the consumer waits for the rows it needs.
//
// A feed is given to the reads of one thread with RowFeed::Scope. The JPEG reader, and the PNG
// reader for files that are not interlaced, publish row by row; every other read publishes the
// whole image when it ends (ReadImage does that), and so does a JPEG or PNG read that turns its
// picture upright, whose rows are final only once it is turned. The photo data of the read is
// published with the size, so that a consumer coding the image can carry it.
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "image/photo_data.h"
#include "platform/pixel_block.h"

namespace vx::image {

class RowFeed {
public:
    static constexpr int64_t kRowsPerWake = 32;

    RowFeed() = default;
    RowFeed(const RowFeed&) = delete;
    RowFeed& operator=(const RowFeed&) = delete;

    // While a Scope is alive, the reads of its thread publish to feed (nullptr: to none).
    class Scope {
    public:
        explicit Scope(RowFeed* feed);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        RowFeed* m_previous;
    };
    // The feed of the current thread's reads, nullptr when none.
    static RowFeed* Current();

    // Reader side. Begin gives the block (rows of RowStride(width) bytes) and the size; Rows says
    // that rows [0, n) are final (a waiting consumer is woken once kRowsPerWake more rows are
    // final than when it was last woken, or the last row is: a reader that hands out a row or two
    // at a time does not wake it for each); Fail ends the feed without the rest, and keeps block (the
    // published one, which the reader would otherwise free) until the feed ends, because the
    // consumer may still be reading a row of it. Only the first Begin and the first end count.
    void Begin(const uint8_t* block, int32_t height, int32_t width, SharedPhotoData photo = nullptr);
    void Rows(int64_t n);
    // Begin and all rows.
    void Finish(const uint8_t* block, int32_t height, int32_t width, SharedPhotoData photo = nullptr);
    void Fail(platform::PixelBlock&& block = platform::PixelBlock());

    // Consumer side. Size waits for the size; false when the read failed or the feed was cancelled.
    bool Size(int32_t& height, int32_t& width);
    // The photo data of the read, once Size has answered true (nullptr: none).
    SharedPhotoData Photo();
    // Waits until row r is final and gives it; nullptr when it never will be.
    const uint8_t* Row(int64_t r);
    // Wakes and refuses every wait from now on.
    void Cancel();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    const uint8_t* m_block = nullptr;
    int32_t m_height = 0;
    int32_t m_width = 0;
    int64_t m_stride = 0;
    int64_t m_rows = 0;
    int64_t m_rowsWoken = 0;  // m_rows when the consumers were last woken
    bool m_begun = false;
    bool m_ended = false;  // no more rows will come
    bool m_cancelled = false;
    platform::PixelBlock m_kept;
    SharedPhotoData m_photo;
};

}  // namespace vx::image
