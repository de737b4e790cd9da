#pragma once
// The pixel work of the compose and split jobs, as pure functions over caller-owned blocks: each
// row made as its layout's rule gives it (layout.h). A row whose rule is a whole row (the rows
// layout's) is copied with its padding; a row made of pixels gets zero padding.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "image/image_buffer.h"
#include "ops/layout.h"
#include "platform/pixel_block.h"

namespace vx::ops {

// Receives the progress bar position in percent.
using RowProgress = std::function<void(int percent)>;

// The integer part of (i ÷ n) × 100 in double precision, division first (29 of 100 gives 28).
int ProgressPercent(int64_t i, int64_t n);

// Byte-wise (a + b) >> 1 of n bytes; out may be a or b.
void AverageBytes(const uint8_t* a, const uint8_t* b, uint8_t* out, size_t n);
// Byte-wise (a + b + 1) >> 1.
void AverageBytesUp(const uint8_t* a, const uint8_t* b, uint8_t* out, size_t n);

// Test hook: anaglyph pixels are mixed by the code every processor runs, not by the one that
// takes a processor's wider instructions (the same bytes either way).
void PlainAnaglyphsForTest(bool plain);

// Makes one row of width pixels and stride bytes at out, rows[i] being the row of the recipe's
// input i (each in the layout of its own image).
void MakeRow(const RowRecipe& recipe, const uint8_t* const* rows, uint8_t* out, int64_t width, int64_t stride);

// Row r of an image written from rows, from its inputs' rows: a whole row is its input's own row,
// any other is made into slot r of a ring of image::kRowsHeld rows of width pixels, which ring()
// gives (taken only then); nullptr when it gives none.
template <class Ring>
const uint8_t* RowViaRing(const RowRecipe& recipe, const uint8_t* const* rows, int64_t r, int64_t width, Ring&& ring) {
    const int whole = recipe.WholeRowInput();
    if (whole >= 0) return rows[whole];
    const int64_t stride = image::RowStride(width);
    uint8_t* const held = ring(static_cast<size_t>(image::kRowsHeld * stride));
    if (!held) return nullptr;
    uint8_t* const out = held + (r % image::kRowsHeld) * stride;
    MakeRow(recipe, rows, out, width, stride);
    return out;
}

// Builds the Composite into target in one pass, each row as its recipe gives it; frames[0] is
// Image 1's block and frames[1] Image 2's. The progress goes to 0 first and to the row's
// percentage before every row. With threads above 1, the rows are made in bands on that many
// threads at once; the progress is still given on the caller's thread, row by row in order, as
// the rows are done. Without a target, only the progress is given, the same as with one.
void ComposeRows(const ComposeGeometry& g, const uint8_t* const (&frames)[2], uint8_t* target,
                 const RowProgress& progress = nullptr, int threads = 1);

// Builds a split frame (0 Image 1, 1 Image 2) into target from the Composite's block. The
// progress goes to 0 when it starts and ends, and before every row to the recipe's percentage
// (for the rows layout the Composite row handled, so None moves in steps of two rows). threads
// and a missing target as for ComposeRows.
void SplitRows(const SplitGeometry& g, int frame, const uint8_t* composite, uint8_t* target,
               const RowProgress& progress = nullptr, int threads = 1);

// Rows of an image made from whole blocks as their recipes give them, one at a time, for a write
// from rows (image::RowSource) in place of a block of the whole image: a row whose recipe is a
// whole row is its input's own row; any other is made into a ring of image::kRowsHeld rows.
class MadeRows {
public:
    using RecipeOf = std::function<void(int64_t r, RowRecipe& recipe)>;
    // inputs[i] and strides[i]: the block of the recipes' input image i and its row length.
    MadeRows(RecipeOf recipeOf, std::vector<const uint8_t*> inputs, std::vector<int64_t> strides, int64_t width);
    // Row r; nullptr when no memory could be had for the ring.
    const uint8_t* Row(int64_t r);
    image::RowSource Source() {
        return [this](int64_t r) { return Row(r); };
    }

private:
    RecipeOf m_recipeOf;
    std::vector<const uint8_t*> m_inputs;
    std::vector<int64_t> m_strides;
    int64_t m_width;
    platform::PixelBlock m_ring;
};

}  // namespace vx::ops
