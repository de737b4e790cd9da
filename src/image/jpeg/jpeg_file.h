#pragma once
// The layout of a JPEG stream as the code here parses it, beside libjpeg's own decoding: the
// markers and their segments, the APPn segments that carry a stereo pair's facts (the
// multi-picture index of an MPO file, the stereo descriptor of a JPS file) and the fields of the
// MP index. Multi-byte numbers of the segments are big-endian; the MP index is in the byte order
// its own header names.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vx::image::jpeg {

// A marker is 0xFF and a code; 0xFF bytes before it are fill.
inline constexpr uint8_t kMarkerPrefix = 0xFF;
inline constexpr uint8_t kSoi = 0xD8;  // start of image: the first two bytes of every picture
inline constexpr uint8_t kEoi = 0xD9;  // end of image
inline constexpr uint8_t kSos = 0xDA;  // start of scan: entropy-coded data follows its segment
inline constexpr uint8_t kTem = 0x01;  // a marker without a segment
inline constexpr uint8_t kRst0 = 0xD0, kRst7 = 0xD7;  // restart markers, also without a segment
inline constexpr uint8_t kDri = 0xDD;  // define restart interval: a 16-bit count of MCUs
// Inside entropy-coded data, 0xFF followed by 0x00 stands for a data byte 0xFF.
inline constexpr uint8_t kStuffedZero = 0x00;
inline constexpr uint8_t kApp0 = 0xE0;  // APPn is kApp0 + n

constexpr bool HasNoSegment(uint8_t code) { return code == kTem || (code >= kRst0 && code <= kRst7); }

// A segment: the marker, a 16-bit length that counts itself and the payload, then the payload.
inline constexpr size_t kMarkerBytes = 2;
inline constexpr size_t kLengthBytes = 2;
inline constexpr size_t kSegmentHeaderBytes = kMarkerBytes + kLengthBytes;

// The head of a sequential Huffman-coded picture (SOF0 or SOF1) at p, n bytes: found is true with
// the offset of the frame header's height field, of the SOS marker, and of the entropy-coded data
// after its segment; false when the bytes are cut before that, do not start with SOI, or declare a
// picture of another kind.
struct ScanHead {
    size_t sofHeight = 0;
    size_t sos = 0;
    size_t data = 0;
};
inline bool FindScanHead(const uint8_t* p, size_t n, ScanHead& head) {
    if (n < kMarkerBytes || p[0] != kMarkerPrefix || p[1] != kSoi) return false;
    for (size_t at = kMarkerBytes;;) {
        if (at + kSegmentHeaderBytes > n || p[at] != kMarkerPrefix) return false;
        const uint8_t code = p[at + 1];
        const size_t length = size_t{p[at + 2]} << 8 | p[at + 3];
        if (length < kLengthBytes || at + kMarkerBytes + length > n) return false;
        if (code == 0xC0 || code == 0xC1) {  // SOF0, SOF1: precision, then the height
            if (length < 8) return false;
            head.sofHeight = at + kSegmentHeaderBytes + 1;
        } else if (code == kSos) {
            head.sos = at;
            head.data = at + kMarkerBytes + length;
            return head.sofHeight != 0;
        } else if (code >= 0xC2 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC) {
            return false;  // another SOFn (DHT, JPG and DAC share the range)
        }
        at += kMarkerBytes + length;
    }
}

// APP2 "MPF\0": the multi-picture format's header (a TIFF-like byte order mark and the offset of
// the index IFD) and the MP index, whose offsets count from the header's first byte.
inline constexpr uint8_t kMpfMarker = kApp0 + 2;
inline constexpr std::string_view kMpfId{"MPF\0", 4};
inline constexpr size_t kMpHeaderBytes = 8;          // byte order mark, then the IFD's offset
inline constexpr std::string_view kMpLittleEndian{"II*\0", 4};
inline constexpr std::string_view kMpBigEndian{"MM\0*", 4};
inline constexpr uint16_t kTagNumberOfImages = 0xB001;
inline constexpr uint16_t kTagMpEntry = 0xB002;
inline constexpr size_t kMpTagBytes = 12;            // tag, type, count, value or offset
inline constexpr size_t kMpEntryBytes = 16;          // attributes, size, offset, two dependents
inline constexpr size_t kMpEntrySizeAt = 4;          // within an entry
inline constexpr size_t kMpEntryOffsetAt = 8;

// APP3 "_JPSJPS_": a 16-bit length, then the 32-bit stereo descriptor (media type in bits 0-7,
// layout in bits 8-15, flags in bits 16-23).
inline constexpr uint8_t kJpsMarker = kApp0 + 3;
inline constexpr std::string_view kJpsId = "_JPSJPS_";
inline constexpr uint32_t kJpsMediaStereo = 1;
inline constexpr uint32_t kJpsInterleaved = 1, kJpsSideBySide = 2, kJpsOverUnder = 3, kJpsAnaglyph = 4;
inline constexpr uint32_t kJpsFlagLeftFirst = 0x04;

}  // namespace vx::image::jpeg
