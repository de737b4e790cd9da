// Turning a picture upright by its EXIF orientation. The table's picture has six pixels that
// differ, so a turn the wrong way, a mirror on the wrong axis or a missed mirror each gives
// another grid.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/orientation.h"
#include "platform/pixel_block.h"
#include "support/images.h"

namespace vx {
namespace {

// A picture of letters: each pixel's three bytes are its letter.
image::ImageBuffer Letters(const std::vector<std::string>& rows) {
    image::ImageBuffer image = test::AllocateImage(static_cast<int32_t>(rows[0].size()), static_cast<int32_t>(rows.size()));
    for (size_t y = 0; y < rows.size(); ++y) {
        uint8_t* p = image.row(static_cast<int64_t>(y));
        for (size_t x = 0; x < rows[y].size(); ++x) p[3 * x] = p[3 * x + 1] = p[3 * x + 2] = static_cast<uint8_t>(rows[y][x]);
        for (int64_t k = 3 * image.width; k < image.stride(); ++k) p[k] = 0;  // as every reader leaves it
    }
    return image;
}

std::vector<std::string> Grid(const image::ImageBuffer& image) {
    std::vector<std::string> rows;
    for (int64_t y = 0; y < image.height; ++y) {
        std::string row;
        const uint8_t* p = image.row(y);
        for (int64_t x = 0; x < image.width; ++x, p += 3) row += p[0] == p[1] && p[1] == p[2] ? char(p[0]) : '?';
        rows.push_back(row);
    }
    return rows;
}

bool PaddingIsZero(const image::ImageBuffer& image) {
    for (int64_t y = 0; y < image.height; ++y)
        for (int64_t k = 3 * image.width; k < image.stride(); ++k)
            if (image.row(y)[k] != 0) return false;
    return true;
}

TEST(Orientation, EveryEXIFOrientationStandsUpright) {
    // Stored:  abc    each case: the picture as it stood when it was taken
    //          def
    struct Case {
        int orientation;
        std::vector<std::string> upright;
    };
    const Case cases[] = {
        {1, {"abc", "def"}},
        {2, {"cba", "fed"}},             // mirrored left to right
        {3, {"fed", "cba"}},             // turned half round
        {4, {"def", "abc"}},             // mirrored top to bottom
        {5, {"ad", "be", "cf"}},         // transposed
        {6, {"da", "eb", "fc"}},         // stored turned left: turned 90 degrees clockwise
        {7, {"fc", "eb", "da"}},         // transversed
        {8, {"cf", "be", "ad"}},         // stored turned right: turned 90 degrees counter-clockwise
    };
    platform::FillNewPixelBlocksForTest(0xEE);  // so that padding a turn leaves unset shows
    for (const Case& c : cases) {
        SCOPED_TRACE("orientation " + std::to_string(c.orientation));
        image::ImageBuffer image = Letters({"abc", "def"});
        ASSERT_TRUE(image::TurnUpright(image, c.orientation));
        EXPECT_EQ(Grid(image), c.upright);
        EXPECT_EQ(image::SwapsSides(c.orientation), c.orientation >= 5);
        EXPECT_TRUE(PaddingIsZero(image));
    }
    platform::FillNewPixelBlocksForTest(-1);
    for (const int other : {0, 9, -1}) {
        image::ImageBuffer image = Letters({"abc", "def"});
        ASSERT_TRUE(image::TurnUpright(image, other));
        EXPECT_EQ(Grid(image), (std::vector<std::string>{"abc", "def"}));
    }
}

// Pictures larger than the tiles the turns work in, of odd sizes: each turn undone by its
// inverse gives the picture back byte for byte, and two quarter turns make a half turn.
TEST(Orientation, LargePicturesTurnWhole) {
    const image::ImageBuffer original = test::TaggedImage(131, 67, 5);
    const auto turned = [&](const std::vector<int>& turns) {
        image::ImageBuffer image = test::TaggedImage(131, 67, 5);
        for (int t : turns) EXPECT_TRUE(image::TurnUpright(image, t));
        return image;
    };
    const auto same = [](const image::ImageBuffer& a, const image::ImageBuffer& b) {
        if (a.width != b.width || a.height != b.height) return false;
        for (int64_t y = 0; y < a.height; ++y)
            if (!test::SameRow(a, y, b, y)) return false;
        return true;
    };
    for (const auto& [turns, name] : std::vector<std::pair<std::vector<int>, const char*>>{
             {{2, 2}, "mirror twice"}, {{3, 3}, "half turn twice"}, {{4, 4}, "flip twice"}, {{5, 5}, "transpose twice"},
             {{7, 7}, "transverse twice"}, {{6, 8}, "a quarter turn and back"}, {{8, 6}, "back and a quarter turn"}}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(same(turned(turns), original));
    }
    EXPECT_TRUE(same(turned({6, 6}), turned({3})));
    EXPECT_TRUE(same(turned({5, 3}), turned({7})));
    const image::ImageBuffer quarter = turned({6});
    EXPECT_EQ(quarter.width, 67);
    EXPECT_EQ(quarter.height, 131);
    EXPECT_TRUE(PaddingIsZero(quarter));
}

TEST(Orientation, NoMemoryLeavesThePictureAsItWas) {
    image::ImageBuffer image = Letters({"abc", "def"});
    platform::FailPixelAllocationForTest(1);
    EXPECT_FALSE(image::TurnUpright(image, 6));
    platform::FailPixelAllocationForTest(0);
    EXPECT_EQ(Grid(image), (std::vector<std::string>{"abc", "def"}));
}

}  // namespace
}  // namespace vx
