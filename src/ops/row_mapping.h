#pragma once
// The row mapping of the compose and split jobs, written once: which frame row makes Composite
// row i, and which Composite rows make frame row r. The block routines (row_routines.h) and the
// coding of JPEG files from streamed rows on worker threads both follow it, so a file coded on a
// worker holds the same rows as one coded from the finished block.
#include <cstdint>

namespace vx::ops {

// A row of one frame: frame 0 is Image 1, frame 1 Image 2.
struct FrameRowRef {
    int frame;
    int64_t row;
};

// The frame row that makes Composite row i. Insert interleaves the two frames starting with
// Image 1 (image1Height is image2Height or one more); Overwrite keeps Image 1's even rows and
// takes Image 2's odd rows, keeping Image 1's row where Image 2 has none.
constexpr FrameRowRef CompositeRowSource(bool insert, int64_t image2Height, int64_t i) {
    if (insert) return i % 2 == 0 ? FrameRowRef{0, i / 2} : FrameRowRef{1, (i - 1) / 2};
    return (i % 2 == 1 && i < image2Height) ? FrameRowRef{1, i} : FrameRowRef{0, i};
}

// How a split makes the rows a frame does not own (None separates, the others keep every row).
enum class SplitKind { Separate, Duplicate, Average };

// The height of a split frame of a Composite of height compositeHeight: separating keeps only the
// frame's own rows (half rounded up for Image 1, down for Image 2); Duplicate and Average keep all.
constexpr int64_t SplitFrameHeight(bool separate, int64_t compositeHeight, int whichFrame) {
    if (!separate) return compositeHeight;
    return whichFrame == 0 ? (compositeHeight + 1) / 2 : compositeHeight / 2;
}

// The Composite rows that make row r of a frame: row a, or the byte-wise mean of rows a and b
// when b is not negative. whichFrame 0 is Image 1 (owns the even rows), 1 Image 2 (the odd ones).
// Separate takes the frame's own rows in order. Duplicate repeats the row above a row the frame
// does not own; Average takes the mean of its neighbours, and the last row the one above.
// Image 2's row 0 has no row above: it takes row 1, or the only row there is.
struct CompositeRows {
    int64_t a;
    int64_t b;
};
constexpr CompositeRows FrameRowSource(SplitKind kind, int64_t compositeHeight, int whichFrame, int64_t r) {
    if (kind == SplitKind::Separate) return {2 * r + whichFrame, -1};
    if (r % 2 == whichFrame) return {r, -1};
    if (r == 0) return {compositeHeight > 1 ? 1 : 0, -1};
    if (kind == SplitKind::Duplicate || r == compositeHeight - 1) return {r - 1, -1};
    return {r - 1, r + 1};
}

}  // namespace vx::ops
