#include "image/tga/tga_decode.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "image/channel_widening.h"
#include "image/image_buffer.h"
#include "image/little_endian.h"

namespace vx::image::tga {
namespace {

void FillPixelsDoubling(uint8_t* out, const uint8_t* px, int64_t count) {
    out[0] = px[0];
    out[1] = px[1];
    out[2] = px[2];
    const size_t total = static_cast<size_t>(count) * 3;
    size_t filled = 3;
    while (filled < total) {
        const size_t n = std::min(filled, total - filled);
        std::memcpy(out + filled, out, n);
        filled += n;
    }
}

// Writes count copies of the 3-byte pixel px from out on: short runs by hand, long ones by
// copying what is already written.
inline void FillPixels(uint8_t* out, const uint8_t* px, int64_t count) {
    if (count > 16) return FillPixelsDoubling(out, px, count);
    const uint8_t b = px[0], g = px[1], r = px[2];
    for (int64_t i = 0; i < count; ++i, out += 3) {
        out[0] = b;
        out[1] = g;
        out[2] = r;
    }
}

constexpr std::array<uint8_t, 32> kWiden5 = [] {
    std::array<uint8_t, 32> t{};
    for (unsigned v = 0; v < 32; ++v) t[v] = WidenFiveBitsRounded(v);
    return t;
}();

// One row through the source span by span; convert(stored, out) makes one buffer pixel of a
// stored pixel of Bpp bytes.
template <int Bpp, class Convert>
void DecodeRow(PixelSource& source, int32_t width, uint8_t* row, const Convert& convert) {
    int32_t x = 0;
    while (x < width) {
        const Span span = source.Fetch(width - x);
        uint8_t* out = row + int64_t{3} * x;
        if (span.repeated) {
            uint8_t px[3];
            convert(span.data, px);
            FillPixels(out, px, span.count);
        } else {
            const uint8_t* in = span.data;
            for (int32_t i = 0; i < span.count; ++i, in += Bpp, out += 3) convert(in, out);
        }
        x += span.count;
    }
}

// Stored 24-bit pixels are already buffer pixels: whole spans are copied at once.
void DecodeRowAsStored(PixelSource& source, int32_t width, uint8_t* row) {
    int32_t x = 0;
    while (x < width) {
        const Span span = source.Fetch(width - x);
        uint8_t* out = row + int64_t{3} * x;
        if (span.repeated)
            FillPixels(out, span.data, span.count);
        else
            std::memcpy(out, span.data, size_t{3} * static_cast<size_t>(span.count));
        x += span.count;
    }
}

// Every row in file order, straight into its place in the block; once the data has ended, every
// pixel left is the same, so one decoded row is copied over the rest.
template <class RowDecoder>
bool DecodeRows(PixelSource& source, int32_t width, int32_t height, bool topDown, uint8_t* block,
                const RowDecoder& decodeRow) {
    const int64_t stride = RowStride(width);
    const size_t padding = static_cast<size_t>(stride - int64_t{3} * width);
    auto rowAt = [&](int32_t i) { return block + stride * (topDown ? i : height - 1 - i); };
    for (int32_t i = 0; i < height; ++i) {
        uint8_t* row = rowAt(i);
        decodeRow(row);
        std::memset(row + 3 * int64_t{width}, 0, padding);
        if (source.Ended() && i + 1 < height) {
            uint8_t* fill = rowAt(++i);
            decodeRow(fill);
            std::memset(fill + 3 * int64_t{width}, 0, padding);
            while (++i < height) std::memcpy(rowAt(i), fill, static_cast<size_t>(stride));
        }
    }
    return source.Ended();
}

}  // namespace

Span PixelSource::TakeStored(int32_t maxPixels) {
    const size_t bpp = static_cast<size_t>(m_bytesPerPixel);
    const size_t whole = m_reader.Fill(bpp) / bpp;
    if (!whole) return {m_pixel, 0, false};
    const int32_t n = static_cast<int32_t>(std::min<size_t>(whole, static_cast<size_t>(maxPixels)));
    const uint8_t* data = m_reader.Data();
    m_reader.Consume(static_cast<size_t>(n) * bpp);
    std::memcpy(m_pixel, data + static_cast<size_t>(n - 1) * bpp, bpp);
    return {data, n, false};
}

Span PixelSource::FetchStored(int32_t maxPixels) {
    if (!m_ended) {
        const Span span = TakeStored(maxPixels);
        if (span.count) return span;
        m_ended = true;  // a pixel cut short at the very end is dropped
    }
    return {m_pixel, maxPixels, true};
}

// Counts are taken before the packet's first pixel: m_repeatCount is the run's pixels still to
// come, m_literalCount the stored pixels still to be read.
Span PixelSource::FetchPacked(int32_t maxPixels) {
    for (;;) {
        if (m_ended) return {m_pixel, maxPixels, true};
        if (m_repeatCount > 0) {
            const int32_t n = std::min(m_repeatCount, maxPixels);
            m_repeatCount -= n;
            return {m_pixel, n, true};
        }
        if (m_literalCount > 0) {
            const Span span = TakeStored(std::min(m_literalCount, maxPixels));
            if (!span.count) {
                m_ended = true;
                continue;
            }
            m_literalCount -= span.count;
            return span;
        }
        // A new packet: its header byte and, for a run, the pixel that follows.
        const size_t bpp = static_cast<size_t>(m_bytesPerPixel);
        const size_t avail = m_reader.Fill(1 + bpp);
        if (avail == 0) {
            // The header counts as 0xFF and its pixel is not there: everything repeats from here.
            m_ended = true;
            continue;
        }
        const uint8_t* data = m_reader.Data();
        const int h = data[0];
        if (h & 0x80) {
            if (avail < 1 + bpp) {
                m_reader.Consume(1);
                m_ended = true;  // the run's pixel is cut short: dropped
                continue;
            }
            std::memcpy(m_pixel, data + 1, bpp);
            m_reader.Consume(1 + bpp);
            const int32_t n = std::min((h & 0x7F) + 1, maxPixels);
            m_repeatCount = (h & 0x7F) + 1 - n;
            return {m_pixel, n, true};
        }
        m_reader.Consume(1);
        m_literalCount = (h & 0x7F) + 1;
    }
}

bool DecodeImage(PixelSource& source, PixelKind kind, const Palette& palette, int32_t width, int32_t height,
                 bool topDown, uint8_t* block) {
    const auto rows = [&](const auto& decodeRow) {
        return DecodeRows(source, width, height, topDown, block, decodeRow);
    };
    switch (kind) {
        case PixelKind::Mapped:
            return rows([&](uint8_t* row) {
                DecodeRow<1>(source, width, row, [&palette](const uint8_t* in, uint8_t* out) {
                    const uint8_t* e = palette[in[0]];
                    out[0] = e[0];
                    out[1] = e[1];
                    out[2] = e[2];
                });
            });
        case PixelKind::Word16:
            return rows([&](uint8_t* row) {
                DecodeRow<2>(source, width, row, [](const uint8_t* in, uint8_t* out) {
                    const unsigned word = Le16(in);
                    out[0] = kWiden5[word & 0x1F];
                    out[1] = kWiden5[(word >> 5) & 0x1F];
                    out[2] = kWiden5[(word >> 10) & 0x1F];
                });
            });
        case PixelKind::Bytes24:
            return rows([&](uint8_t* row) { DecodeRowAsStored(source, width, row); });
        case PixelKind::Bytes32:
            return rows([&](uint8_t* row) {
                DecodeRow<4>(source, width, row, [](const uint8_t* in, uint8_t* out) {
                    out[0] = in[0];
                    out[1] = in[1];
                    out[2] = in[2];
                });
            });
        case PixelKind::Grey:
            return rows([&](uint8_t* row) {
                DecodeRow<1>(source, width, row,
                             [](const uint8_t* in, uint8_t* out) { out[0] = out[1] = out[2] = in[0]; });
            });
    }
    return source.Ended();
}

}  // namespace vx::image::tga
