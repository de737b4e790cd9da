#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "image/image_buffer.h"
#include "ops/align/stereo_window.h"
#include "support/images.h"

namespace vx {
namespace {

// Column x of eye e holds the bytes 3x + c + 100e in every row r (plus r), so that a column
// shows which one it was.
image::ImageBuffer ColumnImage(int32_t width, int32_t height, int eye) {
    image::ImageBuffer image = test::AllocateImage(width, height);
    for (int32_t r = 0; r < height; ++r) {
        std::fill(image.row(r), image.row(r) + image.stride(), uint8_t{0});
        for (int32_t x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) image.row(r)[3 * x + c] = static_cast<uint8_t>(3 * x + c + 100 * eye + r);
    }
    return image;
}

// Whether every row of eye holds the columns from first on of the eye it was made from, and
// zero padding.
bool HoldsColumnsFrom(const image::ImageBuffer& eye, int which, int first) {
    for (int32_t r = 0; r < eye.height; ++r) {
        for (int32_t x = 0; x < eye.width; ++x)
            for (int c = 0; c < 3; ++c)
                if (eye.row(r)[3 * x + c] != static_cast<uint8_t>(3 * (x + first) + c + 100 * which + r)) return false;
        for (int64_t j = 3 * int64_t{eye.width}; j < eye.stride(); ++j)
            if (eye.row(r)[j] != 0) return false;
    }
    return true;
}

// A positive shift drops Image 1's first columns and Image 2's last: a point N px further right
// in Image 2 than in Image 1 is then N + shift px apart, further behind the screen.
TEST(StereoWindow, MovesTheEyesApartAndCutsThemToTheirCommonWidth) {
    const struct {
        int32_t width;
        int shift;
        int first1, first2;
    } cases[] = {
        {13, 0, 0, 0}, {13, 2, 2, 0}, {13, -3, 0, 3}, {13, 12, 12, 0}, {13, -12, 0, 12}, {8, 5, 5, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " px, shift " << c.shift);
        image::ImageBuffer image1 = ColumnImage(c.width, 5, 1), image2 = ColumnImage(c.width, 4, 2);
        std::string message;
        ASSERT_TRUE(ops::ApplyStereoWindow(image1, image2, c.shift, message));
        EXPECT_EQ(image1.width, c.width - std::abs(c.shift));
        EXPECT_EQ(image2.width, image1.width);
        EXPECT_EQ(image1.height, 5);
        EXPECT_EQ(image2.height, 4);
        EXPECT_TRUE(HoldsColumnsFrom(image1, 1, c.first1));
        EXPECT_TRUE(HoldsColumnsFrom(image2, 2, c.first2));
    }
}

TEST(StereoWindow, RefusesAShiftThatLeavesNoColumn) {
    const struct {
        int32_t width1, width2;
        int shift;
        const char* message;
    } cases[] = {
        {13, 13, 13, "Stereo window of 13 px leaves no column of frames 13 pixels wide"},
        {13, 13, -40, "Stereo window of -40 px leaves no column of frames 13 pixels wide"},
        {13, 12, 1, "Stereo window: the frames differ in width (13 and 12 pixels)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        image::ImageBuffer image1 = ColumnImage(c.width1, 3, 1), image2 = ColumnImage(c.width2, 3, 2);
        std::string message;
        EXPECT_FALSE(ops::ApplyStereoWindow(image1, image2, c.shift, message));
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(image1.width, c.width1);
        EXPECT_EQ(image2.width, c.width2);
    }
}

}  // namespace
}  // namespace vx
