#pragma once
// Writing the two eyes of a stereo pair as one file: an MPO file (each eye a JPEG picture of its
// own, the multi-picture index in the first), a JPS file (one JPEG picture, the eyes side by
// side, with its stereo descriptor) or a PNS file (the same as a PNG picture, with an sTER
// chunk). Our stereo readers take each of them apart into the same eyes.
#include <string>

#include "image/error_sink.h"
#include "image/image_buffer.h"
#include "image/stereo/stereo_source.h"

namespace vx::image::stereo {

// The stereo file an upper-cased output name asks for: the text after its last '.' is exactly
// "MPO", "JPS" or "PNS"; None for any other name.
StereoKind StereoKindForWriting(const std::string& upperPath);

struct StereoWriteOptions {
    // JPS and PNS: the left eye on the left half, as the JPS descriptor's left-first flag and
    // sTER mode 1 say (parallel viewing); otherwise the right eye on the left half, for crossed
    // eyes, which is what a reader assumes without a descriptor. An MPO file lists the left eye
    // first whatever this says.
    bool leftFirst = false;
    // MPO: an eye whose read kept its coded picture (an eye of an MPO source, nothing turned) is
    // copied, not coded again. False when the eyes' pixels are no longer those their reads gave.
    bool copyCoded = true;
};

// Writes left and right as the stereo file path names, upper-casing path in place as WriteImage
// does, through the safe writer: an earlier file of that name is replaced only by a complete one.
// The pictures carry photo data as JPEG and PNG outputs do: each MPO picture its own eye's Exif
// (made true of it; a minimal one where the eye has none, since an MPO picture must have one)
// and ICC profile; a JPS file the left eye's Exif and ICC profile; a PNS file the left eye's
// ICC profile. The eyes of a JPS or PNS file must be of one size. False after the report, which
// names the file: a name of no stereo file, eyes that can't share one picture, a JPS file wider
// than a JPEG picture may be or an MPO file over 4 GiB (both refused before anything is
// written), a coding or a write that failed.
bool WriteStereoFile(std::string& path, const ImageBuffer& left, const ImageBuffer& right,
                     const StereoWriteOptions& options, ErrorSink& errors);

}  // namespace vx::image::stereo
