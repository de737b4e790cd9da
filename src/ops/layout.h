#pragma once
// The stereo layouts of a Composite, one table with a row per layout (layouts.cpp). A row holds
// everything the option language, the settings file, the dialog and the jobs know of a layout: its
// names, the Composite's size from the frames' sizes, where every pixel of a Composite comes from,
// the inverse for a split (or that there is none), and the JPEG chroma sampling that keeps every
// colour sample inside one eye. A new layout is one row of the table and its pixel rule.
//
// The function (Insert, Overwrite for a compose; None, Duplicate, Average for a split) is a
// setting of its own beside the layout: every layout is built by Insert, which keeps every pixel
// of both frames, or by Overwrite, which keeps the size of one frame; every layout that can be
// split is split with the three fills.
#include <cstdint>
#include <span>
#include <string>

#include "image/image_format.h"

namespace vx::ops {

enum class LayoutId : uint8_t {
    Rows,          // the default: rows of the two frames in turn (line-interleaved monitors)
    Columns,       // columns in turn
    Checkerboard,  // pixels in turn, each row starting with the other frame
    SideBySide,    // the frames side by side
    OverUnder,     // one frame above the other
    RedCyan,       // anaglyphs: one picture mixed from both frames' colours
    RedCyanGrey,
    RedCyanHalf,
    RedCyanColour,
    GreenMagenta,
    AmberBlue,
};

// The layout a job builds or splits, and whether the eyes swap places: Image 2 then takes the
// place Image 1 has in the layout (the left eye's) and Image 1 the other.
struct LayoutSetting {
    LayoutId id = LayoutId::Rows;
    bool swapEyes = false;
    bool operator==(const LayoutSetting&) const = default;
};

struct Size {
    int64_t width = 0;
    int64_t height = 0;
    bool operator==(const Size&) const = default;
};

enum class Build { Insert, Overwrite };
enum class Fill { None, Duplicate, Average };

// An anaglyph's colours: output red, green and blue (rows), each the sum over the left eye's red,
// green and blue and then the right eye's (columns) of the stored 8-bit values times the
// coefficients, in 16.16 fixed point, shifted down and clipped to 0 to 255.
struct AnaglyphMatrix {
    int32_t m[3][6];
};

// How one row of an image being made (a Composite row, a row of a split frame) comes from rows of
// the images it is made from: a few input rows and a few spans of pixels. The inputs name an
// image by number (a compose: the frame in place 0 or 1 of the layout; a split: 0, the Composite).
// Built by a layout's pixel rule, run by MakeRow (row_routines.h) for a block and for a row coded
// as it streams alike.
struct RowRecipe {
    struct Input {
        int image;
        int64_t row;
    };
    enum class Op : uint8_t {
        Row,        // the whole row of input a, every byte of it (the images are equally wide)
        RowMean,    // byte by byte the mean of whole rows a and b, rounded down
        RowMeanUp,  // the same rounded half up
        Copy,       // pixels of a
        Mean,       // pixel by pixel the mean of a and b, each byte rounded down
        MeanUp,     // the same rounded half up
        Anaglyph,   // pixels mixed from a (the left eye) and b (the right eye) by the matrix
    };
    // Output pixels dx, dx + dstep, … (count of them) from the pixels ax, ax + step, … of input a
    // (and bx, bx + step, … of input b).
    struct Span {
        Op op;
        int a, b;
        int64_t ax, bx;
        int step;
        int64_t dx;
        int dstep;
        int64_t count;
    };
    static constexpr int kMaxInputs = 4;
    static constexpr int kMaxSpans = 6;

    Input inputs[kMaxInputs];
    int inputCount = 0;
    Span spans[kMaxSpans];
    int spanCount = 0;
    const AnaglyphMatrix* matrix = nullptr;
    // The progress bar's position while this row is made: step of steps.
    int64_t step = 0;
    int64_t steps = 0;

    // The index of an input row, added when it is new.
    int In(int image, int64_t row);
    // The whole row; the mean of two whole rows.
    void WholeRow(int image, int64_t row);
    void WholeRowMean(Op op, int image, int64_t rowA, int64_t rowB);
    // count pixels of one input row; of two (a mean or an anaglyph of rows at the same pixels,
    // ax and bx apart).
    void Pixels(int image, int64_t row, int64_t ax, int step, int64_t dx, int dstep, int64_t count);
    void PixelPairs(Op op, int imageA, int64_t rowA, int64_t ax, int imageB, int64_t rowB, int64_t bx, int step,
                    int64_t dx, int dstep, int64_t count);
    // The input a whole-row recipe copies, -1 for any other recipe: a row that streams through
    // unchanged needs no copy.
    int WholeRowInput() const;
};

// One row of the table.
struct Layout {
    LayoutId id;
    const char* letters;  // the option: 'l' and these letters ("lc"), the longest that a token holds
    const char* word;     // the settings file's line "LAYOUT WORD"
    const char* name;     // the dialog's name
    image::ChromaSampling chroma;  // of a JPEG Composite
    // Whether frames of these sizes (in the places they take: the left eye's first) make a
    // Composite, and its size.
    bool (*fits)(Size place0, Size place1);
    Size (*composite)(Build build, Size place0, Size place1);
    // Composite row y.
    void (*composeRow)(Build build, const Size (&places)[2], Size composite, int64_t y, RowRecipe& recipe);
    // The size of the frame of a place that a split makes, and its row r; nullptr: the layout
    // can't be split (its frames are mixed into one picture).
    Size (*frame)(Fill fill, Size composite, int place);
    void (*splitRow)(Fill fill, Size composite, int place, int64_t r, RowRecipe& recipe);
    const AnaglyphMatrix* matrix = nullptr;
};

// Every layout, in the dialog's order; rows first.
std::span<const Layout> Layouts();
const Layout& LayoutOf(LayoutId id);

// A compose: the frames' sizes and what the layout makes of them. The size alone decides, so it
// can be asked before any pixel is read.
struct ComposeGeometry {
    const Layout* layout = nullptr;
    Build build = Build::Insert;
    bool swapEyes = false;
    Size frames[2];  // Image 1, Image 2
    Size places[2];  // the frames in the layout's places: the left eye's, then the other
    Size composite;
    bool fits = false;  // the sizes suit the layout; else composite is empty
    // The frame (0 Image 1, 1 Image 2) in a place.
    int FrameAt(int place) const { return place ^ static_cast<int>(swapEyes); }
};
ComposeGeometry ComposeGeometryOf(LayoutSetting layout, Build build, Size image1, Size image2);

// A split: the Composite's size and the frames it gives.
struct SplitGeometry {
    const Layout* layout = nullptr;
    Fill fill = Fill::None;
    bool swapEyes = false;
    Size composite;
    Size frames[2];  // Image 1, Image 2; empty when the layout has no split
    bool splits() const { return layout->frame != nullptr; }
    // The place a frame's pixels come from.
    int PlaceOf(int frame) const { return frame ^ static_cast<int>(swapEyes); }
    // Why a Composite of this size can't be split ("its 1 row leaves Image 2 without rows"), or
    // empty when it can.
    std::string TooSmall() const;
};
SplitGeometry SplitGeometryOf(LayoutSetting layout, Fill fill, Size composite);

// The recipes of a Composite row and of row r of a split frame, with their inputs named by frame
// (0 Image 1, 1 Image 2) and by the Composite (0).
void ComposeRowRecipe(const ComposeGeometry& g, int64_t y, RowRecipe& recipe);
void SplitRowRecipe(const SplitGeometry& g, int frame, int64_t r, RowRecipe& recipe);

}  // namespace vx::ops
