#pragma once
// Work a job hands to a worker thread while it goes on with its own steps. A worker only reads
// or codes into memory: every report it would make is kept and made by the job's thread at the
// point where the one-thread job makes it, and nothing reaches the job context from a worker.
// Each object's worker ends before the object does, so no thread outlives its job.
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "image/error_sink.h"
#include "image/image_format.h"
#include "image/row_feed.h"
#include "image/stereo/stereo_source.h"
#include "ops/layout.h"

namespace vx::ops {

// Row r of an image coded from rows that stream in, as its recipe gives it: the recipe's input
// rows are waited for in their feeds (feeds[input image]) and the row is made into a ring of the
// calling thread, which holds the last image::kRowsHeld rows it made (rows of width pixels), so
// that codings on several threads may ask at once; a whole row is the input's own row, not
// copied. nullptr when an input row never comes (the read failed, the feed was cancelled).
const uint8_t* StreamedRow(const RowRecipe& recipe, image::RowFeed* const* feeds, int64_t r, int64_t width);

// Reads an image file on a worker thread.
class BackgroundRead {
public:
    BackgroundRead() = default;
    ~BackgroundRead() { Wait(); }
    BackgroundRead(const BackgroundRead&) = delete;
    BackgroundRead& operator=(const BackgroundRead&) = delete;

    // feed, when given, receives the rows as they are read (it must outlive this object); eye
    // picks one eye of a stereo source.
    void Start(const std::string& name, bool showErrors, image::RowFeed* feed = nullptr,
               image::stereo::StereoEye eye = image::stereo::kWholeFile);
    // Waits for the read, makes its reports and hands over the image; the result of ReadImage.
    bool Finish(image::ImageBuffer& image);

private:
    void Wait();
    std::thread m_thread;
    image::ImageBuffer m_image;
    bool m_read = false;
    image::ErrorSink m_errors = image::ErrorSink::Keeping(false);  // the worker's reports
};

// Codes an image for a later write on a worker thread, for a name that chooses a format able to
// code in memory (the format table's encode: JPEG, PNG); other formats are written from the block
// when the job writes. With stripThreads above 1 and options asking for strips, a format that codes
// in strips (JPEG) codes them on that many threads at once, each strip as its rows come.
class BackgroundWrite {
public:
    BackgroundWrite() = default;
    ~BackgroundWrite() { Stop(); }
    BackgroundWrite(const BackgroundWrite&) = delete;
    BackgroundWrite& operator=(const BackgroundWrite&) = delete;

    // Codes an image whose size is known only once its rows start to come: size gives it on the
    // worker (false: nothing is coded), and may add to the options what is known only then (the
    // photo data of the image the rows come from); rowAt gives row r of the image to write (the
    // caller keeps those rows alive until Stop or Write), on the worker and, with stripThreads
    // above 1, on that many threads at once, for rows of different strips. Stop cancels the
    // feeds rowAt waits on, which must outlive this object. False when the name's format does not
    // code in memory.
    using ImageSize = std::function<bool(int32_t& height, int32_t& width, image::WriteOptions& options)>;
    bool Start(const std::string& name, ImageSize size, image::RowSource rowAt, const image::WriteOptions& options,
               std::vector<image::RowFeed*> feeds, int stripThreads = 1);
    // Writes the image as WriteImage does, with the same file and the same reports: the coded
    // bytes when the coding succeeded, else the ordinary way from image.
    bool Write(std::string& name, const image::ImageBuffer& image, bool showErrors, const image::WriteOptions& options);
    // Waits for the coding: whether Write writes coded bytes (and needs no image).
    bool Coded() {
        if (m_thread.joinable()) m_thread.join();
        return m_ok;
    }
    // Abandons the coding and waits for the worker.
    void Stop();

private:
    // Codes the image on stripThreads threads, the worker among them, as the format's strips.
    bool CodeStrips(const image::StripCoder& strips, int32_t height, int32_t width, int32_t stripRows,
                    const image::RowSource& rowAt, const image::WriteOptions& options, int stripThreads);

    const image::ImageFormat* m_format = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::vector<image::RowFeed*> m_feeds;
    image::EncodedImage m_coded;
    bool m_ok = false;
};

}  // namespace vx::ops
