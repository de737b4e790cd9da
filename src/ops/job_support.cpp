#include "ops/job_support.h"

#include <cerrno>
#include <cstring>

#include "image/format_registry.h"
#include "platform/fs.h"
#include "platform/safe_file_writer.h"
#include "platform/turn_gate.h"

namespace vx::ops {

const Function* FunctionOf(int mode) {
    static constexpr Function kFunctions[] = {
        {kFunctionNone, 'n', true, Fill::None, Build::Insert, {"Separating Image 1", "Separating Image 2"}},
        {kFunctionDuplicate, 'd', true, Fill::Duplicate, Build::Insert, {"Duplicating Image 1", "Duplicating Image 2"}},
        {kFunctionAverage, 'a', true, Fill::Average, Build::Insert, {"Averaging Image 1", "Averaging Image 2"}},
        {kFunctionInsert, 'i', false, Fill::None, Build::Insert, {}},
        {kFunctionOverwrite, 'o', false, Fill::None, Build::Overwrite, {}},
    };
    for (const Function& f : kFunctions)
        if (f.mode == mode) return &f;
    return nullptr;
}

std::string UnsupportedTypeMessage(const std::string& name) {
    std::string known;
    for (const image::ImageFormat& format : image::ImageFormats())
        for (const char* ext : {format.writeName, format.writeAlias})
            if (ext) known += (known.empty() ? "" : ", ") + std::string(ext);
    return "File type mismatch: '" + name + "' does not end in " + known;
}

std::string NameTooLongMessage(const std::string& name) { return "Name too long: '" + name + "'"; }

std::string SizeText(int64_t width, int64_t height) { return std::to_string(width) + " x " + std::to_string(height); }

NameParts SplitAtLastDot(const std::string& name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return {name, ""};
    // The five characters include the dot, so ".JPEG" just fits, while ".TARGA" becomes ".TARG".
    return {name.substr(0, dot), name.substr(dot, 5)};
}

std::string DerivedName(const NameParts& parts, const char* suffix) { return parts.base + suffix + parts.extension; }

void FailJob(JobContext& ctx, const std::string& message, bool markError) {
    if (markError) ctx.SetMessageLine("ERROR");
    ctx.ErrorBox(message);
    ctx.StopRun();
}

void FinishJob(JobContext& ctx, const std::string& note) {
    ctx.SetMessageLine(note.empty() ? "Finished" : "Finished. " + note);
    ctx.SetProgress(0);
}

bool ShowJobNames(JobContext& ctx, const std::string& compositeName, const std::string& image1Name,
                  const std::string& image2Name) {
    for (const std::string* name : {&compositeName, &image1Name, &image2Name}) {
        if (name->size() > kMaxNameLength) {
            FailJob(ctx, NameTooLongMessage(*name), true);
            return false;
        }
    }
    ctx.PutJobNames(compositeName, image1Name, image2Name);
    return true;
}

bool NameTheSameFile(const std::string& a, const std::string& b) {
    const std::string onDiskA = platform::ResolveName(a), onDiskB = platform::ResolveName(b);
    if (onDiskA == onDiskB || platform::SameFile(a, b)) return true;
    // Files still to be made: the same name in one folder reached two ways.
    const auto folder = [](const std::string& path) {
        const size_t slash = path.rfind('/');
        return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
    };
    return platform::FileNameOf(onDiskA) == platform::FileNameOf(onDiskB) &&
           platform::SameFile(folder(onDiskA), folder(onDiskB));
}

void SplitFrameNames(const JobRequest& request, const std::string& frameExtension, std::string (&names)[2]) {
    NameParts parts = SplitAtLastDot(request.compositeName);
    parts.extension = frameExtension;
    names[0] = request.image1Name.empty() ? DerivedName(parts, "_1") : request.image1Name;
    names[1] = request.image2Name.empty() ? DerivedName(parts, "_2") : request.image2Name;
}

bool StartSplit(JobContext& ctx, const JobRequest& request, const std::string& frameExtension,
                std::string (&names)[2]) {
    ctx.SetMessageLine("Executing....");
    SplitFrameNames(request, frameExtension, names);
    if (!ShowJobNames(ctx, request.compositeName, names[0], names[1])) return false;
    for (const std::string& name : names) {
        if (!image::HasSupportedExtension(name)) {
            ctx.ErrorBox(UnsupportedTypeMessage(name));
            FinishJob(ctx);
            return false;
        }
    }
    // The second frame would replace the first on disk, and Delete Src would then take the
    // Composite too: one frame lost.
    if (NameTheSameFile(names[0], names[1])) {
        FailJob(ctx, "Image 1 and Image 2 name the same file", true);
        return false;
    }
    return true;
}

void ApplySaveAnswer(JobContext& ctx, Answer answer, bool& save, bool& consent) {
    if (answer == Answer::Yes) return;
    save = false;
    consent = false;
    if (answer == Answer::Cancel) ctx.StopRun();
}

void AskDeleteConsent(JobContext& ctx, const std::string& name, bool& consent) {
    if (consent) return;
    const Answer answer = ctx.QuestionBox("Delete Source file '" + name + "'?");
    if (answer == Answer::Yes) consent = true;
    if (answer == Answer::Cancel) ctx.StopRun();
}

namespace {

// A job worked on ahead of its turn whose turn never comes: it ends, having changed nothing on
// disk (release, when given, has not yet been called).
bool Abandoned(JobContext& ctx, const std::function<void()>& release) {
    if (release) release();
    ctx.StopRun();
    return false;
}

}  // namespace

bool SaveAndDeleteSources(JobContext& ctx, const JobRequest& request, SavePlan& plan) {
    bool save = true;
    bool consent = true;
    if (request.verifySave) {
        ctx.SetMessageLine("Verifing Save...");
        ApplySaveAnswer(ctx, ctx.QuestionBox(plan.verifyQuestion), save, consent);
    }
    std::vector<bool> written(plan.outputs.size(), false);
    bool writeFailed = false;
    for (size_t k = 0; save && k < plan.outputs.size(); ++k) {
        SavePlan::Output& output = plan.outputs[k];
        bool saveThis = true;
        if (request.warnOverwrite) {
            ctx.SetMessageLine(output.testing);
            // Whether the file is there is asked in the job's turn, after the jobs before it.
            if (!platform::AwaitTurn()) return Abandoned(ctx, plan.release);
            if (platform::FileExists(output.name))
                ApplySaveAnswer(ctx, ctx.QuestionBox("Overwrite '" + output.name + "'?"), saveThis, consent);
        }
        if (!saveThis) continue;
        ctx.SetMessageLine("Saving '" + output.name + "'");
        written[k] = output.write(output.name);
        writeFailed = writeFailed || !written[k];
    }
    if (plan.release) plan.release();
    // A failed write has been reported by the format; the sources stay where they are.
    if (writeFailed) {
        ctx.SetMessageLine("ERROR");
        ctx.StopRun();
        return false;
    }
    if (!request.deleteSource) return true;
    if (!platform::AwaitTurn()) return Abandoned(ctx, nullptr);

    bool flushed = false;
    bool deleteFailed = false;
    for (size_t s = 0; s < plan.sources.size(); ++s) {
        const SavePlan::Source& source = plan.sources[s];
        if (!plan.deleteAfterCancel && !ctx.KeepRunning()) break;
        // A source named twice goes once; one that an output was just written over now holds it.
        bool keep = false;
        for (size_t t = 0; t < s; ++t) keep = keep || NameTheSameFile(plan.sources[t].name, source.name);
        for (size_t k = 0; k < plan.outputs.size(); ++k)
            keep = keep || (written[k] && platform::SameFile(source.name, plan.outputs[k].name));
        if (keep) continue;
        ctx.SetMessageLine("Deleting '" + source.name + "'");
        AskDeleteConsent(ctx, source.name, consent);
        if (!consent) continue;
        // The outputs reach the disk before the first source goes, so a power loss cannot take both.
        for (size_t k = 0; !flushed && k < plan.outputs.size(); ++k) {
            if (written[k] && !platform::FlushToDisk(plan.outputs[k].name)) {
                FailJob(ctx, "Error writing '" + plan.outputs[k].name + "'", true);
                return false;
            }
        }
        flushed = true;
        // A source that is gone already needs no deleting; one that can't be deleted is said so.
        // It goes once everything shown before is on show.
        if (!platform::AwaitTurn()) return Abandoned(ctx, nullptr);
        errno = 0;
        if (!platform::DeleteFileByName(source.name) && errno != ENOENT) {
            ctx.ErrorBox("Could not delete '" + source.name + "': " + std::strerror(errno));
            deleteFailed = true;
            continue;
        }
        for (FrameSlot slot : source.slots) ctx.ShowSlotImage(slot, image::ImageBuffer::Placeholder());
    }
    if (deleteFailed) {
        ctx.SetMessageLine("ERROR");
        ctx.StopRun();
        return false;
    }
    return true;
}

}  // namespace vx::ops
