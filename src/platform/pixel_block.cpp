#include "platform/pixel_block.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace vx::platform {
namespace {
std::atomic<int> g_failCountdown{0};  // jobs allocate on worker threads too
std::atomic<int> g_fillByte{-1};
// Large blocks come straight from the kernel, with transparent huge pages asked for, which cuts
// the page faults of a multi-megabyte image by a factor of 512.
constexpr size_t kMapThreshold = size_t{4} << 20;
constexpr size_t kHugePage = size_t{2} << 20;
}  // namespace

void FailPixelAllocationForTest(int n) { g_failCountdown = n; }
void FillNewPixelBlocksForTest(int byte) { g_fillByte = byte; }

PixelBlock::PixelBlock(PixelBlock&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)),
      m_size(std::exchange(other.m_size, 0)),
      m_mapped(std::exchange(other.m_mapped, 0)) {}

PixelBlock& PixelBlock::operator=(PixelBlock&& other) noexcept {
    if (this != &other) {
        reset();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_mapped = std::exchange(other.m_mapped, 0);
    }
    return *this;
}

void PixelBlock::reset() {
    if (m_mapped)
        munmap(m_data, m_mapped);
    else
        std::free(m_data);
    m_data = nullptr;
    m_size = 0;
    m_mapped = 0;
}

PixelBlock PixelBlock::NoBytes() {
    PixelBlock block;
    block.m_data = static_cast<uint8_t*>(std::malloc(1));
    return block;
}

PixelBlock PixelBlock::Allocate(int64_t bytes) {
    PixelBlock block;
    if (bytes < 0 || bytes > kMaxPixelBlockBytes) return block;
    if (g_failCountdown.load() > 0 && g_failCountdown.fetch_sub(1) == 1) return block;
    const size_t size = static_cast<size_t>(bytes);
    if (size >= kMapThreshold) {
        const size_t mapped = (size + kHugePage - 1) / kHugePage * kHugePage;
        void* p = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) return block;
        madvise(p, mapped, MADV_HUGEPAGE);
        block.m_data = static_cast<uint8_t*>(p);
        block.m_mapped = mapped;
    } else {
        block.m_data = static_cast<uint8_t*>(std::malloc(size ? size : 1));
        if (!block.m_data) return block;
    }
    block.m_size = size;
    if (const int fill = g_fillByte.load(std::memory_order_relaxed); fill >= 0) std::memset(block.m_data, fill, size);
    return block;
}

}  // namespace vx::platform
