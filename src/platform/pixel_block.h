#pragma once
// The one allocation path for pixel blocks. Every reader, writer and row routine gets its block
// here, so the size limit and an allocation failure are one code path each.
#include <cstddef>
#include <cstdint>

namespace vx::platform {

// Largest block any format accepts: the byte count must fit a signed 32-bit integer.
inline constexpr int64_t kMaxPixelBlockBytes = INT32_MAX;

class PixelBlock {
public:
    PixelBlock() = default;
    ~PixelBlock() { reset(); }
    PixelBlock(PixelBlock&& other) noexcept;
    PixelBlock& operator=(PixelBlock&& other) noexcept;
    PixelBlock(const PixelBlock&) = delete;
    PixelBlock& operator=(const PixelBlock&) = delete;

    // Returns an empty block when bytes is negative, above kMaxPixelBlockBytes, or the memory
    // cannot be had. A block of 0 bytes is valid (an image with no rows or no columns).
    // The content of a new block is undefined.
    static PixelBlock Allocate(int64_t bytes);
    // A block of 0 bytes that is not empty (stands for pixels nobody reads); the test hooks
    // leave it alone.
    static PixelBlock NoBytes();

    uint8_t* data() { return m_data; }
    const uint8_t* data() const { return m_data; }
    size_t size() const { return m_size; }
    explicit operator bool() const { return m_data != nullptr; }
    void reset();

private:
    uint8_t* m_data = nullptr;
    size_t m_size = 0;
    size_t m_mapped = 0;  // bytes mapped with mmap, 0 for heap blocks
};

// Large blocks given back are kept for the blocks asked for after them (the smallest kept one
// that is large enough, cut to the size asked for), so that the jobs of a run reuse their pages;
// the memory kept is bounded, and ReleaseKeptPixelBlocks gives all of it back (the end of a run).
void ReleaseKeptPixelBlocks();
// Turns the keeping on (the default) or off (everything kept is given back at once).
void KeepPixelBlocksForReuse(bool keep);
// The bytes kept now.
size_t KeptPixelBlockBytes();

// Test hook: the n-th allocation from now (1 = the next) fails; 0 turns it off.
void FailPixelAllocationForTest(int n);
// Test hook: every new block is filled with byte (0 to 255), so that bytes nobody sets show;
// -1 turns it off.
void FillNewPixelBlocksForTest(int byte);

}  // namespace vx::platform
