#pragma once
// Resampling an image in place through an affine map, bicubic, for the alignment: output pixel
// (X, Y) is the image at (x, y) = (m[0]·X + m[1]·Y + m[2], m[3]·X + m[4]·Y + m[5]), edges
// repeated. The map must move rows forward (m[4] > 0), as every near-level map does.
//
// The interpolation is Keys' cubic convolution (a = −½, the Catmull-Rom cubic), in two passes: each
// row of the image the output reads is first resampled along the row, at the places where the
// output's columns cross it, then each output column is resampled down those rows. A whole-pixel
// place reproduces the pixel exactly, so a map that only moves by whole pixels copies bytes.
//
// The output's rows are written over the image's own block from the top as soon as no row of the
// image still to be read lies under them; until then the rows read are held, resampled along
// the row, in a ring of a few hundred rows, which is all the memory taken.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "image/image_buffer.h"
#include "platform/pixel_block.h"

namespace vx::ops {

using AffineMap = std::array<double, 6>;

class InPlaceWarp {
public:
    // width × height: the output's size, at most the image's.
    InPlaceWarp(image::ImageBuffer& image, const AffineMap& map, int32_t width, int32_t height);

    // Takes the memory of the ring. False when it cannot be had, with the text of the failure;
    // the image is untouched.
    bool Reserve(std::string& error);

    // Resamples, with OpenCV's threads; the image then has the output's size (rows restrided
    // within its block, padding zero). Reserve must have succeeded.
    void Run();
    // The same for several images (the eyes of a pair), side by side.
    static void RunTogether(const std::vector<InPlaceWarp*>& warps);

private:
    struct Scratch;
    struct Rows {
        int lo, hi;    // the image's rows an output strip reads
        int frontier;  // the rows that must be held before the strip is written
    };
    Rows StripRows(int strip) const;
    int Strips() const;
    int16_t* RingRow(int row);
    void ResampleAlongRow(int row, Scratch& scratch);
    void ResampleDown(int outputRow, uint8_t* out, Scratch& scratch);

    image::ImageBuffer& m_image;
    AffineMap m_map;
    int32_t m_width, m_height;
    // The first pass: image row j is read at x = m_alpha·X + m_beta·j + m_gamma for column X.
    double m_alpha, m_beta, m_gamma;
    int m_ringRows = 0;
    int64_t m_ringRowValues = 0;  // 3 planes of m_width values
    platform::PixelBlock m_ring;
};

}  // namespace vx::ops
