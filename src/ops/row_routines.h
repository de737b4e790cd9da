#pragma once
// The row work of the compose and split jobs, as pure functions over caller-owned blocks.
// Every row is stride bytes, padding included; copies are whole-row block copies.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "ops/row_mapping.h"

namespace vx::ops {

// Receives the progress bar position in percent.
using RowProgress = std::function<void(int percent)>;

// The integer part of (i ÷ n) × 100 in double precision, division first (29 of 100 gives 28).
int ProgressPercent(int64_t i, int64_t n);

// Byte-wise (a + b) >> 1 of n bytes; out may be a or b.
void AverageBytes(const uint8_t* a, const uint8_t* b, uint8_t* out, size_t n);

// The split row routines, which make the frame's rows as FrameRowSource (row_mapping.h) gives
// them. source is the Composite (height rows), target the frame (SplitFrameHeight rows);
// whichFrame is 0 for Image 1 (owns the even rows) and non-zero for Image 2 (owns the odd rows).
// Each sets the progress to 0 when it starts and ends, and to the row's percentage before every
// Composite row it handles.
void SplitRows(SplitKind kind, const uint8_t* source, uint8_t* target, int64_t stride, int64_t height,
               int whichFrame, const RowProgress& progress = nullptr);
// SeparateRows (None): the frame's own rows, in order.
void SeparateRows(const uint8_t* source, uint8_t* target, int64_t stride, int64_t height, int whichFrame,
                  const RowProgress& progress = nullptr);
// DuplicateRows: a row the frame does not own repeats the one above it.
void DuplicateRows(const uint8_t* source, uint8_t* target, int64_t stride, int64_t height, int whichFrame,
                   const RowProgress& progress = nullptr);
// AverageRows: a row the frame does not own is the average of its neighbours.
void AverageRows(const uint8_t* source, uint8_t* target, int64_t stride, int64_t height, int whichFrame,
                 const RowProgress& progress = nullptr);

// Builds the Composite of compositeHeight rows into target in one pass, each row as
// CompositeRowSource gives it; insert selects the mode.
// The progress goes to 0 first and to the row's percentage before every row.
void ComposeRows(const uint8_t* image1, const uint8_t* image2, uint8_t* target, int64_t stride,
                 int64_t image2Height, int64_t compositeHeight, bool insert, const RowProgress& progress = nullptr);

}  // namespace vx::ops
