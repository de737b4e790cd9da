#include "ops/job_outline.h"

#include <algorithm>

#include "image/format_registry.h"
#include "image/stereo/stereo_source.h"
#include "ops/job_support.h"
#include "ops/layout.h"
#include "ops/stereo_jobs.h"
#include "platform/ascii.h"

namespace vx::ops {
namespace {

void AddName(std::vector<std::string>& names, const std::string& name) {
    if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

bool AnyTooLong(const std::string (&names)[3]) {
    return std::any_of(std::begin(names), std::end(names), [](const std::string& n) { return n.size() > kMaxNameLength; });
}

// As the compose job takes its names: both frames named, the Composite's derived when empty.
JobOutline ComposeOutline(const JobRequest& request) {
    JobOutline outline;
    const ComposeFrames frames = ComposeFramesOf(request);
    const std::string& image1 = request.image1Name;
    const std::string& image2 = frames.stereo() ? request.image1Name : request.image2Name;
    if (image1.empty() || image2.empty()) {
        outline.stops = true;
        return outline;
    }
    const std::string composite =
        request.compositeName.empty() ? DerivedCompositeName(image1, frames) : request.compositeName;
    const std::string names[3] = {composite, image1, image2};
    if (AnyTooLong(names)) {
        outline.stops = true;
        return outline;
    }
    outline.showsNames = true;
    std::copy(std::begin(names), std::end(names), outline.names);
    outline.stops = !frames.refusal.empty() || !image::HasSupportedExtension(composite) ||
                    (!frames.stereo() && (!image::HasSupportedExtension(image1) || !image::HasSupportedExtension(image2)));
    AddName(outline.reads, image1);
    AddName(outline.reads, image2);
    AddName(outline.writes, composite);
    // Whether Image 1 is a stereo source may change before the job reads it (a job before it may
    // write it): its Composite may take either extension.
    if (request.compositeName.empty()) {
        NameParts parts = SplitAtLastDot(image1);
        AddName(outline.writes, DerivedName(parts, "_C"));
        for (const char* extension : {".JPG", ".PNG"}) {
            parts.extension = extension;
            AddName(outline.writes, DerivedName(parts, "_C"));
        }
    }
    if (request.deleteSource) {
        AddName(outline.deletes, image1);
        AddName(outline.deletes, image2);
    }
    return outline;
}

// As the split job and the split of a stereo source take their names.
JobOutline SplitOutline(const JobRequest& request) {
    JobOutline outline;
    if (request.compositeName.empty()) {
        outline.stops = true;
        return outline;
    }
    const image::stereo::StereoKind kind = image::stereo::StereoKindOfName(request.compositeName);
    const std::string extension = kind != image::stereo::StereoKind::None
                                      ? std::string(image::stereo::StereoFrameExtension(kind))
                                      : SplitAtLastDot(request.compositeName).extension;
    std::string frames[2];
    SplitFrameNames(request, extension, frames);
    const std::string names[3] = {request.compositeName, frames[0], frames[1]};
    if (AnyTooLong(names)) {
        outline.stops = true;
        return outline;
    }
    outline.showsNames = true;
    std::copy(std::begin(names), std::end(names), outline.names);
    outline.stops = frames[0] == frames[1] ||
                    (kind == image::stereo::StereoKind::None && !LayoutOf(request.layout.id).frame);
    AddName(outline.reads, request.compositeName);
    AddName(outline.writes, frames[0]);
    AddName(outline.writes, frames[1]);
    if (request.deleteSource) AddName(outline.deletes, request.compositeName);
    return outline;
}

int64_t BlockBytes(Size size) { return image::RowStride(size.width) * size.height; }

bool FrameSize(const std::string& name, image::stereo::StereoEye eye, Size& size) {
    image::ErrorSink unheard = image::ErrorSink::Keeping(false);
    image::ImageSize header;
    if (!image::stereo::ReadFrameInfo(name, eye, header, unheard)) return false;
    size = {header.width, header.height};
    return true;
}

}  // namespace

JobOutline OutlineOf(const JobRequest& request, bool compose) {
    return compose ? ComposeOutline(request) : SplitOutline(request);
}

int64_t PeakBytesOf(const JobRequest& request, bool compose, bool copiesShown) {
    const Function* function = FunctionOf(request.function);
    int64_t inputs = 0;
    int64_t made = 0;
    if (compose) {
        const ComposeFrames frames = ComposeFramesOf(request);
        Size sizes[2];
        if (!FrameSize(request.image1Name, frames.eye1, sizes[0]) ||
            !FrameSize(frames.stereo() ? request.image1Name : request.image2Name, frames.eye2, sizes[1]))
            return 0;
        inputs = BlockBytes(sizes[0]) + BlockBytes(sizes[1]);
        const ComposeGeometry g = ComposeGeometryOf(request.layout, function ? function->build : Build::Insert,
                                                    sizes[0], sizes[1]);
        made = g.fits ? BlockBytes(g.composite) : inputs;
    } else {
        const image::stereo::StereoKind kind = image::stereo::StereoKindOfName(request.compositeName);
        if (kind != image::stereo::StereoKind::None) {
            Size eyes[2];
            if (!FrameSize(request.compositeName, image::stereo::kLeftEye, eyes[0]) ||
                !FrameSize(request.compositeName, image::stereo::kRightEye, eyes[1]))
                return 0;
            made = BlockBytes(eyes[0]) + BlockBytes(eyes[1]);
        } else {
            Size composite;
            if (!FrameSize(request.compositeName, image::stereo::kWholeFile, composite)) return 0;
            inputs = BlockBytes(composite);
            const SplitGeometry g =
                SplitGeometryOf(request.layout, function && function->split ? function->fill : Fill::Duplicate, composite);
            made = g.splits() ? BlockBytes(g.frames[0]) + BlockBytes(g.frames[1]) : 0;
        }
    }
    // The file coded in memory before it is written: a lossy one at most about half the pixels'
    // bytes, a lossless one (PNG) up to all of them; the copies are of everything shown. The
    // outputs take the Composite's format in a split too.
    const image::ImageFormat* output = image::FormatForWriting(platform::UpperAscii(request.compositeName));
    const int64_t coded = output && output->lossless && output->encode ? made : made / 2;
    const int64_t peak = inputs + made + coded;
    return copiesShown ? peak + inputs + made : peak;
}

}  // namespace vx::ops
