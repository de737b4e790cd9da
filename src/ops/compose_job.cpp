#include "ops/compose_job.h"

#include <cstdint>
#include <vector>

#include "image/format_registry.h"
#include "image/row_feed.h"
#include "image/stereo/stereo_writer.h"
#include "ops/job_support.h"
#include "ops/job_threads.h"
#include "ops/layout.h"
#include "ops/pair_correction.h"
#include "ops/row_routines.h"
#include "ops/stereo_jobs.h"
#include "ops/thread_budget.h"
#include "platform/ascii.h"
#include "platform/fs.h"

namespace vx::ops {
namespace {

Size SizeOf(const image::ImageBuffer& image) { return {image.width, image.height}; }

// One compose job, step by step: the names, the frames read (and the Composite coded on a worker
// meanwhile, where that pays), the sizes checked, the frames aligned and moved to their stereo
// window when asked, the Composite built and shown, the save step. A Composite named as a stereo
// file (.MPO, .JPS, .PNS) is that file of the two eyes in place of a Composite of the layout.
class ComposeJob {
public:
    ComposeJob(JobContext& ctx, const JobRequest& request)
        : m_ctx(ctx),
          m_request(request),
          m_function(FunctionOf(request.function)),
          m_build(m_function ? m_function->build : Build::Overwrite),
          m_frames(ComposeFramesOf(request)),
          m_composite(request.compositeName),
          m_image1(request.image1Name),
          // A stereo source as Image 1 alone gives both frames: its eyes.
          m_image2(m_frames.stereo() ? request.image1Name : request.image2Name),
          // With threads in the process, a JPEG Composite is coded in strips, at any share of them.
          m_options{.chroma = LayoutOf(request.layout.id).chroma, .inStrips = ProcessThreadBudget() > 1} {}

    // The names: both frames named, the Composite's derived when empty and all three shown,
    // the extensions supported. A name the formats can't write or read is refused before anything
    // is read: ending quietly would tell a script that the job was done.
    bool TakeNames() {
        if (m_image1.empty() || m_image2.empty()) {
            FailJob(m_ctx, "Image 1 and Image 2 must both be defined", false);
            return false;
        }
        m_ctx.SetMessageLine("Executing....");
        if (m_composite.empty()) m_composite = DerivedCompositeName(m_image1, m_frames);
        if (!ShowJobNames(m_ctx, m_composite, m_image1, m_image2)) return false;
        m_stereoOut = image::stereo::StereoKindForWriting(platform::UpperAscii(m_composite));
        if (!m_frames.refusal.empty()) {
            FailJob(m_ctx, m_frames.refusal, true);
            return false;
        }
        const std::string* names[] = {&m_composite, &m_image1, &m_image2};
        for (const std::string* name : names) {
            const bool stereoName = name == &m_composite ? StereoOut() : m_frames.stereo();
            if (!image::HasSupportedExtension(*name) && !stereoName) {
                FailJob(m_ctx, UnsupportedTypeMessage(*name), true);
                return false;
            }
        }
        return true;
    }

    // The frames' sizes from their headers alone, checked as CheckSizes checks the frames read,
    // so that a pair whose Composite can't be made is refused before any pixel block is taken for
    // it (two small files may claim frames of gigabytes). A header that can't be read is left to
    // the read, which reports it.
    bool CheckSizesAhead() {
        image::ImageSize sizes[2];
        for (int k = 0; k < 2; ++k) {
            image::ErrorSink unheard = image::ErrorSink::Keeping(false);
            if (!image::stereo::ReadFrameInfo(k == 0 ? m_image1 : m_image2, k == 0 ? m_frames.eye1 : m_frames.eye2,
                                              sizes[k], unheard))
                return true;
        }
        return CheckOrientations(sizes[0].orientation, sizes[1].orientation) &&
               CheckGeometry({sizes[0].width, sizes[0].height}, {sizes[1].width, sizes[1].height}, /*ahead*/ true);
    }

