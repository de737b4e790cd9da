#include "image/exif/jpeg_head.h"

#include <cstring>

#include "image/exif/exif_reader.h"

namespace vx::image::exif {
namespace {

constexpr uint8_t kSoi = 0xD8, kEoi = 0xD9, kSos = 0xDA, kApp0 = 0xE0, kApp1 = 0xE1, kApp2 = 0xE2;

uint32_t Big16(const uint8_t* p) { return uint32_t{p[0]} << 8 | p[1]; }

// SOF0 to SOF15 but DHT (0xC4), JPG (0xC8) and DAC (0xCC).
bool IsFrameHeader(uint8_t marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

}  // namespace

bool ReadJpegHead(std::span<const uint8_t> jpeg, JpegHead& head, std::string& why) {
    head = JpegHead{};
    const size_t n = jpeg.size();
    if (n < 2 || jpeg[0] != 0xFF || jpeg[1] != kSoi) {
        why = "it does not start with a JPEG picture's SOI marker";
        return false;
    }
    size_t at = 2;
    while (at + 2 <= n) {
        if (jpeg[at] != 0xFF) {
            why = "a byte other than a marker lies at byte " + std::to_string(at) + " of its head";
            return false;
        }
        const uint8_t marker = jpeg[at + 1];
        if (marker == 0xFF) {  // a fill byte
            ++at;
            continue;
        }
        if (marker == kSos) {
            head.dataStart = at;
            return true;
        }
        if (marker == kEoi || marker == kSoi) {
            why = "its head ends without image data";
            return false;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // markers without a length
            at += 2;
            continue;
        }
        if (at + 4 > n) break;
        const size_t length = Big16(&jpeg[at + 2]);
        if (length < 2 || at + 2 + length > n) {
            why = "a segment at byte " + std::to_string(at) + " runs past the picture";
            return false;
        }
        const HeadSegment segment{.marker = marker, .start = at, .payload = at + 4, .size = length - 2};
        if (IsFrameHeader(marker) && segment.size >= 6 && head.width == 0) {
            const uint8_t* p = &jpeg[segment.payload];
            head.height = Big16(p + 1);
            head.width = Big16(p + 3);
            head.components = p[5];
        }
        head.segments.push_back(segment);
        at = segment.end();
    }
    why = "the picture ends before its image data";
    return false;
}

bool PayloadStartsWith(std::span<const uint8_t> jpeg, const HeadSegment& segment, std::string_view id) {
    return segment.size >= id.size() && segment.payload + id.size() <= jpeg.size() &&
           std::memcmp(&jpeg[segment.payload], id.data(), id.size()) == 0;
}

bool ReplacedOnOutput(std::span<const uint8_t> jpeg, const HeadSegment& segment) {
    using namespace std::string_view_literals;
    switch (segment.marker) {
        case kApp0: return PayloadStartsWith(jpeg, segment, "JFIF\0"sv) || PayloadStartsWith(jpeg, segment, "JFXX\0"sv);
        case kApp1: return PayloadStartsWith(jpeg, segment, kExifId);
        case kApp2: return PayloadStartsWith(jpeg, segment, "MPF\0"sv);
        default: return false;
    }
}

bool MakeSegment(uint8_t marker, std::span<const uint8_t> payload, std::vector<uint8_t>& out) {
    if (payload.size() > kMaxSegmentPayload) return false;
    const size_t length = payload.size() + 2;
    out.clear();
    out.reserve(payload.size() + 4);
    out.push_back(0xFF);
    out.push_back(marker);
    out.push_back(static_cast<uint8_t>(length >> 8));
    out.push_back(static_cast<uint8_t>(length));
    out.insert(out.end(), payload.begin(), payload.end());
    return true;
}

void ByteSplice::Add(std::vector<uint8_t> owned) {
    if (owned.empty()) return;
    m_owned.push_back(std::move(owned));
    Add(std::span<const uint8_t>(m_owned.back()));
}

void ByteSplice::Add(std::span<const uint8_t> slice) {
    if (slice.empty()) return;
    // A slice that goes on where the last one ended joins it.
    if (!m_pieces.empty() && m_pieces.back().data() + m_pieces.back().size() == slice.data())
        m_pieces.back() = std::span<const uint8_t>(m_pieces.back().data(), m_pieces.back().size() + slice.size());
    else
        m_pieces.push_back(slice);
    m_size += slice.size();
}

bool ByteSplice::WriteTo(const std::function<bool(std::span<const uint8_t>)>& sink) const {
    for (const std::span<const uint8_t>& piece : m_pieces)
        if (!sink(piece)) return false;
    return true;
}

std::vector<uint8_t> ByteSplice::Join() const {
    std::vector<uint8_t> all;
    all.reserve(static_cast<size_t>(m_size));
    for (const std::span<const uint8_t>& piece : m_pieces) all.insert(all.end(), piece.begin(), piece.end());
    return all;
}

void SpliceHead(std::span<const uint8_t> jpeg, const JpegHead& head, std::vector<std::vector<uint8_t>> segments,
                const std::function<bool(const HeadSegment&)>& drop, ByteSplice& out) {
    out.Add(jpeg.first(2));
    for (std::vector<uint8_t>& segment : segments) out.Add(std::move(segment));
    size_t keptFrom = 2;  // the picture's bytes from here on are kept up to the next dropped segment
    for (const HeadSegment& segment : head.segments) {
        if (!drop(segment)) continue;
        out.Add(jpeg.subspan(keptFrom, segment.start - keptFrom));
        keptFrom = segment.end();
    }
    out.Add(jpeg.subspan(keptFrom));
}

}  // namespace vx::image::exif
