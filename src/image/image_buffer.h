#pragma once
// An image in memory: 24-bit pixels, blue-green-red, rows top to bottom, each row padded to a
// multiple of 4 bytes. Every reader leaves the padding bytes zero, so that whatever writes whole
// rows writes the same bytes every time.
#include <cstdint>
#include <string>

#include "image/photo_data.h"
#include "platform/pixel_block.h"

namespace vx::image {

// Bytes per row: 3 × width rounded up to a multiple of 4. Width must not be negative.
constexpr int64_t RowStride(int64_t width) { return (width * 3 + 3) & ~int64_t{3}; }

// The byte count of a width × height block in this layout, when both are non-negative and the
// count fits a signed 32-bit integer; otherwise false. Every size check goes through here.
bool PixelBlockBytes(int64_t width, int64_t height, int64_t& bytes);

// The pixel limit: the most pixels (width × height) of any image read or made, so that a small
// file claiming a huge image is refused before memory is taken for it. VELLAMORIX_MAX_PIXELS when
// it holds a whole number from 1 up, else kDefaultMaxPixels (a value set but not such a number
// is said in one line on standard error); read once, on first use.
inline constexpr int64_t kDefaultMaxPixels = int64_t{1} << 28;  // 16384 x 16384
int64_t MaxImagePixels();
// Sets the limit for the rest of the process (tests, fuzz targets); below 1: the default.
void SetMaxImagePixels(int64_t pixels);

// True when a width × height image named name is within the pixel limit. Otherwise false, with
// message set to "'NAME' is too large: W x H pixels (the limit is N megapixels; set
// VELLAMORIX_MAX_PIXELS to raise it)", a limit below one megapixel said in pixels ("1 pixel").
// Every reader calls it as soon as its header gives the size, before allocating anything for the
// pixels, and reports the message; every job calls it for an image it makes. A negative size is left to the caller's own checks (true).
bool WithinPixelLimit(const std::string& name, int64_t width, int64_t height, std::string& message);

// The text of a failed pixel-block allocation: "memory allocation error: WHAT needs W x H pixels
// (N MB)", what being a file ("'NAME'") or the image a job makes ("the Composite 'NAME'").
std::string AllocationFailureMessage(const std::string& what, int64_t width, int64_t height);

// Sets the padding bytes of each of the height rows of a block in this layout to zero.
void ClearRowPadding(uint8_t* block, int64_t width, int64_t height);

// bitsPerPixel is 24 for every image, whatever its file held: the display titles show it.
// photo is what a read found beside the pixels (nullptr: nothing); an image made by a job has
// none until the job gives it some.
struct ImageBuffer {
    int32_t height = 0;
    int32_t width = 0;
    int32_t bitsPerPixel = 24;
    platform::PixelBlock pixels;
    SharedPhotoData photo;

    int64_t stride() const { return RowStride(width); }
    uint8_t* row(int64_t r) { return pixels.data() + r * stride(); }
    const uint8_t* row(int64_t r) const { return pixels.data() + r * stride(); }

    // A new width × height image (1 plane, 24 bits) whose block's content is undefined. When the
    // size cannot be held (see PixelBlockBytes) or the memory cannot be had, the image is empty
    // and has no block: `if (!image.pixels)` is the one check.
    static ImageBuffer Allocate(int64_t width, int64_t height);

    // The 10 × 10 image without pixels that a slot shows when it has no image.
    static ImageBuffer Placeholder();

    // What a job shows a slot whose pixels nobody sees in place of an image it did not build:
    // the image's size, with a block of no bytes (so it is told from the placeholder).
    static ImageBuffer StandIn(int64_t width, int64_t height);
};

// Fills a reader's image after a successful read (24 bits per pixel, the photo data the read
// found) and answers true.
bool HandOver(int32_t height, int32_t width, platform::PixelBlock&& block, ImageBuffer& image,
              SharedPhotoData photo = nullptr);

}  // namespace vx::image
