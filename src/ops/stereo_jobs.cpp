#include "ops/stereo_jobs.h"

#include <string_view>

#include "image/format_registry.h"
#include "ops/job_support.h"
#include "platform/ascii.h"
#include "platform/fs.h"
#include "platform/safe_file_writer.h"

namespace vx::ops {
namespace {

// An MPO eye written as JPEG keeps its coded bytes; every other frame is coded from its pixels.
bool WriteEye(const std::string& source, image::stereo::StereoKind kind, image::stereo::StereoEye eye, std::string& name,
              const image::ImageBuffer& frame, bool showErrors) {
    platform::UpperAsciiInPlace(name);
    const image::ImageFormat* format = image::FormatForWriting(name);
    if (kind == image::stereo::StereoKind::Mpo && format && std::string_view(format->name) == "JPEG")
        return WriteMpoPicture(source, eye, name, image::ErrorSink::Of(showErrors));
    return WriteImage(name, frame, image::ErrorSink::Of(showErrors));
}

}  // namespace

ComposeFrames ComposeFramesOf(const JobRequest& request) {
    if (request.image1Name.empty()) return {};
    if (!request.image2Name.empty() && request.image2Name != request.image1Name) {
        ComposeFrames files;
        for (const std::string* name : {&request.image1Name, &request.image2Name})
            if (image::stereo::StereoKindOfName(*name) != image::stereo::StereoKind::None)
                files.refusal = "'" + *name + "' holds both eyes: name it as Image 1 with Image 2 empty";
        return files;
    }
    const image::stereo::StereoKind kind = image::stereo::StereoKindOfFile(request.image1Name);
    if (kind == image::stereo::StereoKind::None) return {};
    return {kind, image::stereo::kLeftEye, image::stereo::kRightEye, {}};
}

std::string DerivedCompositeName(const std::string& image1Name, const ComposeFrames& frames) {
    NameParts parts = SplitAtLastDot(image1Name);
    if (frames.stereo()) parts.extension = StereoFrameExtension(frames.kind);
    return DerivedName(parts, "_C");
}

bool RunStereoSplit(JobContext& ctx, const JobRequest& request) {
    const std::string& source = request.compositeName;
    const image::stereo::StereoKind kind = image::stereo::StereoKindOfName(source);
    if (kind == image::stereo::StereoKind::None) return false;
    ctx.SetMessageLine("Executing....");

    NameParts parts = SplitAtLastDot(source);
    parts.extension = StereoFrameExtension(kind);
    std::string names[2] = {request.image1Name, request.image2Name};
    if (names[0].empty()) names[0] = DerivedName(parts, "_1");
    if (names[1].empty()) names[1] = DerivedName(parts, "_2");
    if (!ShowJobNames(ctx, source, names[0], names[1])) return true;
    for (const std::string& name : names) {
        if (!image::HasSupportedExtension(name)) {
            ctx.ErrorBox(UnsupportedTypeMessage(name));
            FinishJob(ctx);
            return true;
        }
    }

    const image::stereo::StereoEye eyes[2] = {image::stereo::kLeftEye, image::stereo::kRightEye};
    const FrameSlot slots[2] = {kSlotImage1, kSlotImage2};
    image::ImageBuffer frames[2];
    for (int k = 0; k < 2; ++k) {
        ctx.SetMessageLine("Separating Image " + std::to_string(k + 1));
        if (!ReadStereoEye(source, kind, eyes[k], frames[k], image::ErrorSink::Of(ctx.ShowErrors()))) {
            FailJob(ctx, "ERROR reading Composite file", true);
            return true;
        }
        // The source shows as its left eye, as a display of the file does.
        if (k == 0) ctx.ShowSlotImage(kSlotComposite, frames[k]);
        ctx.ShowSlotImage(slots[k], frames[k]);
    }

    const auto write = [&](int k) { return WriteEye(source, kind, eyes[k], names[k], frames[k], ctx.ShowErrors()); };
    const auto release = [&] {
        frames[0].pixels.reset();
        frames[1].pixels.reset();
    };
    bool deleted = false;
    if (!SaveFramesAndDeleteSource(ctx, request, names, source, write, release, deleted)) return true;
    FinishJob(ctx);
    return true;
}

}  // namespace vx::ops
