#include "ops/row_routines.h"

#include <cstring>

#include "image/image_buffer.h"

namespace vx::ops {
namespace {

using Op = RowRecipe::Op;

void Report(const RowProgress& progress, int percent) {
    if (progress) progress(percent);
}

// Pixels are 3 bytes; the steps are 1 or 2 in every rule, so those get loops of their own.
template <int kStep, int kDstep>
void CopyPixelsBy(const uint8_t* a, uint8_t* out, int64_t count) {
    for (int64_t i = 0; i < count; ++i) std::memcpy(out + 3 * kDstep * i, a + 3 * kStep * i, 3);
}

void CopyPixels(const uint8_t* a, int step, uint8_t* out, int dstep, int64_t count) {
    if (step == 1 && dstep == 1) {
        std::memcpy(out, a, static_cast<size_t>(3 * count));
    } else if (step == 1 && dstep == 2) {
        CopyPixelsBy<1, 2>(a, out, count);
    } else if (step == 2 && dstep == 1) {
        CopyPixelsBy<2, 1>(a, out, count);
    } else if (step == 2 && dstep == 2) {
        CopyPixelsBy<2, 2>(a, out, count);
    } else {
        for (int64_t i = 0; i < count; ++i) std::memcpy(out + 3 * dstep * i, a + 3 * step * i, 3);
    }
}

template <int kRound>
void MeanPixels(const uint8_t* a, const uint8_t* b, int step, uint8_t* out, int dstep, int64_t count) {
    if (step == 1 && dstep == 1) {
        (kRound ? AverageBytesUp : AverageBytes)(a, b, out, static_cast<size_t>(3 * count));
        return;
    }
    for (int64_t i = 0; i < count; ++i)
        for (int c = 0; c < 3; ++c)
            out[3 * dstep * i + c] = static_cast<uint8_t>((a[3 * step * i + c] + b[3 * step * i + c] + kRound) >> 1);
}

uint8_t Clip(int32_t sum) {
    const int32_t v = sum >> 16;
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Pixels are blue-green-red; the matrix speaks of red, green and blue.
void AnaglyphPixels(const AnaglyphMatrix& matrix, const uint8_t* left, const uint8_t* right, uint8_t* out,
                    int64_t count) {
    const auto& m = matrix.m;
    for (int64_t i = 0; i < count; ++i, left += 3, right += 3, out += 3) {
        const int32_t l[3] = {left[2], left[1], left[0]};
        const int32_t r[3] = {right[2], right[1], right[0]};
        for (int c = 0; c < 3; ++c) {
            const int32_t sum = m[c][0] * l[0] + m[c][3] * r[0] + m[c][1] * l[1] + m[c][4] * r[1] +
                                m[c][2] * l[2] + m[c][5] * r[2];
            out[2 - c] = Clip(sum);
        }
    }
}

}  // namespace

int ProgressPercent(int64_t i, int64_t n) {
    if (n <= 0) return 0;
    return static_cast<int>(static_cast<double>(i) / static_cast<double>(n) * 100.0);
}

namespace {

// (a & b) + ((a ^ b) >> 1) is the rounded-down mean and (a | b) − ((a ^ b) >> 1) the rounded-up
// one, neither with a carry or borrow out of the byte, so eight bytes go at once once the bits
// shifted in from the next byte are masked off.
template <bool kUp>
void MeanBytes(const uint8_t* a, const uint8_t* b, uint8_t* out, size_t n) {
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        const uint64_t half = ((x ^ y) >> 1) & kLow7;
        const uint64_t mean = kUp ? (x | y) - half : (x & y) + half;
        std::memcpy(out + i, &mean, 8);
    }
    for (; i < n; ++i) {
        const int half = (a[i] ^ b[i]) >> 1;
        out[i] = static_cast<uint8_t>(kUp ? (a[i] | b[i]) - half : (a[i] & b[i]) + half);
    }
}

}  // namespace

void AverageBytes(const uint8_t* a, const uint8_t* b, uint8_t* out, size_t n) { MeanBytes<false>(a, b, out, n); }

void AverageBytesUp(const uint8_t* a, const uint8_t* b, uint8_t* out, size_t n) { MeanBytes<true>(a, b, out, n); }

void MakeRow(const RowRecipe& recipe, const uint8_t* const* rows, uint8_t* out, int64_t width, int64_t stride) {
    bool pixels = false;
    for (int s = 0; s < recipe.spanCount; ++s) {
        const RowRecipe::Span& span = recipe.spans[s];
        const uint8_t* a = rows[span.a] + 3 * span.ax;
        const uint8_t* b = rows[span.b] + 3 * span.bx;
        uint8_t* to = out + 3 * span.dx;
        switch (span.op) {
            case Op::Row: std::memcpy(out, rows[span.a], static_cast<size_t>(stride)); break;
            case Op::RowMean: AverageBytes(rows[span.a], rows[span.b], out, static_cast<size_t>(stride)); break;
            case Op::RowMeanUp: AverageBytesUp(rows[span.a], rows[span.b], out, static_cast<size_t>(stride)); break;
            case Op::Copy: CopyPixels(a, span.step, to, span.dstep, span.count); break;
            case Op::Mean: MeanPixels<0>(a, b, span.step, to, span.dstep, span.count); break;
            case Op::MeanUp: MeanPixels<1>(a, b, span.step, to, span.dstep, span.count); break;
            case Op::Anaglyph: AnaglyphPixels(*recipe.matrix, a, b, to, span.count); break;
        }
        pixels = pixels || span.op >= Op::Copy;
    }
    if (pixels) std::memset(out + 3 * width, 0, static_cast<size_t>(stride - 3 * width));
}

void ComposeRows(const ComposeGeometry& g, const uint8_t* const (&frames)[2], uint8_t* target,
                 const RowProgress& progress) {
    const int64_t strides[2] = {image::RowStride(g.frames[0].width), image::RowStride(g.frames[1].width)};
    const int64_t stride = image::RowStride(g.composite.width);
    RowRecipe recipe;
    const uint8_t* rows[RowRecipe::kMaxInputs];
    Report(progress, 0);
    for (int64_t y = 0; y < g.composite.height; ++y) {
        ComposeRowRecipe(g, y, recipe);
        Report(progress, ProgressPercent(recipe.step, recipe.steps));
        for (int i = 0; i < recipe.inputCount; ++i) {
            const RowRecipe::Input& in = recipe.inputs[i];
            rows[i] = frames[in.image] + in.row * strides[in.image];
        }
        MakeRow(recipe, rows, target + y * stride, g.composite.width, stride);
    }
}

void SplitRows(const SplitGeometry& g, int frame, const uint8_t* composite, uint8_t* target,
               const RowProgress& progress) {
    const int64_t from = image::RowStride(g.composite.width);
    const Size size = g.frames[frame];
    const int64_t stride = image::RowStride(size.width);
    RowRecipe recipe;
    const uint8_t* rows[RowRecipe::kMaxInputs];
    Report(progress, 0);
    for (int64_t r = 0; r < size.height; ++r) {
        SplitRowRecipe(g, frame, r, recipe);
        Report(progress, ProgressPercent(recipe.step, recipe.steps));
        for (int i = 0; i < recipe.inputCount; ++i) rows[i] = composite + recipe.inputs[i].row * from;
        MakeRow(recipe, rows, target + r * stride, size.width, stride);
    }
    Report(progress, 0);
}

}  // namespace vx::ops
