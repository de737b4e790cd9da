#include "ops/job_support.h"

#include "image/format_registry.h"

namespace vx {

std::string UnsupportedTypeMessage(const std::string& name) {
    std::string known;
    for (const ImageFormat& format : ImageFormats())
        for (const char* ext : {format.writeName, format.writeAlias})
            if (ext) known += (known.empty() ? "" : ", ") + std::string(ext);
    return "File type mismatch: '" + name + "' does not end in " + known;
}

std::string SizeText(const ImageBuffer& image) {
    return std::to_string(image.width) + " x " + std::to_string(image.height);
}

NameParts SplitAtLastDot(const std::string& name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return {name, ""};
    return {name.substr(0, dot), name.substr(dot, 5)};
}

std::string DerivedName(const NameParts& parts, const char* suffix) { return parts.base + suffix + parts.extension; }

void FailJob(JobContext& ctx, const std::string& message, bool markError) {
    if (markError) ctx.SetMessageLine("ERROR");
    ctx.ErrorBox(message);
    ctx.m_keepRunning = false;
}

void FinishJob(JobContext& ctx) {
    ctx.SetMessageLine("Finished");
    ctx.SetProgress(0);
}

bool ShowJobNames(JobContext& ctx, const std::string& compositeName, const std::string& image1Name,
                  const std::string& image2Name) {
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
    if (answer == Answer::Yes) return;
    save = false;
    consent = false;
    if (answer == Answer::Cancel) ctx.m_keepRunning = false;
}

void AskDeleteConsent(JobContext& ctx, const std::string& name, bool& consent) {
    if (consent) return;
    const Answer answer = ctx.QuestionBox("Delete Source file '" + name + "'?");
    if (answer == Answer::Yes) consent = true;
    if (answer == Answer::Cancel) ctx.m_keepRunning = false;
}

}  // namespace vx
