#include "image/stereo/stereo_source.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <vector>

#include "image/format_registry.h"
#include "image/exif/exif_reader.h"
#include "image/format_text.h"
#include "image/image_half.h"
#include "image/jpeg/jpeg_file.h"
#include "image/jpeg/jpeg_format.h"
#include "image/orientation.h"
#include "image/row_feed.h"
#include "image/temporary_write.h"
#include "image/stereo/stereo_descriptors.h"
#include "image/stereo/stereo_index.h"
#include "platform/ascii.h"
#include "platform/file_handle.h"
#include "platform/fs.h"

namespace vx::image::stereo {
namespace {

// The marker segments that describe a picture come before its image data; the head read for
// them is bounded (room for several 64 KiB segments, Exif and XMP among them, before the MP or
// stereo segment).
constexpr size_t kHeadBytes = size_t{256} << 10;
constexpr size_t kFirstHeadBytes = size_t{16} << 10;
using jpeg::kJpsId;
using jpeg::kJpsMarker;
using jpeg::kMpfId;
using jpeg::kMpfMarker;

// The start of a file and its size.
struct Head {
    std::vector<uint8_t> bytes;
    // The size of the whole file, not of bytes: the pictures an MP index lists usually lie far
    // beyond the head and are checked against this.
    uint64_t fileSize = 0;
};

// Reads the start of the file, as much of it as the walk to the segment marker / id needs (in
// steps, up to kHeadBytes).
bool ReadHead(const std::string& path, uint8_t marker, std::string_view id, Head& head, std::string& why) {
    const platform::UniqueFile file(platform::OpenForRead(path));
    if (!file) {
        why = platform::OpenFailureMessage("couldn't open ", path, "", errno);
        return false;
    }
    long size = -1;
    if (std::fseek(file.get(), 0, SEEK_END) == 0) size = std::ftell(file.get());
    if (size < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0) {
        why = FormatText("couldn't read '%s': %s", path.c_str(), std::strerror(errno));
        return false;
    }
    head.fileSize = static_cast<uint64_t>(size);
    head.bytes.clear();
    for (size_t want = kFirstHeadBytes;; want *= 2) {
        const size_t have = head.bytes.size();
        head.bytes.resize(static_cast<size_t>(std::min<uint64_t>({head.fileSize, want, kHeadBytes})));
        const size_t more = head.bytes.size() - have;
        if (std::fread(head.bytes.data() + have, 1, more, file.get()) != more) {
            why = FormatText("couldn't read '%s'", path.c_str());
            return false;
        }
        Segment segment;
        bool ranOut = false;
        const bool found = FindAppSegment(head.bytes, marker, id, segment, &ranOut);
        const bool whole = found && segment.offset + segment.size <= head.bytes.size();
        if (whole || (!found && !ranOut) || head.bytes.size() == head.fileSize || head.bytes.size() == kHeadBytes)
            return true;
    }
}

// The MP index of an MPO file's first picture; false with the message that names the file.
bool FindMpIndex(const std::string& path, const Head& head, MpIndex& index, std::string& why) {
    if (head.fileSize == 0) {
        why = FormatText("'%s' is empty", path.c_str());
        return false;
    }
    Segment mpf;
    if (!FindAppSegment(head.bytes, kMpfMarker, kMpfId, mpf))
        why = "its first picture holds no MP index (APP2 MPF segment)";
    else if (ParseMpIndex(PayloadIn(head.bytes, mpf, kMpfId.size()), mpf.offset + kMpfId.size(),
                                  head.fileSize, index, why))
        return true;
    why = FormatText("'%s' is not a readable MPO file: %s", path.c_str(), why.c_str());
    return false;
}

bool LocateMpoPicture(const std::string& path, StereoEye eye, Picture& picture, ErrorSink& errors) {
    Head head;
    std::string why;
    MpIndex index;
    if (!ReadHead(path, kMpfMarker, kMpfId, head, why) || !FindMpIndex(path, head, index, why)) {
        errors.Report(why);
        return false;
    }
    picture = index.pictures[eye == kRightEye ? 1 : 0];
    return true;
}

// Which half of a side-by-side or over-under picture holds the eye.
ImageHalf HalfOf(const StereoLayout& layout, StereoEye eye) {
    const bool first = (eye == kLeftEye) == layout.leftFirst;
    if (layout.overUnder) return first ? ImageHalf::Top : ImageHalf::Bottom;
    return first ? ImageHalf::Left : ImageHalf::Right;
}

// The layout a JPS file's descriptor gives, or the default without one; false with the message
// that names the file.
bool FindLayout(const std::string& path, const Head& head, StereoLayout& layout, std::string& why) {
    layout = kDefaultLayout;
    Segment jps;
    if (!FindAppSegment(head.bytes, kJpsMarker, kJpsId, jps) ||
        ParseJpsDescriptor(PayloadIn(head.bytes, jps, kJpsId.size()), layout, why))
        return true;
    why = FormatText("'%s' can't be taken as a stereo pair: %s", path.c_str(), why.c_str());
    return false;
}

// The JPEG picture of a JPS file's eye: the half its descriptor gives.
bool JpsPart(const std::string& path, StereoEye eye, JpegPart& part, ErrorSink& errors) {
    Head head;
    std::string why;
    StereoLayout layout;
    if (!ReadHead(path, kJpsMarker, kJpsId, head, why) || !FindLayout(path, head, layout, why)) {
        errors.Report(why);
        return false;
    }
    if (head.fileSize == 0) {
        errors.Report(FormatText("'%s' is empty", path.c_str()));
        return false;
    }
    part = {.half = HalfOf(layout, eye)};
    return true;
}

// The JPEG picture of an MPO file's eye: the picture its index lists.
bool MpoPart(const std::string& path, StereoEye eye, JpegPart& part, Picture& picture, ErrorSink& errors) {
    if (!LocateMpoPicture(path, eye, picture, errors)) return false;
    part = {.offset = picture.offset,
            .length = picture.size,
            .picture = eye == kRightEye ? "its second picture" : "its first picture"};
    return true;
}

// The identity of the file at path: false when it can't be had.
bool IdentityOf(const std::string& path, CodedPicture& picture) {
    const platform::UniqueFile file(platform::OpenForRead(path));
    struct stat st;
    if (!file || fstat(fileno(file.get()), &st) != 0) return false;
    picture.device = static_cast<uint64_t>(st.st_dev);
    picture.inode = static_cast<uint64_t>(st.st_ino);
    picture.fileSize = static_cast<uint64_t>(st.st_size);
    picture.changedNs = int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec;
    return true;
}

bool SameIdentity(const CodedPicture& a, const CodedPicture& b) {
    return a.device == b.device && a.inode == b.inode && a.fileSize == b.fileSize && a.changedNs == b.changedNs;
}

// An eye of an MPO file: its picture, noted in the eye's photo data where the eye is the picture
// as coded and the file did not change while it was read.
bool ReadMpoEye(const std::string& path, StereoEye eye, ImageBuffer& image, ErrorSink& errors) {
    JpegPart part;
    Picture picture;
    if (!MpoPart(path, eye, part, picture, errors)) return false;
    CodedPicture before, after;
    const bool known = IdentityOf(path, before);
    if (!ReadJpegPart(path, part, image, errors)) return false;
    if (OrientationOf(image.photo) != kTopLeft || !known || !IdentityOf(path, after) || !SameIdentity(before, after))
        return true;
    PhotoData photo = image.photo ? *image.photo : PhotoData{};
    photo.coded = after;
    photo.coded.path = path;
    photo.coded.offset = picture.offset;
    photo.coded.size = picture.size;
    image.photo = Keep(std::move(photo));
    return true;
}

// Walks a PNG file's chunks up to its first IDAT for an sTER chunk (see FindSter). A file that
// can't be opened or read is taken as one without it: its read has already been refused.
SterStatus FindSterInFile(const std::string& path, StereoLayout& layout, std::string& why) {
    const platform::UniqueFile file(platform::OpenForRead(path));
    std::vector<uint8_t> bytes(8);
    if (!file || std::fread(bytes.data(), 1, 8, file.get()) != 8) return SterStatus::Absent;
    // The most data of an sTER chunk read; it holds one byte.
    constexpr uint32_t kMostData = 1024;
    for (;;) {
        uint8_t header[8];
        if (std::fread(header, 1, 8, file.get()) != 8 || std::memcmp(header + 4, "IDAT", 4) == 0)
            return SterStatus::Absent;
        const uint32_t length =
            uint32_t{header[0]} << 24 | uint32_t{header[1]} << 16 | uint32_t{header[2]} << 8 | header[3];
        if (std::memcmp(header + 4, "sTER", 4) != 0) {
            if (fseeko(file.get(), off_t{length} + 4, SEEK_CUR) != 0) return SterStatus::Absent;
            continue;
        }
        if (length > kMostData) {
            why = "its sTER chunk holds " + std::to_string(length) + " bytes, not 1";
            return SterStatus::Damaged;
        }
        // The signature and the chunk alone: what FindSter needs to judge it.
        bytes.insert(bytes.end(), header, header + 8);
        const size_t have = bytes.size();
        bytes.resize(have + length + 4);
        bytes.resize(have + std::fread(bytes.data() + have, 1, length + 4, file.get()));
        return FindSter(bytes, layout, why);
    }
}

// Where the eye lies in a stored PNS picture of width × height: as its sTER chunk lays the eyes
// out, or, without one, in the halves of a side-by-side picture without a descriptor (the right
// eye on the left half). False after the report when the picture can't be taken apart.
bool PnsWindow(const std::string& path, StereoEye eye, int64_t width, int64_t height, HalfWindow& window,
               ErrorSink& errors) {
    StereoLayout layout = kDefaultLayout;
    std::string why;
    switch (FindSterInFile(path, layout, why)) {
        case SterStatus::Damaged:
            errors.Report(FormatText("'%s' can't be taken as a stereo pair: %s", path.c_str(), why.c_str()));
            return false;
        case SterStatus::Present: {
            PnsGeometry geometry;
            if (!PnsGeometryOfWidth(width, geometry)) {
                errors.Report(FormatText("'%s' can't be taken as a stereo pair: its sTER chunk lays two eyes side by "
                                         "side, which no picture %lld pixels wide holds",
                                         path.c_str(), static_cast<long long>(width)));
                return false;
            }
            const bool first = (eye == kLeftEye) == layout.leftFirst;
            window = {first ? 0 : geometry.secondStart, 0, geometry.eyeWidth, height};
            return true;
        }
        case SterStatus::Absent: break;
    }
    window = WindowOf(HalfOf(kDefaultLayout, eye), width, height);
    if (window.width >= 1) return true;
    errors.Report(FormatText("'%s' is too small to hold two eyes: %lld x %lld pixels", path.c_str(),
                             static_cast<long long>(width), static_cast<long long>(height)));
    return false;
}

// The eye's window in a PNS picture read upright (width × height, turned by orientation): the
// window of the stored picture, turned with it.
bool UprightPnsWindow(const std::string& path, StereoEye eye, int64_t width, int64_t height, int orientation,
                      HalfWindow& window, ErrorSink& errors) {
    const bool swapped = SwapsSides(orientation);
    const int64_t storedWidth = swapped ? height : width, storedHeight = swapped ? width : height;
    HalfWindow stored;
    if (!PnsWindow(path, eye, storedWidth, storedHeight, stored, errors)) return false;
    window = UprightWindow(stored, storedWidth, storedHeight, orientation);
    return true;
}

// A PNS picture is read whole by its format, upright, and the eye's window cut from it.
bool ReadPnsEye(const std::string& path, StereoEye eye, ImageBuffer& image, ErrorSink& errors) {
    ImageBuffer whole;
    {
        const RowFeed::Scope none(nullptr);  // the feed is given the eye, not the whole picture
        if (!ReadImage(path, whole, errors)) return false;
    }
    HalfWindow half;
    if (!UprightPnsWindow(path, eye, whole.width, whole.height, OrientationOf(whole.photo), half, errors)) return false;
    int64_t bytes = 0;
    platform::PixelBlock block;
    if (PixelBlockBytes(half.width, half.height, bytes)) block = platform::PixelBlock::Allocate(bytes);
    if (!block) {
        errors.Report(AllocationFailureMessage("'" + path + "'", half.width, half.height));
        return false;
    }
    const int64_t stride = RowStride(half.width);
    const size_t rowBytes = size_t{3} * static_cast<size_t>(half.width);
    for (int64_t r = 0; r < half.height; ++r) {
        uint8_t* out = block.data() + r * stride;
        std::memcpy(out, whole.row(half.y + r) + 3 * half.x, rowBytes);
        std::memset(out + rowBytes, 0, static_cast<size_t>(stride) - rowBytes);
    }
    return HandOver(static_cast<int32_t>(half.height), static_cast<int32_t>(half.width), std::move(block), image,
                    whole.photo);
}

}  // namespace

StereoKind StereoKindOfName(std::string_view path) {
    // The extension may stand anywhere in the file name, so "a.mpo.bak" counts as an MPO. If a
    // name holds several, the order of these tests decides.
    const std::string name = platform::LowerAscii(platform::FileNameOf(path));
    if (name.find(".mpo") != std::string::npos) return StereoKind::Mpo;
    if (name.find(".jps") != std::string::npos) return StereoKind::Jps;
    if (name.find(".pns") != std::string::npos) return StereoKind::Pns;
    return StereoKind::None;
}

StereoKind StereoKindOfFile(const std::string& path) {
    const StereoKind byName = StereoKindOfName(path);
    if (byName != StereoKind::None) return byName;
    const std::string lower = platform::LowerAscii(path);
    bool jpegName = false;
    for (const ImageFormat& format : ImageFormats()) {
        if (!format.ReadsName(lower)) continue;
        jpegName = std::string_view(format.name) == "JPEG";
        break;
    }
    Head head;
    std::string why;
    MpIndex index;
    if (jpegName && ReadHead(path, kMpfMarker, kMpfId, head, why) && FindMpIndex(path, head, index, why))
        return StereoKind::Mpo;
    return StereoKind::None;
}

const char* StereoFrameExtension(StereoKind kind) { return kind == StereoKind::Pns ? ".PNG" : ".JPG"; }

bool ReadStereoEye(const std::string& path, StereoKind kind, StereoEye eye, ImageBuffer& image, ErrorSink& errors) {
    JpegPart part;
    switch (kind) {
        case StereoKind::Mpo: return ReadMpoEye(path, eye, image, errors);
        case StereoKind::Jps: return JpsPart(path, eye, part, errors) && ReadJpegPart(path, part, image, errors);
        case StereoKind::Pns: return ReadPnsEye(path, eye, image, errors);
        case StereoKind::None: break;
    }
    return ReadImage(path, image, errors);
}

bool ReadStereoEyeInfo(const std::string& path, StereoKind kind, StereoEye eye, ImageSize& size, ErrorSink& errors) {
    JpegPart part;
    Picture picture;
    switch (kind) {
        case StereoKind::Mpo:
            return MpoPart(path, eye, part, picture, errors) && ReadJpegPartInfo(path, part, size, errors);
        case StereoKind::Jps: return JpsPart(path, eye, part, errors) && ReadJpegPartInfo(path, part, size, errors);
        case StereoKind::Pns: {
            ImageSize whole;
            HalfWindow half;
            if (!ReadImageInfo(path, whole, errors) ||
                !UprightPnsWindow(path, eye, whole.width, whole.height, whole.orientation, half, errors))
                return false;
            size.width = static_cast<int32_t>(half.width);
            size.height = static_cast<int32_t>(half.height);
            size.orientation = whole.orientation;
            return true;
        }
        case StereoKind::None: break;
    }
    return ReadImageInfo(path, size, errors);
}

bool CheckMpoPicture(const std::string& path, StereoEye eye, ImageSize& size) {
    ErrorSink unheard = ErrorSink::Keeping(false);
    Picture picture;
    if (!ReadStereoEyeInfo(path, StereoKind::Mpo, eye, size, unheard) || !LocateMpoPicture(path, eye, picture, unheard))
        return false;
    const platform::UniqueFile file(platform::OpenForRead(path));
    if (!file || picture.offset > INT64_MAX || fseeko(file.get(), static_cast<off_t>(picture.offset), SEEK_SET) != 0)
        return false;
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min<uint64_t>(picture.size, kHeadBytes)));
    JpegEndFinder end;
    for (uint64_t done = 0; done < picture.size;) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), picture.size - done));
        if (std::fread(buffer.data(), 1, want, file.get()) != want) return false;
        if (end.Feed(buffer.data(), want)) return true;
        done += want;
    }
    return false;
}

