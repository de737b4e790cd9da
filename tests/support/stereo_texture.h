#pragma once
// Synthetic stereo pairs for the alignment tests, drawn from one textured scene: a smooth
// background under a few hundred shapes (rectangles and ellipses with soft edges, so that a shift
// by a fraction of a pixel shows as one), each at a horizontal disparity of its own.
//
// The eyes are drawn as the alignment models a pair: from a level view in which the scene has
// the same rows in both eyes, Image 1 moved by H and Image 2 by H⁻¹ about their centres, H being
// half the error (a turn by θ/2, a scaling by √s, and the vertical shift that makes the centre
// of Image 2 show the scene offset pixels lower than Image 1). In the level view a shape of
// disparity d lies d/2 to the left in Image 1 and d/2 to the right in Image 2.
#include <cstdint>

#include "image/image_buffer.h"

namespace vx::test {

struct PairErrors {
    double offset = 0;   // pixels: Image 2 shows the scene this much lower
    double degrees = 0;  // Image 2 turned clockwise by this much
    double scale = 1;    // Image 2's size over Image 1's
};

struct SceneSetup {
    int32_t width = 720;
    int32_t height = 540;
    uint32_t seed = 1;
    double disparity = 10;  // of the farthest shapes
    double depth = 0;       // the nearest shapes' disparity is disparity + depth
};

struct StereoPair {
    image::ImageBuffer image1;
    image::ImageBuffer image2;
};

StereoPair RenderPair(const SceneSetup& scene, const PairErrors& errors);

// The same eye twice, as a pair of identical frames.
StereoPair IdenticalPair(const SceneSetup& scene);

// Both eyes one flat colour.
StereoPair FlatPair(int32_t width, int32_t height);

}  // namespace vx::test
