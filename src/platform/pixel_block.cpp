#include "platform/pixel_block.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/process.h"

namespace vx::platform {
namespace {
std::atomic<int> g_failCountdown{0};  // jobs allocate on worker threads too
std::atomic<int> g_fillByte{-1};
// Large blocks come straight from the kernel, with transparent huge pages asked for, which cuts
// the page faults of a multi-megabyte image by a factor of 512.
constexpr size_t kMapThreshold = size_t{4} << 20;
constexpr size_t kHugePage = size_t{2} << 20;

// Mappings given back by the blocks of one job, kept for the next: a run of many jobs of one
// size then faults its pages in once, not for every job. At most kMostKept mappings and a
// bounded number of bytes are kept; the oldest go first.
struct Kept {
    uint8_t* data;
    size_t bytes;
};
constexpr size_t kMostKept = 12;
std::mutex g_keptMutex;
std::vector<Kept> g_kept;  // oldest first
size_t g_keptBytes = 0;
std::atomic<bool> g_keeping{true};

// A quarter of the memory available at the first use, between 256 MiB and 1 GiB.
size_t MostKeptBytes() {
    static const size_t most = [] {
        const int64_t quarter = AvailableMemoryBytes() / 4;
        return static_cast<size_t>(std::clamp<int64_t>(quarter, int64_t{256} << 20, int64_t{1} << 30));
    }();
    return most;
}

// The smallest kept mapping of at least bytes, cut down to bytes (the rest goes back to the
// system); nullptr when none is that large.
uint8_t* TakeKept(size_t bytes) {
    Kept found{nullptr, 0};
    {
        const std::lock_guard<std::mutex> lock(g_keptMutex);
        auto best = g_kept.end();
        for (auto it = g_kept.begin(); it != g_kept.end(); ++it)
            if (it->bytes >= bytes && (best == g_kept.end() || it->bytes < best->bytes)) best = it;
        if (best == g_kept.end()) return nullptr;
        found = *best;
        g_kept.erase(best);
        g_keptBytes -= found.bytes;
    }
    if (found.bytes > bytes) munmap(found.data + bytes, found.bytes - bytes);
    return found.data;
}

// Keeps a mapping for a later block, or gives it back when keeping is off.
void GiveBack(uint8_t* data, size_t bytes) {
    std::vector<Kept> dropped;
    if (g_keeping.load(std::memory_order_relaxed)) {
        const std::lock_guard<std::mutex> lock(g_keptMutex);
        g_kept.push_back({data, bytes});
        g_keptBytes += bytes;
        while (g_kept.size() > kMostKept || g_keptBytes > MostKeptBytes()) {
            dropped.push_back(g_kept.front());
            g_keptBytes -= g_kept.front().bytes;
            g_kept.erase(g_kept.begin());
        }
    } else {
        dropped.push_back({data, bytes});
    }
    for (const Kept& k : dropped) munmap(k.data, k.bytes);
}
}  // namespace

void ReleaseKeptPixelBlocks() {
    std::vector<Kept> dropped;
    {
        const std::lock_guard<std::mutex> lock(g_keptMutex);
        dropped.swap(g_kept);
        g_keptBytes = 0;
    }
    for (const Kept& k : dropped) munmap(k.data, k.bytes);
}

void KeepPixelBlocksForReuse(bool keep) {
    g_keeping = keep;
    if (!keep) ReleaseKeptPixelBlocks();
}

size_t KeptPixelBlockBytes() {
    const std::lock_guard<std::mutex> lock(g_keptMutex);
    return g_keptBytes;
}

void FailPixelAllocationForTest(int n) { g_failCountdown = n; }
void FillNewPixelBlocksForTest(int byte) { g_fillByte = byte; }

PixelBlock::PixelBlock(PixelBlock&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)),
      m_size(std::exchange(other.m_size, 0)),
      m_mapped(std::exchange(other.m_mapped, 0)) {}

PixelBlock& PixelBlock::operator=(PixelBlock&& other) noexcept {
    // Without this test, a self-move would release the block it is meant to keep.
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
        GiveBack(m_data, m_mapped);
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
        void* p = TakeKept(mapped);
        if (!p) {
            p = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p == MAP_FAILED) return block;
            madvise(p, mapped, MADV_HUGEPAGE);
        }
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
