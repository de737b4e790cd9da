#pragma once
// Turning a picture upright by its EXIF orientation: the number (1 to 8) a camera records to
// say how the stored rows must be turned or mirrored to show the scene as it stood.
#include <cstdint>
#include <string>

#include "image/error_sink.h"
#include "image/image_buffer.h"
#include "image/image_half.h"

namespace vx::image {

enum Orientation : int {
    kTopLeft = 1,      // as stored
    kTopRight = 2,     // mirrored left to right
    kBottomRight = 3,  // turned by 180 degrees
    kBottomLeft = 4,   // mirrored top to bottom
    kLeftTop = 5,      // transposed (mirrored about the main diagonal)
    kRightTop = 6,     // to be turned 90 degrees clockwise
    kRightBottom = 7,  // transversed (mirrored about the other diagonal)
    kLeftBottom = 8,   // to be turned 90 degrees counter-clockwise
};

// Orientations 5 to 8 exchange the picture's width and height.
constexpr bool SwapsSides(int orientation) { return orientation >= kLeftTop && orientation <= kLeftBottom; }

// Turns the image upright: orientations 2 to 4 in its own block, 5 to 8 into a new block of the
// exchanged size that then replaces it (the photo data stays with the image). 1 or any other
// number leaves it as it is. False, with the image unchanged, when the new block can't be had.
bool TurnUpright(ImageBuffer& image, int orientation);

// TurnUpright for a reader of the file named name: false after reporting the allocation failure.
bool TurnUprightForRead(ImageBuffer& image, int orientation, const std::string& name, ErrorSink& errors);

// Where the part window of a stored width × height picture lies once the whole picture is turned
// upright: turning the whole and taking that window gives the part turned upright.
HalfWindow UprightWindow(const HalfWindow& window, int64_t width, int64_t height, int orientation);

}  // namespace vx::image
