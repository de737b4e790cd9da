#include "image/stereo/stereo_index.h"

#include <algorithm>
#include <cstring>

#include "image/jpeg/jpeg_file.h"

namespace vx::image::stereo {

using namespace jpeg;

namespace {

uint32_t Big16(const uint8_t* p) { return uint32_t{p[0]} << 8 | p[1]; }

// Reads the 16- and 32-bit values of the index in the byte order its header names.
struct Order {
    bool little;
    uint32_t U16(const uint8_t* p) const { return little ? uint32_t{p[1]} << 8 | p[0] : Big16(p); }
    uint32_t U32(const uint8_t* p) const {
        return little ? U16(p + 2) << 16 | U16(p) : U16(p) << 16 | U16(p + 2);
    }
};

}  // namespace

bool FindAppSegment(std::span<const uint8_t> head, uint8_t marker, std::string_view id, Segment& found,
                    bool* ranOut) {
    if (ranOut) *ranOut = false;
    if (head.size() < kMarkerBytes || head[0] != kMarkerPrefix || head[1] != kSoi) return false;
    size_t at = kMarkerBytes;
    while (at + kSegmentHeaderBytes <= head.size()) {
        if (head[at] != kMarkerPrefix) return false;
        const uint8_t code = head[at + 1];
        if (code == kMarkerPrefix) {  // fill byte before a marker
            ++at;
            continue;
        }
        if (code == kSos || code == kEoi) return false;  // the image data or the end: no more headers
        if (HasNoSegment(code)) {
            at += kMarkerBytes;
            continue;
        }
        const size_t length = Big16(&head[at + kMarkerBytes]);
        if (length < kLengthBytes) return false;
        const size_t payload = at + kSegmentHeaderBytes;
        const size_t size = length - kLengthBytes;
        if (code == marker && size >= id.size() && payload + id.size() > head.size()) break;
        if (code == marker && size >= id.size() && std::memcmp(&head[payload], id.data(), id.size()) == 0) {
            found.offset = payload;
            found.size = size;
            return true;
        }
        at = payload + size;
    }
    if (ranOut) *ranOut = true;
    return false;
}

std::span<const uint8_t> PayloadIn(std::span<const uint8_t> head, const Segment& segment, size_t skip) {
    const size_t from = std::min(head.size(), segment.offset + skip);
    const size_t to = std::min(head.size(), segment.offset + std::max(segment.size, skip));
    return head.subspan(from, to - from);
}

bool ParseMpIndex(std::span<const uint8_t> header, uint64_t headerOffset, uint64_t fileSize, MpIndex& index,
                  std::string& why) {
    const uint8_t* p = header.data();
    const size_t n = header.size();
    const std::string_view mark(reinterpret_cast<const char*>(p), std::min<size_t>(n, kMpLittleEndian.size()));
    if (n < kMpHeaderBytes || (mark != kMpLittleEndian && mark != kMpBigEndian)) {
        why = "its MP header has no byte order mark";
        return false;
    }
    const Order order{mark == kMpLittleEndian};
    const uint64_t ifd = order.U32(p + 4);
    if (ifd < kMpHeaderBytes || ifd + 2 > n) {
        why = "its MP index lies outside the MPF segment";
        return false;
    }
    const uint32_t tags = order.U16(p + ifd);
    if (ifd + 2 + uint64_t{tags} * kMpTagBytes > n) {
        why = "its MP index has more tags than the MPF segment holds";
        return false;
    }
    uint64_t count = 0, entryCount = 0, entryOffset = 0;
    bool haveCount = false, haveEntries = false;
    for (uint32_t t = 0; t < tags; ++t) {
        const uint8_t* tag = p + ifd + 2 + size_t{t} * kMpTagBytes;
        const uint32_t id = order.U16(tag);
        if (id == kTagNumberOfImages) {
            count = order.U32(tag + 8);
            haveCount = true;
        } else if (id == kTagMpEntry) {
            entryCount = order.U32(tag + 4);
            entryOffset = order.U32(tag + 8);
            haveEntries = true;
        }
    }
    if (!haveCount || !haveEntries) {
        why = haveCount ? "its MP index has no picture entries" : "its MP index does not say how many pictures it lists";
        return false;
    }
    if (count > kMaxMpPictures || entryCount != count * kMpEntryBytes) {
        why = "its MP index claims " + std::to_string(count) + " pictures in " + std::to_string(entryCount) +
              " bytes of entries";
        return false;
    }
    if (count < 2) {
        why = "its MP index lists " + std::to_string(count) + (count == 1 ? " picture" : " pictures") +
              ", not the two of a stereo pair";
        return false;
    }
    if (entryOffset + 2 * kMpEntryBytes > n) {
        why = "its MP entries lie outside the MPF segment";
        return false;
    }
    index.count = static_cast<uint32_t>(count);
    for (size_t k = 0; k < 2; ++k) {
        const uint8_t* entry = p + entryOffset + k * kMpEntryBytes;
        const uint64_t size = order.U32(entry + kMpEntrySizeAt);
        const uint64_t offset = order.U32(entry + kMpEntryOffsetAt);
        const std::string which = k == 0 ? "first" : "second";
        // The first picture is the file's start; the others count from the MP header.
        if ((k == 0) != (offset == 0)) {
            why = "its " + which + " picture's offset is " + std::to_string(offset) +
                  (k == 0 ? " (the first picture starts the file)" : " (the first picture's own)");
            return false;
        }
        const uint64_t start = k == 0 ? 0 : headerOffset + offset;
        if (size < kMinPictureBytes && start <= fileSize && size <= fileSize - start) {
            why = "its " + which + " picture (" + std::to_string(size) + (size == 1 ? " byte" : " bytes") + " at byte " +
                  std::to_string(start) + ") is too small to be a JPEG picture";
            return false;
        }
        if (size < kMinPictureBytes || start > fileSize || size > fileSize - start) {
            why = "its " + which + " picture (" + std::to_string(size) + " bytes at byte " + std::to_string(start) +
                  ") lies outside the file of " + std::to_string(fileSize) + " bytes";
            return false;
        }
        index.pictures[k] = {start, size};
    }
    const Picture& a = index.pictures[0];
    const Picture& b = index.pictures[1];
    if (b.offset < a.offset + a.size && a.offset < b.offset + b.size) {
        why = "its two pictures overlap";
        return false;
    }
    return true;
}

void JpegEndFinder::AtCode(uint8_t code) {
    if (code == kMarkerPrefix) return;  // fill before the code
    if (code == kEoi) {
        m_state = State::Done;
        m_end = m_at;
    } else if (code == kSoi || HasNoSegment(code)) {
        m_state = State::BetweenSegments;
    } else {
        m_segment = code;
        m_state = State::LengthHigh;
    }
}

bool JpegEndFinder::Feed(const uint8_t* bytes, size_t size) {
    for (size_t i = 0; i < size && m_state != State::Done; ++i) {
        const uint8_t b = bytes[i];
        ++m_at;
        switch (m_state) {
            case State::BetweenSegments:
                if (b == kMarkerPrefix) m_state = State::Code;
                break;
            case State::Code: AtCode(b); break;
            case State::LengthHigh:
                m_left = uint32_t{b} << 8;
                m_state = State::LengthLow;
                break;
            case State::LengthLow:
                m_left |= b;
                m_left = m_left > kLengthBytes ? m_left - kLengthBytes : 0;
                m_state = m_left ? State::Payload : m_segment == kSos ? State::Entropy : State::BetweenSegments;
                break;
            case State::Payload: {
                // The payload's bytes at hand at once, this one among them.
                const size_t run = std::min<size_t>(m_left, size - i);
                i += run - 1;
                m_at += run - 1;
                m_left -= static_cast<uint32_t>(run);
                if (!m_left) m_state = m_segment == kSos ? State::Entropy : State::BetweenSegments;
                break;
            }
            case State::Entropy: {
                if (b == kMarkerPrefix) {
                    m_state = State::EntropyCode;
                    break;
                }
                // The data up to the next 0xFF at once: the loop's step then takes that byte.
                const void* mark = std::memchr(bytes + i + 1, kMarkerPrefix, size - i - 1);
                const size_t next = mark ? static_cast<size_t>(static_cast<const uint8_t*>(mark) - bytes) : size;
                m_at += next - i - 1;
                i = next - 1;
                break;
            }
            case State::EntropyCode:
                if (b == kStuffedZero || (b >= kRst0 && b <= kRst7))
                    m_state = State::Entropy;
                else
                    AtCode(b);  // the marker that ends the scan
                break;
            case State::Done: break;
        }
    }
    return m_state == State::Done;
}

bool ParseJpsDescriptor(std::span<const uint8_t> payload, StereoLayout& layout, std::string& why) {
    if (payload.size() < 6 || Big16(payload.data()) < 4) {
        why = "its stereo descriptor is cut short";
        return false;
    }
    const uint8_t* d = payload.data() + 2;
    const uint32_t descriptor = Big16(d) << 16 | Big16(d + 2);
    const uint32_t media = descriptor & 0xFF;
    const uint32_t arrangement = descriptor >> 8 & 0xFF;
    const uint32_t flags = descriptor >> 16 & 0xFF;
    if (media != kJpsMediaStereo) {
        why = media == 0 ? "its stereo descriptor says it holds one picture, not two eyes"
                         : "its stereo descriptor names an unknown media type " + std::to_string(media);
        return false;
    }
    switch (arrangement) {
        case kJpsSideBySide: layout.overUnder = false; break;
        case kJpsOverUnder: layout.overUnder = true; break;
        case kJpsInterleaved: why = "its eyes are interleaved, which is not supported"; return false;
        case kJpsAnaglyph: why = "it is an anaglyph, whose eyes can't be separated"; return false;
        default: why = "its stereo descriptor names an unknown layout " + std::to_string(arrangement); return false;
    }
    layout.leftFirst = (flags & kJpsFlagLeftFirst) != 0;
    return true;
}

}  // namespace vx::image::stereo