bool WriteMpoPicture(const std::string& source, StereoEye eye, const std::string& path, ErrorSink& errors) {
    Picture picture;
    if (!LocateMpoPicture(source, eye, picture, errors)) return false;
    const platform::UniqueFile file(platform::OpenForRead(source));
    if (!file || picture.offset > INT64_MAX || fseeko(file.get(), static_cast<off_t>(picture.offset), SEEK_SET) != 0) {
        errors.Report(FormatText("couldn't read '%s': %s", source.c_str(), std::strerror(errno)));
        return false;
    }
    // The head holds the marker segments; the MP segment goes, marker and length field too, when it
    // lies wholly inside the picture and the head.
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min<uint64_t>(picture.size, kHeadBytes)));
    if (std::fread(buffer.data(), 1, buffer.size(), file.get()) != buffer.size()) {
        errors.Report(FormatText("couldn't read '%s'", source.c_str()));
        return false;
    }
    size_t cutFrom = buffer.size(), cutTo = buffer.size();
    Segment mpf;
    if (FindAppSegment(buffer, kMpfMarker, kMpfId, mpf) && mpf.offset + mpf.size <= buffer.size()) {
        cutFrom = mpf.offset - jpeg::kSegmentHeaderBytes;
        cutTo = mpf.offset + mpf.size;
    }
    // The rest passes through the same buffer, a head's worth at a time, and the copy ends with the
    // picture's JPEG stream: an index may declare far more bytes than the picture needs.
    return WriteThroughTemporary(path, errors, [&](FILE* out) -> std::string {
        JpegEndFinder end;
        uint64_t done = 0;  // bytes of the picture read, those in the buffer among them
        size_t got = buffer.size();
        for (;;) {
            const uint64_t start = done;
            done += got;
            const bool ended = end.Feed(buffer.data(), got);
            const size_t keep = ended ? static_cast<size_t>(end.End() - start) : got;
            // Bytes [from, to) of the buffer, no further than the picture's own.
            const auto write = [&](size_t from, size_t to) {
                to = std::min(to, keep);
                return from >= to || std::fwrite(buffer.data() + from, 1, to - from, out) == to - from;
            };
            const bool written = start == 0 ? write(0, cutFrom) && write(cutTo, got) : write(0, got);
            if (!written) return std::strerror(errno);
            if (ended || done >= picture.size) return "";
            got = static_cast<size_t>(std::min<uint64_t>(buffer.size(), picture.size - done));
            if (std::fread(buffer.data(), 1, got, file.get()) != got)
                return FormatText("couldn't read '%s'", source.c_str());
        }
    });
}

