/*
 * Makes the rows of split frames and of Composites in blocks the caller owns, reporting a
 * percentage on the way. The three named split routines pass their kind to SplitRows, which asks
 * FrameRowSource for the source rows, then copies one row or averages two. ComposeRows works the
 * other way round with CompositeRowSource. Source and target must not overlap, since rows are
 * copied with memcpy.
 */
#include "ops/row_routines.h"

#include <cstring>

namespace vx::ops {
namespace {

void Report(const RowProgress& progress, int percent) {
    if (progress) progress(percent);
}

void CopyRow(const uint8_t* source, uint8_t* target, int64_t stride, int64_t from, int64_t to) {
    std::memcpy(target + to * stride, source + from * stride, static_cast<size_t>(stride));
}

}  // namespace

int ProgressPercent(int64_t i, int64_t n) {
    // An empty image counts as 0 percent, which also avoids a division by zero.
    if (n <= 0) return 0;
    return static_cast<int>(static_cast<double>(i) / static_cast<double>(n) * 100.0);
}

void AverageBytes(const uint8_t* a, const uint8_t* b, uint8_t* out, size_t n) {
    // (a & b) + ((a ^ b) >> 1) is the rounded-down mean without a carry out of the byte, so eight
    // bytes go at once once the bits shifted in from the next byte are masked off.
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        // Both words are loaded before the result is stored, which lets out be a or b. memcpy also
        // allows for unaligned addresses.
        uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        const uint64_t mean = (x & y) + (((x ^ y) >> 1) & kLow7);
        std::memcpy(out + i, &mean, 8);
    }
    // The last n % 8 bytes use the same formula singly: 5 and 8 give 0 + (13 >> 1) = 6.
    for (; i < n; ++i) out[i] = static_cast<uint8_t>((a[i] & b[i]) + ((a[i] ^ b[i]) >> 1));
}

void SplitRows(SplitKind kind, const uint8_t* source, uint8_t* target, int64_t stride, int64_t height,
               int whichFrame, const RowProgress& progress) {
    // FrameRowSource compares with this number and adds it, so a non-zero whichFrame must become
    // exactly 1.
    const int which = whichFrame == 0 ? 0 : 1;
    const bool separate = kind == SplitKind::Separate;
    const int64_t rows = SplitFrameHeight(separate, height, which);
    Report(progress, 0);
    for (int64_t r = 0; r < rows; ++r) {
        // Separating Image 2 from 4 rows handles Composite rows 1 and 3, so the bar shows 25 and
        // 75.
        Report(progress, ProgressPercent(separate ? 2 * r + which : r, height));  // the Composite row handled
        const CompositeRows from = FrameRowSource(kind, height, which, r);
        if (from.b < 0)
            CopyRow(source, target, stride, from.a, r);
        else
            AverageBytes(source + from.a * stride, source + from.b * stride, target + r * stride,
                         static_cast<size_t>(stride));
    }
    Report(progress, 0);
}

void SeparateRows(const uint8_t* source, uint8_t* target, int64_t stride, int64_t height, int whichFrame,
                  const RowProgress& progress) {
    SplitRows(SplitKind::Separate, source, target, stride, height, whichFrame, progress);
}

void DuplicateRows(const uint8_t* source, uint8_t* target, int64_t stride, int64_t height, int whichFrame,
                   const RowProgress& progress) {
    SplitRows(SplitKind::Duplicate, source, target, stride, height, whichFrame, progress);
}

void AverageRows(const uint8_t* source, uint8_t* target, int64_t stride, int64_t height, int whichFrame,
                 const RowProgress& progress) {
    SplitRows(SplitKind::Average, source, target, stride, height, whichFrame, progress);
}

void ComposeRows(const uint8_t* image1, const uint8_t* image2, uint8_t* target, int64_t stride,
                 int64_t image2Height, int64_t compositeHeight, bool insert, const RowProgress& progress) {
    Report(progress, 0);
    for (int64_t i = 0; i < compositeHeight; ++i) {
        // Unlike SplitRows, the bar isn't set back at the end: with 4 rows it stays at 75.
        Report(progress, ProgressPercent(i, compositeHeight));
        const FrameRowRef from = CompositeRowSource(insert, image2Height, i);
        CopyRow(from.frame == 0 ? image1 : image2, target, stride, from.row, i);
    }
}

}  // namespace vx::ops
