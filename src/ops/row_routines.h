#pragma once
// The row work of the compose and split jobs, as pure functions over caller-owned blocks.
// Every row is stride bytes, padding included; copies are whole-row block copies.
#include <cstddef>
#include <cstdint>
#include <functional>

namespace vx {

// Receives the progress bar position in percent.
using RowProgress = std::function<void(int percent)>;

// The integer part of (i ÷ n) × 100 in double precision, division first (29 of 100 gives 28).
int ProgressPercent(int64_t i, int64_t n);

// Byte-wise (a + b) >> 1 of n bytes; out may be a or b.
void AverageBytes(const uint8_t* a, const uint8_t* b, uint8_t* out, size_t n);

// The height of a split frame of a Composite of height compositeHeight: separating keeps only the
// frame's own rows (half rounded up for Image 1, down for Image 2); Duplicate and Average keep all.
int64_t SplitFrameHeight(bool separate, int64_t compositeHeight, int whichFrame);

// The split row routines. source is the Composite (height rows), target the frame; whichFrame is
// 0 for Image 1 (owns the even rows) and non-zero for Image 2 (owns the odd rows). Each sets the
// progress to 0 when it starts and ends, and to the row's percentage before every Composite row
// it handles.
//
// SeparateRows: the frame's own rows, in order (target holds SplitFrameHeight rows).
void SeparateRows(const uint8_t* source, uint8_t* target, int64_t stride, int64_t height, int whichFrame,
                  const RowProgress& progress = nullptr);
// DuplicateRows: a row the frame does not own repeats the one above it; Image 2's row 0 repeats
// its row 1 (the Composite's only row when there is no row 1).
void DuplicateRows(const uint8_t* source, uint8_t* target, int64_t stride, int64_t height, int whichFrame,
                   const RowProgress& progress = nullptr);
// AverageRows: a row the frame does not own is the average of its neighbours; the last row and
// Image 2's row 0 are copied as in DuplicateRows.
void AverageRows(const uint8_t* source, uint8_t* target, int64_t stride, int64_t height, int whichFrame,
                 const RowProgress& progress = nullptr);

// The Composite's row i: Insert interleaves the two frames starting with Image 1 (image1Height
// is image2Height or one more); Overwrite keeps Image 1's even rows and takes Image 2's odd rows,
// keeping Image 1's row where Image 2 has none.
const uint8_t* InsertSourceRow(const uint8_t* image1, const uint8_t* image2, int64_t stride, int64_t i);
const uint8_t* OverwriteSourceRow(const uint8_t* image1, const uint8_t* image2, int64_t stride,
                                  int64_t image2Height, int64_t i);

// Builds the Composite of compositeHeight rows into target in one pass; insert selects the mode.
// The progress goes to 0 first and to the row's percentage before every row.
void ComposeRows(const uint8_t* image1, const uint8_t* image2, uint8_t* target, int64_t stride,
                 int64_t image2Height, int64_t compositeHeight, bool insert, const RowProgress& progress = nullptr);

}  // namespace vx