    // Reads Image 1 and then Image 2, showing each. With threads to spare, a JPEG or PNG Image 2
    // is read on a worker while Image 1 is read here (its reports wait until Image 1 has been
    // shown; BMP and Targa reads gain nothing from it), and a JPEG or PNG Composite is coded on
    // another worker (a JPEG one in strips on several) from the frames' rows as they are decoded,
    // while the job goes on with its steps; frames that are corrected first are coded once they
    // are (CorrectFrames).
    bool ReadFrames() {
        m_shift = WindowShift(m_request.parallax, m_image1, m_frames.kind);
        m_correcting = m_request.align || m_shift != 0;
        const bool threaded = JobThreadBudget() > 1;
        const bool streamed = threaded && !m_correcting;
        const image::ImageFormat* format2 = image::FormatForWriting(m_image2);
        const bool readOnWorker = threaded && ((format2 && format2->readsOnWorker) || m_frames.stereo());
        if (readOnWorker) m_read2.Start(m_image2, m_ctx.ShowErrors(), streamed ? &m_feeds[1] : nullptr, m_frames.eye2);
        if (streamed && m_function && !m_function->split && !StereoOut()) StartCoding();
        return ReadAndShow(0, streamed, nullptr) && ReadAndShow(1, streamed, readOnWorker ? &m_read2 : nullptr);
    }

    // Reads frame k (publishing its rows to its feed when streamed), or takes it from the worker
    // that read it, and shows it.
    bool ReadAndShow(int k, bool streamed, BackgroundRead* worker) {
        const std::string& name = k == 0 ? m_image1 : m_image2;
        bool read;
        if (worker) {
            read = worker->Finish(m_pictures[k]);
        } else {
            const image::RowFeed::Scope scope(streamed ? &m_feeds[k] : nullptr);
            read = ReadFrame(name, k == 0 ? m_frames.eye1 : m_frames.eye2, m_pictures[k], image::ErrorSink::Of(m_ctx.ShowErrors()));
        }
        if (!read) {
            FailJob(m_ctx, "Error reading '" + name + "'", true);
            return false;
        }
        m_ctx.ShowSlotImage(k == 0 ? kSlotImage1 : kSlotImage2, m_pictures[k]);
        return true;
    }

    // The frames' sizes suit the layout, a function is selected, and the Composite is within the
    // pixel limit.
    bool CheckSizes() {
        return CheckOrientations(image::OrientationOf(m_pictures[0].photo), image::OrientationOf(m_pictures[1].photo)) &&
               CheckGeometry(SizeOf(m_pictures[0]), SizeOf(m_pictures[1]), /*ahead*/ false);
    }

    // Alignment when asked, then the stereo window, with Image 1 as the left eye whatever the
    // layout does with it; the frames are shown again as they are composed, the geometry is
    // that of their new size, and a JPEG or PNG Composite is coded from them on a worker (with
    // threads to spare) while the job builds its block.
    bool CorrectFrames() {
        if (!m_correcting) return true;
        if (!CorrectPair(m_ctx, m_request.align, m_shift, m_image1, m_pictures[0], m_pictures[1], m_correction))
            return false;
        if (m_correction.changed) {
            m_ctx.ShowSlotImage(kSlotImage1, m_pictures[0]);
            m_ctx.ShowSlotImage(kSlotImage2, m_pictures[1]);
            if (!CheckSizes()) return false;
        }
        if (JobThreadBudget() > 1 && !StereoOut()) {
            for (int k = 0; k < 2; ++k)
                m_feeds[k].Finish(m_pictures[k].pixels.data(), m_pictures[k].height, m_pictures[k].width,
                                  m_pictures[k].photo);
            StartCoding();
        }
        return true;
    }

    // What the job did to the pair, for its last message line.
    const std::string& Note() const { return m_correction.note; }

    // The Composite's block, built in one pass as the layout's rule gives its rows, and shown. A
    // stereo file is made of the eyes themselves: the Composite window shows its left eye, as a
    // display of the file does. A Composite whose display nobody sees and whose format writes
    // from rows gets no block: its file is coded on the worker or written from the frames' rows,
    // and its display is given its size (the message line and the progress go as for the block).
    bool BuildComposite() {
        if (StereoOut()) {
            m_ctx.ShowSlotImage(kSlotComposite, m_pictures[LeftEyeOfStereoOut()]);
            return true;
        }
        const Size size = m_geometry.composite;
        const bool block = m_ctx.SlotShown(kSlotComposite) || !image::WritesFromRows(m_composite);
        if (block) {
            m_pictures[2] = image::ImageBuffer::Allocate(size.width, size.height);
            if (!m_pictures[2].pixels) {
                FailJob(m_ctx,
                        image::AllocationFailureMessage("the Composite '" + m_composite + "'", size.width, size.height),
                        true);
                return false;
            }
        } else {
            m_pictures[2] = image::ImageBuffer::StandIn(size.width, size.height);
        }
        m_pictures[2].bitsPerPixel = m_pictures[1].bitsPerPixel;
        m_ctx.SetMessageLine("Compositing with overwrite");
        ComposeRows(m_geometry, {m_pictures[0].pixels.data(), m_pictures[1].pixels.data()},
                    block ? m_pictures[2].pixels.data() : nullptr, [this](int percent) { m_ctx.SetProgress(percent); },
                    JobThreadBudget());
        m_composed = block;
        m_ctx.ShowSlotImage(kSlotComposite, m_pictures[2]);
        return true;
    }

