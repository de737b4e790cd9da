#include "ops/compose_job.h"

#include <cstdint>

#include "image/format_registry.h"
#include "ops/job_support.h"
#include "ops/job_threads.h"
#include "ops/row_routines.h"
#include "ops/thread_budget.h"
#include "platform/fs.h"

namespace vx {

void RunComposeJob(JobContext& ctx, const JobRequest& request) {
    std::string compositeName = request.compositeName;
    const std::string& image1Name = request.image1Name;
    const std::string& image2Name = request.image2Name;
    const int function = request.function;
    if (image1Name.empty() || image2Name.empty()) {
        FailJob(ctx, "Image 1 and Image 2 must both be defined", false);
        return;
    }
    ctx.SetMessageLine("Executing....");

    if (compositeName.empty()) compositeName = DerivedName(SplitAtLastDot(image1Name), "_C");
    if (!ShowJobNames(ctx, compositeName, image1Name, image2Name)) return;

    // A name the formats can't write or read is refused before anything is read: ending quietly
    // would tell a script that the job was done.
    const std::string* names[] = {&compositeName, &image1Name, &image2Name};
    for (const std::string* name : names) {
        if (!HasSupportedExtension(*name)) {
            FailJob(ctx, UnsupportedTypeMessage(*name), true);
            return;
        }
    }

    // With threads to spare, Image 2 is read on a worker while Image 1 is read here; its reports
    // wait until Image 1 has been shown.
    const bool threaded = JobThreadBudget() > 1;
    ImageBuffer image1;
    ImageBuffer image2;
    BackgroundRead read2;
    BackgroundWrite write;
    if (threaded) read2.Start(image2Name, ctx.ShowErrors());
    if (!ReadImage(image1Name, image1, ctx.ShowErrors())) {
        FailJob(ctx, "Error reading '" + image1Name + "'", true);
        return;
    }
    ctx.ShowSlotImage(kSlotImage1, image1);

    if (!(threaded ? read2.Finish(image2) : ReadImage(image2Name, image2, ctx.ShowErrors()))) {
        FailJob(ctx, "Error reading '" + image2Name + "'", true);
        return;
    }
    ctx.ShowSlotImage(kSlotImage2, image2);

    if (image1.width != image2.width ||
        (image1.height != image2.height && int64_t{image1.height} != int64_t{image2.height} + 1)) {
        FailJob(ctx,
                "Images 1 & 2 not the same size: '" + image1Name + "' is " + SizeText(image1) + ", '" + image2Name +
                    "' is " + SizeText(image2),
                false);
        return;
    }
    if (function != kFunctionInsert && function != kFunctionOverwrite) {
        FailJob(ctx, "No function selected", false);
        return;
    }

    const bool insert = function == kFunctionInsert;
    const int64_t height = insert ? int64_t{image1.height} + image2.height : image1.height;
    const WriteOptions options{.composite = true};
    // The Composite's rows are those of the frames: a JPEG Composite is coded on a worker from
    // the frames' rows while the rows are copied here and the questions are asked.
    if (threaded && height <= INT32_MAX) {
        const uint8_t* rows1 = image1.pixels.data();
        const uint8_t* rows2 = image2.pixels.data();
        const int64_t stride = image2.stride();
        const int64_t height2 = image2.height;
        write.Start(compositeName, static_cast<int32_t>(height), image2.width, [=](int64_t i) {
            return insert ? InsertSourceRow(rows1, rows2, stride, i) : OverwriteSourceRow(rows1, rows2, stride, height2, i);
        }, options);
    }
    int64_t bytes = 0;
    ImageBuffer composite;
    if (height <= INT32_MAX && PixelBlockBytes(image2.width, height, bytes)) composite.pixels = PixelBlock::Allocate(bytes);
    if (!composite.pixels) {
        FailJob(ctx, "memory allocation error", true);
        return;
    }
    composite.height = static_cast<int32_t>(height);
    composite.width = image2.width;
    composite.bitsPerPixel = image2.bitsPerPixel;

    ctx.SetMessageLine("Compositing with overwrite");
    ComposeRows(image1.pixels.data(), image2.pixels.data(), composite.pixels.data(), composite.stride(),
                image2.height, height, insert, [&ctx](int percent) { ctx.SetProgress(percent); });
    ctx.ShowSlotImage(kSlotComposite, composite);

    bool save = true;
    bool consent = true;
    if (request.verifySave) {
        ctx.SetMessageLine("Verifing Save...");
        ApplySaveAnswer(ctx, ctx.QuestionBox("Save Composite file?"), save, consent);
    }
    if (save && request.warnOverwrite) {
        ctx.SetMessageLine("Overwrite test for Composite");
        if (platform::FileExists(compositeName))
            ApplySaveAnswer(ctx, ctx.QuestionBox("Overwrite '" + compositeName + "'?"), save, consent);
    }
    bool written = false;
    if (save) {
        ctx.SetMessageLine("Saving '" + compositeName + "'");
        // A failed write has been reported by the format; the sources stay where they are.
        if (!write.Write(compositeName, composite, ctx.ShowErrors(), options)) {
            ctx.SetMessageLine("ERROR");
            ctx.m_keepRunning = false;
            return;
        }
        written = true;
    }

    write.Stop();
    image1.pixels.reset();
    image2.pixels.reset();
    composite.pixels.reset();

    if (request.deleteSource) {
        bool flushed = !written;
        const FrameSlot sources[] = {kSlotImage1, kSlotImage2};
        for (FrameSlot slot : sources) {
            if (!ctx.m_keepRunning) break;
            const std::string& name = slot == kSlotImage1 ? image1Name : image2Name;
            // A source that the Composite was just written over now holds the Composite.
            if (written && platform::SameFile(name, compositeName)) continue;
            ctx.SetMessageLine("Deleting '" + name + "'");
            AskDeleteConsent(ctx, name, consent);
            if (consent) {
                // The Composite reaches the disk before the first source goes, so a power loss
                // cannot take both.
                if (!flushed && !platform::FlushToDisk(compositeName)) {
                    FailJob(ctx, "Error writing '" + compositeName + "'", true);
                    return;
                }
                flushed = true;
                platform::DeleteFileByName(name);
                ctx.ShowSlotImage(slot, ImageBuffer::Placeholder());
            }
        }
    }
    FinishJob(ctx);
}

}  // namespace vx
