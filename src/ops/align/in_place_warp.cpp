#include "ops/align/in_place_warp.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <opencv2/core.hpp>
#include <vector>

// The resampling's loops are written to be vectorised; on x86-64 they are also built for AVX2,
// chosen when the processor has it.
#if defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__)
#define VX_WIDE_VECTORS __attribute__((target_clones("avx2", "default")))
#else
#define VX_WIDE_VECTORS
#endif

namespace vx::ops {
namespace {

// Output rows made between two placings of rows over the block.
constexpr int kStripRows = 128;

// Places are kept to 1/65536 of a pixel, weights to 14 bits (they sum to 1 << 14); the first
// pass keeps 6 bits below a sample's 8, so that the second rounds once.
constexpr int kWeightBits = 14;
constexpr int kMidBits = 6;
constexpr int kFirstShift = kWeightBits - kMidBits;
constexpr int kSecondShift = kWeightBits + kMidBits;

}  // namespace

// Memory reused from row to row by one thread's share of a pass: the taps of a line, a row's
// colours apart, sums.
struct InPlaceWarp::Scratch {
    std::vector<int32_t> first;
    std::vector<int16_t> w[4];
    std::vector<int16_t> planes;
    std::vector<int32_t> sums;
    void Size(size_t n, size_t planeValues, size_t sumValues) {
        if (first.size() < n) {
            first.resize(n);
            for (std::vector<int16_t>& v : w) v.resize(n);
        }
        if (planes.size() < planeValues) planes.resize(planeValues);
        if (sums.size() < sumValues) sums.resize(sumValues);
    }
    // The taps of n places base + i·step along a line: the pixel at or before each place (kept
    // within [lowest, highest]) and its four weights. The places are counted in 16.16 fixed
    // point from a whole pixel, afresh every kChunk places so that the steps cannot drift.
    void Place(int n, double base, double step, int lowest, int highest) {
        constexpr int kChunk = 64;
        const int32_t delta = static_cast<int32_t>(std::lround(step * 65536));
        int32_t* const f = first.data();
        int16_t *const wm = w[0].data(), *const w0 = w[1].data(), *const w1 = w[2].data(), *const w2 = w[3].data();
        for (int i0 = 0; i0 < n; i0 += kChunk) {
            const int m = std::min(kChunk, n - i0);
            const double start = base + i0 * step;
            const double whole = std::floor(start);
            const int32_t origin = static_cast<int32_t>(whole);
            const int32_t from = static_cast<int32_t>(std::lround((start - whole) * 65536));
            for (int i = 0; i < m; ++i) {
                const int32_t at = from + i * delta;
                f[i0 + i] = std::clamp((at >> 16) + origin, lowest, highest);
                // The cubic's weights at the fraction t, each rounded (from an offset that keeps
                // the value positive, so that truncation rounds), the pixel's own taking the rest.
                const float t = static_cast<float>(at & 0xFFFF) * (1.0f / 65536);
                const float before = -0.5f * t * (t - 1) * (t - 1);
                const float next = 0.5f * t * (t * (4 - 3 * t) + 1);
                const float after = 0.5f * t * t * (t - 1);
                constexpr float kOne = 1 << kWeightBits, kOffset = 2 * kOne + 0.5f;
                const int b = static_cast<int>(before * kOne + kOffset) - 2 * (1 << kWeightBits);
                const int x = static_cast<int>(next * kOne + kOffset) - 2 * (1 << kWeightBits);
                const int a = static_cast<int>(after * kOne + kOffset) - 2 * (1 << kWeightBits);
                wm[i0 + i] = static_cast<int16_t>(b);
                w0[i0 + i] = static_cast<int16_t>((1 << kWeightBits) - b - x - a);
                w1[i0 + i] = static_cast<int16_t>(x);
                w2[i0 + i] = static_cast<int16_t>(a);
            }
        }
    }
};

InPlaceWarp::InPlaceWarp(image::ImageBuffer& image, const AffineMap& map, int32_t width, int32_t height)
    : m_image(image), m_map(map), m_width(width), m_height(height) {
    // Along output column X the image is read on the line (m0·X + m1·Y + m2, m3·X + m4·Y + m5);
    // it crosses image row j where Y = (j − m3·X − m5) / m4.
    m_alpha = (map[0] * map[4] - map[1] * map[3]) / map[4];
    m_beta = map[1] / map[4];
    m_gamma = map[2] - map[1] * map[5] / map[4];
    m_ringRowValues = 3 * int64_t{width};
}

int InPlaceWarp::Strips() const { return (m_height + kStripRows - 1) / kStripRows; }

InPlaceWarp::Rows InPlaceWarp::StripRows(int strip) const {
    const int a = strip * kStripRows, b = std::min(a + kStripRows, m_height);
    double least = 1e300, most = -1e300;
    for (const double x : {0.0, m_width - 1.0}) {
        for (const double y : {static_cast<double>(a), b - 1.0}) {
            const double row = m_map[3] * x + m_map[4] * y + m_map[5];
            least = std::min(least, row);
            most = std::max(most, row);
        }
    }
    Rows rows;
    // Bicubic reads a row above and two below the place; one more each way for rounding.
    rows.lo = static_cast<int>(std::clamp(std::floor(least) - 2, 0.0, m_image.height - 1.0));
    rows.hi = static_cast<int>(std::clamp(std::floor(most) + 4, rows.lo + 1.0, static_cast<double>(m_image.height)));
    // The image's rows that the output's bytes up to this strip's end lie over: those a later
    // strip reads must be held before the strip is written.
    const int64_t covered = (b * image::RowStride(m_width) + m_image.stride() - 1) / m_image.stride();
    rows.frontier = std::max<int>(rows.hi, static_cast<int>(std::min<int64_t>(covered, m_image.height)));
    return rows;
}

bool InPlaceWarp::Reserve(std::string& error) {
    if (!(m_map[4] > 0) || m_width < 1 || m_height < 1 || m_width > m_image.width || m_height > m_image.height ||
        !m_image.pixels) {
        error = "the resampling does not fit the image";
        return false;
    }
    m_ringRows = 0;
    for (int s = 0; s < Strips(); ++s) {
        const Rows rows = StripRows(s);
        m_ringRows = std::max(m_ringRows, rows.frontier - rows.lo);
    }
    m_ring = platform::PixelBlock::Allocate(int64_t{m_ringRows} * m_ringRowValues * 2);
    if (m_ring) return true;
    error = image::AllocationFailureMessage("the alignment of the pair", m_width, m_ringRows * 2);
    return false;
}

int16_t* InPlaceWarp::RingRow(int row) {
    return reinterpret_cast<int16_t*>(m_ring.data()) + (row % m_ringRows) * m_ringRowValues;
}

// The first pass over image row j: its three colours, each resampled at the places where the
// output's columns cross the row, into the row's place in the ring.
VX_WIDE_VECTORS void InPlaceWarp::ResampleAlongRow(int row, Scratch& taps) {
    const int32_t w = m_image.width, n = m_width;
    taps.Size(static_cast<size_t>(n), 3 * static_cast<size_t>(w + 4), 0);
    // The row's colours apart, with two pixels repeated beyond each end.
    int16_t* const planes = taps.planes.data();
    const uint8_t* from = m_image.row(row);
    for (int c = 0; c < 3; ++c) {
        int16_t* plane = planes + c * static_cast<size_t>(w + 4) + 2;
        for (int32_t x = 0; x < w; ++x) plane[x] = from[3 * x + c];
        plane[-2] = plane[-1] = plane[0];
        plane[w] = plane[w + 1] = plane[w - 1];
    }
    taps.Place(n, m_beta * row + m_gamma, m_alpha, -1, w - 1);
    const int16_t *w0 = taps.w[0].data(), *w1 = taps.w[1].data(), *w2 = taps.w[2].data(), *w3 = taps.w[3].data();
    int16_t* out = RingRow(row);
    // Runs of columns whose taps lie at one distance from the column, so that each run reads
    // the row straight through.
    for (int i0 = 0; i0 < n;) {
        const int shift = taps.first[i0] - i0;
        int i1 = i0 + 1;
        while (i1 < n && taps.first[i1] - i1 == shift) ++i1;
        for (int c = 0; c < 3; ++c) {
            const int16_t* q = planes + c * static_cast<size_t>(w + 4) + 2 + shift;
            int16_t* o = out + c * int64_t{n};
            for (int i = i0; i < i1; ++i)
                o[i] = static_cast<int16_t>((w0[i] * q[i - 1] + w1[i] * q[i] + w2[i] * q[i + 1] + w3[i] * q[i + 2] +
                                             (1 << (kFirstShift - 1))) >>
                                            kFirstShift);
        }
        i0 = i1;
    }
}

// The second pass for output row Y: each column resampled down the rows the first pass made,
// the colours put together again, the padding zero.
VX_WIDE_VECTORS void InPlaceWarp::ResampleDown(int outputRow, uint8_t* out, Scratch& taps) {
    const int32_t n = m_width;
    taps.Size(static_cast<size_t>(n), 0, 3 * static_cast<size_t>(n));
    taps.Place(n, m_map[4] * outputRow + m_map[5], m_map[3], -1, m_image.height - 1);
    const int16_t *w0 = taps.w[0].data(), *w1 = taps.w[1].data(), *w2 = taps.w[2].data(), *w3 = taps.w[3].data();
    for (int i0 = 0; i0 < n;) {
        const int top = taps.first[i0];
        int i1 = i0 + 1;
        while (i1 < n && taps.first[i1] == top) ++i1;
        const int16_t* rows[4];
        for (int k = 0; k < 4; ++k) rows[k] = RingRow(std::clamp(top + k - 1, 0, m_image.height - 1));
        for (int c = 0; c < 3; ++c) {
            const int64_t plane = c * int64_t{n};
            const int16_t *r0 = rows[0] + plane, *r1 = rows[1] + plane, *r2 = rows[2] + plane, *r3 = rows[3] + plane;
            int32_t* s = taps.sums.data() + plane;
            for (int i = i0; i < i1; ++i) s[i] = w0[i] * r0[i] + w1[i] * r1[i] + w2[i] * r2[i] + w3[i] * r3[i];
        }
        i0 = i1;
    }
    for (int c = 0; c < 3; ++c) {
        const int32_t* s = taps.sums.data() + c * static_cast<size_t>(n);
        for (int32_t i = 0; i < n; ++i)
            out[3 * i + c] =
                static_cast<uint8_t>(std::clamp((s[i] + (1 << (kSecondShift - 1))) >> kSecondShift, 0, 255));
    }
    std::fill(out + 3 * int64_t{n}, out + image::RowStride(n), uint8_t{0});
}

void InPlaceWarp::Run() {
    const int64_t target = image::RowStride(m_width);
    int held = 0;  // the image's rows up to which the ring has been filled
    for (int strip = 0; strip < Strips(); ++strip) {
        const Rows rows = StripRows(strip);
        const int from = std::max(held, rows.lo);
        if (rows.frontier > from) {
            cv::parallel_for_(cv::Range(from, rows.frontier), [this](const cv::Range& r) {
                Scratch scratch;
                for (int j = r.start; j < r.end; ++j) ResampleAlongRow(j, scratch);
            });
        }
        held = std::max(held, rows.frontier);
        const int a = strip * kStripRows, b = std::min(a + kStripRows, m_height);
        uint8_t* block = m_image.pixels.data();
        cv::parallel_for_(cv::Range(a, b), [this, block, target](const cv::Range& r) {
            Scratch scratch;
            for (int y = r.start; y < r.end; ++y) ResampleDown(y, block + y * target, scratch);
        });
    }
    m_image.width = m_width;
    m_image.height = m_height;
}

}  // namespace vx::ops