    // The save step: the Composite, then the sources (a stereo source is one file for both slots).
    bool SaveAndDelete() {
        // The Composite carries Image 1's photo data (coded bytes got it from Image 1's feed).
        m_options.photo = m_pictures[0].photo;
        SavePlan plan;
        plan.verifyQuestion = "Save Composite file?";
        plan.outputs.push_back({m_composite, "Overwrite test for Composite", [this](std::string& name) {
                                    if (StereoOut()) return WriteStereoOut(name);
                                    return WriteComposite(name);
                                }});
        if (m_frames.stereo()) {
            plan.sources.push_back({m_image1, {kSlotImage1, kSlotImage2}});
        } else {
            plan.sources.push_back({m_image1, {kSlotImage1}});
            plan.sources.push_back({m_image2, {kSlotImage2}});
        }
        plan.release = [this] {
            m_write.Stop();
            for (image::ImageBuffer& picture : m_pictures) picture.pixels.reset();
        };
        return SaveAndDeleteSources(m_ctx, m_request, plan);
    }

private:
    bool StereoOut() const { return m_stereoOut != image::stereo::StereoKind::None; }

    // The frame that is the left eye of a stereo file: Image 1, or Image 2 with swapped eyes in an
    // MPO file. A JPS or PNS file keeps its eyes and takes swapped eyes for the left eye on the
    // left half (its descriptor or sTER chunk says so).
    int LeftEyeOfStereoOut() const {
        return m_stereoOut == image::stereo::StereoKind::Mpo && m_request.layout.swapEyes ? 1 : 0;
    }

    // The Composite's file: its coded bytes, its block, or else its rows made from the frames' as
    // they are written.
    bool WriteComposite(std::string& name) {
        if (m_composed || m_write.Coded()) return m_write.Write(name, m_pictures[2], m_ctx.ShowErrors(), m_options);
        const Size size = m_geometry.composite;
        MadeRows rows([this](int64_t y, RowRecipe& recipe) { ComposeRowRecipe(m_geometry, y, recipe); },
                      {m_pictures[0].pixels.data(), m_pictures[1].pixels.data()},
                      {m_pictures[0].stride(), m_pictures[1].stride()}, size.width);
        return image::WriteImageRows(name, static_cast<int32_t>(size.height), static_cast<int32_t>(size.width),
                                     rows.Source(), image::ErrorSink::Of(m_ctx.ShowErrors()), m_options);
    }

    bool WriteStereoOut(std::string& name) {
        const int left = LeftEyeOfStereoOut();
        const image::stereo::StereoWriteOptions options{
            .leftFirst = m_stereoOut != image::stereo::StereoKind::Mpo && m_request.layout.swapEyes,
            .copyCoded = !m_correction.changed};
        return image::RunFormat([&] {
            return image::stereo::WriteStereoFile(name, m_pictures[left], m_pictures[1 - left], options,
                                                  image::ErrorSink::Of(m_ctx.ShowErrors()));
        });
    }

    // Both frames upright as their photo data said, turned alike: a pair of which one was stored
    // turned and the other not was not taken as one pair, or one of them was edited since.
    bool CheckOrientations(int orientation1, int orientation2) {
        if (orientation1 == orientation2) return true;
        const std::string o1 = std::to_string(orientation1), o2 = std::to_string(orientation2);
        FailJob(m_ctx,
                m_frames.stereo() ? "'" + m_image1 + "': its left eye has EXIF orientation " + o1 +
                                        ", its right eye orientation " + o2
                                  : "Images 1 & 2 are not turned alike: '" + m_image1 + "' has EXIF orientation " + o1 +
                                        ", '" + m_image2 + "' orientation " + o2,
                false);
        return false;
    }

