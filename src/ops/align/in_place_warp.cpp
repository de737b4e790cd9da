#include "ops/align/in_place_warp.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <opencv2/core.hpp>
#include <vector>

// The resampling's loops are written to be vectorised; built with GCC for x86-64 they also come
// in AVX2 and AVX-512 forms, the widest the processor has chosen when the program starts (not
// under the sanitizers, whose start the choosing precedes).
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VX_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VX_SANITIZED 1
#endif
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(VX_SANITIZED)
#define VX_WIDE_VECTORS __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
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
    std::vector<uint8_t> breaks;
    std::vector<int16_t> planes;
    std::vector<int32_t> sums;
    std::vector<uint8_t> bytes;
    void Size(size_t n, size_t planeValues, size_t sumValues) {
        if (first.size() < n) {
            first.resize(n);
            breaks.resize(n + 1);
            for (std::vector<int16_t>& v : w) v.resize(n);
        }
        if (planes.size() < planeValues) planes.resize(planeValues);
        if (sums.size() < sumValues) sums.resize(sumValues), bytes.resize(sumValues);
    }
    // Marks where the runs of places start whose first taps lie at one distance from the place's
    // index (along: each run then reads its line straight through) or at one pixel (down);
    // NextRun gives the end of the run that starts at i.
    void MarkRuns(int n, bool along) {
        const int32_t* f = first.data();
        uint8_t* b = breaks.data();
        const int32_t step = along ? 1 : 0;
        b[0] = 1;
        for (int i = 1; i < n; ++i) b[i] = f[i] - f[i - 1] != step;
        b[n] = 1;
    }
    int NextRun(int i, int n) const {
        const void* next = std::memchr(breaks.data() + i + 1, 1, static_cast<size_t>(n - i));
        return static_cast<int>(static_cast<const uint8_t*>(next) - breaks.data());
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
    int16_t *const p0 = planes + 2, *const p1 = p0 + (w + 4), *const p2 = p1 + (w + 4);
    for (int32_t x = 0; x < w; ++x) p0[x] = from[3 * x], p1[x] = from[3 * x + 1], p2[x] = from[3 * x + 2];
    for (int16_t* plane : {p0, p1, p2}) {
        plane[-2] = plane[-1] = plane[0];
        plane[w] = plane[w + 1] = plane[w - 1];
    }
    taps.Place(n, m_beta * row + m_gamma, m_alpha, -1, w - 1);
    const int16_t *w0 = taps.w[0].data(), *w1 = taps.w[1].data(), *w2 = taps.w[2].data(), *w3 = taps.w[3].data();
    int16_t* out = RingRow(row);
    taps.MarkRuns(n, true);
    for (int i0 = 0; i0 < n;) {
        const int shift = taps.first[i0] - i0;
        const int i1 = taps.NextRun(i0, n);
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
    taps.MarkRuns(n, false);
    for (int i0 = 0; i0 < n;) {
        const int top = taps.first[i0];
        const int i1 = taps.NextRun(i0, n);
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
    const int32_t* s = taps.sums.data();
    uint8_t* bytes = taps.bytes.data();
    for (int64_t i = 0; i < 3 * int64_t{n}; ++i)
        bytes[i] = static_cast<uint8_t>(std::clamp((s[i] + (1 << (kSecondShift - 1))) >> kSecondShift, 0, 255));
    const uint8_t *b0 = bytes, *b1 = bytes + n, *b2 = bytes + 2 * int64_t{n};
    for (int32_t i = 0; i < n; ++i) out[3 * i] = b0[i], out[3 * i + 1] = b1[i], out[3 * i + 2] = b2[i];
    std::fill(out + 3 * int64_t{n}, out + image::RowStride(n), uint8_t{0});
}

void InPlaceWarp::Run() { RunTogether({this}); }

void InPlaceWarp::RunTogether(const std::vector<InPlaceWarp*>& warps) {
    // The strips of every image go one at a time, each pass of a strip over all the images at
    // once, so that the threads meet half as often for two images as they would one by one.
    struct Share {
        InPlaceWarp* warp;
        int first, last;  // rows of the pass
    };
    std::vector<int> held(warps.size(), 0);  // the image's rows up to which the ring has been filled
    int strips = 0;
    for (const InPlaceWarp* warp : warps) strips = std::max(strips, warp->Strips());
    // The rows of the shares, counted from the first share's first row on, to one range.
    const auto pass = [](const std::vector<Share>& shares, auto work) {
        int total = 0;
        for (const Share& share : shares) total += share.last - share.first;
        if (total == 0) return;
        cv::parallel_for_(cv::Range(0, total), [&shares, &work](const cv::Range& r) {
            Scratch scratch;
            size_t k = 0;
            int base = 0;
            for (int i = r.start; i < r.end; ++i) {
                while (i - base >= shares[k].last - shares[k].first) base += shares[k].last - shares[k].first, ++k;
                work(*shares[k].warp, shares[k].first + i - base, scratch);
            }
        });
    };
    for (int strip = 0; strip < strips; ++strip) {
        std::vector<Share> along, down;
        for (size_t w = 0; w < warps.size(); ++w) {
            InPlaceWarp& warp = *warps[w];
            if (strip >= warp.Strips()) continue;
            const Rows rows = warp.StripRows(strip);
            along.push_back({&warp, std::max(held[w], rows.lo), std::max({held[w], rows.lo, rows.frontier})});
            held[w] = std::max(held[w], rows.frontier);
            down.push_back({&warp, strip * kStripRows, std::min((strip + 1) * kStripRows, warp.m_height)});
        }
        pass(along, [](InPlaceWarp& warp, int row, Scratch& scratch) { warp.ResampleAlongRow(row, scratch); });
        pass(down, [](InPlaceWarp& warp, int row, Scratch& scratch) {
            warp.ResampleDown(row, warp.m_image.pixels.data() + row * image::RowStride(warp.m_width), scratch);
        });
    }
    for (InPlaceWarp* warp : warps) {
        warp->m_image.width = warp->m_width;
        warp->m_image.height = warp->m_height;
    }
}

}  // namespace vx::ops
