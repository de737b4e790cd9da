#include "ops/job_threads.h"

#include <utility>

#include "image/format_registry.h"
#include "image/stereo/stereo_source.h"
#include "ops/row_routines.h"
#include "platform/ascii.h"
#include "platform/fs.h"

namespace vx::ops {

const uint8_t* StreamedRow(const RowRecipe& recipe, image::RowFeed* const* feeds, std::vector<uint8_t>& ring,
                           int64_t r, int64_t width) {
    const uint8_t* rows[RowRecipe::kMaxInputs];
    for (int i = 0; i < recipe.inputCount; ++i)
        if (!(rows[i] = feeds[recipe.inputs[i].image]->Row(recipe.inputs[i].row))) return nullptr;
    const int whole = recipe.WholeRowInput();
    if (whole >= 0) return rows[whole];
    const int64_t stride = image::RowStride(width);
    const size_t bytes = static_cast<size_t>(image::kJpegRowsHeld * stride);
    if (ring.size() != bytes) ring.assign(bytes, 0);
    uint8_t* out = ring.data() + (r % image::kJpegRowsHeld) * stride;
    MakeRow(recipe, rows, out, width, stride);
    return out;
}

void BackgroundRead::Start(const std::string& name, bool showErrors, image::RowFeed* feed, image::stereo::StereoEye eye) {
    m_errors = image::ErrorSink::Keeping(showErrors);
    m_thread = std::thread([this, name, feed, eye] {
        const image::RowFeed::Scope scope(feed);
        m_read = ReadFrame(name, eye, m_image, m_errors);
    });
}

void BackgroundRead::Wait() {
    if (m_thread.joinable()) m_thread.join();
}

bool BackgroundRead::Finish(image::ImageBuffer& image) {
    Wait();
    m_errors.Replay();
    if (m_read) image = std::move(m_image);
    return m_read;
}

bool BackgroundWrite::Start(const std::string& name, ImageSize size, image::JpegRowSource rowAt, const image::WriteOptions& options,
                            std::vector<image::RowFeed*> feeds) {
    const image::ImageFormat* format = image::FormatForWriting(platform::UpperAscii(name));
    if (!format || !format->codesAhead) return false;
    m_stop = false;
    m_feeds = std::move(feeds);
    m_thread = std::thread([this, size = std::move(size), rowAt = std::move(rowAt), options = image::WriteOptions(options)]() mutable {
        int32_t height = 0;
        int32_t width = 0;
        if (!size(height, width, options)) return;
        m_ok = EncodeJpeg(height, width,
                          [&](int64_t r) -> const uint8_t* { return m_stop.load(std::memory_order_relaxed) ? nullptr : rowAt(r); },
                          options, m_coded);
    });
    return true;
}

void BackgroundWrite::Stop() {
    m_stop = true;
    for (image::RowFeed* feed : m_feeds) feed->Cancel();
    if (m_thread.joinable()) m_thread.join();
    m_coded.reset();
    m_ok = false;
}

bool BackgroundWrite::Write(std::string& name, const image::ImageBuffer& image, bool showErrors,
                            const image::WriteOptions& options) {
    if (m_thread.joinable()) m_thread.join();
    bool written;
    if (m_ok) {
        platform::UpperAsciiInPlace(name);
        written = image::RunFormat([&] { return WriteEncodedJpeg(name, m_coded, image::ErrorSink::Of(showErrors)); });
    } else {
        written = WriteImage(name, image, image::ErrorSink::Of(showErrors), nullptr, options);
    }
    m_coded.reset();
    m_ok = false;
    return written;
}

}  // namespace vx::ops
