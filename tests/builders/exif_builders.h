#pragma once
// Exif structures written field by field, for the tests and the fuzz seeds: TIFF directories
// whose entries, counts and offsets are stored exactly as given, so a fixture can carry the
// fault it shows (an offset past the end, a directory that points back at itself, a count of
// 2^32 - 1, odd offsets).
#include <cstdint>
#include <string>
#include <vector>

#include "builders/file_builders.h"

namespace vx::test {

struct TiffEntryPlan {
    uint16_t tag = 0;
    uint16_t type = 4;
    std::vector<uint32_t> numbers{};  // SHORT or LONG values; RATIONAL numerators and denominators
    Bytes bytes{};                    // BYTE, ASCII or UNDEFINED values
    int64_t count = -1;               // as stored; -1: the values' count
    int pointsTo = -1;                // the value is the offset of IFD k (a sub-IFD pointer, or thumbnail data)
    int blob = -1;                    // the value is the offset of blob k
    int64_t offset = -1;              // the value field holds this number (the values are not written)
};

struct TiffIfdPlan {
    std::vector<TiffEntryPlan> entries{};
    int next = -1;            // the next IFD's index; -1: none (0)
    int64_t nextOffset = -1;  // stored in place of next when not -1
    size_t gapBefore = 0;     // bytes left before the IFD (1 makes its offset odd)
};

struct TiffPlan {
    bool bigEndian = false;
    std::vector<TiffIfdPlan> ifds{};  // IFD0 first; each followed by its values longer than 4 bytes
    std::vector<Bytes> blobs{};       // after the IFDs, each at an even offset
    int64_t firstIfd = -1;            // the header's IFD0 offset; -1: IFD0's
};

TiffEntryPlan Short(uint16_t tag, uint32_t v);
TiffEntryPlan Long(uint16_t tag, uint32_t v);
TiffEntryPlan Ascii(uint16_t tag, const std::string& text);
TiffEntryPlan Undefined(uint16_t tag, const Bytes& bytes);
TiffEntryPlan Rational(uint16_t tag, uint32_t numerator, uint32_t denominator, bool isSigned = false);
TiffEntryPlan Pointer(uint16_t tag, int ifd);
TiffEntryPlan BlobOffset(uint16_t tag, int blob);

Bytes Tiff(const TiffPlan& plan);
// "Exif\0\0" and the TIFF structure: an APP1 payload.
Bytes ExifPayload(const TiffPlan& plan);
// A whole APP1 segment holding the payload.
Bytes App1(const Bytes& payload);

// A FujiFilm maker note ("FUJIFILM", its IFD little-endian with offsets from the note's start)
// holding a Parallax of numerator / denominator, and a Quality string before it.
Bytes FujiMakerNote(int32_t numerator, int32_t denominator);

// The Exif of a phone photo of width × height pixels taken with that orientation: IFD0 with
// Make, Model, Orientation, DateTime and the Exif and GPS pointers (IFD 1 and 2); the Exif IFD
// with DateTimeOriginal, PixelXDimension and PixelYDimension (LONG), the maker note when given;
// a GPS IFD with a latitude; IFD1 (IFD 3) holding thumbnail as a JPEG stream (blob 0), which
// comes last.
TiffPlan PhoneExif(int orientation, uint32_t width, uint32_t height, const Bytes& thumbnail,
                   const Bytes& makerNote = {});

// An Exif whose IFD0 states the orientation alone (big-endian).
TiffPlan OrientationExif(int orientation);

// ---- Colour profiles and the segments and chunks that carry photo data

// An ICC profile that other programs read as one: a display profile's header and one tag, its
// copyright text (a longer text makes a larger profile).
Bytes IccProfile(const std::string& copyright);
// An APP2 ICC_PROFILE segment: chunk number of count, holding data.
Bytes IccSegment(unsigned number, unsigned count, const Bytes& data);
// The profile cut into chunks of at most chunkBytes, as the segments of one profile.
std::vector<Bytes> IccSegments(const Bytes& profile, size_t chunkBytes);
// The stream with the segments put right after its SOI, in the order given.
Bytes WithSegments(const Bytes& jpeg, const std::vector<Bytes>& segments);

// A PNG iCCP chunk: the profile's name, method 0, and data compressed by zlib (the profile, or
// anything given in its place).
Bytes IccpChunk(const Bytes& profile, const std::string& name = "ICC profile");
// The PNG with the chunks (whole, as PngChunk makes them) put before its first IDAT.
Bytes WithChunksBeforeImageData(const Bytes& png, const std::vector<Bytes>& chunks);

}  // namespace vx::test
