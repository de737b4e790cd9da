#pragma once
// The marker segments at the head of a coded JPEG picture (between its SOI and its image data),
// and the picture's bytes with that head changed: the Exif and multi-picture segments of an
// output put in, the source's own taken out, everything else kept. The bytes are spliced, not
// copied: a file is written as the new segments and slices of the coded picture.
#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vx::image::exif {

struct HeadSegment {
    uint8_t marker = 0;  // the second byte of the marker (0xE1 for APP1)
    size_t start = 0;    // where its 0xFF lies
    size_t payload = 0;  // where its payload (after the length field) starts
    size_t size = 0;     // the payload's bytes
    size_t end() const { return payload + size; }
};

struct JpegHead {
    std::vector<HeadSegment> segments;  // in order
    size_t dataStart = 0;               // where the first SOS marker lies
    uint32_t width = 0, height = 0;     // from the frame header; 0 when there is none
    int components = 0;
};

// Walks a coded picture from its SOI to its first SOS. False, with the reason in why, when it
// does not start with SOI, a segment runs past the bytes, or the bytes end before an SOS.
bool ReadJpegHead(std::span<const uint8_t> jpeg, JpegHead& head, std::string& why);

// The segment's payload starts with id.
bool PayloadStartsWith(std::span<const uint8_t> jpeg, const HeadSegment& segment, std::string_view id);

// The segments an output's head replaces: APP0 JFIF and JFXX (an Exif file has no JFIF header),
// APP1 Exif and APP2 MPF (the multi-picture index of the file the picture came from).
bool ReplacedOnOutput(std::span<const uint8_t> jpeg, const HeadSegment& segment);

// A whole marker segment: 0xFF, the marker, the length field and the payload. False when the
// payload is longer than a segment holds.
bool MakeSegment(uint8_t marker, std::span<const uint8_t> payload, std::vector<uint8_t>& out);

// Bytes made of pieces: bytes it owns and slices of buffers that must outlive it.
class ByteSplice {
public:
    void Add(std::vector<uint8_t> owned);
    void Add(std::span<const uint8_t> slice);
    uint64_t size() const { return m_size; }
    // Hands the pieces to sink in order; false as soon as sink answers false.
    bool WriteTo(const std::function<bool(std::span<const uint8_t>)>& sink) const;
    std::vector<uint8_t> Join() const;

private:
    std::deque<std::vector<uint8_t>> m_owned;
    std::vector<std::span<const uint8_t>> m_pieces;
    uint64_t m_size = 0;
};

// Adds to out the picture with its head changed: SOI, the segments given (whole, as
// MakeSegment makes them), the picture's own head segments except those drop picks, then the
// rest of the picture from its image data on.
void SpliceHead(std::span<const uint8_t> jpeg, const JpegHead& head, std::vector<std::vector<uint8_t>> segments,
                const std::function<bool(const HeadSegment&)>& drop, ByteSplice& out);

}  // namespace vx::image::exif
