#include "ops/split_job.h"

#include <cstdint>

#include "image/format_registry.h"
#include "ops/job_support.h"
#include "ops/row_routines.h"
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

    if (!HasSupportedExtension(image1Name) || !HasSupportedExtension(image2Name)) {
        ctx.ErrorBox("File type mismatch");
        FinishJob(ctx);
        return;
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
    for (int k = 0; k < 2; ++k) {
        ctx.SetMessageLine(texts[k]);
        mode->routine(composite.pixels.data(), frames[k].pixels.data(), composite.stride(), composite.height, k,
                      progress);
        ctx.ShowSlotImage(slots[k], frames[k]);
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
            if (WriteImage(name, frames[k], ctx.ShowErrors()))
                written[k] = true;
            else
                saveFailed = true;
        }
    }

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
