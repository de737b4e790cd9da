#include "ops/stereo_jobs.h"

#include "image/format_registry.h"
#include "image/jpeg/jpeg_format.h"
#include "ops/job_support.h"
#include "ops/pair_correction.h"
#include "platform/ascii.h"
#include "platform/fs.h"
#include "platform/safe_file_writer.h"

namespace vx::ops {
namespace {

// An MPO eye written as JPEG keeps its coded bytes, unless its pixels were corrected; every other
// frame is coded from its pixels.
bool WriteEye(const std::string& source, image::stereo::StereoKind kind, image::stereo::StereoEye eye, std::string& name, const image::ImageBuffer& frame,
              bool corrected, bool showErrors) {
    platform::UpperAsciiInPlace(name);
    const image::ImageFormat* format = image::FormatForWriting(name);
    if (kind == image::stereo::StereoKind::Mpo && !corrected && format && format->takesJpegPictures) {
        return WriteMpoPicture(source, eye, name, image::ErrorSink::Of(showErrors));
    }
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
    std::string names[2];
    if (!StartSplit(ctx, request, StereoFrameExtension(kind), names)) return true;

    // The file says where its eyes are, whatever the layout; swapped, the right eye is Image 1.
    const bool swap = request.layout.swapEyes;
    const image::stereo::StereoEye eyes[2] = {swap ? image::stereo::kRightEye : image::stereo::kLeftEye, swap ? image::stereo::kLeftEye : image::stereo::kRightEye};
    const FrameSlot slots[2] = {kSlotImage1, kSlotImage2};
    // An MPO eye written as its coded picture needs no decoding when nobody sees it and the pair
    // is not corrected: its picture is checked as far as that can be done without a decode (a
    // picture that fails is read after all, which reports it as before).
    const int shift = WindowShift(request.parallax, source, kind);
    const bool asCoded = kind == image::stereo::StereoKind::Mpo && !request.align && shift == 0;
    image::ImageBuffer frames[2];
    for (int k = 0; k < 2; ++k) {
        ctx.SetMessageLine("Separating Image " + std::to_string(k + 1));
        const image::ImageFormat* format = image::FormatForWriting(platform::UpperAscii(names[k]));
        const bool unseen = !ctx.SlotShown(slots[k]) && !(eyes[k] == image::stereo::kLeftEye && ctx.SlotShown(kSlotComposite));
        image::ImageSize size;
        if (asCoded && unseen && format && format->takesJpegPictures && image::stereo::CheckMpoPicture(source, eyes[k], size)) {
            frames[k] = image::ImageBuffer::StandIn(size.width, size.height);
        } else if (!ReadStereoEye(source, kind, eyes[k], frames[k], image::ErrorSink::Of(ctx.ShowErrors()))) {
            FailJob(ctx, "ERROR reading Composite file", true);
            return true;
        }
        // The source shows as its left eye, as a display of the file does.
        if (eyes[k] == image::stereo::kLeftEye) ctx.ShowSlotImage(kSlotComposite, frames[k]);
        ctx.ShowSlotImage(slots[k], frames[k]);
    }
    // Aligned and moved as a compose would take them, the left eye as the left eye whatever the
    // swap; shown again as they are written.
    PairCorrection correction;
    if (request.align || shift != 0) {
        if (!CorrectPair(ctx, request.align, shift, source, frames[swap ? 1 : 0], frames[swap ? 0 : 1], correction))
            return true;
        if (correction.changed) {
            for (int k = 0; k < 2; ++k) {
                if (eyes[k] == image::stereo::kLeftEye) ctx.ShowSlotImage(kSlotComposite, frames[k]);
                ctx.ShowSlotImage(slots[k], frames[k]);
            }
        }
    }

    SavePlan plan;
    plan.verifyQuestion = "Save Image files?";
    plan.deleteAfterCancel = true;
    for (int k = 0; k < 2; ++k)
        plan.outputs.push_back({names[k], "Overwrite test for Image " + std::to_string(k + 1),
                                [&, k](std::string& name) {
                                    return WriteEye(source, kind, eyes[k], name, frames[k], correction.changed,
                                                    ctx.ShowErrors());
                                }});
    plan.sources.push_back({source, {kSlotComposite}});
    plan.release = [&] {
        frames[0].pixels.reset();
        frames[1].pixels.reset();
    };
    if (SaveAndDeleteSources(ctx, request, plan)) FinishJob(ctx, correction.note);
    return true;
}

}  // namespace vx::ops
