#include "ops/split_job.h"

#include <cstdint>
#include <vector>

#include "image/format_registry.h"
#include "image/row_feed.h"
#include "ops/job_support.h"
#include "ops/job_threads.h"
#include "ops/layout.h"
#include "ops/row_routines.h"
#include "ops/stereo_jobs.h"
#include "ops/thread_budget.h"
#include "platform/fs.h"
#include "platform/safe_file_writer.h"

namespace vx::ops {
namespace {

struct SplitMode {
    Fill fill;
    const char* first;
    const char* second;
};

const SplitMode* ModeOf(int function) {
    static const SplitMode kModes[] = {
        {Fill::None, "Separating Image 1", "Separating Image 2"},
        {Fill::Duplicate, "Duplicating Image 1", "Duplicating Image 2"},
        {Fill::Average, "Averaging Image 1", "Averaging Image 2"},
    };
    if (function < kFunctionNone || function > kFunctionAverage) return nullptr;
    return &kModes[function];
}

}  // namespace

void RunSplitJob(JobContext& ctx, const JobRequest& request) {
    const std::string& compositeName = request.compositeName;
    std::string image1Name = request.image1Name;
    std::string image2Name = request.image2Name;
    const int function = request.function;
    if (compositeName.empty()) {
        FailJob(ctx, "Composite File must be defined", false);
        return;
    }
    if (RunStereoSplit(ctx, request)) return;
    ctx.SetMessageLine("Executing....");

    const NameParts parts = SplitAtLastDot(compositeName);
    if (image1Name.empty()) image1Name = DerivedName(parts, "_1");
    if (image2Name.empty()) image2Name = DerivedName(parts, "_2");
    if (!ShowJobNames(ctx, compositeName, image1Name, image2Name)) return;

    for (const std::string* name : {&image1Name, &image2Name}) {
        if (!image::HasSupportedExtension(*name)) {
            ctx.ErrorBox(UnsupportedTypeMessage(*name));
            FinishJob(ctx);
            return;
        }
    }

    // With threads to spare, each JPEG frame is coded on a worker from the Composite's rows as
    // they are decoded, while the job reads, makes the frames and asks the questions; the files
    // are written in order.
    const SplitMode* mode = ModeOf(function);
    const int workers = JobThreadBudget() - 1;
    image::RowFeed feed;
    SplitGeometry coded[2];  // set and used on the coding workers
    std::vector<uint8_t> codedRows[2];
    image::ImageBuffer composite;
    BackgroundWrite writes[2];
    for (int k = 0; mode && k < 2 && k < workers; ++k) {
        const Fill fill = mode->fill;
        const auto size = [&feed, &coded, fill, k](int32_t& height, int32_t& width) {
            int32_t h = 0, w = 0;
            if (!feed.Size(h, w)) return false;
            coded[k] = SplitGeometryOf({}, fill, {w, h});
            const Size frame = coded[k].frames[k];
            if (frame.width < 1 || frame.height < 1) return false;
            height = static_cast<int32_t>(frame.height);
            width = static_cast<int32_t>(frame.width);
            return true;
        };
        const auto rowAt = [&feed, &coded, &codedRows, k](int64_t r) {
            RowRecipe recipe;
            SplitRowRecipe(coded[k], k, r, recipe);
            image::RowFeed* const inputs[1] = {&feed};
            return StreamedRow(recipe, inputs, codedRows[k], r, coded[k].frames[k].width);
        };
        writes[k].Start(k == 0 ? image1Name : image2Name, size, rowAt, {}, {&feed});
    }
    bool read;
    {
        const image::RowFeed::Scope scope(workers > 0 ? &feed : nullptr);
        read = ReadImage(compositeName, composite, ctx.ShowErrors());
    }
    if (!read) {
        FailJob(ctx, "ERROR reading Composite file", true);
        return;
    }
    ctx.ShowSlotImage(kSlotComposite, composite);

    if (!mode) {
        FailJob(ctx, "No function selected", false);
        return;
    }

    // A frame of no rows can't be written in any of the formats (and no program would open it):
    // refused before either frame is written.
    const SplitGeometry geometry = SplitGeometryOf({}, mode->fill, {composite.width, composite.height});
    if (const std::string why = geometry.TooSmall(); !why.empty()) {
        FailJob(ctx, "Can't split '" + compositeName + "': " + why, true);
        return;
    }

    image::ImageBuffer frames[2];
    for (int k = 0; k < 2; ++k) {
        const Size size = geometry.frames[k];
        const std::string& name = k == 0 ? image1Name : image2Name;
        if (std::string message; !image::WithinPixelLimit(name, size.width, size.height, message)) {
            FailJob(ctx, message, true);
            return;
        }
        frames[k] = image::ImageBuffer::Allocate(size.width, size.height);
        if (!frames[k].pixels) {
            FailJob(ctx,
                    image::AllocationFailureMessage("Image " + std::to_string(k + 1) + " '" + name + "'", size.width,
                                                    size.height),
                    true);
            return;
        }
        frames[k].bitsPerPixel = composite.bitsPerPixel;
    }

    const auto progress = [&ctx](int percent) { ctx.SetProgress(percent); };
    const FrameSlot slots[2] = {kSlotImage1, kSlotImage2};
    const char* texts[2] = {mode->first, mode->second};
    for (int k = 0; k < 2; ++k) {
        ctx.SetMessageLine(texts[k]);
        SplitRows(geometry, k, composite.pixels.data(), frames[k].pixels.data(), progress);
        ctx.ShowSlotImage(slots[k], frames[k]);
    }

    std::string names[2] = {image1Name, image2Name};
    // A failed write has been reported by the format; only the Composite's deletion depends on both.
    const auto write = [&](int k) { return writes[k].Write(names[k], frames[k], ctx.ShowErrors(), {}); };
    const auto release = [&] {
        writes[0].Stop();
        writes[1].Stop();
        composite.pixels.reset();
        frames[0].pixels.reset();
        frames[1].pixels.reset();
    };
    bool deleted = false;
    if (!SaveFramesAndDeleteSource(ctx, request, names, compositeName, write, release, deleted)) return;
    if (deleted) ctx.ShowSlotImage(kSlotComposite, image::ImageBuffer::Placeholder());
    FinishJob(ctx);
}

}  // namespace vx::ops
