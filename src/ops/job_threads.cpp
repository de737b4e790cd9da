#include "ops/job_threads.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "image/format_registry.h"
#include "image/stereo/stereo_source.h"
#include "ops/row_routines.h"
#include "platform/ascii.h"
#include "platform/fs.h"

namespace vx::ops {

const uint8_t* StreamedRow(const RowRecipe& recipe, image::RowFeed* const* feeds, int64_t r, int64_t width) {
    thread_local std::vector<uint8_t> ring;
    const uint8_t* rows[RowRecipe::kMaxInputs];
    for (int i = 0; i < recipe.inputCount; ++i)
        if (!(rows[i] = feeds[recipe.inputs[i].image]->Row(recipe.inputs[i].row))) return nullptr;
    return RowViaRing(recipe, rows, r, width, [](size_t bytes) {
        if (ring.size() != bytes) ring.assign(bytes, 0);
        return ring.data();
    });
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

bool BackgroundWrite::Start(const std::string& name, ImageSize size, image::RowSource rowAt,
                            const image::WriteOptions& options, std::vector<image::RowFeed*> feeds, int stripThreads) {
    const image::ImageFormat* format = image::FormatForWriting(platform::UpperAscii(name));
    if (!format || !format->encode || !format->writeEncoded) return false;
    m_format = format;
    m_stop = false;
    m_feeds = std::move(feeds);
    m_thread = std::thread([this, format, stripThreads, size = std::move(size), rowAt = std::move(rowAt),
                            options = image::WriteOptions(options)]() mutable {
        int32_t height = 0;
        int32_t width = 0;
        if (!size(height, width, options)) return;
        const image::RowSource stoppable = [&](int64_t r) -> const uint8_t* {
            return m_stop.load(std::memory_order_relaxed) ? nullptr : rowAt(r);
        };
        const int32_t stripRows = options.inStrips && stripThreads > 1 && format->strips
                                      ? format->strips->stripRows(height, width, options)
                                      : 0;
        m_ok = stripRows > 0 ? CodeStrips(*format->strips, height, width, stripRows, stoppable, options, stripThreads)
                             : format->encode(height, width, stoppable, options, m_coded);
    });
    return true;
}

bool BackgroundWrite::CodeStrips(const image::StripCoder& strips, int32_t height, int32_t width, int32_t stripRows,
                                 const image::RowSource& rowAt, const image::WriteOptions& options, int stripThreads) {
    const int count = static_cast<int>((int64_t{height} + stripRows - 1) / stripRows);
    std::vector<image::EncodedImage> coded(static_cast<size_t>(count));
    std::atomic<bool> failed{false};
    // Thread t codes strips t, t + threads, ...: each in turn as its rows come, top to bottom.
    const int threads = std::min(stripThreads, count);
    const auto codeShare = [&](int t) {
        for (int k = t; k < count && !failed.load(std::memory_order_relaxed); k += threads) {
            const int32_t top = k * stripRows;
            const int32_t rows = std::min(stripRows, height - top);
            if (!strips.encodeStrip(height, width, top, rows, rowAt, options, coded[static_cast<size_t>(k)])) {
                failed = true;
                // The other threads may be waiting for rows that this one will never ask for
                // sooner; a failed strip is a failed coding, so theirs are abandoned too.
                m_stop = true;
            }
        }
    };
    {
        std::vector<std::jthread> helpers;
        helpers.reserve(static_cast<size_t>(threads - 1));
        try {
            for (int t = 1; t < threads; ++t) helpers.emplace_back(codeShare, t);
        } catch (const std::system_error&) {
            failed = true;  // no thread to be had: the job writes from its block
            m_stop = true;
        }
        codeShare(0);
    }
    return !failed && strips.join(height, width, stripRows, coded, m_coded);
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
    platform::UpperAsciiInPlace(name);
    if (m_ok && image::FormatForWriting(name) == m_format) {
        written = image::RunFormat([&] { return m_format->writeEncoded(name, m_coded, image::ErrorSink::Of(showErrors)); });
    } else {
        written = WriteImage(name, image, image::ErrorSink::Of(showErrors), nullptr, options);
    }
    m_coded.reset();
    m_ok = false;
    return written;
}

}  // namespace vx::ops
