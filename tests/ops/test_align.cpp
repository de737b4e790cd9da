#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "image/image_buffer.h"
#include "ops/align/pair_alignment.h"
#include "ops/thread_budget.h"
#include "platform/pixel_block.h"
#include "support/stereo_texture.h"

namespace vx {
namespace {

using ops::AlignOutcome;
using ops::AlignResult;
using test::PairErrors;
using test::SceneSetup;

bool SameImage(const image::ImageBuffer& a, const image::ImageBuffer& b) {
    return a.width == b.width && a.height == b.height &&
           std::memcmp(a.pixels.data(), b.pixels.data(), static_cast<size_t>(a.stride() * a.height)) == 0;
}

image::ImageBuffer Copy(const image::ImageBuffer& image) {
    image::ImageBuffer copy = image::ImageBuffer::Allocate(image.width, image.height);
    std::memcpy(copy.pixels.data(), image.pixels.data(), static_cast<size_t>(image.stride() * image.height));
    return copy;
}

// The eye's outermost rows and columns hold no pixel that the resampling left black, and every
// row's padding is zero.
void ExpectFilledToTheEdges(const image::ImageBuffer& eye) {
    int black = 0;
    const auto check = [&](int32_t x, int32_t y) {
        const uint8_t* p = eye.row(y) + 3 * x;
        black += std::max({p[0], p[1], p[2]}) < 10;
    };
    for (int32_t x = 0; x < eye.width; ++x) check(x, 0), check(x, eye.height - 1);
    for (int32_t y = 0; y < eye.height; ++y) check(0, y), check(eye.width - 1, y);
    EXPECT_EQ(black, 0);
    int padding = 0;
    for (int32_t y = 0; y < eye.height; ++y)
        for (int64_t j = 3 * int64_t{eye.width}; j < eye.stride(); ++j) padding += eye.row(y)[j] != 0;
    EXPECT_EQ(padding, 0);
}

// The quality table: each pair is drawn from one scene with known errors and a horizontal
// disparity (for some, shapes at a spread of depths); after alignment the measured errors are
// the ones drawn, the median vertical disparity of matched features is at most 0.3 px, the
// disparity is where it was, and the eyes are cropped to their common area and no further.
TEST(PairAlignment, TakesOutVerticalOffsetRotationAndScale) {
    const struct Case {
        PairErrors errors;
        double disparity;
        double depth;
        int featureSide;
    } cases[] = {
        {{2, 0, 1}, 8, 0, ops::kAlignFeatureSide},
        {{-15.5, 0, 1}, 12, 0, ops::kAlignFeatureSide},
        {{40, 0, 1}, -6, 0, ops::kAlignFeatureSide},
        {{-40, 0, 1}, 20, 0, ops::kAlignFeatureSide},
        {{0, 1, 1}, 10, 0, ops::kAlignFeatureSide},
        {{0, -3, 1}, 10, 0, ops::kAlignFeatureSide},
        {{0, 3, 1}, -14, 0, ops::kAlignFeatureSide},
        {{0, 0, 1.02}, 10, 0, ops::kAlignFeatureSide},
        {{0, 0, 0.98}, 10, 0, ops::kAlignFeatureSide},
        {{25, 2, 1.01}, 15, 0, ops::kAlignFeatureSide},
        {{-40, -3, 0.98}, 20, 0, ops::kAlignFeatureSide},
        {{7.3, -0.4, 1.004}, 6, 0, ops::kAlignFeatureSide},
        // Shapes at depths from 4 to 20 px of disparity: no single shift lines them up.
        {{5, 1.5, 1.005}, 4, 16, ops::kAlignFeatureSide},
        {{-30, -2.5, 0.985}, -10, 24, ops::kAlignFeatureSide},
        // Features found on a copy reduced to half the size.
        {{12, -2, 1.015}, 10, 0, 360},
        {{-33, 2.8, 0.99}, 4, 12, 360},
    };
    int seed = 0;
    for (const Case& c : cases) {
        const SceneSetup scene{.seed = static_cast<uint32_t>(100 + seed++), .disparity = c.disparity, .depth = c.depth};
        SCOPED_TRACE(testing::Message() << "offset " << c.errors.offset << ", " << c.errors.degrees
                                        << " degrees, scale " << c.errors.scale << ", disparity " << c.disparity
                                        << " + " << c.depth << ", features at " << c.featureSide);
        test::StereoPair pair = test::RenderPair(scene, c.errors);
        const ops::AlignOptions options{.featureSide = c.featureSide};
        const AlignResult result = ops::AlignPair(pair.image1, pair.image2, options);
        ASSERT_EQ(result.outcome, AlignOutcome::kAligned) << result.matches;
        EXPECT_TRUE(result.corrected);
        EXPECT_NEAR(result.verticalOffset, c.errors.offset, 0.15);
        EXPECT_NEAR(result.rotation, c.errors.degrees, 0.03);
        EXPECT_NEAR(result.scale, c.errors.scale, 0.0008);

        const ops::PairDisparity after = ops::MeasurePairDisparity(pair.image1, pair.image2);
        EXPECT_GE(after.matches, ops::kMinAlignMatches);
        EXPECT_LE(after.medianVertical, 0.3);
        EXPECT_GE(after.medianHorizontal, c.disparity - 0.5);
        EXPECT_LE(after.medianHorizontal, c.disparity + c.depth + 0.5);

        // Both eyes one size, no larger than the area both still cover needs: a turn costs each
        // side about the other side times its sine, a scaling its share, an offset its rows.
        const double turn = std::abs(std::sin(c.errors.degrees * M_PI / 180));
        const double grow = std::abs(c.errors.scale - 1);
        EXPECT_EQ(pair.image1.width, result.width);
        EXPECT_EQ(pair.image1.height, result.height);
        EXPECT_EQ(pair.image2.width, result.width);
        EXPECT_EQ(pair.image2.height, result.height);
        EXPECT_GE(result.width, scene.width - (scene.height * turn + scene.width * grow + 4));
        EXPECT_GE(result.height,
                  scene.height - (std::abs(c.errors.offset) + scene.width * turn + scene.height * grow + 4));
        ExpectFilledToTheEdges(pair.image1);
        ExpectFilledToTheEdges(pair.image2);
    }
}

// The measure itself, on pairs whose only error is a known vertical offset.
TEST(PairAlignment, MeasuresTheDisparitiesOfAPair) {
    const struct {
        double offset;
        double disparity;
    } cases[] = {{0, 0}, {0.25, 6}, {-1.5, -9}, {4, 15.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset << ", disparity " << c.disparity);
        const test::StereoPair pair = test::RenderPair({.seed = 7, .disparity = c.disparity}, {c.offset, 0, 1});
        const ops::PairDisparity measured = ops::MeasurePairDisparity(pair.image1, pair.image2);
        EXPECT_GE(measured.matches, 100);
        EXPECT_NEAR(measured.medianVertical, std::abs(c.offset), 0.06);
        EXPECT_NEAR(measured.medianHorizontal, c.disparity, 0.1);
    }
}

// Eyes one row apart in height (as a compose job takes them) come out one size, and the
// result does not depend on how many threads the job may use.
TEST(PairAlignment, SameResultForEyesOfTwoHeightsWithAnyThreads) {
    const int budget = ops::JobThreadBudget();
    image::ImageBuffer eyes[2][2];
    for (int run = 0; run < 2; ++run) {
        ops::SetJobThreadBudget(run == 0 ? 1 : 4);
        test::StereoPair pair = test::RenderPair({.seed = 21}, {9.5, -1.2, 1.006});
        pair.image2.height -= 1;
        const AlignResult result = ops::AlignPair(pair.image1, pair.image2);
        ASSERT_EQ(result.outcome, AlignOutcome::kAligned);
        EXPECT_EQ(pair.image2.width, pair.image1.width);
        EXPECT_EQ(pair.image2.height, pair.image1.height);
        EXPECT_LE(ops::MeasurePairDisparity(pair.image1, pair.image2).medianVertical, 0.3);
        eyes[run][0] = std::move(pair.image1);
        eyes[run][1] = std::move(pair.image2);
    }
    ops::SetJobThreadBudget(budget);
    EXPECT_TRUE(SameImage(eyes[0][0], eyes[1][0]));
    EXPECT_TRUE(SameImage(eyes[0][1], eyes[1][1]));
}

// A pair needing no correction keeps its bytes: identical frames, and a level pair whose eyes
// differ only by their horizontal disparity.
TEST(PairAlignment, LevelPairsComeOutUnchanged) {
    const SceneSetup scene{.seed = 3, .disparity = 7.5};
    test::StereoPair pairs[] = {test::IdenticalPair(scene), test::RenderPair(scene, {})};
    for (test::StereoPair& pair : pairs) {
        const image::ImageBuffer before1 = Copy(pair.image1), before2 = Copy(pair.image2);
        const AlignResult result = ops::AlignPair(pair.image1, pair.image2);
        ASSERT_EQ(result.outcome, AlignOutcome::kAligned);
        EXPECT_FALSE(result.corrected);
        EXPECT_TRUE(SameImage(pair.image1, before1));
        EXPECT_TRUE(SameImage(pair.image2, before2));
        EXPECT_EQ(ops::AlignedMessage(result),
                  "Aligned: 0.0 px vertical, 0.0\xC2\xB0, scale 1.000, cropped to 720 x 540");
    }
}

// Frames with nothing to match, or nothing in common, are refused with the count of matching
// features and left as they were.
TEST(PairAlignment, RefusesPairsWithTooFewMatchingFeatures) {
    test::StereoPair flat = test::FlatPair(640, 480);
    test::StereoPair unrelated{test::RenderPair({.seed = 11}, {}).image1, test::RenderPair({.seed = 12}, {}).image2};
    test::StereoPair tiny = test::FlatPair(1, 1);
    test::StereoPair empty;
    struct {
        const char* what;
        test::StereoPair* pair;
    } cases[] = {{"flat", &flat}, {"unrelated", &unrelated}, {"one pixel", &tiny}, {"no pixels", &empty}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bool pixels = static_cast<bool>(c.pair->image1.pixels);
        const image::ImageBuffer before1 = pixels ? Copy(c.pair->image1) : image::ImageBuffer{};
        const image::ImageBuffer before2 = pixels ? Copy(c.pair->image2) : image::ImageBuffer{};
        const AlignResult result = ops::AlignPair(c.pair->image1, c.pair->image2);
        EXPECT_EQ(result.outcome, AlignOutcome::kTooFewMatches);
        EXPECT_LT(result.matches, ops::kMinAlignMatches);
        EXPECT_EQ(ops::AlignFailureMessage("PAIR.MPO", result),
                  "'PAIR.MPO': could not align (" + std::to_string(result.matches) + " matching features)");
        if (pixels) {
            EXPECT_TRUE(SameImage(c.pair->image1, before1));
            EXPECT_TRUE(SameImage(c.pair->image2, before2));
        }
    }
    const AlignResult none = ops::AlignPair(flat.image1, flat.image2);
    EXPECT_EQ(none.matches, 0);
}

// Without memory for the resampling the pair is refused before either eye is touched.
TEST(PairAlignment, ReportsAFailedAllocationWithTheEyesUntouched) {
    test::StereoPair pair = test::RenderPair({.seed = 5}, {6, 1, 1});
    const image::ImageBuffer before1 = Copy(pair.image1), before2 = Copy(pair.image2);
    platform::FailPixelAllocationForTest(2);
    const AlignResult result = ops::AlignPair(pair.image1, pair.image2);
    platform::FailPixelAllocationForTest(0);
    EXPECT_EQ(result.outcome, AlignOutcome::kFailed);
    EXPECT_FALSE(result.corrected);
    EXPECT_NE(ops::AlignFailureMessage("PAIR.MPO", result).find("'PAIR.MPO': could not align: memory allocation error"),
              std::string::npos);
    EXPECT_TRUE(SameImage(pair.image1, before1));
    EXPECT_TRUE(SameImage(pair.image2, before2));
}

TEST(PairAlignment, MessageTexts) {
    const auto aligned = [](double offset, double degrees, double scale, int32_t w, int32_t h) {
        AlignResult r;
        r.outcome = AlignOutcome::kAligned;
        r.verticalOffset = offset, r.rotation = degrees, r.scale = scale, r.width = w, r.height = h;
        return ops::AlignedMessage(r);
    };
    EXPECT_EQ(aligned(2.04, 0.31, 1.0021, 3980, 2961),
              "Aligned: 2.0 px vertical, 0.3\xC2\xB0, scale 1.002, cropped to 3980 x 2961");
    EXPECT_EQ(aligned(-12.96, -2.26, 0.98, 700, 500),
              "Aligned: -13.0 px vertical, -2.3\xC2\xB0, scale 0.980, cropped to 700 x 500");
    EXPECT_EQ(aligned(-0.04, -0.01, 0.99999, 8, 6),
              "Aligned: 0.0 px vertical, 0.0\xC2\xB0, scale 1.000, cropped to 8 x 6");
    AlignResult few;
    few.outcome = AlignOutcome::kTooFewMatches;
    few.matches = 7;
    EXPECT_EQ(ops::AlignFailureMessage("/PICS/A.MPO", few), "'/PICS/A.MPO': could not align (7 matching features)");
}

}  // namespace
}  // namespace vx
