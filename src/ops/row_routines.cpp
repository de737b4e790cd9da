#include "ops/row_routines.h"

#include <cstring>

namespace vx {
namespace {

void Report(const RowProgress& progress, int percent) {
    if (progress) progress(percent);
}

void CopyRow(const uint8_t* source, uint8_t* target, int64_t stride, int64_t from, int64_t to) {
    std::memcpy(target + to * stride, source + from * stride, static_cast<size_t>(stride));
}

}  // namespace

int ProgressPercent(int64_t i, int64_t n) {
    if (n <= 0) return 0;
    return static_cast<int>(static_cast<double>(i) / static_cast<double>(n) * 100.0);
}

void AverageBytes(const uint8_t* a, const uint8_t* b, uint8_t* out, size_t n) {
    // (a & b) + ((a ^ b) >> 1) is the rounded-down mean without a carry out of the byte, so eight
    // bytes go at once once the bits shifted in from the next byte are masked off.
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        const uint64_t mean = (x & y) + (((x ^ y) >> 1) & kLow7);
        std::memcpy(out + i, &mean, 8);
    }
    for (; i < n; ++i) out[i] = static_cast<uint8_t>((a[i] & b[i]) + ((a[i] ^ b[i]) >> 1));
}

int64_t SplitFrameHeight(bool separate, int64_t compositeHeight, int whichFrame) {
    if (!separate) return compositeHeight;
    return whichFrame == 0 ? (compositeHeight + 1) / 2 : compositeHeight / 2;
}

void SeparateRows(const uint8_t* source, uint8_t* target, int64_t stride, int64_t height, int whichFrame,
                  const RowProgress& progress) {
    Report(progress, 0);
    int64_t out = 0;
    for (int64_t i = whichFrame == 0 ? 0 : 1; i < height; i += 2) {
        Report(progress, ProgressPercent(i, height));
        CopyRow(source, target, stride, i, out++);
    }
    Report(progress, 0);
}

void DuplicateRows(const uint8_t* source, uint8_t* target, int64_t stride, int64_t height, int whichFrame,
                   const RowProgress& progress) {
    const int64_t owned = whichFrame == 0 ? 0 : 1;
    Report(progress, 0);
    for (int64_t r = 0; r < height; ++r) {
        Report(progress, ProgressPercent(r, height));
        if (r % 2 == owned)
            CopyRow(source, target, stride, r, r);
        else if (r > 0)
            CopyRow(source, target, stride, r - 1, r);
        else  // Image 2's row 0 has no row above it: it takes row 1, or the only row there is
            CopyRow(source, target, stride, height > 1 ? 1 : 0, 0);
    }
    Report(progress, 0);
}

void AverageRows(const uint8_t* source, uint8_t* target, int64_t stride, int64_t height, int whichFrame,
                 const RowProgress& progress) {
    const int64_t owned = whichFrame == 0 ? 0 : 1;
    const size_t bytes = static_cast<size_t>(stride);
    Report(progress, 0);
    for (int64_t r = 0; r < height; ++r) {
        Report(progress, ProgressPercent(r, height));
        if (r % 2 == owned)
            CopyRow(source, target, stride, r, r);
        else if (r == 0)
            CopyRow(source, target, stride, height > 1 ? 1 : 0, 0);
        else if (r == height - 1)
            CopyRow(source, target, stride, r - 1, r);
        else
            AverageBytes(source + (r - 1) * stride, source + (r + 1) * stride, target + r * stride, bytes);
    }
    Report(progress, 0);
}

const uint8_t* InsertSourceRow(const uint8_t* image1, const uint8_t* image2, int64_t stride, int64_t i) {
    return i % 2 == 0 ? image1 + (i / 2) * stride : image2 + ((i - 1) / 2) * stride;
}

const uint8_t* OverwriteSourceRow(const uint8_t* image1, const uint8_t* image2, int64_t stride,
                                  int64_t image2Height, int64_t i) {
    return (i % 2 == 1 && i < image2Height) ? image2 + i * stride : image1 + i * stride;
}

void ComposeRows(const uint8_t* image1, const uint8_t* image2, uint8_t* target, int64_t stride,
                 int64_t image2Height, int64_t compositeHeight, bool insert, const RowProgress& progress) {
    Report(progress, 0);
    for (int64_t i = 0; i < compositeHeight; ++i) {
        Report(progress, ProgressPercent(i, compositeHeight));
        const uint8_t* row = insert ? InsertSourceRow(image1, image2, stride, i)
                                    : OverwriteSourceRow(image1, image2, stride, image2Height, i);
        std::memcpy(target + i * stride, row, static_cast<size_t>(stride));
    }
}

}  // namespace vx
