/*
 * Carries a job's questions, failures and file steps through JobContext, where a cleared
 * m_keepRunning means stop. Two flags travel by reference between the steps: ApplySaveAnswer can
 * only clear save and consent, and AskDeleteConsent can only set consent, so a declined save leads
 * to a separate question before a source is deleted. SaveFramesAndDeleteSource joins these steps
 * in a fixed order: questions and writes, release, flush, delete.
 */
#include "ops/job_support.h"

#include "image/format_registry.h"
#include "platform/fs.h"
#include "platform/safe_file_writer.h"

namespace vx::ops {

std::string UnsupportedTypeMessage(const std::string& name) {
    std::string known;
    for (const image::ImageFormat& format : image::ImageFormats())
        for (const char* ext : {format.writeName, format.writeAlias})
            if (ext) known += (known.empty() ? "" : ", ") + std::string(ext);
    return "File type mismatch: '" + name + "' does not end in " + known;
}

std::string SizeText(const image::ImageBuffer& image) {
    return std::to_string(image.width) + " x " + std::to_string(image.height);
}

NameParts SplitAtLastDot(const std::string& name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return {name, ""};
    // The five characters include the dot, so ".JPEG" just fits, while ".TARGA" becomes ".TARG".
    return {name.substr(0, dot), name.substr(dot, 5)};
}

std::string DerivedName(const NameParts& parts, const char* suffix) { return parts.base + suffix + parts.extension; }

void FailJob(JobContext& ctx, const std::string& message, bool markError) {
    if (markError) ctx.SetMessageLine("ERROR");
    // Called even when error boxes are switched off, because the context still counts the error.
    ctx.ErrorBox(message);
    ctx.m_keepRunning = false;
}

void FinishJob(JobContext& ctx) {
    ctx.SetMessageLine("Finished");
    ctx.SetProgress(0);
}

bool ShowJobNames(JobContext& ctx, const std::string& compositeName, const std::string& image1Name,
                  const std::string& image2Name) {
    // All three names are checked before any is passed on, so one bad name leaves every field
    // unchanged. 255 characters pass, 256 fail.
    for (const std::string* name : {&compositeName, &image1Name, &image2Name}) {
        if (name->size() > kMaxNameLength) {
            FailJob(ctx, "Name too long: '" + *name + "'", true);
            return false;
        }
    }
    ctx.PutJobNames(compositeName, image1Name, image2Name);
    return true;
}

void ApplySaveAnswer(JobContext& ctx, Answer answer, bool& save, bool& consent) {
    // Yes sets nothing to true, so a consent withdrawn by an earlier answer stays withdrawn.
    if (answer == Answer::Yes) return;
    save = false;
    consent = false;
    if (answer == Answer::Cancel) ctx.m_keepRunning = false;
}

void AskDeleteConsent(JobContext& ctx, const std::string& name, bool& consent) {
    // Consent still standing from the save questions means no further question. After a No it
    // stays false and the run goes on without deleting.
    if (consent) return;
    const Answer answer = ctx.QuestionBox("Delete Source file '" + name + "'?");
    if (answer == Answer::Yes) consent = true;
    if (answer == Answer::Cancel) ctx.m_keepRunning = false;
}

bool SaveFramesAndDeleteSource(JobContext& ctx, const JobRequest& request, std::string (&names)[2],
                               const std::string& source, const std::function<bool(int)>& write,
                               const std::function<void()>& release, bool& sourceDeleted) {
    sourceDeleted = false;
    bool save = true;
    bool consent = true;
    bool written[2] = {false, false};
    bool saveFailed = false;
    if (request.verifySave) {
        ctx.SetMessageLine("Verifing Save...");
        ApplySaveAnswer(ctx, ctx.QuestionBox("Save Image files?"), save, consent);
    }
    for (int k = 0; save && k < 2; ++k) {
        // Declining an overwrite skips this frame only, but consent is shared by both frames: one
        // No means the source is not deleted without a question of its own.
        bool saveFrame = true;
        if (request.warnOverwrite) {
            ctx.SetMessageLine("Overwrite test for Image " + std::to_string(k + 1));
            if (platform::FileExists(names[k]))
                ApplySaveAnswer(ctx, ctx.QuestionBox("Overwrite '" + names[k] + "'?"), saveFrame, consent);
        }
        if (!saveFrame) continue;
        ctx.SetMessageLine("Saving '" + names[k] + "'");
        // May change names[k], so the same-file test and the flush below must use the name as it
        // stands after this call.
        written[k] = write(k);
        saveFailed = saveFailed || !written[k];
    }
    // Placed ahead of the failure return so that the job's blocks and workers go on either path.
    release();
    if (saveFailed) {
        ctx.SetMessageLine("ERROR");
        ctx.m_keepRunning = false;
        return false;
    }

    // Only a frame actually written counts: a skipped frame that shares the source's name has left
    // the source as it was.
    const bool sourceOverwritten = (written[0] && platform::SameFile(source, names[0])) ||
                                   (written[1] && platform::SameFile(source, names[1]));
    if (!request.deleteSource || sourceOverwritten) return true;
    ctx.SetMessageLine("Deleting '" + source + "'");
    AskDeleteConsent(ctx, source, consent);
    if (!consent) return true;
    // Both frames reach the disk before the source goes.
    for (int k = 0; k < 2; ++k) {
        // A skipped frame has nothing to flush. If a flush fails, the source is kept.
        if (written[k] && !platform::FlushToDisk(names[k])) {
            FailJob(ctx, "Error writing '" + names[k] + "'", true);
            return false;
        }
    }
    platform::DeleteFileByName(source);
    sourceDeleted = true;
    return true;
}

}  // namespace vx::ops
