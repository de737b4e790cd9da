#pragma once
// What a job does to the two eyes of a pair between reading them and building anything from
// them: it aligns them when asked (pair_alignment.h), then moves them apart by the stereo window
// (stereo_window.h). The compose job does it to its frames, the split of a stereo source to the
// eyes it writes.
#include <string>

#include "image/image_buffer.h"
#include "image/stereo/stereo_source.h"
#include "ops/job_context.h"

namespace vx::ops {

// The stereo window's shift for a pair: the setting's own, or for the source's own the parallax
// the camera noted in an MPO source (rounded to a whole pixel), 0 for any other pair.
int WindowShift(const ParallaxSetting& setting, const std::string& source, image::stereo::StereoKind kind);

// What the corrections did.
struct PairCorrection {
    bool changed = false;  // the eyes' pixels are no longer those read
    // For the job's last message line: what was done ("Aligned: ...", "Stereo window: ..."),
    // empty when nothing was.
    std::string note;
};

// Aligns the eyes when align is set, then applies a stereo window of shift pixels (left is
// Image 1, the left eye). A pair that can't be aligned is reported under name ("'NAME': could
// not align (N matching features)") and kept as it was: the job and the run go on. False when
// the job must end (an alignment failure that left no eye, a window that leaves no column), its
// message shown and the run stopped.
bool CorrectPair(JobContext& ctx, bool align, int shift, const std::string& name, image::ImageBuffer& left,
                 image::ImageBuffer& right, PairCorrection& done);

}  // namespace vx::ops