std::optional<double> ReadMpoParallax(const std::string& path) {
    Head head;
    std::string why;
    MpIndex index;
    if (!ReadHead(path, kMpfMarker, kMpfId, head, why) || !FindMpIndex(path, head, index, why)) return std::nullopt;
    const platform::UniqueFile file(platform::OpenForRead(path));
    if (!file) return std::nullopt;
    // The Exif comes first among a picture's segments; a head's worth of the picture holds it.
    std::vector<uint8_t> bytes;
    for (const Picture& picture : {index.pictures[1], index.pictures[0]}) {
        bytes.resize(static_cast<size_t>(std::min<uint64_t>(picture.size, kHeadBytes)));
        if (picture.offset > INT64_MAX || fseeko(file.get(), static_cast<off_t>(picture.offset), SEEK_SET) != 0)
            continue;
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file.get()));
        exif::ExifInfo info;
        if (exif::ReadExif(exif::FindExif(bytes), info) && info.parallax) return info.parallax;
    }
    return std::nullopt;
}

bool LoadCodedPicture(const CodedPicture& picture, uint64_t limit, std::vector<uint8_t>& bytes) {
    bytes.clear();
    CodedPicture now;
    if (picture.empty() || !IdentityOf(picture.path, now) || !SameIdentity(now, picture)) return false;
    const platform::UniqueFile file(platform::OpenForRead(picture.path));
    if (!file || picture.offset > INT64_MAX || fseeko(file.get(), static_cast<off_t>(picture.offset), SEEK_SET) != 0)
        return false;
    const uint64_t most = std::min(picture.size, limit);
    JpegEndFinder end;
    bool ended = false;
    while (!ended && bytes.size() < most) {
        const size_t have = bytes.size();
        bytes.resize(have + static_cast<size_t>(std::min<uint64_t>(most - have, kHeadBytes)));
        const size_t got = std::fread(bytes.data() + have, 1, bytes.size() - have, file.get());
        bytes.resize(have + got);
        ended = end.Feed(bytes.data() + have, got);
        if (got == 0) break;
    }
    if (!ended) {
        bytes.clear();
        return false;
    }
    bytes.resize(static_cast<size_t>(end.End()));
    return true;
}

bool ReadShownImage(const std::string& path, StereoEye eye, ImageBuffer& image, ErrorSink& errors) {
    const StereoKind kind = StereoKindOfName(path);
    if (kind == StereoKind::None) return ReadImage(path, image, errors);
    return ReadStereoEye(path, kind, eye, image, errors);
}

bool ReadFrameInfo(const std::string& path, StereoEye eye, ImageSize& size, ErrorSink& errors) {
    if (eye == kWholeFile) return ReadImageInfo(path, size, errors);
    return ReadStereoEyeInfo(path, StereoKindOfFile(path), eye, size, errors);
}

bool ReadFrame(const std::string& path, StereoEye eye, ImageBuffer& image, ErrorSink& errors) {
    if (eye == kWholeFile) return ReadImage(path, image, errors);
    RowFeed* feed = RowFeed::Current();
    const bool read = ReadStereoEye(path, StereoKindOfFile(path), eye, image, errors);
    if (feed) {
        if (read)
            feed->Finish(image.pixels.data(), image.height, image.width, image.photo);
        else
            feed->Fail();
    }
    return read;
}

}  // namespace vx::image::stereo
