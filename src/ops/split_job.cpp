#include "ops/split_job.h"

#include <cstdint>
#include <vector>

#include "image/format_registry.h"
#include "image/read_threads.h"
#include "image/row_feed.h"
#include "ops/job_support.h"
#include "ops/job_threads.h"
#include "ops/layout.h"
#include "ops/row_routines.h"
#include "ops/stereo_jobs.h"
#include "ops/thread_budget.h"

namespace vx::ops {
namespace {

Size SizeOf(const image::ImageBuffer& image) { return {image.width, image.height}; }

// One split job of a Composite file, step by step: the Composite read (each JPEG or PNG frame
// coded on a worker meanwhile, where that pays), the frames' sizes checked, the frames made and shown, the
// save step.
class SplitJob {
public:
    SplitJob(JobContext& ctx, const JobRequest& request, std::string (&names)[2])
        : m_ctx(ctx), m_request(request), m_function(FunctionOf(request.function)), m_names(names) {}

    // With threads to spare, each JPEG or PNG frame is coded on a worker from the Composite's rows as
    // they are decoded, while the job reads (a JPEG Composite with restart markers in strips at
    // once), makes the frames and asks the questions; the files are written in order.
    bool ReadComposite() {
        const int workers = JobThreadBudget() - 1;
        for (int k = 0; m_function && m_function->split && k < 2 && k < workers; ++k) StartCoding(k);
        bool read;
        {
            const image::RowFeed::Scope scope(workers > 0 ? &m_feed : nullptr);
            const image::ReadThreads threads(JobThreadBudget());
            read = ReadImage(m_request.compositeName, m_composite, image::ErrorSink::Of(m_ctx.ShowErrors()));
        }
        if (!read) {
            FailJob(m_ctx, "ERROR reading Composite file", true);
            return false;
        }
        m_ctx.ShowSlotImage(kSlotComposite, m_composite);
        return true;
    }

    // A function is selected, and each frame gets a row and a column (a frame without them can't
    // be written in any of the formats, and no program would open it) and stays within the pixel
    // limit: refused before either frame is written.
    bool CheckSizes() {
        if (!m_function || !m_function->split) {
            FailJob(m_ctx, "No function selected", false);
            return false;
        }
        m_geometry = SplitGeometryOf(m_request.layout, m_function->fill, SizeOf(m_composite));
        if (const std::string why = m_geometry.TooSmall(); !why.empty()) {
            FailJob(m_ctx, "Can't split '" + m_request.compositeName + "': " + why, true);
            return false;
        }
        for (int k = 0; k < 2; ++k) {
            const Size size = m_geometry.frames[k];
            if (std::string message; !image::WithinPixelLimit(m_names[k], size.width, size.height, message)) {
                FailJob(m_ctx, message, true);
                return false;
            }
        }
        return true;
    }

    // Each frame's block, made as the layout's split gives its rows, and shown. A frame whose
    // display nobody sees and whose format writes from rows gets no block: its file is written
    // from the Composite's rows, and its display is given its size (the message line and the
    // progress go as for the block).
    bool MakeFrames() {
        const FrameSlot slots[2] = {kSlotImage1, kSlotImage2};
        for (int k = 0; k < 2; ++k) {
            const Size size = m_geometry.frames[k];
            if (!m_ctx.SlotShown(slots[k]) && image::WritesFromRows(m_names[k])) continue;
            m_frames[k] = image::ImageBuffer::Allocate(size.width, size.height);
            if (!m_frames[k].pixels) {
                FailJob(m_ctx,
                        image::AllocationFailureMessage("Image " + std::to_string(k + 1) + " '" + m_names[k] + "'",
                                                        size.width, size.height),
                        true);
                return false;
            }
            m_frames[k].bitsPerPixel = m_composite.bitsPerPixel;
        }
        for (int k = 0; k < 2; ++k) {
            m_ctx.SetMessageLine(m_function->steps[k]);
            SplitRows(m_geometry, k, m_composite.pixels.data(), m_frames[k].pixels ? m_frames[k].pixels.data() : nullptr,
                      [this](int percent) { m_ctx.SetProgress(percent); }, JobThreadBudget());
            if (m_frames[k].pixels) {
                m_ctx.ShowSlotImage(slots[k], m_frames[k]);
            } else {
                image::ImageBuffer standIn = image::ImageBuffer::StandIn(m_geometry.frames[k].width, m_geometry.frames[k].height);
                standIn.bitsPerPixel = m_composite.bitsPerPixel;
                m_ctx.ShowSlotImage(slots[k], standIn);
            }
        }
        return true;
    }

