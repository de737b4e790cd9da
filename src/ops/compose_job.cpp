#include "ops/compose_job.h"

#include <cstdint>

#include "image/format_registry.h"
#include "ops/job_support.h"
#include "ops/row_routines.h"
#include "platform/fs.h"
#include "ui/run_state.h"

namespace vx {

void RunComposeJob(DialogServices& dlg, std::string compositeName, std::string image1Name, std::string image2Name,
                   int function) {
    if (image1Name.empty() || image2Name.empty()) {
        FailJob(dlg, "Image 1 and Image 2 must both be defined", false);
        return;
    }
    dlg.SetMessageLine("Executing....");

    if (compositeName.empty()) compositeName = DerivedName(SplitAtLastDot(image1Name), "_C");
    if (!ShowJobNames(dlg, compositeName, image1Name, image2Name)) return;

    CFormatRegistry& registry = FormatRegistry();
    if (!CFormatRegistry::HasSupportedExtension(compositeName) || !CFormatRegistry::HasSupportedExtension(image1Name) ||
        !CFormatRegistry::HasSupportedExtension(image2Name)) {
        FinishJob(dlg);
        return;
    }

    ImageBuffer image1;
    if (!registry.ReadImage(image1Name, image1, g_showErrors)) {
        FailJob(dlg, "Error reading '" + image1Name + "'", true);
        return;
    }
    dlg.ShowSlotImage(kSlotImage1, image1);

    ImageBuffer image2;
    if (!registry.ReadImage(image2Name, image2, g_showErrors)) {
        FailJob(dlg, "Error reading '" + image2Name + "'", true);
        return;
    }
    dlg.ShowSlotImage(kSlotImage2, image2);

    if (image1.width != image2.width ||
        (image1.height != image2.height && int64_t{image1.height} != int64_t{image2.height} + 1)) {
        FailJob(dlg, "Images 1 & 2 not the same size", false);
        return;
    }
    if (function != kFunctionInsert && function != kFunctionOverwrite) {
        FailJob(dlg, "No function selected", false);
        return;
    }

    const bool insert = function == kFunctionInsert;
    const int64_t height = insert ? int64_t{image1.height} + image2.height : image1.height;
    int64_t bytes = 0;
    ImageBuffer composite;
    if (height <= INT32_MAX && PixelBlockBytes(image2.width, height, bytes)) composite.pixels = PixelBlock::Allocate(bytes);
    if (!composite.pixels) {
        FailJob(dlg, "memory allocation error", true);
        return;
    }
    composite.height = static_cast<int32_t>(height);
    composite.width = image2.width;
    composite.bitsPerPixel = image2.bitsPerPixel;

    dlg.SetMessageLine("Compositing with overwrite");
    ComposeRows(image1.pixels.data(), image2.pixels.data(), composite.pixels.data(), composite.stride(),
                image2.height, height, insert, [&dlg](int percent) { dlg.SetProgress(percent); });
    dlg.ShowSlotImage(kSlotComposite, composite);

    bool save = true;
    bool consent = true;
    if (dlg.verifySave()) {
        dlg.SetMessageLine("Verifing Save...");
        ApplySaveAnswer(dlg, dlg.QuestionBox("Save Composite file?"), save, consent);
    }
    if (save && dlg.warnOverwrite()) {
        dlg.SetMessageLine("Overwrite test for Composite");
        if (platform::FileExists(compositeName))
            ApplySaveAnswer(dlg, dlg.QuestionBox("Overwrite '" + compositeName + "'?"), save, consent);
    }
    bool written = false;
    if (save) {
        dlg.SetMessageLine("Saving '" + compositeName + "'");
        // The formats answer 0 when the file was written and have reported a failure themselves;
        // the sources stay where they are.
        if (registry.WriteImage(compositeName, composite, g_showErrors) != 0) {
            dlg.SetMessageLine("ERROR");
            dlg.m_keepRunning = false;
            return;
        }
        written = true;
    }

    image1.pixels.reset();
    image2.pixels.reset();
    composite.pixels.reset();

    if (dlg.deleteSource()) {
        bool flushed = !written;
        const FrameSlot sources[] = {kSlotImage1, kSlotImage2};
        for (FrameSlot slot : sources) {
            if (!dlg.m_keepRunning) break;
            const std::string& name = slot == kSlotImage1 ? image1Name : image2Name;
            // A source that the Composite was just written over now holds the Composite.
            if (written && platform::SameFile(name, compositeName)) continue;
            dlg.SetMessageLine("Deleting '" + name + "'");
            AskDeleteConsent(dlg, name, consent);
            if (consent) {
                // The Composite reaches the disk before the first source goes, so a power loss
                // cannot take both.
                if (!flushed && !platform::FlushToDisk(compositeName)) {
                    FailJob(dlg, "Error writing '" + compositeName + "'", true);
                    return;
                }
                flushed = true;
                platform::DeleteFileByName(name);
                dlg.ShowSlotImage(slot, ImageBuffer::Placeholder());
            }
        }
    }
    FinishJob(dlg);
}

}  // namespace vx
