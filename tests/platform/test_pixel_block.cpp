#include "platform/pixel_block.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace vx::platform {
namespace {

constexpr int64_t kMiB = int64_t{1} << 20;

// Starts and ends with nothing kept.
struct KeptBlocks : ::testing::Test {
    void SetUp() override { ReleaseKeptPixelBlocks(); }
    void TearDown() override {
        KeepPixelBlocksForReuse(true);
        ReleaseKeptPixelBlocks();
    }
};

// A large block given back serves the next one of its size or smaller, cut down to it; a larger
// one, or one below the mapping threshold, gets memory of its own.
TEST_F(KeptBlocks, ReusedForTheNextBlockThatFits) {
    PixelBlock first = PixelBlock::Allocate(16 * kMiB);
    ASSERT_TRUE(first);
    uint8_t* const at = first.data();
    first.reset();
    EXPECT_EQ(KeptPixelBlockBytes(), static_cast<size_t>(16 * kMiB));

    PixelBlock larger = PixelBlock::Allocate(20 * kMiB);
    EXPECT_NE(larger.data(), at);
    PixelBlock small = PixelBlock::Allocate(100);
    EXPECT_NE(small.data(), at);
    EXPECT_EQ(KeptPixelBlockBytes(), static_cast<size_t>(16 * kMiB));

    PixelBlock smaller = PixelBlock::Allocate(6 * kMiB + 5);
    EXPECT_EQ(smaller.data(), at);
    EXPECT_EQ(smaller.size(), static_cast<size_t>(6 * kMiB + 5));
    EXPECT_EQ(KeptPixelBlockBytes(), 0u);
    std::memset(smaller.data(), 0xAB, smaller.size());  // every byte of it is there
    smaller.reset();
    // Cut down: only what the smaller block took is kept (rounded to 2 MiB).
    EXPECT_EQ(KeptPixelBlockBytes(), static_cast<size_t>(8 * kMiB));
}

// The bytes kept are bounded, and all of them go at the end of a run or when keeping stops.
TEST_F(KeptBlocks, BoundedAndGivenBack) {
    {
        std::vector<PixelBlock> blocks;
        for (int k = 0; k < 40; ++k) blocks.push_back(PixelBlock::Allocate(4 * kMiB));
    }
    EXPECT_GT(KeptPixelBlockBytes(), 0u);
    EXPECT_LE(KeptPixelBlockBytes(), static_cast<size_t>(12 * 4 * kMiB));
    ReleaseKeptPixelBlocks();
    EXPECT_EQ(KeptPixelBlockBytes(), 0u);

    PixelBlock::Allocate(8 * kMiB).reset();
    KeepPixelBlocksForReuse(false);
    EXPECT_EQ(KeptPixelBlockBytes(), 0u);
    PixelBlock::Allocate(8 * kMiB).reset();
    EXPECT_EQ(KeptPixelBlockBytes(), 0u);
}

// A reused block is filled by the test hook as a new one is, so that bytes nobody sets show.
TEST_F(KeptBlocks, ReusedBlocksAreFilledLikeNewOnes) {
    PixelBlock block = PixelBlock::Allocate(5 * kMiB);
    std::memset(block.data(), 1, block.size());
    block.reset();
    FillNewPixelBlocksForTest(0x5A);
    block = PixelBlock::Allocate(5 * kMiB);
    FillNewPixelBlocksForTest(-1);
    EXPECT_EQ(block.data()[0], 0x5A);
    EXPECT_EQ(block.data()[block.size() - 1], 0x5A);
}

// The jobs of a run take and give back blocks on several threads at once: no block is ever
// given to two of them.
TEST_F(KeptBlocks, NoBlockSharedBetweenThreads) {
    std::vector<std::thread> threads;
    std::vector<int> faults(6, 0);
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([t, &faults] {
            for (int round = 0; round < 20; ++round) {
                PixelBlock block = PixelBlock::Allocate((4 + (t + round) % 5) * kMiB);
                if (!block) continue;
                const uint8_t tag = static_cast<uint8_t>(t + 1);
                for (size_t at = 0; at < block.size(); at += 4096) block.data()[at] = tag;
                std::this_thread::yield();
                for (size_t at = 0; at < block.size(); at += 4096) faults[t] += block.data()[at] != tag;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(faults, std::vector<int>(6, 0));
}

}  // namespace
}  // namespace vx::platform
