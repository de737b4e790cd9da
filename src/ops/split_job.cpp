#include "ops/split_job.h"

#include <cstdint>

#include "image/format_registry.h"
#include "ops/job_support.h"
#include "ops/job_threads.h"
#include "ops/row_routines.h"
#include "ops/thread_budget.h"
#include "platform/fs.h"

namespace vx {
namespace {

using RowRoutine = void (*)(const uint8_t*, uint8_t*, int64_t, int64_t, int, const RowProgress&);

struct SplitMode {
    RowRoutine routine;
    const char* first;
    const char* second;
};

const SplitMode* ModeOf(int function) {
    static const SplitMode kModes[] = {
        {SeparateRows, "Separating Image 1", "Separating Image 2"},
        {DuplicateRows, "Duplicating Image 1", "Duplicating Image 2"},
        {AverageRows, "Averaging Image 1", "Averaging Image 2"},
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
    ctx.SetMessageLine("Executing....");

    const NameParts parts = SplitAtLastDot(compositeName);
    if (image1Name.empty()) image1Name = DerivedName(parts, "_1");
    if (image2Name.empty()) image2Name = DerivedName(parts, "_2");
    if (!ShowJobNames(ctx, compositeName, image1Name, image2Name)) return;

    for (const std::string* name : {&image1Name, &image2Name}) {
        if (!HasSupportedExtension(*name)) {
            ctx.ErrorBox(UnsupportedTypeMessage(*name));
            FinishJob(ctx);
            return;
        }
    }

    ImageBuffer composite;
    if (!ReadImage(compositeName, composite, ctx.ShowErrors())) {
        FailJob(ctx, "ERROR reading Composite file", true);
        return;
    }
    ctx.ShowSlotImage(kSlotComposite, composite);

    const SplitMode* mode = ModeOf(function);
    if (!mode) {
        FailJob(ctx, "No function selected", false);
        return;
    }

    // A frame of no rows can't be written in any of the formats (and no program would open it):
    // refused before either frame is written.
    for (int k = 0; k < 2; ++k) {
        if (SplitFrameHeight(function == kFunctionNone, composite.height, k) < 1) {
            FailJob(ctx,
                    "Can't split '" + compositeName + "': its " + std::to_string(composite.height) +
                        (composite.height == 1 ? " row leaves" : " rows leave") + " Image " + std::to_string(k + 1) +
                        " without rows",
                    true);
            return;
        }
    }

    ImageBuffer frames[2];
    for (int k = 0; k < 2; ++k) {
        const int64_t height = SplitFrameHeight(function == kFunctionNone, composite.height, k);
        int64_t bytes = 0;
        if (PixelBlockBytes(composite.width, height, bytes)) frames[k].pixels = PixelBlock::Allocate(bytes);
        if (!frames[k].pixels) {
            FailJob(ctx, "memory allocation error", true);
            return;
        }
        frames[k].height = static_cast<int32_t>(height);
        frames[k].width = composite.width;
        frames[k].bitsPerPixel = composite.bitsPerPixel;
    }

    const auto progress = [&ctx](int percent) { ctx.SetProgress(percent); };
    const FrameSlot slots[2] = {kSlotImage1, kSlotImage2};
    const char* texts[2] = {mode->first, mode->second};
    // With threads to spare, a JPEG frame is coded on a worker as soon as its rows are made,
    // while the next frame is made and the questions are asked; the files are written in order.
    const int workers = JobThreadBudget() - 1;
    BackgroundWrite writes[2];
    for (int k = 0; k < 2; ++k) {
        ctx.SetMessageLine(texts[k]);
        mode->routine(composite.pixels.data(), frames[k].pixels.data(), composite.stride(), composite.height, k,
                      progress);
        ctx.ShowSlotImage(slots[k], frames[k]);
        if (k < workers) {
            const ImageBuffer& frame = frames[k];
            writes[k].Start(k == 0 ? image1Name : image2Name, frame.height, frame.width,
                            [&frame](int64_t r) { return frame.row(r); }, {});
        }
    }

    std::string* names[2] = {&image1Name, &image2Name};
    bool save = true;
    bool consent = true;
    bool written[2] = {false, false};
    bool saveFailed = false;
    if (request.verifySave) {
        ctx.SetMessageLine("Verifing Save...");
        ApplySaveAnswer(ctx, ctx.QuestionBox("Save Image files?"), save, consent);
    }
    if (save) {
        for (int k = 0; k < 2; ++k) {
            std::string& name = *names[k];
            bool saveFrame = true;
            if (request.warnOverwrite) {
                ctx.SetMessageLine("Overwrite test for Image " + std::to_string(k + 1));
                if (platform::FileExists(name))
                    ApplySaveAnswer(ctx, ctx.QuestionBox("Overwrite '" + name + "'?"), saveFrame, consent);
            }
            if (!saveFrame) continue;
            ctx.SetMessageLine("Saving '" + name + "'");
            // A failed write has been reported by the format. The other frame is still saved; only
            // the Composite's deletion depends on both.
            if (writes[k].Write(name, frames[k], ctx.ShowErrors(), {}))
                written[k] = true;
            else
                saveFailed = true;
        }
    }

    writes[0].Stop();
    writes[1].Stop();
    composite.pixels.reset();
    frames[0].pixels.reset();
    frames[1].pixels.reset();

    if (saveFailed) {
        ctx.SetMessageLine("ERROR");
        ctx.m_keepRunning = false;
        return;
    }

    // A frame written over the Composite's own file now holds that frame: it is not deleted.
    const bool compositeOverwritten = (written[0] && platform::SameFile(compositeName, image1Name)) ||
                                      (written[1] && platform::SameFile(compositeName, image2Name));
    if (request.deleteSource && !compositeOverwritten) {
        ctx.SetMessageLine("Deleting '" + compositeName + "'");
        AskDeleteConsent(ctx, compositeName, consent);
        if (consent) {
            // Both frames reach the disk before the Composite goes.
            for (int k = 0; k < 2; ++k) {
                if (written[k] && !platform::FlushToDisk(*names[k])) {
                    FailJob(ctx, "Error writing '" + *names[k] + "'", true);
                    return;
                }
            }
            platform::DeleteFileByName(compositeName);
            ctx.ShowSlotImage(kSlotComposite, ImageBuffer::Placeholder());
        }
    }
    FinishJob(ctx);
}

}  // namespace vx
