#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>

#include "image/image_buffer.h"
#include "ops/align/in_place_warp.h"
#include "support/images.h"

namespace vx {
namespace {

// Byte c of pixel (x, y) is a hash of the three, so that any pixel read from a wrong place shows.
uint8_t Noise(int x, int y, int c) {
    return static_cast<uint8_t>((x * 73856093u ^ y * 19349663u ^ c * 83492791u) >> 7);
}

image::ImageBuffer NoiseImage(int32_t width, int32_t height) {
    image::ImageBuffer image = test::AllocateImage(width, height);
    for (int32_t y = 0; y < height; ++y) {
        std::fill(image.row(y), image.row(y) + image.stride(), uint8_t{0});
        for (int32_t x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) image.row(y)[3 * x + c] = Noise(x, y, c);
    }
    return image;
}

// Maps that move by whole pixels copy bytes: output pixel (X, Y) is the source's pixel where the
// map puts it, rows above the first repeating the first. The table covers the ways the output
// rows can lie over the rows still to be read: reads ahead, reads behind (the rows written over
// must be held first), reads along a slant and reads every other row.
TEST(InPlaceWarp, WholePixelMapsCopyThePixelsTheyName) {
    const struct Case {
        const char* what;
        int32_t width, height;
        ops::AffineMap map;
        int32_t outWidth, outHeight;
    } cases[] = {
        {"unchanged", 37, 300, {1, 0, 0, 0, 1, 0}, 37, 300},
        {"ahead", 41, 700, {1, 0, 3, 0, 1, 5}, 38, 695},
        {"behind", 40, 700, {1, 0, 0, 0, 1, -30}, 40, 700},
        {"behind, narrower", 45, 600, {1, 0, 4, 0, 1, -70}, 41, 600},
        {"slant", 40, 700, {1, 0, 1, 1, 1, 2}, 39, 659},
        {"slant up", 40, 700, {1, 0, 0, -1, 1, 45}, 40, 655},
        {"every other row", 30, 701, {1, 0, 0, 0, 2, 1}, 30, 350},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        image::ImageBuffer image = NoiseImage(c.width, c.height);
        ops::InPlaceWarp warp(image, c.map, c.outWidth, c.outHeight);
        std::string error;
        ASSERT_TRUE(warp.Reserve(error)) << error;
        warp.Run();
        ASSERT_EQ(image.width, c.outWidth);
        ASSERT_EQ(image.height, c.outHeight);
        int wrong = 0, padding = 0;
        for (int32_t y = 0; y < c.outHeight; ++y) {
            for (int32_t x = 0; x < c.outWidth; ++x) {
                const int sx = static_cast<int>(c.map[0] * x + c.map[1] * y + c.map[2]);
                const int sy = std::max(0, static_cast<int>(c.map[3] * x + c.map[4] * y + c.map[5]));
                for (int k = 0; k < 3; ++k) wrong += image.row(y)[3 * x + k] != Noise(sx, sy, k);
            }
            for (int64_t j = 3 * int64_t{c.outWidth}; j < image.stride(); ++j) padding += image.row(y)[j] != 0;
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(padding, 0);
    }
}

// Between pixels the cubic reproduces a straight ramp exactly, across and down.
TEST(InPlaceWarp, HalfPixelPlacesLieOnARamp) {
    const struct {
        const char* what;
        bool across;
        ops::AffineMap map;
    } cases[] = {{"across", true, {1, 0, 1.5, 0, 1, 0}}, {"down", false, {1, 0, 0, 0, 1, 1.5}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        constexpr int32_t w = 60, h = 80;
        image::ImageBuffer image = test::AllocateImage(w, h);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                for (int k = 0; k < 3; ++k)
                    image.row(y)[3 * x + k] = static_cast<uint8_t>(10 + 2 * (c.across ? x : y) + k);
        const int32_t outW = c.across ? w - 3 : w, outH = c.across ? h : h - 3;
        ops::InPlaceWarp warp(image, c.map, outW, outH);
        std::string error;
        ASSERT_TRUE(warp.Reserve(error)) << error;
        warp.Run();
        int wrong = 0;
        for (int32_t y = 0; y < outH; ++y)
            for (int32_t x = 0; x < outW; ++x)
                for (int k = 0; k < 3; ++k) wrong += image.row(y)[3 * x + k] != 10 + 2 * (c.across ? x : y) + 3 + k;
        EXPECT_EQ(wrong, 0);
    }
}

TEST(InPlaceWarp, RefusesWhatDoesNotFitTheImage) {
    const struct {
        const char* what;
        ops::AffineMap map;
        int32_t outWidth, outHeight;
    } cases[] = {
        {"rows backwards", {1, 0, 0, 0, -1, 99}, 20, 20},
        {"wider", {1, 0, 0, 0, 1, 0}, 21, 20},
        {"taller", {1, 0, 0, 0, 1, 0}, 20, 21},
        {"empty", {1, 0, 0, 0, 1, 0}, 0, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        image::ImageBuffer image = NoiseImage(20, 20);
        ops::InPlaceWarp warp(image, c.map, c.outWidth, c.outHeight);
        std::string error;
        EXPECT_FALSE(warp.Reserve(error));
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
}  // namespace vx
