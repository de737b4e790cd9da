#include "image/stereo/mpo_writer.h"

#include <cstring>

#include "image/exif/exif_editor.h"
#include "image/exif/exif_reader.h"
#include "image/exif/tiff.h"
#include "image/format_text.h"
#include "image/image_format.h"

namespace vx::image::stereo {
namespace {

using exif::TiffField;

constexpr uint8_t kApp1 = 0xE1, kApp2 = 0xE2;
constexpr uint8_t kMpfId[4] = {'M', 'P', 'F', '\0'};
constexpr uint8_t kMpfVersion[4] = {'0', '1', '0', '0'};
// The MP header and its IFDs are written big-endian, as the rest of a JPEG file is.
constexpr exif::ByteOrder kOrder{.little = false};

namespace tag {
constexpr uint16_t kMpfVersion = 0xB000;
constexpr uint16_t kNumberOfImages = 0xB001;
constexpr uint16_t kMpEntry = 0xB002;
constexpr uint16_t kIndividualNum = 0xB101;
constexpr uint16_t kBaseViewpointNum = 0xB204;
}  // namespace tag

// The individual image attribute of an MP entry: flags in the top bits, the data format
// (0: JPEG) in bits 24-26, the type in the low 24 bits.
constexpr uint32_t kRepresentative = 0x20000000;
constexpr uint32_t kBaselinePrimary = 0x030000;
constexpr uint32_t kMultiFrameDisparity = 0x020002;

struct Entry {
    uint32_t attribute, size, offset;
};

// The APP2 payload: "MPF\0", the MP header, then for the first picture the MP index IFD with its
// entries, followed by the picture's MP attribute IFD.
std::vector<uint8_t> MpfPayload(uint32_t individual, const Entry* entries) {
    std::vector<uint8_t> t;
    exif::TiffWriter writer(kOrder, t);
    writer.Header(8);
    uint32_t nextField = 0;
    if (entries) {
        std::vector<uint8_t> list(2 * 16, 0);
        for (int k = 0; k < 2; ++k) {
            kOrder.Put32(&list[16 * k], entries[k].attribute);
            kOrder.Put32(&list[16 * k + 4], entries[k].size);
            kOrder.Put32(&list[16 * k + 8], entries[k].offset);  // then two dependent entries: none
        }
        writer.AppendIfd({TiffField::Undefined(tag::kMpfVersion, kMpfVersion),
                          TiffField::Long(tag::kNumberOfImages, 2, kOrder), TiffField::Undefined(tag::kMpEntry, list)},
                         0, &nextField);
    }
    std::vector<TiffField> attributes = {TiffField::Undefined(tag::kMpfVersion, kMpfVersion),
                                         TiffField::Long(tag::kIndividualNum, individual, kOrder)};
    if (individual > 1) attributes.push_back(TiffField::Long(tag::kBaseViewpointNum, 1, kOrder));
    const uint32_t at = writer.AppendIfd(std::move(attributes), 0);
    if (entries) writer.Put32At(nextField, at);
    std::vector<uint8_t> payload(sizeof kMpfId + t.size());
    std::memcpy(payload.data(), kMpfId, sizeof kMpfId);
    std::memcpy(payload.data() + sizeof kMpfId, t.data(), t.size());
    return payload;
}

struct Laid {
    exif::JpegHead head;
    std::vector<uint8_t> exif;  // the APP1 segment, whole
    uint64_t sizeBeforeMpf = 0;   // the picture with its new Exif, before its MPF segment
};

bool LayPicture(const MpoPicture& picture, const char* which, Laid& laid, std::string& why) {
    if (!exif::ReadJpegHead(picture.jpeg, laid.head, why)) {
        why = std::string("its ") + which + " picture can't be used: " + why;
        return false;
    }
    if (laid.head.width == 0 || laid.head.height == 0) {
        why = std::string("its ") + which + " picture has no frame header before its image data";
        return false;
    }
    std::vector<uint8_t> minimal;
    std::span<const uint8_t> payload = picture.exif;
    if (payload.empty()) {
        minimal = exif::MinimalExif(laid.head.width, laid.head.height);
        payload = minimal;
    } else if (payload.size() < exif::kExifId.size() ||
               std::memcmp(payload.data(), exif::kExifId.data(), exif::kExifId.size()) != 0) {
        why = std::string("the Exif given for its ") + which + " picture is no Exif segment";
        return false;
    }
    if (!exif::MakeSegment(kApp1, payload, laid.exif)) {
        why = std::string("the Exif given for its ") + which + " picture is too long for a JPEG segment";
        return false;
    }
    uint64_t dropped = 0;
    for (const exif::HeadSegment& s : laid.head.segments)
        if (exif::ReplacedOnOutput(picture.jpeg, s)) dropped += s.end() - s.start;
    laid.sizeBeforeMpf = picture.jpeg.size() - dropped + laid.exif.size();
    return true;
}

}  // namespace

bool MpoWriter::Lay(const std::string& name, const MpoPicture& left, const MpoPicture& right, std::string& message) {
    m_bytes = exif::ByteSplice{};
    m_pictures[0] = m_pictures[1] = {};
    Laid laid[2];
    std::string why;
    if (!LayPicture(left, "first", laid[0], why) || !LayPicture(right, "second", laid[1], why)) {
        message = FormatText("'%s' can't be written as an MPO file: %s", name.c_str(), why.c_str());
        return false;
    }
    // The MPF segments' sizes do not depend on the numbers in them.
    const Entry none[2] = {};
    const uint64_t mpf[2] = {4 + MpfPayload(1, none).size(), 4 + MpfPayload(2, nullptr).size()};
    const uint64_t sizes[2] = {laid[0].sizeBeforeMpf + mpf[0], laid[1].sizeBeforeMpf + mpf[1]};
    if (sizes[0] + sizes[1] > kMaxMpoBytes) {
        message = FormatText("'%s' can't be written as an MPO file: it would take %llu bytes, more than the 4 GiB "
                             "an MPO file's index can address",
                             name.c_str(), static_cast<unsigned long long>(sizes[0] + sizes[1]));
        return false;
    }
    // The MP header follows the SOI, the Exif segment, the APP2 marker and length, and "MPF\0".
    const uint64_t header = 2 + laid[0].exif.size() + 4 + 4;
    const Entry entries[2] = {
        {kRepresentative | kBaselinePrimary, static_cast<uint32_t>(sizes[0]), 0},
        {kMultiFrameDisparity, static_cast<uint32_t>(sizes[1]), static_cast<uint32_t>(sizes[0] - header)},
    };
    const MpoPicture* pictures[2] = {&left, &right};
    for (int k = 0; k < 2; ++k) {
        std::vector<std::vector<uint8_t>> segments(2);
        segments[0] = std::move(laid[k].exif);
        exif::MakeSegment(kApp2, MpfPayload(k + 1, k == 0 ? entries : nullptr), segments[1]);
        const std::span<const uint8_t> jpeg = pictures[k]->jpeg;
        exif::SpliceHead(jpeg, laid[k].head, std::move(segments),
                         [&](const exif::HeadSegment& s) { return exif::ReplacedOnOutput(jpeg, s); }, m_bytes);
    }
    m_pictures[0] = {0, sizes[0]};
    m_pictures[1] = {sizes[0], sizes[1]};
    return true;
}

}  // namespace vx::image::stereo
