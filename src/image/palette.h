#pragma once
// The colour map of a colour-mapped image as its decoder uses it: 256 entries in buffer order
// (blue, green, red). Entries past the file's map are black, so every index byte has an entry
// and none reads past the map.
#include <algorithm>
#include <cstdint>

namespace vx::image {

class Palette {
public:
    static constexpr int kEntries = 256;

    Palette() = default;  // all black
    // count entries (clamped to 0..256) of entryBytes bytes each, every one starting with its
    // blue, green and red bytes (as BMP and Targa files store them).
    Palette(const uint8_t* entries, int count, int entryBytes) {
        const int n = std::clamp(count, 0, kEntries);
        for (int i = 0; i < n; ++i, entries += entryBytes) {
            m_bgr[i][0] = entries[0];
            m_bgr[i][1] = entries[1];
            m_bgr[i][2] = entries[2];
        }
    }
    const uint8_t* operator[](uint8_t index) const { return m_bgr[index]; }

private:
    uint8_t m_bgr[kEntries][3] = {};
};

}  // namespace vx::image
