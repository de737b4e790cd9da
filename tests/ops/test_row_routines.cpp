#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "image/image_buffer.h"
#include "ops/row_routines.h"

namespace vx {
namespace {

using Block = std::vector<uint8_t>;

// Width 5 gives stride 16: one padding byte per row, which every routine must carry along.
constexpr int64_t kWidth = 5;
constexpr int64_t kStride = image::RowStride(kWidth);
static_assert(kStride == 16);

// Composite row r holds 10·r² + j at byte j, so that every row and every average of two rows
// differs from all the others (the mean of c0 and c2 is not c1).
Block Composite(int64_t height) {
    Block block(static_cast<size_t>(height * kStride));
    for (int64_t r = 0; r < height; ++r)
        for (int64_t j = 0; j < kStride; ++j) block[r * kStride + j] = static_cast<uint8_t>(10 * r * r + j);
    return block;
}

Block Row(const Block& block, int64_t r) {
    return Block(block.begin() + r * kStride, block.begin() + (r + 1) * kStride);
}

Block Mean(const Block& a, const Block& b) {
    Block out(a.size());
    for (size_t i = 0; i < a.size(); ++i) out[i] = static_cast<uint8_t>((a[i] + b[i]) >> 1);
    return out;
}

// A target row: a copy of Composite row a (a == b) or the mean of rows a and b.
struct Want {
    int a;
    int b;
};
Want C(int r) { return {r, r}; }
Want Avg(int a, int b) { return {a, b}; }

enum Routine { kSeparate, kDuplicate, kAverage };
const char* kRoutineNames[] = {"Separate", "Duplicate", "Average"};
constexpr ops::Fill kFills[] = {ops::Fill::None, ops::Fill::Duplicate, ops::Fill::Average};

// The rows layout's split of a Composite of the given height.
ops::SplitGeometry RowsSplit(Routine routine, int64_t height) {
    return ops::SplitGeometryOf({}, kFills[routine], {kWidth, height});
}

void RunRoutine(Routine routine, const Block& source, Block& target, int64_t height, int which,
                const ops::RowProgress& progress = nullptr) {
    ops::SplitRows(RowsSplit(routine, height), which, source.data(), target.data(), progress);
}

TEST(RowRoutines, FrameRowsForEachModeAndFrame) {
    struct Case {
        int height;
        Routine routine;
        int which;
        std::vector<Want> rows;
    } cases[] = {
        {4, kSeparate, 0, {C(0), C(2)}},
        {4, kSeparate, 1, {C(1), C(3)}},
        {4, kDuplicate, 0, {C(0), C(0), C(2), C(2)}},
        {4, kDuplicate, 1, {C(1), C(1), C(1), C(3)}},
        {4, kAverage, 0, {C(0), Avg(0, 2), C(2), C(2)}},
        {4, kAverage, 1, {C(1), C(1), Avg(1, 3), C(3)}},
        {5, kSeparate, 0, {C(0), C(2), C(4)}},
        {5, kSeparate, 1, {C(1), C(3)}},
        {5, kDuplicate, 0, {C(0), C(0), C(2), C(2), C(4)}},
        {5, kDuplicate, 1, {C(1), C(1), C(1), C(3), C(3)}},
        {5, kAverage, 0, {C(0), Avg(0, 2), C(2), Avg(2, 4), C(4)}},
        {5, kAverage, 1, {C(1), C(1), Avg(1, 3), C(3), C(3)}},
        {2, kAverage, 0, {C(0), C(0)}},
        {2, kAverage, 1, {C(1), C(1)}},
        // One row: Image 2 has no rows when separated, and repeats the only row otherwise.
        {1, kSeparate, 0, {C(0)}},
        {1, kSeparate, 1, {}},
        {1, kDuplicate, 0, {C(0)}},
        {1, kDuplicate, 1, {C(0)}},
        {1, kAverage, 0, {C(0)}},
        {1, kAverage, 1, {C(0)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << kRoutineNames[c.routine] << " height " << c.height << " frame " << c.which);
        const int64_t frameHeight = RowsSplit(c.routine, c.height).frames[c.which].height;
        ASSERT_EQ(frameHeight, static_cast<int64_t>(c.rows.size()));
        const Block source = Composite(c.height);
        Block target(static_cast<size_t>(frameHeight * kStride) + kStride, 0xEE);  // one guard row
        RunRoutine(c.routine, source, target, c.height, c.which);
        for (size_t r = 0; r < c.rows.size(); ++r) {
            const Want& want = c.rows[r];
            const Block expected =
                want.a == want.b ? Row(source, want.a) : Mean(Row(source, want.a), Row(source, want.b));
            EXPECT_EQ(Row(target, static_cast<int64_t>(r)), expected) << "row " << r;
        }
        EXPECT_EQ(Row(target, frameHeight), Block(kStride, 0xEE)) << "wrote past the frame";
    }
}

TEST(RowRoutines, AverageRoundsDownBytewise) {
    const uint8_t a[] = {10, 255, 0, 1, 200, 7};
    const uint8_t b[] = {13, 254, 255, 1, 100, 8};
    uint8_t out[6];
    ops::AverageBytes(a, b, out, 6);
    const uint8_t expected[] = {11, 254, 127, 1, 150, 7};
    EXPECT_EQ(0, std::memcmp(out, expected, 6));

    // Every length around the 8-byte steps, against the plain formula: no carry may cross a byte.
    std::mt19937 random(7);
    for (size_t n = 0; n <= 41; ++n) {
        Block x(n), y(n), got(n);
        for (size_t i = 0; i < n; ++i) {
            x[i] = static_cast<uint8_t>(random());
            y[i] = static_cast<uint8_t>(random());
        }
        ops::AverageBytes(x.data(), y.data(), got.data(), n);
        EXPECT_EQ(got, Mean(x, y)) << "length " << n;
    }
}

TEST(RowRoutines, ProgressPercentDividesFirst) {
    struct Case { int64_t i, n; int percent; } cases[] = {
        {0, 100, 0}, {28, 100, 28}, {29, 100, 28}, {57, 100, 56}, {58, 100, 57}, {99, 100, 99}, {1, 3, 33}, {0, 0, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(ops::ProgressPercent(c.i, c.n), c.percent) << c.i << " of " << c.n;
}

TEST(RowRoutines, ProgressBeforeEachHandledRow) {
    const Block source = Composite(5);
    Block target(5 * kStride);
    struct Case {
        Routine routine;
        int which;
        std::vector<int> progress;
    } cases[] = {
        {kSeparate, 0, {0, 0, 40, 80, 0}},  // rows 0, 2, 4
        {kSeparate, 1, {0, 20, 60, 0}},     // rows 1, 3
        {kDuplicate, 1, {0, 0, 20, 40, 60, 80, 0}},
        {kAverage, 0, {0, 0, 20, 40, 60, 80, 0}},
    };
    for (const auto& c : cases) {
        std::vector<int> seen;
        RunRoutine(c.routine, source, target, 5, c.which, [&seen](int p) { seen.push_back(p); });
        EXPECT_EQ(seen, c.progress) << kRoutineNames[c.routine] << " frame " << c.which;
    }
}

// Image 1 row r holds 20·r + j, Image 2 row r holds 128 + 20·r + j.
Block Frame(int64_t height, int tag) {
    Block block(static_cast<size_t>(height * kStride));
    for (int64_t r = 0; r < height; ++r)
        for (int64_t j = 0; j < kStride; ++j) block[r * kStride + j] = static_cast<uint8_t>(tag * 128 + 20 * r + j);
    return block;
}

TEST(ComposeRows, InsertAndOverwriteMapping) {
    struct Source { int frame; int row; };  // frame 1 or 2
    struct Case {
        bool insert;
        int h1, h2;
        std::vector<Source> rows;
    } cases[] = {
        {true, 4, 4, {{1, 0}, {2, 0}, {1, 1}, {2, 1}, {1, 2}, {2, 2}, {1, 3}, {2, 3}}},
        {true, 5, 4, {{1, 0}, {2, 0}, {1, 1}, {2, 1}, {1, 2}, {2, 2}, {1, 3}, {2, 3}, {1, 4}}},
        {false, 4, 4, {{1, 0}, {2, 1}, {1, 2}, {2, 3}}},
        {false, 5, 4, {{1, 0}, {2, 1}, {1, 2}, {2, 3}, {1, 4}}},
        // Image 2 has no row 3: the last row stays Image 1's.
        {false, 4, 3, {{1, 0}, {2, 1}, {1, 2}, {1, 3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.insert ? "Insert " : "Overwrite ") << c.h1 << "/" << c.h2);
        const Block image1 = Frame(c.h1, 0), image2 = Frame(c.h2, 1);
        const int64_t height = static_cast<int64_t>(c.rows.size());
        Block target(static_cast<size_t>(height * kStride));
        std::vector<int> progress;
        const ops::ComposeGeometry g = ops::ComposeGeometryOf(
            {}, c.insert ? ops::Build::Insert : ops::Build::Overwrite, {kWidth, c.h1}, {kWidth, c.h2});
        ASSERT_EQ(g.composite, (ops::Size{kWidth, height}));
        ops::ComposeRows(g, {image1.data(), image2.data()}, target.data(), [&progress](int p) { progress.push_back(p); });
        for (int64_t i = 0; i < height; ++i) {
            const Source& s = c.rows[i];
            EXPECT_EQ(Row(target, i), Row(s.frame == 1 ? image1 : image2, s.row)) << "row " << i;
        }
        ASSERT_EQ(progress.size(), static_cast<size_t>(height) + 1);
        EXPECT_EQ(progress[0], 0);
        for (int64_t i = 0; i < height; ++i) EXPECT_EQ(progress[i + 1], ops::ProgressPercent(i, height));
    }
}

TEST(ComposeRows, SeparatingAnInsertCompositeGivesTheFramesBack) {
    const Block image1 = Frame(4, 0), image2 = Frame(4, 1);
    Block composite(8 * kStride);
    ops::ComposeRows(ops::ComposeGeometryOf({}, ops::Build::Insert, {kWidth, 4}, {kWidth, 4}),
                     {image1.data(), image2.data()}, composite.data());
    Block back1(4 * kStride), back2(4 * kStride);
    RunRoutine(kSeparate, composite, back1, 8, 0);
    RunRoutine(kSeparate, composite, back2, 8, 1);
    EXPECT_EQ(back1, image1);
    EXPECT_EQ(back2, image2);
}

}  // namespace
}  // namespace vx
