#include "ops/row_routines.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "image/image_buffer.h"

namespace vx::ops {
namespace {

using Op = RowRecipe::Op;

std::atomic<bool> g_plainAnaglyphs{false};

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

// Pixels are blue-green-red; the matrix speaks of red, green and blue. Blocks of pixels are taken
// apart into planes of 32-bit samples first, so that the sums run over whole planes at once; the
// same arithmetic whatever the processor, so the same bytes.
__attribute__((always_inline)) inline void AnaglyphBlocks(const AnaglyphMatrix& matrix, const uint8_t* left,
                                                          const uint8_t* right, uint8_t* out, int64_t count) {
    constexpr int kBlock = 64;
    int32_t in[6][kBlock];
    int32_t sum[kBlock];
    for (int64_t base = 0; base < count; base += kBlock) {
        const int n = static_cast<int>(std::min<int64_t>(kBlock, count - base));
        const uint8_t* l = left + 3 * base;
        const uint8_t* r = right + 3 * base;
        for (int i = 0; i < n; ++i) {
            for (int c = 0; c < 3; ++c) {
                in[c][i] = l[3 * i + 2 - c];
                in[3 + c][i] = r[3 * i + 2 - c];
            }
        }
        for (int i = n; i < kBlock; ++i)
            for (int k = 0; k < 6; ++k) in[k][i] = 0;
        uint8_t* o = out + 3 * base;
        for (int c = 0; c < 3; ++c) {
            const int32_t* m = matrix.m[c];
            for (int i = 0; i < kBlock; ++i)
                sum[i] = m[0] * in[0][i] + m[1] * in[1][i] + m[2] * in[2][i] + m[3] * in[3][i] + m[4] * in[4][i] +
                         m[5] * in[5][i];
            for (int i = 0; i < n; ++i) o[3 * i + 2 - c] = Clip(sum[i]);
        }
    }
}

void AnaglyphPixelsPlain(const AnaglyphMatrix& matrix, const uint8_t* left, const uint8_t* right, uint8_t* out,
                         int64_t count) {
    AnaglyphBlocks(matrix, left, right, out, count);
}

#if defined(__x86_64__)
// The sums vectorise well with AVX2's 32-bit multiplies, which the baseline lacks: taken where
// the processor has them.
__attribute__((target("avx2"), optimize("O3"))) void AnaglyphPixelsAvx2(const AnaglyphMatrix& matrix,
                                                                        const uint8_t* left, const uint8_t* right,
                                                                        uint8_t* out, int64_t count) {
    AnaglyphBlocks(matrix, left, right, out, count);
}
#endif

void AnaglyphPixels(const AnaglyphMatrix& matrix, const uint8_t* left, const uint8_t* right, uint8_t* out,
                    int64_t count) {
#if defined(__x86_64__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2 && !g_plainAnaglyphs.load(std::memory_order_relaxed)) return AnaglyphPixelsAvx2(matrix, left, right, out, count);
#endif
    AnaglyphPixelsPlain(matrix, left, right, out, count);
}

}  // namespace

void PlainAnaglyphsForTest(bool plain) { g_plainAnaglyphs = plain; }

int ProgressPercent(int64_t i, int64_t n) {
    // An empty image counts as 0 percent, which also avoids a division by zero.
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

namespace {

// Makes rows 0 … n − 1 with make(recipe, r), reporting the progress before each
// row in order on the caller's thread. With threads above 1 the rows go in chunks to that many
// threads (the caller one of them), and the caller reports the rows of every finished chunk in
// order between its own chunks and at the end.
// Whole rows gain from the threads too: the first touch of a fresh block's pages (a huge page's
// clearing, now and then its compaction) is spread over them.
template <class Recipe, class Make>
void MakeRows(int64_t n, int threads, const RowProgress& progress, const Recipe& recipeOf, const Make& make) {
    constexpr int64_t kChunk = 16;
    const int64_t chunks = (n + kChunk - 1) / kChunk;
    const int workers = static_cast<int>(std::min<int64_t>(std::max(threads, 1), chunks));
    if (workers <= 1) {
        RowRecipe recipe;
        for (int64_t r = 0; r < n; ++r) {
            recipeOf(r, recipe);
            Report(progress, ProgressPercent(recipe.step, recipe.steps));
            make(recipe, r);
        }
        return;
    }
    std::atomic<int64_t> next{0};
    std::unique_ptr<std::atomic<bool>[]> done(new std::atomic<bool>[static_cast<size_t>(chunks)]);
    for (int64_t c = 0; c < chunks; ++c) done[c].store(false, std::memory_order_relaxed);
    // Takes chunks until none is left; afterChunk runs after each one.
    const auto work = [&](const auto& afterChunk) {
        RowRecipe recipe;
        for (int64_t c; (c = next.fetch_add(1, std::memory_order_relaxed)) < chunks;) {
            for (int64_t r = c * kChunk; r < std::min(n, (c + 1) * kChunk); ++r) {
                recipeOf(r, recipe);
                make(recipe, r);
            }
            done[c].store(true, std::memory_order_release);
            afterChunk();
        }
    };
    int64_t reported = 0;  // rows whose progress has been given
    RowRecipe recipe;
    const auto reportDone = [&](bool wait) {
        for (int64_t c = reported / kChunk; c < chunks; ++c) {
            while (!done[c].load(std::memory_order_acquire)) {
                if (!wait) return;
                std::this_thread::yield();
            }
            for (; reported < std::min(n, (c + 1) * kChunk); ++reported) {
                recipeOf(reported, recipe);
                Report(progress, ProgressPercent(recipe.step, recipe.steps));
            }
        }
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < workers; ++t) pool.emplace_back([&] { work([] {}); });
    work([&] { reportDone(false); });
    for (std::thread& t : pool) t.join();
    reportDone(true);
}

}  // namespace

void ComposeRows(const ComposeGeometry& g, const uint8_t* const (&frames)[2], uint8_t* target,
                 const RowProgress& progress, int threads) {
    const int64_t strides[2] = {image::RowStride(g.frames[0].width), image::RowStride(g.frames[1].width)};
    const int64_t stride = image::RowStride(g.composite.width);
    Report(progress, 0);
    if (!target) {
        MakeRows(g.composite.height, 1, progress, [&](int64_t y, RowRecipe& recipe) { ComposeRowRecipe(g, y, recipe); },
                 [](const RowRecipe&, int64_t) {});
        return;
    }
    MakeRows(
        g.composite.height, threads, progress, [&](int64_t y, RowRecipe& recipe) { ComposeRowRecipe(g, y, recipe); },
        [&](const RowRecipe& recipe, int64_t y) {
            const uint8_t* rows[RowRecipe::kMaxInputs];
            for (int i = 0; i < recipe.inputCount; ++i) {
                const RowRecipe::Input& in = recipe.inputs[i];
                rows[i] = frames[in.image] + in.row * strides[in.image];
            }
            MakeRow(recipe, rows, target + y * stride, g.composite.width, stride);
        });
}

void SplitRows(const SplitGeometry& g, int frame, const uint8_t* composite, uint8_t* target,
               const RowProgress& progress, int threads) {
    const int64_t from = image::RowStride(g.composite.width);
    const Size size = g.frames[frame];
    const int64_t stride = image::RowStride(size.width);
    Report(progress, 0);
    if (!target) threads = 1;
    MakeRows(
        size.height, threads, progress, [&](int64_t r, RowRecipe& recipe) { SplitRowRecipe(g, frame, r, recipe); },
        [&](const RowRecipe& recipe, int64_t r) {
            if (!target) return;
            const uint8_t* rows[RowRecipe::kMaxInputs];
            for (int i = 0; i < recipe.inputCount; ++i) rows[i] = composite + recipe.inputs[i].row * from;
            MakeRow(recipe, rows, target + r * stride, size.width, stride);
        });
    Report(progress, 0);
}

MadeRows::MadeRows(RecipeOf recipeOf, std::vector<const uint8_t*> inputs, std::vector<int64_t> strides, int64_t width)
    : m_recipeOf(std::move(recipeOf)), m_inputs(std::move(inputs)), m_strides(std::move(strides)), m_width(width) {}

const uint8_t* MadeRows::Row(int64_t r) {
    RowRecipe recipe;
    m_recipeOf(r, recipe);
    const uint8_t* rows[RowRecipe::kMaxInputs];
    for (int i = 0; i < recipe.inputCount; ++i) {
        const RowRecipe::Input& in = recipe.inputs[i];
        rows[i] = m_inputs[static_cast<size_t>(in.image)] + in.row * m_strides[static_cast<size_t>(in.image)];
    }
    return RowViaRing(recipe, rows, r, m_width, [this](size_t bytes) -> uint8_t* {
        if (!m_ring) m_ring = platform::PixelBlock::Allocate(static_cast<int64_t>(bytes));
        return m_ring ? m_ring.data() : nullptr;
    });
}

}  // namespace vx::ops
