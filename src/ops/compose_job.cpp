#include "ops/compose_job.h"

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

void RunComposeJob(JobContext& ctx, const JobRequest& request) {
    std::string compositeName = request.compositeName;
    const std::string& image1Name = request.image1Name;
    // A stereo source as Image 1 alone gives both frames: its eyes.
    const ComposeFrames frames = ComposeFramesOf(request);
    const std::string& image2Name = frames.stereo() ? image1Name : request.image2Name;
    const int function = request.function;
    if (image1Name.empty() || image2Name.empty()) {
        FailJob(ctx, "Image 1 and Image 2 must both be defined", false);
        return;
    }
    ctx.SetMessageLine("Executing....");

    if (compositeName.empty()) compositeName = DerivedCompositeName(image1Name, frames);
    if (!ShowJobNames(ctx, compositeName, image1Name, image2Name)) return;
    if (!frames.refusal.empty()) {
        FailJob(ctx, frames.refusal, true);
        return;
    }

    // A name the formats can't write or read is refused before anything is read: ending quietly
    // would tell a script that the job was done.
    const std::string* names[] = {&compositeName, &image1Name, &image2Name};
    for (const std::string* name : names) {
        if (!image::HasSupportedExtension(*name) && (name == &compositeName || !frames.stereo())) {
            FailJob(ctx, UnsupportedTypeMessage(*name), true);
            return;
        }
    }

    // With threads to spare, a JPEG or PNG Image 2 is read on a worker while Image 1 is read here;
    // its reports wait until Image 1 has been shown (BMP and Targa reads gain nothing from it). A JPEG
    // Composite is coded on another worker from the frames' rows as they are decoded, while the
    // job goes on with its own steps.
    const bool threaded = JobThreadBudget() > 1;
    const image::ImageFormat* format2 = image::FormatForWriting(image2Name);
    const bool readOnWorker = threaded && ((format2 && format2->readsOnWorker) || frames.stereo());
    const bool insert = function == kFunctionInsert;
    const Build build = insert ? Build::Insert : Build::Overwrite;
    const image::WriteOptions options{.chroma = LayoutOf(LayoutId::Rows).chroma};
    image::RowFeed feeds[2];
    ComposeGeometry coded;  // set and used on the coding worker
    std::vector<uint8_t> codedRows;
    image::ImageBuffer image1;
    image::ImageBuffer image2;
    BackgroundRead read2;
    BackgroundWrite write;
    if (readOnWorker) read2.Start(image2Name, ctx.ShowErrors(), &feeds[1], frames.eye2);
    if (threaded && (insert || function == kFunctionOverwrite)) {
        // The frames' sizes pass the checks below, else nothing is coded.
        const auto size = [&feeds, &coded, build, &compositeName](int32_t& height, int32_t& width) {
            int32_t h1 = 0, w1 = 0, h2 = 0, w2 = 0;
            if (!feeds[0].Size(h1, w1) || !feeds[1].Size(h2, w2)) return false;
            coded = ComposeGeometryOf({}, build, {w1, h1}, {w2, h2});
            const Size c = coded.composite;
            if (std::string unused; !coded.fits || c.width > INT32_MAX || c.height > INT32_MAX ||
                                    !image::WithinPixelLimit(compositeName, c.width, c.height, unused))
                return false;
            height = static_cast<int32_t>(c.height);
            width = static_cast<int32_t>(c.width);
            return true;
        };
        const auto rowAt = [&feeds, &coded, &codedRows](int64_t i) {
            RowRecipe recipe;
            ComposeRowRecipe(coded, i, recipe);
            image::RowFeed* const inputs[2] = {&feeds[0], &feeds[1]};
            return StreamedRow(recipe, inputs, codedRows, i, coded.composite.width);
        };
        write.Start(compositeName, size, rowAt, options, {&feeds[0], &feeds[1]});
    }
    bool read1;
    {
        const image::RowFeed::Scope scope(threaded ? &feeds[0] : nullptr);
        read1 = ReadFrame(image1Name, frames.eye1, image1, ctx.ShowErrors());
    }
    if (!read1) {
        FailJob(ctx, "Error reading '" + image1Name + "'", true);
        return;
    }
    ctx.ShowSlotImage(kSlotImage1, image1);

    bool read2Ok;
    if (readOnWorker) {
        read2Ok = read2.Finish(image2);
    } else {
        const image::RowFeed::Scope scope(threaded ? &feeds[1] : nullptr);
        read2Ok = ReadFrame(image2Name, frames.eye2, image2, ctx.ShowErrors());
    }
    if (!read2Ok) {
        FailJob(ctx, "Error reading '" + image2Name + "'", true);
        return;
    }
    ctx.ShowSlotImage(kSlotImage2, image2);

    const ComposeGeometry geometry =
        ComposeGeometryOf({}, build, {image1.width, image1.height}, {image2.width, image2.height});
    if (!geometry.fits) {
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

    const Size size = geometry.composite;
    if (std::string message; !image::WithinPixelLimit(compositeName, size.width, size.height, message)) {
        FailJob(ctx, message, true);
        return;
    }
    image::ImageBuffer composite = image::ImageBuffer::Allocate(size.width, size.height);
    if (!composite.pixels) {
        FailJob(ctx, image::AllocationFailureMessage("the Composite '" + compositeName + "'", size.width, size.height),
                true);
        return;
    }
    composite.bitsPerPixel = image2.bitsPerPixel;

    ctx.SetMessageLine("Compositing with overwrite");
    ComposeRows(geometry, {image1.pixels.data(), image2.pixels.data()}, composite.pixels.data(),
                [&ctx](int percent) { ctx.SetProgress(percent); });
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
            // Both eyes of a stereo source go with its one file.
            if (slot == kSlotImage2 && frames.stereo()) {
                if (consent) ctx.ShowSlotImage(slot, image::ImageBuffer::Placeholder());
                continue;
            }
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
                ctx.ShowSlotImage(slot, image::ImageBuffer::Placeholder());
            }
        }
    }
    FinishJob(ctx);
}

}  // namespace vx::ops