    // The geometry of frames of these sizes: they suit the layout, a function is selected, and the
    // Composite is within the pixel limit. Ahead of the reads, a missing function is left to the
    // check after them, as the frames are then still read and shown. A stereo file takes eyes of
    // any sizes in an MPO file, of one size side by side in a JPS or PNS picture.
    bool CheckGeometry(Size size1, Size size2, bool ahead) {
        m_geometry = ComposeGeometryOf(m_request.layout, m_build, size1, size2);
        if (StereoOut()) {
            const bool sideBySide = m_stereoOut != image::stereo::StereoKind::Mpo;
            m_geometry.fits = !sideBySide || size1 == size2;
            m_geometry.composite = sideBySide ? Size{2 * size1.width, size1.height} : size1;
        }
        if (!m_geometry.fits) {
            const std::string sizes =
                m_frames.stereo()
                    ? "'" + m_image1 + "': its left eye is " + SizeText(size1.width, size1.height) + ", its right eye is " + SizeText(size2.width, size2.height)
                    : "'" + m_image1 + "' is " + SizeText(size1.width, size1.height) + ", '" + m_image2 + "' is " + SizeText(size2.width, size2.height);
            FailJob(m_ctx, "Images 1 & 2 not the same size: " + sizes, false);
            return false;
        }
        if (!m_function || m_function->split) {
            if (ahead) return true;
            FailJob(m_ctx, "No function selected", false);
            return false;
        }
        const Size size = m_geometry.composite;
        if (std::string message; !image::WithinPixelLimit(m_composite, size.width, size.height, message)) {
            FailJob(m_ctx, message, true);
            return false;
        }
        return true;
    }

    // The coding worker: the frames' sizes, once their headers are read, decide the geometry the
    // job's own check will find (nothing is coded when the sizes fail it); each Composite row is
    // made from the frames' rows as they are decoded.
    void StartCoding() {
        const auto size = [this](int32_t& height, int32_t& width, image::WriteOptions& options) {
            int32_t h1 = 0, w1 = 0, h2 = 0, w2 = 0;
            if (!m_feeds[0].Size(h1, w1) || !m_feeds[1].Size(h2, w2)) return false;
            options.photo = m_feeds[0].Photo();
            m_coded = ComposeGeometryOf(m_request.layout, m_build, {w1, h1}, {w2, h2});
            const Size c = m_coded.composite;
            if (std::string unused; !m_coded.fits || c.width > INT32_MAX || c.height > INT32_MAX ||
                                    !image::WithinPixelLimit(m_composite, c.width, c.height, unused))
                return false;
            height = static_cast<int32_t>(c.height);
            width = static_cast<int32_t>(c.width);
            return true;
        };
        const auto rowAt = [this](int64_t y) {
            RowRecipe recipe;
            ComposeRowRecipe(m_coded, y, recipe);
            image::RowFeed* const feeds[2] = {&m_feeds[0], &m_feeds[1]};
            return StreamedRow(recipe, feeds, y, m_coded.composite.width);
        };
        m_write.Start(m_composite, size, rowAt, m_options, {&m_feeds[0], &m_feeds[1]}, JobThreadBudget());
    }

    JobContext& m_ctx;
    const JobRequest& m_request;
    const Function* m_function;
    const Build m_build;
    const ComposeFrames m_frames;
    std::string m_composite;
    const std::string& m_image1;
    const std::string& m_image2;
    image::WriteOptions m_options;
    image::stereo::StereoKind m_stereoOut = image::stereo::StereoKind::None;
    int m_shift = 0;            // the stereo window's
    bool m_correcting = false;  // aligned or moved: the Composite is coded from the frames corrected
    PairCorrection m_correction;
    ComposeGeometry m_geometry;
    image::ImageBuffer m_pictures[3];  // Image 1, Image 2, the Composite
    bool m_composed = false;           // the Composite's block was built
    // Declared after the pictures and before the workers: the workers end before what they read.
    image::RowFeed m_feeds[2];
    ComposeGeometry m_coded;  // set on the coding worker, read by its strips' threads
    BackgroundRead m_read2;
    BackgroundWrite m_write;
};

}  // namespace

void RunComposeJob(JobContext& ctx, const JobRequest& request) {
    ComposeJob job(ctx, request);
    if (job.TakeNames() && job.CheckSizesAhead() && job.ReadFrames() && job.CheckSizes() && job.CorrectFrames() &&
        job.BuildComposite() && job.SaveAndDelete())
        FinishJob(ctx, job.Note());
}

}  // namespace vx::ops
