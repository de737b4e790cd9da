// Every layout's pixels against its definition: the Composite a compose builds and the frames a
// split makes, on small frames of odd and even sizes, with the eyes in their places and swapped.
// The expected pixels are computed here from the definitions (for Insert those of ffmpeg's
// stereo3d filter: irl, icl, chl, sbsl, abl, and the r forms with the eyes swapped), not from the
// layouts' own rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "image/image_buffer.h"
#include "ops/layout.h"
#include "ops/row_routines.h"

namespace vx {
namespace {

using ops::Build;
using ops::Fill;
using ops::LayoutId;
using ops::Size;
using Bgr = std::array<uint8_t, 3>;

constexpr uint8_t kPadding = 0xEE;  // what the padding of a test block holds

// An image as pixels, and as a block in the program's layout (rows padded to 4 bytes).
struct Picture {
    int64_t width = 0;
    int64_t height = 0;
    std::vector<Bgr> px;
    Bgr at(int64_t x, int64_t y) const { return px[static_cast<size_t>(y * width + x)]; }

    std::vector<uint8_t> Block() const {
        const int64_t stride = image::RowStride(width);
        std::vector<uint8_t> block(static_cast<size_t>(stride * height), kPadding);
        for (int64_t y = 0; y < height; ++y)
            for (int64_t x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c) block[y * stride + 3 * x + c] = at(x, y)[c];
        return block;
    }
};

Picture Random(Size size, unsigned seed) {
    std::mt19937 random(seed);
    Picture p{size.width, size.height, {}};
    p.px.resize(static_cast<size_t>(size.width * size.height));
    for (Bgr& v : p.px)
        for (uint8_t& c : v) c = static_cast<uint8_t>(random());
    return p;
}

Picture FromBlock(const std::vector<uint8_t>& block, Size size) {
    const int64_t stride = image::RowStride(size.width);
    Picture p{size.width, size.height, {}};
    for (int64_t y = 0; y < size.height; ++y)
        for (int64_t x = 0; x < size.width; ++x)
            p.px.push_back({block[y * stride + 3 * x], block[y * stride + 3 * x + 1], block[y * stride + 3 * x + 2]});
    return p;
}

// The padding bytes of every row are zero.
bool PaddingZero(const std::vector<uint8_t>& block, Size size) {
    const int64_t stride = image::RowStride(size.width);
    for (int64_t y = 0; y < size.height; ++y)
        for (int64_t j = 3 * size.width; j < stride; ++j)
            if (block[y * stride + j] != 0) return false;
    return true;
}

Bgr MeanDown(Bgr a, Bgr b) { return {uint8_t((a[0] + b[0]) / 2), uint8_t((a[1] + b[1]) / 2), uint8_t((a[2] + b[2]) / 2)}; }
Bgr MeanUp(Bgr a, Bgr b) {
    return {uint8_t((a[0] + b[0] + 1) / 2), uint8_t((a[1] + b[1] + 1) / 2), uint8_t((a[2] + b[2] + 1) / 2)};
}

// ---- Compose: pixel (x, y) of the Composite from the left eye's frame L and the other one R.
using ComposeRule = std::function<Bgr(const Picture& L, const Picture& R, int64_t x, int64_t y)>;

struct ComposeCase {
    LayoutId layout;
    Build build;
    Size left, right;  // the frames in their places
    Size composite;
    ComposeRule pixel;
};

// Half side by side and half over-under: column (row) j of an eye the mean of its 2j and 2j + 1.
Bgr HalfAt(const Picture& eye, int64_t i, int64_t fixed, bool across) {
    const int64_t n = across ? eye.width : eye.height;
    const auto at = [&](int64_t k) { return across ? eye.at(k, fixed) : eye.at(fixed, k); };
    return 2 * i + 1 < n ? MeanUp(at(2 * i), at(2 * i + 1)) : at(2 * i);
}

std::vector<ComposeCase> ComposeCases() {
    const Build I = Build::Insert, O = Build::Overwrite;
    return {
        {LayoutId::Rows, I, {5, 3}, {5, 3}, {5, 6},
         [](auto& L, auto& R, int64_t x, int64_t y) { return y % 2 == 0 ? L.at(x, y / 2) : R.at(x, y / 2); }},
        {LayoutId::Rows, I, {5, 4}, {5, 3}, {5, 7},
         [](auto& L, auto& R, int64_t x, int64_t y) { return y % 2 == 0 ? L.at(x, y / 2) : R.at(x, y / 2); }},
        {LayoutId::Rows, O, {5, 4}, {5, 3}, {5, 4},
         [](auto& L, auto& R, int64_t x, int64_t y) { return y % 2 == 1 && y < R.height ? R.at(x, y) : L.at(x, y); }},
        {LayoutId::Columns, I, {5, 3}, {5, 3}, {10, 3},
         [](auto& L, auto& R, int64_t x, int64_t y) { return x % 2 == 0 ? L.at(x / 2, y) : R.at(x / 2, y); }},
        {LayoutId::Columns, I, {4, 3}, {3, 3}, {7, 3},
         [](auto& L, auto& R, int64_t x, int64_t y) { return x % 2 == 0 ? L.at(x / 2, y) : R.at(x / 2, y); }},
        {LayoutId::Columns, O, {5, 3}, {5, 3}, {5, 3},
         [](auto& L, auto& R, int64_t x, int64_t y) { return x % 2 == 1 ? R.at(x, y) : L.at(x, y); }},
        {LayoutId::Columns, O, {4, 3}, {3, 3}, {4, 3},
         [](auto& L, auto& R, int64_t x, int64_t y) { return x % 2 == 1 && x < R.width ? R.at(x, y) : L.at(x, y); }},
        {LayoutId::Checkerboard, I, {5, 3}, {5, 3}, {10, 3},
         [](auto& L, auto& R, int64_t x, int64_t y) { return (x + y) % 2 == 0 ? L.at(x / 2, y) : R.at(x / 2, y); }},
        {LayoutId::Checkerboard, O, {5, 3}, {5, 3}, {5, 3},
         [](auto& L, auto& R, int64_t x, int64_t y) { return (x + y) % 2 == 0 ? L.at(x, y) : R.at(x, y); }},
        {LayoutId::SideBySide, I, {5, 3}, {5, 3}, {10, 3},
         [](auto& L, auto& R, int64_t x, int64_t y) { return x < 5 ? L.at(x, y) : R.at(x - 5, y); }},
        {LayoutId::SideBySide, O, {5, 3}, {5, 3}, {6, 3},
         [](auto& L, auto& R, int64_t x, int64_t y) { return HalfAt(x < 3 ? L : R, x % 3, y, true); }},
        {LayoutId::SideBySide, O, {4, 3}, {4, 3}, {4, 3},
         [](auto& L, auto& R, int64_t x, int64_t y) { return HalfAt(x < 2 ? L : R, x % 2, y, true); }},
        {LayoutId::OverUnder, I, {5, 3}, {5, 3}, {5, 6},
         [](auto& L, auto& R, int64_t x, int64_t y) { return y < 3 ? L.at(x, y) : R.at(x, y - 3); }},
        {LayoutId::OverUnder, O, {5, 3}, {5, 3}, {5, 4},
         [](auto& L, auto& R, int64_t x, int64_t y) { return HalfAt(y < 2 ? L : R, y % 2, x, false); }},
        {LayoutId::OverUnder, O, {3, 4}, {3, 4}, {3, 4},
         [](auto& L, auto& R, int64_t x, int64_t y) { return HalfAt(y < 2 ? L : R, y % 2, x, false); }},
    };
}

// Runs the compose of frames in their places, eyes swapped or not: Image 1 is the left eye's
// frame unless swapped.
std::vector<uint8_t> Compose(LayoutId layout, Build build, bool swap, const Picture& L, const Picture& R,
                             Size& composite) {
    const Picture& image1 = swap ? R : L;
    const Picture& image2 = swap ? L : R;
    const ops::ComposeGeometry g = ops::ComposeGeometryOf({layout, swap}, build, {image1.width, image1.height},
                                                          {image2.width, image2.height});
    EXPECT_TRUE(g.fits);
    composite = g.composite;
    const std::vector<uint8_t> b1 = image1.Block(), b2 = image2.Block();
    std::vector<uint8_t> out(static_cast<size_t>(image::RowStride(composite.width) * composite.height), 0x55);
    ops::ComposeRows(g, {b1.data(), b2.data()}, out.data());
    return out;
}

TEST(Layouts, ComposePixelsFollowTheDefinitions) {
    for (const ComposeCase& c : ComposeCases()) {
        for (const bool swap : {false, true}) {
            SCOPED_TRACE(testing::Message() << ops::LayoutOf(c.layout).word << (c.build == Build::Insert ? " Insert " : " Overwrite ")
                                            << c.left.width << "x" << c.left.height << " and " << c.right.width << "x"
                                            << c.right.height << (swap ? ", eyes swapped" : ""));
            const Picture L = Random(c.left, 1), R = Random(c.right, 2);
            Size size;
            const std::vector<uint8_t> out = Compose(c.layout, c.build, swap, L, R, size);
            ASSERT_EQ(size, c.composite);
            const Picture got = FromBlock(out, size);
            for (int64_t y = 0; y < size.height; ++y) {
                for (int64_t x = 0; x < size.width; ++x) {
                    ASSERT_EQ(got.at(x, y), c.pixel(L, R, x, y)) << x << ", " << y;
                }
            }
            // Rows made of pixels get zero padding; whole rows keep their source's.
            if (c.layout != LayoutId::Rows && c.layout != LayoutId::OverUnder) {
                EXPECT_TRUE(PaddingZero(out, size));
            }
        }
    }
}

// The anaglyphs against pixels that ffmpeg's stereo3d filter made from the same pairs (an sbsl
// input of these five pixels a side, to arcd, arcg, arch, arcc, agmd and aybd; sbsr for the eyes
// swapped): the extremes clip at both ends.
TEST(Layouts, AnaglyphsMatchTheFilterPixelForPixel) {
    using Rgb = std::array<int, 3>;
    const std::vector<Rgb> left = {{200, 100, 50}, {255, 255, 255}, {0, 0, 0}, {12, 240, 77}, {90, 91, 92}};
    const std::vector<Rgb> right = {{30, 150, 220}, {0, 0, 0}, {255, 255, 255}, {250, 3, 128}, {255, 0, 0}};
    const struct {
        LayoutId layout;
        bool swap;
        std::vector<Rgb> out;
    } cases[] = {
        {LayoutId::RedCyan, false, {{135, 104, 245}, {255, 0, 0}, {0, 255, 255}, {127, 83, 132}, {91, 87, 0}}},
        {LayoutId::RedCyanGrey, false, {{124, 122, 122}, {255, 0, 0}, {0, 255, 255}, {153, 91, 91}, {90, 76, 76}}},
        {LayoutId::RedCyanHalf, false, {{124, 150, 220}, {255, 0, 0}, {0, 255, 255}, {153, 3, 128}, {90, 0, 0}}},
        {LayoutId::RedCyanColour, false, {{200, 150, 220}, {255, 0, 0}, {0, 255, 255}, {12, 3, 128}, {90, 0, 0}}},
        {LayoutId::GreenMagenta, false, {{96, 113, 213}, {0, 255, 0}, {255, 0, 255}, {95, 162, 117}, {111, 95, 0}}},
        {LayoutId::AmberBlue, false, {{184, 94, 207}, {255, 242, 0}, {0, 13, 255}, {0, 222, 100}, {100, 88, 6}}},
        {LayoutId::RedCyan, true, {{109, 137, 30}, {0, 255, 255}, {255, 0, 0}, {116, 167, 61}, {104, 88, 92}}},
    };
    const auto picture = [](const std::vector<Rgb>& rgb) {
        Picture p{static_cast<int64_t>(rgb.size()), 1, {}};
        for (const Rgb& v : rgb) p.px.push_back({uint8_t(v[2]), uint8_t(v[1]), uint8_t(v[0])});
        return p;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << ops::LayoutOf(c.layout).word << (c.swap ? " swapped" : ""));
        for (const Build build : {Build::Insert, Build::Overwrite}) {
            for (const bool plain : {false, true}) {
                ops::PlainAnaglyphsForTest(plain);
                Size size;
                // Image 1 holds the first five pixels, Image 2 the others; swapped, Image 2 is the left eye.
                const std::vector<uint8_t> out = Compose(c.layout, build, c.swap, picture(c.swap ? right : left),
                                                         picture(c.swap ? left : right), size);
                ASSERT_EQ(size, (Size{5, 1}));
                EXPECT_EQ(FromBlock(out, size).px, picture(c.out).px);
                EXPECT_TRUE(PaddingZero(out, size));
            }
        }
    }
    // Rows longer than the blocks the pixels are mixed in: the code every processor runs and the
    // one for wider instructions agree.
    const Picture L = Random({203, 3}, 8), R = Random({203, 3}, 9);
    for (const ops::Layout& layout : ops::Layouts()) {
        if (!layout.matrix) continue;
        Size size;
        ops::PlainAnaglyphsForTest(true);
        const std::vector<uint8_t> plain = Compose(layout.id, Build::Insert, false, L, R, size);
        ops::PlainAnaglyphsForTest(false);
        EXPECT_EQ(Compose(layout.id, Build::Insert, false, L, R, size), plain) << layout.word;
    }
}

// ---- Split: pixel (x, y) of the frame of a place from the Composite C.
using SplitRule = std::function<Bgr(const Picture& C, int place, int64_t x, int64_t y)>;

// A frame that owns the pixels of one parity of a row and fills the others: from the left
// neighbour (the right one at x = 0), or their mean (the left one alone at the end).
Bgr Filled(const Picture& C, Fill fill, int owned, int64_t x, int64_t y) {
    if (x % 2 == owned) return C.at(x, y);
    if (x == 0) return C.at(C.width > 1 ? 1 : 0, y);
    if (fill == Fill::Duplicate || x == C.width - 1) return C.at(x - 1, y);
    return MeanDown(C.at(x - 1, y), C.at(x + 1, y));
}

// Duplicate and Average widening a half: pixel i of the widened half of n from pixels of the half.
Bgr Widened(Fill fill, int64_t i, int64_t n, const std::function<Bgr(int64_t)>& half) {
    if (i % 2 == 0 || fill == Fill::Duplicate) return half(i / 2);
    const int64_t j = i / 2;
    return j + 1 < n ? MeanDown(half(j), half(j + 1)) : half(j);
}

struct SplitCase {
    LayoutId layout;
    Fill fill;
    Size composite;
    Size frames[2];  // of place 0 and place 1
    SplitRule pixel;
};

std::vector<SplitCase> SplitCases() {
    const Fill N = Fill::None, D = Fill::Duplicate, A = Fill::Average;
    std::vector<SplitCase> cases;
    for (const Size c : {Size{7, 5}, Size{6, 4}}) {
        const int64_t w = c.width, h = c.height;
        for (const Fill f : {D, A}) {
            cases.push_back({LayoutId::Rows, f, c, {c, c}, [f](auto& C, int p, int64_t x, int64_t y) {
                                 if (y % 2 == p) return C.at(x, y);
                                 if (y == 0) return C.at(x, C.height > 1 ? 1 : 0);
                                 if (f == Fill::Duplicate || y == C.height - 1) return C.at(x, y - 1);
                                 return MeanDown(C.at(x, y - 1), C.at(x, y + 1));
                             }});
            cases.push_back({LayoutId::Columns, f, c, {c, c}, [f](auto& C, int p, int64_t x, int64_t y) {
                                 return Filled(C, f, p, x, y);
                             }});
            cases.push_back({LayoutId::Checkerboard, f, c, {c, c}, [f](auto& C, int p, int64_t x, int64_t y) {
                                 return Filled(C, f, static_cast<int>((p + y) % 2), x, y);
                             }});
            cases.push_back({LayoutId::SideBySide, f, c, {{w / 2 * 2, h}, {w / 2 * 2, h}},
                             [f](auto& C, int p, int64_t x, int64_t y) {
                                 const int64_t half = C.width / 2;
                                 return Widened(f, x, half, [&](int64_t j) { return C.at(p * half + j, y); });
                             }});
            cases.push_back({LayoutId::OverUnder, f, c, {{w, h / 2 * 2}, {w, h / 2 * 2}},
                             [f](auto& C, int p, int64_t x, int64_t y) {
                                 const int64_t half = C.height / 2;
                                 return Widened(f, y, half, [&](int64_t j) { return C.at(x, p * half + j); });
                             }});
        }
        cases.push_back({LayoutId::Rows, N, c, {{w, (h + 1) / 2}, {w, h / 2}},
                         [](auto& C, int p, int64_t x, int64_t y) { return C.at(x, 2 * y + p); }});
        cases.push_back({LayoutId::Columns, N, c, {{(w + 1) / 2, h}, {w / 2, h}},
                         [](auto& C, int p, int64_t x, int64_t y) { return C.at(2 * x + p, y); }});
        cases.push_back({LayoutId::Checkerboard, N, c, {{w / 2, h}, {w / 2, h}},
                         [](auto& C, int p, int64_t x, int64_t y) { return C.at(2 * x + (p + y) % 2, y); }});
        cases.push_back({LayoutId::SideBySide, N, c, {{w / 2, h}, {w / 2, h}},
                         [](auto& C, int p, int64_t x, int64_t y) { return C.at(p * (C.width / 2) + x, y); }});
        cases.push_back({LayoutId::OverUnder, N, c, {{w, h / 2}, {w, h / 2}},
                         [](auto& C, int p, int64_t x, int64_t y) { return C.at(x, p * (C.height / 2) + y); }});
    }
    return cases;
}

const char* FillName(Fill f) { return f == Fill::None ? "None" : f == Fill::Duplicate ? "Duplicate" : "Average"; }

std::vector<uint8_t> Split(const ops::SplitGeometry& g, int frame, const std::vector<uint8_t>& composite) {
    const Size size = g.frames[frame];
    std::vector<uint8_t> out(static_cast<size_t>(image::RowStride(size.width) * size.height), 0x55);
    ops::SplitRows(g, frame, composite.data(), out.data());
    return out;
}

TEST(Layouts, SplitPixelsFollowTheDefinitions) {
    for (const SplitCase& c : SplitCases()) {
        for (const bool swap : {false, true}) {
            SCOPED_TRACE(testing::Message() << ops::LayoutOf(c.layout).word << " " << FillName(c.fill) << " of "
                                            << c.composite.width << "x" << c.composite.height
                                            << (swap ? ", eyes swapped" : ""));
            const Picture C = Random(c.composite, 3);
            const std::vector<uint8_t> block = C.Block();
            const ops::SplitGeometry g = ops::SplitGeometryOf({c.layout, swap}, c.fill, c.composite);
            ASSERT_TRUE(g.splits());
            EXPECT_EQ(g.TooSmall(), "");
            for (int frame = 0; frame < 2; ++frame) {
                SCOPED_TRACE(testing::Message() << "Image " << frame + 1);
                const int place = swap ? 1 - frame : frame;
                ASSERT_EQ(g.frames[frame], c.frames[place]);
                const std::vector<uint8_t> out = Split(g, frame, block);
                const Picture got = FromBlock(out, g.frames[frame]);
                for (int64_t y = 0; y < got.height; ++y) {
                    for (int64_t x = 0; x < got.width; ++x) {
                        ASSERT_EQ(got.at(x, y), c.pixel(C, place, x, y)) << x << ", " << y;
                    }
                }
                if (c.layout != LayoutId::Rows && c.layout != LayoutId::OverUnder) {
                    EXPECT_TRUE(PaddingZero(out, g.frames[frame]));
                }
            }
        }
    }
}

// A split with None gives back the frames an Insert compose was made of, in every layout that
// splits, odd sizes and swapped eyes included (the rows and the columns with a taller or wider
// Image 1 too).
TEST(Layouts, SplitOfAnInsertCompositeGivesTheFramesBack) {
    for (const ops::Layout& layout : ops::Layouts()) {
        if (!layout.frame) continue;
        std::vector<std::pair<Size, Size>> sizes = {{{5, 3}, {5, 3}}, {{4, 6}, {4, 6}}, {{1, 1}, {1, 1}}};
        if (layout.id == LayoutId::Rows) sizes.push_back({{5, 4}, {5, 3}});
        if (layout.id == LayoutId::Columns) sizes.push_back({{4, 3}, {3, 3}});
        for (const auto& [left, right] : sizes) {
            for (const bool swap : {false, true}) {
                SCOPED_TRACE(testing::Message() << layout.word << " " << left.width << "x" << left.height
                                                << (swap ? ", eyes swapped" : ""));
                const Picture L = Random(left, 4), R = Random(right, 5);
                Size size;
                const std::vector<uint8_t> composite = Compose(layout.id, Build::Insert, swap, L, R, size);
                const ops::SplitGeometry g = ops::SplitGeometryOf({layout.id, swap}, Fill::None, size);
                EXPECT_EQ(FromBlock(Split(g, 0, composite), g.frames[0]).px, (swap ? R : L).px);
                EXPECT_EQ(FromBlock(Split(g, 1, composite), g.frames[1]).px, (swap ? L : R).px);
            }
        }
    }
}

// Made on several threads, every layout's rows are the same bytes, with the same progress in the
// same order, as on one.
TEST(Layouts, RowsMadeOnSeveralThreadsAreTheSame) {
    const Picture L = Random({7, 101}, 6), R = Random({7, 101}, 7);
    const std::vector<uint8_t> b1 = L.Block(), b2 = R.Block();
    for (const ops::Layout& layout : ops::Layouts()) {
        SCOPED_TRACE(layout.word);
        const ops::ComposeGeometry g = ops::ComposeGeometryOf({layout.id, true}, Build::Insert, {7, 101}, {7, 101});
        std::vector<uint8_t> out[2];
        std::vector<int> progress[2];
        for (int k = 0; k < 2; ++k) {
            out[k].assign(static_cast<size_t>(image::RowStride(g.composite.width) * g.composite.height), 0x55);
            ops::ComposeRows(g, {b1.data(), b2.data()}, out[k].data(), [&, k](int p) { progress[k].push_back(p); },
                             k == 0 ? 1 : 3);
        }
        EXPECT_EQ(out[1], out[0]);
        EXPECT_EQ(progress[1], progress[0]);
        if (!layout.frame) continue;
        for (const Fill fill : {Fill::None, Fill::Average}) {
            const ops::SplitGeometry s = ops::SplitGeometryOf({layout.id, false}, fill, g.composite);
            std::vector<uint8_t> frames[2];
            std::vector<int> steps[2];
            for (int k = 0; k < 2; ++k) {
                frames[k].assign(static_cast<size_t>(image::RowStride(s.frames[1].width) * s.frames[1].height), 0x55);
                ops::SplitRows(s, 1, out[0].data(), frames[k].data(), [&, k](int p) { steps[k].push_back(p); },
                               k == 0 ? 1 : 4);
            }
            EXPECT_EQ(frames[1], frames[0]);
            EXPECT_EQ(steps[1], steps[0]);
        }
    }
}

// Frame sizes a layout takes and refuses, and the Composite each makes.
TEST(Layouts, GeometryOfEachLayout) {
    const struct {
        LayoutId layout;
        Size image1, image2;
        bool swap;
        bool fits;
        Size insert, overwrite;
    } cases[] = {
        {LayoutId::Rows, {5, 4}, {5, 3}, false, true, {5, 7}, {5, 4}},
        {LayoutId::Rows, {5, 3}, {5, 4}, false, false, {}, {}},
        {LayoutId::Rows, {5, 3}, {5, 4}, true, true, {5, 7}, {5, 4}},  // Image 2 in the taller place
        {LayoutId::Rows, {5, 4}, {4, 4}, false, false, {}, {}},
        {LayoutId::Columns, {5, 3}, {4, 3}, false, true, {9, 3}, {5, 3}},
        {LayoutId::Columns, {5, 3}, {5, 2}, false, false, {}, {}},
        {LayoutId::Checkerboard, {5, 3}, {5, 3}, false, true, {10, 3}, {5, 3}},
        {LayoutId::Checkerboard, {5, 4}, {5, 3}, false, false, {}, {}},
        {LayoutId::SideBySide, {5, 3}, {5, 3}, true, true, {10, 3}, {6, 3}},
        {LayoutId::SideBySide, {4, 3}, {5, 3}, false, false, {}, {}},
        {LayoutId::OverUnder, {5, 3}, {5, 3}, false, true, {5, 6}, {5, 4}},
        {LayoutId::OverUnder, {5, 4}, {5, 3}, false, false, {}, {}},
        {LayoutId::RedCyan, {5, 3}, {5, 3}, false, true, {5, 3}, {5, 3}},
        {LayoutId::AmberBlue, {5, 3}, {5, 2}, false, false, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << ops::LayoutOf(c.layout).word << " " << c.image1.width << "x" << c.image1.height
                                        << " and " << c.image2.width << "x" << c.image2.height << (c.swap ? " swapped" : ""));
        const ops::ComposeGeometry insert = ops::ComposeGeometryOf({c.layout, c.swap}, Build::Insert, c.image1, c.image2);
        const ops::ComposeGeometry overwrite =
            ops::ComposeGeometryOf({c.layout, c.swap}, Build::Overwrite, c.image1, c.image2);
        EXPECT_EQ(insert.fits, c.fits);
        EXPECT_EQ(overwrite.fits, c.fits);
        EXPECT_EQ(insert.composite, c.insert);
        EXPECT_EQ(overwrite.composite, c.overwrite);
    }
}

// A Composite too small to give each frame a row and a column is refused with what is missing;
// an anaglyph has no split at all.
TEST(Layouts, SplitOfATooSmallCompositeSaysWhy) {
    const struct {
        LayoutId layout;
        Fill fill;
        Size composite;
        bool swap;
        const char* why;
    } cases[] = {
        {LayoutId::Rows, Fill::None, {5, 1}, false, "its 1 row leaves Image 2 without rows"},
        {LayoutId::Rows, Fill::None, {5, 1}, true, "its 1 row leaves Image 1 without rows"},
        {LayoutId::Rows, Fill::Duplicate, {5, 1}, false, ""},
        {LayoutId::Columns, Fill::None, {1, 4}, false, "its 1 column leaves Image 2 without columns"},
        {LayoutId::Columns, Fill::Average, {1, 4}, false, ""},
        {LayoutId::Checkerboard, Fill::None, {1, 4}, false, "its 1 column leaves Image 1 without columns"},
        {LayoutId::Checkerboard, Fill::Duplicate, {1, 4}, false, ""},
        {LayoutId::SideBySide, Fill::Duplicate, {1, 4}, false, "its 1 column leaves Image 1 without columns"},
        {LayoutId::SideBySide, Fill::None, {2, 1}, false, ""},
        {LayoutId::OverUnder, Fill::Average, {3, 1}, false, "its 1 row leaves Image 1 without rows"},
        {LayoutId::OverUnder, Fill::None, {3, 0}, false, "its 0 rows leave Image 1 without rows"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << ops::LayoutOf(c.layout).word << " " << FillName(c.fill) << " "
                                        << c.composite.width << "x" << c.composite.height);
        EXPECT_EQ(ops::SplitGeometryOf({c.layout, c.swap}, c.fill, c.composite).TooSmall(), c.why);
    }
    for (const ops::Layout& layout : ops::Layouts()) {
        const bool anaglyph = layout.matrix != nullptr;
        EXPECT_EQ(ops::SplitGeometryOf({layout.id, false}, Fill::None, {4, 4}).splits(), !anaglyph) << layout.word;
    }
}

// Each layout's names are its own: an option's letters, a settings word and a dialog name name
// one layout only, and a JPEG Composite of a layout that mixes the eyes at every pixel of a row
// samples its colours per pixel.
TEST(Layouts, TableNamesEachLayoutOnce) {
    std::vector<std::string> letters, words, names;
    for (const ops::Layout& layout : ops::Layouts()) {
        for (const auto& [list, text] : {std::pair{&letters, layout.letters}, {&words, layout.word}, {&names, layout.name}}) {
            EXPECT_EQ(std::count(list->begin(), list->end(), text), 0) << text;
            list->push_back(text);
        }
        EXPECT_EQ(&ops::LayoutOf(layout.id), &layout);
    }
    EXPECT_EQ(ops::Layouts().front().id, LayoutId::Rows);
    EXPECT_EQ(ops::LayoutOf(LayoutId::Rows).chroma, image::ChromaSampling::k2x1);
    EXPECT_EQ(ops::LayoutOf(LayoutId::Columns).chroma, image::ChromaSampling::k1x1);
    EXPECT_EQ(ops::LayoutOf(LayoutId::Checkerboard).chroma, image::ChromaSampling::k1x1);
    EXPECT_EQ(ops::LayoutOf(LayoutId::SideBySide).chroma, image::ChromaSampling::k1x2);
    EXPECT_EQ(ops::LayoutOf(LayoutId::OverUnder).chroma, image::ChromaSampling::k2x1);
}

// The rounded-up mean of the half layouts, against the plain formula at every length around the
// 8-byte steps: no carry or borrow may cross a byte.
TEST(Layouts, AverageUpRoundsHalfUpBytewise) {
    std::mt19937 random(11);
    for (size_t n = 0; n <= 41; ++n) {
        std::vector<uint8_t> x(n), y(n), got(n), want(n);
        for (size_t i = 0; i < n; ++i) {
            x[i] = static_cast<uint8_t>(random());
            y[i] = i % 5 == 0 ? 255 : static_cast<uint8_t>(random());
            want[i] = static_cast<uint8_t>((x[i] + y[i] + 1) >> 1);
        }
        ops::AverageBytesUp(x.data(), y.data(), got.data(), n);
        EXPECT_EQ(got, want) << "length " << n;
    }
}

}  // namespace
}  // namespace vx
