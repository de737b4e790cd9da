#include "ops/pair_correction.h"

#include <algorithm>
#include <cmath>

#include "ops/align/pair_alignment.h"
#include "ops/align/stereo_window.h"
#include "ops/job_support.h"

namespace vx::ops {
namespace {

void AddNote(std::string& note, const std::string& part) { note += (note.empty() ? "" : "; ") + part; }

}  // namespace

int WindowShift(const ParallaxSetting& setting, const std::string& source, image::stereo::StereoKind kind) {
    if (!setting.fromSource) return setting.shift;
    if (kind != image::stereo::StereoKind::Mpo) return 0;
    const std::optional<double> noted = image::stereo::ReadMpoParallax(source);
    // The note comes from the file: a value no pair could take still gives a whole number, which
    // the window then refuses with its own message.
    if (!noted || !std::isfinite(*noted)) return 0;
    return static_cast<int>(std::lround(std::clamp(*noted, double{-kMaxParallax}, double{kMaxParallax})));
}

bool CorrectPair(JobContext& ctx, bool align, int shift, const std::string& name, image::ImageBuffer& left,
                 image::ImageBuffer& right, PairCorrection& done) {
    if (align) {
        ctx.SetMessageLine("Aligning Image 1 and Image 2");
        const AlignResult result = AlignPair(left, right);
        if (result.outcome == AlignOutcome::kAligned) {
            const std::string message = AlignedMessage(result);
            ctx.SetMessageLine(message);
            AddNote(done.note, message);
            done.changed = done.changed || result.corrected;
        } else if (!left.pixels || !right.pixels) {
            // The resampling failed part-way: no half-corrected eye is used.
            FailJob(ctx, AlignFailureMessage(name, result), true);
            return false;
        } else {
            // Composed as it is; the report tells a script that it was not aligned.
            ctx.ErrorBox(AlignFailureMessage(name, result));
        }
    }
    if (shift != 0) {
        std::string message;
        if (!ApplyStereoWindow(left, right, shift, message)) {
            FailJob(ctx, message, true);
            return false;
        }
        done.changed = true;
        AddNote(done.note, "Stereo window: " + std::to_string(shift) + " px, cropped to " +
                               SizeText(left.width, left.height));
    }
    return true;
}

}  // namespace vx::ops
