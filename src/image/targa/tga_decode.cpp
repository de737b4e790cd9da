/*
 * Decodes Targa rows in two steps: a pixel source hands out spans of stored or repeated pixels,
 * and a row decoder converts them until the row is full. Both work on one TgaReadState, whose
 * packet counts, last pixel and end flag carry over between rows, so rows must be decoded in file
 * order. When the data runs out, the sources go on delivering the last pixel, so a row is always
 * filled.
 */
#include "image/targa/tga_decode.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "image/little_endian.h"

namespace vx::image {

// Needs a count of at least 1, as the first pixel is written unconditionally. Each copy doubles
// the filled part: 20 pixels grow as 3, 6, 12, 24, 48 and 60 bytes. Source and target never
// overlap, because n is at most filled.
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

// --- pixel sources ---

TgaSpan CTgaRawPixelSource::FetchSpan(int32_t maxPixels) {
    TgaReadState& s = m_state;
    if (!s.ended) {
        const size_t bpp = static_cast<size_t>(s.bytesPerPixel);
        // Asks for one pixel but counts all the whole ones buffered, so a span can be long while a
        // pixel split at the buffer's end is joined by the refill.
        const size_t whole = s.reader.Fill(bpp) / bpp;
        if (whole) {
            const int32_t n = static_cast<int32_t>(std::min<size_t>(whole, static_cast<size_t>(maxPixels)));
            const uint8_t* data = s.reader.Data();
            s.reader.Consume(static_cast<size_t>(n) * bpp);
            // Keeps the span's last pixel, the one to repeat if the data ends here. The span
            // itself points into the reader's buffer, which Consume leaves untouched.
            std::memcpy(s.pixel, data + static_cast<size_t>(n - 1) * bpp, bpp);
            return {data, n, false};
        }
        s.ended = true;  // a pixel cut short at the very end is dropped
    }
    return {s.pixel, maxPixels, true};
}

// Counts are taken before the packet's first pixel: repeatCount is the run's pixels still to
// come, literalCount the stored pixels still to be read.
TgaSpan CTgaRlePixelSource::FetchSpan(int32_t maxPixels) {
    // At most one of the two counts is above zero, since a new packet is read only when both are
    // used up. The end flag is tested first, so counts left over from a cut packet no longer
    // matter.
    TgaReadState& s = m_state;
    for (;;) {
        if (s.ended) return {s.pixel, maxPixels, true};
        if (s.repeatCount > 0) {
            const int32_t n = std::min(s.repeatCount, maxPixels);
            s.repeatCount -= n;
            return {s.pixel, n, true};
        }
        if (s.literalCount > 0) {
            const size_t bpp = static_cast<size_t>(s.bytesPerPixel);
            const size_t whole = s.reader.Fill(bpp) / bpp;
            if (!whole) {
                s.ended = true;
                continue;
            }
            const int32_t n = static_cast<int32_t>(
                std::min<size_t>(whole, static_cast<size_t>(std::min(s.literalCount, maxPixels))));
            const uint8_t* data = s.reader.Data();
            s.reader.Consume(static_cast<size_t>(n) * bpp);
            std::memcpy(s.pixel, data + static_cast<size_t>(n - 1) * bpp, bpp);
            s.literalCount -= n;
            return {data, n, false};
        }
        // A new packet: its header byte and, for a run, the pixel that follows.
        const size_t bpp = static_cast<size_t>(s.bytesPerPixel);
        // May return less than asked at the end of the file. A lone header byte is still enough
        // for a literal packet, whose pixels are fetched separately.
        const size_t avail = s.reader.Fill(1 + bpp);
        if (avail == 0) {
            // The header counts as 0xFF and its pixel is not there: everything repeats from here.
            s.ended = true;
            continue;
        }
        const uint8_t* data = s.reader.Data();
        const int h = data[0];
        if (h & 0x80) {
            if (avail < 1 + bpp) {
                s.reader.Consume(1);
                s.ended = true;  // the run's pixel is cut short: dropped
                continue;
            }
            std::memcpy(s.pixel, data + 1, bpp);
            s.reader.Consume(1 + bpp);
            // Header 0x83 means 4 pixels. With 3 left in the row, 3 are returned now and
            // repeatCount keeps 1 for the next row.
            const int32_t n = std::min((h & 0x7F) + 1, maxPixels);
            s.repeatCount = (h & 0x7F) + 1 - n;
            return {s.pixel, n, true};
        }
        s.reader.Consume(1);
        // Only the count is set; the next pass of the loop reads the pixels. Header 0x04 gives 5.
        s.literalCount = (h & 0x7F) + 1;
    }
}

// --- row decoders ---

namespace {

// Runs the row through the source span by span; convert(src, out) makes one buffer pixel.
template <int Bpp, typename Convert>
void DecodeSpans(TgaReadState& s, uint8_t* row, Convert convert) {
    // Bpp must equal the state's bytesPerPixel, as the source measures its spans by that. A span
    // holds between 1 pixel and the number asked for, so the loop always advances and never writes
    // past the row. A repeated pixel is converted once and then copied.
    const int32_t width = s.width;
    int32_t x = 0;
    while (x < width) {
        const TgaSpan span = s.source->FetchSpan(width - x);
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

// Computed at compile time, so each channel costs one lookup. 0 gives 0, 16 gives 132 and 31 gives
// 255.
constexpr std::array<uint8_t, 32> kWiden5 = [] {
    std::array<uint8_t, 32> t{};
    for (unsigned v = 0; v < 32; ++v) t[v] = Widen5(v);
    return t;
}();

}  // namespace

void CTgaMappedRowDecoder::DecodeRow(uint8_t* row) {
    const Palette& palette = m_state.palette;
    DecodeSpans<1>(m_state, row, [&palette](const uint8_t* in, uint8_t* out) {
        const uint8_t* e = palette[in[0]];
        out[0] = e[0];
        out[1] = e[1];
        out[2] = e[2];
    });
}

void CTga16RowDecoder::DecodeRow(uint8_t* row) {
    DecodeSpans<2>(m_state, row, [](const uint8_t* in, uint8_t* out) {
        // The word 0x7C00 has only bits 10 to 14 set, so it becomes 0, 0, 255.
        const unsigned word = Le16(in);
        out[0] = kWiden5[word & 0x1F];
        out[1] = kWiden5[(word >> 5) & 0x1F];
        out[2] = kWiden5[(word >> 10) & 0x1F];
    });
}

void CTga24RowDecoder::DecodeRow(uint8_t* row) {
    TgaReadState& s = m_state;
    // Four-byte pixels can't be copied as a block, because the fourth byte has to be left out of
    // each.
    if (s.bytesPerPixel == 4) {
        DecodeSpans<4>(s, row, [](const uint8_t* in, uint8_t* out) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
        });
        return;
    }
    // Stored pixels are already buffer pixels: whole spans are copied at once.
    const int32_t width = s.width;
    int32_t x = 0;
    while (x < width) {
        const TgaSpan span = s.source->FetchSpan(width - x);
        uint8_t* out = row + int64_t{3} * x;
        if (span.repeated)
            FillPixels(out, span.data, span.count);
        else
            std::memcpy(out, span.data, size_t{3} * static_cast<size_t>(span.count));
        x += span.count;
    }
}

void CTgaGrayRowDecoder::DecodeRow(uint8_t* row) {
    // A one-byte pixel is the grey value itself, so no palette is consulted.
    DecodeSpans<1>(m_state, row, [](const uint8_t* in, uint8_t* out) {
        out[0] = out[1] = out[2] = in[0];
    });
}

}  // namespace vx::image
