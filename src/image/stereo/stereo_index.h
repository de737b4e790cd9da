#pragma once
// The byte-level parts of the files that hold both eyes: the marker segments at the head of a
// JPEG picture, the multi-picture index of an MPO file (APP2 "MPF") and the stereo descriptor of
// a JPS file (APP3 "_JPSJPS_"). Pure parsing over bytes in memory: no files, no state.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vx::image::stereo {

// Where a marker segment's payload (the bytes after its length field) lies in the bytes walked;
// size is the one its length field gives, which may run past them.
struct Segment {
    size_t offset = 0;
    size_t size = 0;
};

// Walks the marker segments of a JPEG picture from its SOI up to its first SOS (or the end of
// head) and finds the first APPn segment (marker 0xE0 + n) whose payload starts with id. False
// when there is none, or the head is not a JPEG picture's start; ranOut, when given, tells
// whether the walk ended with head (more bytes might hold the segment).
bool FindAppSegment(std::span<const uint8_t> head, uint8_t marker, std::string_view id, Segment& found,
                    bool* ranOut = nullptr);

// The payload of a segment found in head after its first skip bytes, cut to what head holds.
std::span<const uint8_t> PayloadIn(std::span<const uint8_t> head, const Segment& segment, size_t skip);

// Where a JPEG picture's coded bytes end, found from its bytes fed in order, any number at a
// time: its marker segments are walked by their lengths, the entropy-coded data of each scan is
// passed over up to the marker that ends it (0xFF 0x00 and restart markers are data), and the
// end-of-image marker ends the picture. Bytes where a marker should be are passed over, as the
// JPEG library passes them over.
class JpegEndFinder {
public:
    // Takes the next size bytes; true once the end has been found in them or before.
    bool Feed(const uint8_t* bytes, size_t size);
    // With Feed true: the picture's byte count, its EOI marker included.
    uint64_t End() const { return m_end; }

private:
    enum class State { BetweenSegments, Code, LengthHigh, LengthLow, Payload, Entropy, EntropyCode, Done };
    void AtCode(uint8_t code);

    State m_state = State::BetweenSegments;
    uint64_t m_at = 0;         // bytes taken so far
    uint64_t m_end = 0;
    uint32_t m_left = 0;       // payload bytes still to pass over
    uint8_t m_segment = 0;     // the marker whose segment is being passed over
};

// One picture of an MPO file: its first byte in the file and its byte count.
struct Picture {
    uint64_t offset = 0;
    uint64_t size = 0;
};

// The first two pictures an MP index lists (left eye, then right eye) and how many it lists.
struct MpIndex {
    uint32_t count = 0;
    Picture pictures[2];
};

// An MP index listing more pictures than this is refused as damaged.
inline constexpr uint32_t kMaxMpPictures = 1024;
// The fewest bytes a JPEG picture takes: its start and end markers.
inline constexpr uint64_t kMinPictureBytes = 4;

// Parses the MP header and index IFD (header: the APP2 payload after "MPF\0", which starts at
// byte headerOffset of the file; the index's offsets count from there). The first picture starts
// the file. Checks that the index lists at least two pictures, that both lie inside a file of
// fileSize bytes, and that they do not overlap. False with the reason in why.
bool ParseMpIndex(std::span<const uint8_t> header, uint64_t headerOffset, uint64_t fileSize, MpIndex& index,
                  std::string& why);

// How the two eyes share one picture.
struct StereoLayout {
    bool overUnder = false;  // else side by side
    bool leftFirst = false;  // the left (or top) part holds the left eye
};

// The layout of a picture without a descriptor: side by side, the right eye on the left half.
inline constexpr StereoLayout kDefaultLayout{};

// Parses a stereo descriptor (payload: the APP3 payload after "_JPSJPS_": a 16-bit length, then
// the 32-bit descriptor, both big-endian). Side-by-side and over-under pictures are taken; a
// mono, interleaved or anaglyph picture, or a descriptor cut short, is refused with the reason.
bool ParseJpsDescriptor(std::span<const uint8_t> payload, StereoLayout& layout, std::string& why);

}  // namespace vx::image::stereo
