#pragma once
// Jobs whose frames are the two eyes of one stereo source (an MPO, JPS or PNS file). A compose
// job takes them as Image 1 and Image 2; a split job writes them as its two frames.
#include <string>

#include "image/stereo/stereo_source.h"
#include "ops/job_context.h"

namespace vx::ops {

// What a compose job reads for its frames.
struct ComposeFrames {
    image::stereo::StereoKind kind = image::stereo::StereoKind::None;  // None: two files
    image::stereo::StereoEye eye1 = image::stereo::kWholeFile;
    image::stereo::StereoEye eye2 = image::stereo::kWholeFile;
    std::string refusal;  // a stereo source named beside another frame: why the job can't run
    bool stereo() const { return kind != image::stereo::StereoKind::None; }
};

// Image 1 a stereo source and Image 2 empty or the same name: the left eye is Image 1 and the
// right eye Image 2. Otherwise two files; a name of the two that is a stereo source's (by its
// name) beside a different other frame is refused.
ComposeFrames ComposeFramesOf(const JobRequest& request);

// The Composite name derived from Image 1: "_C" and, for a stereo source, the extension of the
// files made from it.
std::string DerivedCompositeName(const std::string& image1Name, const ComposeFrames& frames);

// Runs the split of a Composite named as a stereo source: its eyes are written as Image 1 and
// Image 2 under the save policy. False (having done nothing) for any other Composite.
bool RunStereoSplit(JobContext& ctx, const JobRequest& request);

}  // namespace vx::ops
