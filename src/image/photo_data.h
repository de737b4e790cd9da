#pragma once
// What a photo holds besides its pixels, as a read found it: the camera's Exif, the colour
// profile, and how the stored picture was turned to stand upright. A read hands it over with the
// image (ImageBuffer::photo); a write is given it (WriteOptions::photo) and carries what its
// format can hold. It is never changed once read, so an image, a row feed and a write running on
// another thread may share it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vx::image {

// Where a picture coded in a file lies, and which file it was: its device, inode, size and time
// of change when it was read, so that the picture is taken from it again only while the file is
// the one read.
struct CodedPicture {
    std::string path;
    uint64_t offset = 0, size = 0;
    uint64_t device = 0, inode = 0, fileSize = 0;
    int64_t changedNs = 0;

    bool empty() const { return path.empty(); }
};

struct PhotoData {
    // The Exif as a JPEG APP1 payload ("Exif\0\0", then the TIFF structure), as the file holds
    // it (a PNG's eXIf chunk with the identifier put before it); empty: none. Outputs carry it
    // made true of themselves (exif::EditExif), never as it is.
    std::vector<uint8_t> exif;
    // The ICC colour profile, whole (a JPEG's APP2 ICC_PROFILE chunks joined in their order, a
    // PNG's iCCP inflated); empty: none.
    std::vector<uint8_t> icc;
    // The EXIF orientation (1 to 8) the read found and applied: the pixels handed over stand
    // upright. 1 when the file states none, or a number outside 1 to 8.
    int orientation = 1;
    // For an eye of an MPO file read as its picture codes it (nothing turned): that picture, so
    // that an MPO output can copy it instead of coding the eye again. Empty otherwise.
    CodedPicture coded;

    bool empty() const { return exif.empty() && icc.empty() && orientation == 1 && coded.empty(); }
};

using SharedPhotoData = std::shared_ptr<const PhotoData>;

// The most bytes of an ICC profile a read keeps (a larger one is dropped: printer profiles reach
// a few megabytes, a hostile file could claim far more).
inline constexpr size_t kMaxIccProfileBytes = size_t{4} << 20;

// The orientation a read applied; 1 for an image without photo data.
inline int OrientationOf(const SharedPhotoData& photo) { return photo ? photo->orientation : 1; }

// The photo data worth keeping: nullptr when there is nothing in it.
inline SharedPhotoData Keep(PhotoData&& photo) {
    if (photo.empty()) return nullptr;
    return std::make_shared<const PhotoData>(std::move(photo));
}

}  // namespace vx::image
