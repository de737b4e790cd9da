#pragma once
// Shared by every fuzz target: a private folder for the inputs, a quiet error box, and checks
// that a read handed over an image in the promised layout.
#include <cstddef>
#include <cstdint>
#include <string>

#include "image/image_buffer.h"
#include "image/image_format.h"
#include "image/stereo/stereo_source.h"

namespace vx::fuzz {

// The pixel limit of every fuzz target (the programs' default is 256 times larger).
inline constexpr int64_t kFuzzMaxPixels = int64_t{1} << 20;

// The largest images (in pixels) written back and read again by the round trips.
inline constexpr int64_t kRoundTripPixels = int64_t{1} << 16;

// A folder of this process's own, made on first use and removed at exit.
const std::string& PrivateDir();

// Writes the bytes to PrivateDir()/name (replacing it) and returns the full path.
std::string WriteInput(const std::string& name, const uint8_t* data, size_t size);

// Routes error boxes into a counter instead of standard error, so that every report path runs
// (show-errors on) without flooding the fuzzer's output.
void QuietErrorBoxes();

// Stops the process (a finding) when cond is false.
void Require(bool cond, const char* what);

// After a read: on success the block is exactly height × stride bytes, 24 bits; every
// byte of it is touched, so a block shorter than promised shows up under the sanitizers. On
// failure no block was handed over.
void CheckReadResult(bool ok, const image::ImageBuffer& image);

// After a read and a header read of the same file: a good read had a good header of its size and
// orientation.
void CheckInfoAgreesWithRead(bool infoOk, const image::ImageSize& size, bool readOk, const image::ImageBuffer& image);

// Writes a successfully read image back through the registry under name, reads it again and
// compares size and (for the lossless formats) pixels. Only for small images.
void CheckRoundTrip(const image::ImageBuffer& image, const std::string& name, bool lossless);

// Reads both eyes of the stereo source at path as the jobs read them, each checked as a read is
// and against its header read. True when both were read.
bool ReadBothEyes(const std::string& path, image::stereo::StereoKind kind, image::ImageBuffer (&eyes)[2]);

// Writes two eyes read (small ones only) as the stereo file name names, with the photo data their
// reads kept, and reads it back: it must be written, and give eyes of the same sizes (the same
// pixels for a PNS file).
void CheckStereoRoundTrip(const image::ImageBuffer (&eyes)[2], const std::string& name);

}  // namespace vx::fuzz
