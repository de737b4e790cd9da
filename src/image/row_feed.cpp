#include "image/row_feed.h"

#include <utility>

#include "image/image_buffer.h"

namespace vx::image {
namespace {
thread_local RowFeed* t_feed = nullptr;
}  // namespace

RowFeed::Scope::Scope(RowFeed* feed) : m_previous(t_feed) { t_feed = feed; }
RowFeed::Scope::~Scope() { t_feed = m_previous; }
RowFeed* RowFeed::Current() { return t_feed; }

void RowFeed::Begin(const uint8_t* block, int32_t height, int32_t width, SharedPhotoData photo) {
    const std::lock_guard lock(m_mutex);
    if (m_begun || m_ended) return;
    m_photo = std::move(photo);
    m_block = block;
    m_height = height;
    m_width = width;
    m_stride = RowStride(width);
    m_begun = true;
    m_changed.notify_all();
}

void RowFeed::Rows(int64_t n) {
    const std::lock_guard lock(m_mutex);
    if (!m_begun || m_ended || n <= m_rows) return;
    m_rows = n < m_height ? n : m_height;
    if (m_rows < m_height && m_rows - m_rowsWoken < kRowsPerWake) return;
    m_rowsWoken = m_rows;
    m_changed.notify_all();
}

void RowFeed::Finish(const uint8_t* block, int32_t height, int32_t width, SharedPhotoData photo) {
    Begin(block, height, width, std::move(photo));
    Rows(height);
    const std::lock_guard lock(m_mutex);
    m_ended = true;
    m_changed.notify_all();
}

void RowFeed::Fail(platform::PixelBlock&& block) {
    const std::lock_guard lock(m_mutex);
    if (block && block.data() == m_block) m_kept = std::move(block);
    if (m_ended) return;
    m_ended = true;
    m_rows = 0;  // a failed read's rows are not the image
    m_changed.notify_all();
}

bool RowFeed::Size(int32_t& height, int32_t& width) {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_begun || m_ended || m_cancelled; });
    if (m_cancelled || !m_begun || (m_ended && m_rows < m_height)) return false;
    height = m_height;
    width = m_width;
    return true;
}

SharedPhotoData RowFeed::Photo() {
    const std::lock_guard lock(m_mutex);
    return m_photo;
}

const uint8_t* RowFeed::Row(int64_t r) {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_cancelled || m_ended || (m_begun && r < m_rows); });
    if (m_cancelled || !m_begun || r < 0 || r >= m_rows) return nullptr;
    return m_block + r * m_stride;
}

void RowFeed::Cancel() {
    const std::lock_guard lock(m_mutex);
    m_cancelled = true;
    m_changed.notify_all();
}

}  // namespace vx::image
