#pragma once
// Vertical alignment of a stereo pair. The two eyes of a hand-held or two-camera pair are seldom
// level: one sits a few pixels higher, is turned a fraction of a degree or is a little larger.
// AlignPair measures those three errors from features matched between the eyes and takes them
// out, leaving every horizontal disparity (the depth) where it was.
//
// The model: both eyes are taken to be turned and scaled by half of the error each, about their
// centres, from one level view in which a point of the scene has the same row in both eyes.
// Image 1 is moved by H and Image 2 by the inverse of H, H being a turn by θ/2, a scaling by √s
// and a vertical shift, so that neither eye is favoured; a match is then level exactly when
//   y2 = k·(x2 + s·x1) + s·y1 + c      (coordinates from each eye's centre, k = tan θ/2),
// whatever its horizontal disparity, which is what the fit solves for. Features (ORB) are found
// and matched on reduced grey copies, where full resolution adds nothing but time; each match is
// then placed to a fraction of a pixel of the eyes themselves by correlating the patches around
// it, the matches that agree are kept by RANSAC on that equation and fitted by least squares,
// and the eyes are resampled (bicubic) in place and cropped to the area both still cover.
#include <cstdint>
#include <string>

#include "image/image_buffer.h"

namespace vx::ops {

// The longest side of the grey copies that features are found on by default: larger eyes are
// reduced by the smallest whole factor that brings them within it.
inline constexpr int kAlignFeatureSide = 1280;
// The fewest matching features a measure rests on; with fewer the pair is not aligned.
inline constexpr int kMinAlignMatches = 24;

struct AlignOptions {
    int featureSide = kAlignFeatureSide;
};

enum class AlignOutcome {
    kAligned,        // measured; corrected unless the correction moves no pixel noticeably
    kTooFewMatches,  // flat frames, different scenes: the eyes are left as they were
    kFailed,         // an error (memory): see AlignResult::error
};

struct AlignResult {
    AlignOutcome outcome = AlignOutcome::kFailed;
    // Matching features the measure rests on (kAligned, kTooFewMatches).
    int matches = 0;
    // The errors measured, of Image 2 against Image 1 at the frames' centres: how many pixels
    // lower Image 2 shows the scene, how many degrees it is turned clockwise (as seen on the
    // screen), and its size over Image 1's.
    double verticalOffset = 0;
    double rotation = 0;
    double scale = 1;
    // The eyes were resampled and cropped. False for a correction so small that no pixel of
    // either eye would move by kNegligibleAlignShift: the eyes are then left byte for byte.
    bool corrected = false;
    // The size of both eyes afterwards (their sizes before when nothing was done).
    int32_t width = 0;
    int32_t height = 0;
    // kFailed: the message, e.g. a failed allocation.
    std::string error;
};

// The largest movement (in pixels) of a correction that is not made.
inline constexpr double kNegligibleAlignShift = 0.05;

// Aligns the eyes in place (Image 1 the left eye). On kAligned with corrected set, both eyes
// have the result's size, their blocks kept (rows restrided, padding zero). kTooFewMatches and a
// kFailed met before anything was changed leave both eyes untouched; a kFailed met while the
// eyes were being resampled empties both (no pixels), so that no half-corrected eye is used.
// OpenCV works with JobThreadBudget() threads.
AlignResult AlignPair(image::ImageBuffer& image1, image::ImageBuffer& image2, const AlignOptions& options = {});

// "Aligned: 2.0 px vertical, 0.3°, scale 1.002, cropped to W x H" for an aligned pair.
std::string AlignedMessage(const AlignResult& result);
// "'NAME': could not align (N matching features)" for too few matches; for a failure
// "'NAME': could not align: ERROR".
std::string AlignFailureMessage(const std::string& name, const AlignResult& result);

// The disparities between the eyes of a pair as they are, measured on the same matched and
// refined features as AlignPair uses: the median of |y2 − y1| and of x2 − x1 (positive: the point
// lies further right in Image 2, behind the screen), in pixels of the eyes. matches is 0 when
// the eyes hold too little in common to measure.
struct PairDisparity {
    int matches = 0;
    double medianVertical = 0;
    double medianHorizontal = 0;
};
PairDisparity MeasurePairDisparity(const image::ImageBuffer& image1, const image::ImageBuffer& image2,
                                   const AlignOptions& options = {});

}  // namespace vx::ops