    // The save step: both frames, then the Composite (its display reset once it is deleted).
    bool SaveAndDelete() {
        SavePlan plan;
        plan.verifyQuestion = "Save Image files?";
        plan.deleteAfterCancel = true;
        for (int k = 0; k < 2; ++k)
            plan.outputs.push_back({m_names[k], "Overwrite test for Image " + std::to_string(k + 1),
                                    [this, k](std::string& name) { return WriteFrame(k, name); }});
        plan.sources.push_back({m_request.compositeName, {kSlotComposite}});
        plan.release = [this] {
            m_writes[0].Stop();
            m_writes[1].Stop();
            m_composite.pixels.reset();
            m_frames[0].pixels.reset();
            m_frames[1].pixels.reset();
        };
        const bool saved = SaveAndDeleteSources(m_ctx, m_request, plan);
        for (int k = 0; k < 2; ++k) m_names[k] = plan.outputs[k].name;
        return saved;
    }

private:
    // Frame k's file: its coded bytes, its block, or else its rows made from the Composite's as
    // they are written.
    bool WriteFrame(int k, std::string& name) {
        const image::WriteOptions options{.photo = m_composite.photo};
        if (m_frames[k].pixels || m_writes[k].Coded())
            return m_writes[k].Write(name, m_frames[k], m_ctx.ShowErrors(), options);
        const Size size = m_geometry.frames[k];
        MadeRows rows([this, k](int64_t r, RowRecipe& recipe) { SplitRowRecipe(m_geometry, k, r, recipe); },
                      {m_composite.pixels.data()}, {m_composite.stride()}, size.width);
        return image::WriteImageRows(name, static_cast<int32_t>(size.height), static_cast<int32_t>(size.width),
                                     rows.Source(), image::ErrorSink::Of(m_ctx.ShowErrors()), options);
    }

    // Frame k coded from the Composite's rows: its size, once the Composite's header is read,
    // decides the geometry the job's own check will find.
    void StartCoding(int k) {
        const Fill fill = m_function->fill;
        // The frames carry the Composite's photo data, as their writes from the blocks do.
        const auto size = [this, fill, k](int32_t& height, int32_t& width, image::WriteOptions& options) {
            int32_t h = 0, w = 0;
            if (!m_feed.Size(h, w)) return false;
            options.photo = m_feed.Photo();
            m_coded[k] = SplitGeometryOf(m_request.layout, fill, {w, h});
            const Size frame = m_coded[k].frames[k];
            if (!m_coded[k].TooSmall().empty() || frame.width > INT32_MAX || frame.height > INT32_MAX) return false;
            height = static_cast<int32_t>(frame.height);
            width = static_cast<int32_t>(frame.width);
            return true;
        };
        const auto rowAt = [this, k](int64_t r) {
            RowRecipe recipe;
            SplitRowRecipe(m_coded[k], k, r, recipe);
            image::RowFeed* const feeds[1] = {&m_feed};
            return StreamedRow(recipe, feeds, r, m_coded[k].frames[k].width);
        };
        m_writes[k].Start(m_names[k], size, rowAt, {}, {&m_feed});
    }

    JobContext& m_ctx;
    const JobRequest& m_request;
    const Function* m_function;
    std::string (&m_names)[2];
    SplitGeometry m_geometry;
    image::ImageBuffer m_composite;
    image::ImageBuffer m_frames[2];
    // Declared after the images and before the workers: the workers end before what they read.
    image::RowFeed m_feed;
    SplitGeometry m_coded[2];  // set and used on the coding workers
    BackgroundWrite m_writes[2];
};

}  // namespace

void RunSplitJob(JobContext& ctx, const JobRequest& request) {
    if (request.compositeName.empty()) {
        FailJob(ctx, "Composite File must be defined", false);
        return;
    }
    if (RunStereoSplit(ctx, request)) return;
    std::string names[2];
    if (!StartSplit(ctx, request, SplitAtLastDot(request.compositeName).extension, names)) return;
    if (!LayoutOf(request.layout.id).frame) {
        FailJob(ctx, "An anaglyph can't be split into its frames", true);
        return;
    }
    SplitJob job(ctx, request, names);
    if (job.ReadComposite() && job.CheckSizes() && job.MakeFrames() && job.SaveAndDelete()) FinishJob(ctx);
}

}  // namespace vx::ops
