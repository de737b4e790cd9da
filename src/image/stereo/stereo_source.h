#pragma once
// Files that hold both eyes of a stereo pair: an MPO file (two JPEG pictures, listed by the MP
// index in the first one), a JPS file (one JPEG picture with the eyes side by side or over and
// under) and a PNS file (the same in a PNG picture, laid out as its sTER chunk says). Their eyes
// are the frames of a job; stereo_writer.h writes them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "image/error_sink.h"
#include "image/image_buffer.h"
#include "image/image_format.h"

namespace vx::image::stereo {

enum class StereoKind { None, Mpo, Jps, Pns };

// By the file's own name alone: one holding ".mpo", ".jps" or ".pns", in any case.
StereoKind StereoKindOfName(std::string_view path);

// By the name, or for a file named as a JPEG file, by its content: an MPO file whose first
// picture has an MP index listing two pictures or more. Reports nothing.
StereoKind StereoKindOfFile(const std::string& path);

// The extension of the files made from a stereo source's eyes: ".PNG" for a PNS, else ".JPG".
const char* StereoFrameExtension(StereoKind kind);

// Which frame of a file a job reads: the whole image, or one eye of a stereo source.
enum StereoEye : int { kWholeFile = 0, kLeftEye = 1, kRightEye = 2 };

// Reads one eye of a stereo source of the given kind as a format reads a file: true with a new
// pixel block, false after reporting to errors why (naming the file). The eye is cut from the
// picture as stored and turned upright by the picture's EXIF orientation; an eye of an MPO file
// that needed no turning notes its coded picture in its photo data (see LoadCodedPicture).
bool ReadStereoEye(const std::string& path, StereoKind kind, StereoEye eye, ImageBuffer& image, ErrorSink& errors);

// The size ReadStereoEye would give that eye, from the headers alone (see ImageInfoReader), with
// its messages for a source it can't take apart or a header it refuses.
bool ReadStereoEyeInfo(const std::string& path, StereoKind kind, StereoEye eye, ImageSize& size, ErrorSink& errors);

// Writes one picture of an MPO file to path as a JPEG file of its own (without the MP segment,
// whose offsets are the MPO file's), as WriteEncodedJpeg writes coded bytes: for writing an eye
// without a second compression. The bytes pass through a bounded buffer, and the copy ends where
// the picture's JPEG stream does (its EOI marker), however many bytes the index declares.
bool WriteMpoPicture(const std::string& source, StereoEye eye, const std::string& path, ErrorSink& errors);

// Whether an eye of an MPO file may be written with WriteMpoPicture without being decoded first:
// its headers pass the checks of its read (size is then what the read gives), and its JPEG stream
// ends (its EOI marker) within the bytes the index gives it. Reports nothing: a picture that fails
// is left to the read, which says why. A stream damaged inside its coded data is not found out.
bool CheckMpoPicture(const std::string& path, StereoEye eye, ImageSize& size);
// The parallax an MPO file's camera noted for its pair (the FujiFilm maker note's Parallax, which
// the Exif of its second picture holds; the first picture's is looked at after it), in pixels
// as the note states them. None for a file without one, and for any file that can't be read as
// an MPO file: nothing is reported.
std::optional<double> ReadMpoParallax(const std::string& path);

// The bytes of a coded picture an eye's read noted, SOI to EOI: read from its file while the file
// is the one read (its device, inode, size and time of change the same), no more than limit bytes
// (an index may claim far more than the picture holds). False, reporting nothing, when the file
// has changed or can't be read, or the picture's stream does not end within the bytes.
bool LoadCodedPicture(const CodedPicture& picture, uint64_t limit, std::vector<uint8_t>& bytes);

// How the display windows read a file named in a field: a file named as a stereo source by one
// of its eyes, any other file as ReadImage reads it.
bool ReadShownImage(const std::string& path, StereoEye eye, ImageBuffer& image, ErrorSink& errors);

// A job's frame: ReadImage for the whole file, else the eye of the stereo source, with the same
// publishing to the thread's row feed.
bool ReadFrame(const std::string& path, StereoEye eye, ImageBuffer& image, ErrorSink& errors);
// The size ReadFrame would give, from the headers alone: so that a job can check what it will
// make before any pixel block is allocated.
bool ReadFrameInfo(const std::string& path, StereoEye eye, ImageSize& size, ErrorSink& errors);

}  // namespace vx::image::stereo
