#pragma once
// The stereo window: where the scene of a pair sits against the screen. A point that lies
// further right in the right eye's frame than in the left eye's appears behind the screen, one
// further left in front of it; moving the eyes apart horizontally moves the whole scene back.
#include <string>
#include <string_view>

#include "image/image_buffer.h"

namespace vx::ops {

// The stereo window a job is asked for: a shift in pixels, or the source's own parallax (the
// one an MPO's camera noted; 0 for a pair that holds none).
struct ParallaxSetting {
    bool fromSource = false;
    int shift = 0;  // when not fromSource
    bool operator==(const ParallaxSetting&) const = default;
};

// The largest shift a setting holds, either way.
inline constexpr int kMaxParallax = 999999999;

// A setting as the Parallax field and the settings file hold it: a signed whole number of
// pixels ("12", "+12", "-7"), or "auto" for the source's own, in any case, with spaces around;
// an empty text is 0. False for anything else (a fraction, "12px", a number beyond kMaxParallax).
bool ParseParallax(std::string_view text, ParallaxSetting& setting);
// The text ParseParallax reads back: "auto", or the number ("0", "-7").
std::string ParallaxText(const ParallaxSetting& setting);

// Moves the eyes shift pixels apart horizontally, in place (Image 1 the left eye): a positive
// shift puts the scene further behind the screen, a negative one brings it forward. Both eyes are
// cut to their common width, W − |shift|: a positive shift drops Image 1's first shift columns and
// Image 2's last ones, a negative shift Image 2's first and Image 1's last. The rows are restrided
// within the eyes' blocks, padding zero. Shift 0 changes nothing.
// False, with message set and the eyes untouched, when the eyes differ in width or the shift
// leaves no column.
bool ApplyStereoWindow(image::ImageBuffer& image1, image::ImageBuffer& image2, int shift, std::string& message);

}  // namespace vx::ops
