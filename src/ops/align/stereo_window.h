#pragma once
// The stereo window: where the scene of a pair sits against the screen. A point that lies
// further right in the right eye's frame than in the left eye's appears behind the screen, one
// further left in front of it; moving the eyes apart horizontally moves the whole scene back.
#include <string>

#include "image/image_buffer.h"

namespace vx::ops {

// Moves the eyes shift pixels apart horizontally, in place (Image 1 the left eye): a positive
// shift puts the scene further behind the screen, a negative one brings it forward. Both eyes are
// cut to their common width, W − |shift|: a positive shift drops Image 1's first shift columns and
// Image 2's last ones, a negative shift Image 2's first and Image 1's last. The rows are restrided
// within the eyes' blocks, padding zero. Shift 0 changes nothing.
// False, with message set and the eyes untouched, when the eyes differ in width or the shift
// leaves no column.
bool ApplyStereoWindow(image::ImageBuffer& image1, image::ImageBuffer& image2, int shift, std::string& message);

}  // namespace vx::ops
