#pragma once
// The one way every image file is read and written: a table with one row per format, in probe
// order. Nothing here keeps state between calls.
#include <span>
#include <string>

#include "image/image_buffer.h"
#include "image/image_format.h"

namespace vx::image {

// The formats in probe order: Targa, JPEG, BMP, PNG.
std::span<const ImageFormat> ImageFormats();

// The format for reading a file: by the file's own name first (".tga", then ".jpg" or ".jpeg",
// then ".png"; the folders play no part), then by its first bytes ('B' for BMP, the PNG
// signature for PNG). nullptr after a report to errors.
const ImageFormat* ProbeFormat(const std::string& path, ErrorSink& errors);

// The format for writing an upper-cased path: the last row whose name the file's own name holds
// (so ".PNG" wins over ".BMP", which wins over ".JPG" or ".JPEG", which win over ".TGA");
// nullptr when it holds none.
const ImageFormat* FormatForWriting(const std::string& upperPath);

// Probes the file and hands it to the chosen format's reader. False when no format fits or the
// read fails. chosen, when given, receives the probed format (nullptr when none fits).
bool ReadImage(const std::string& path, ImageBuffer& image, ErrorSink& errors, const ImageFormat** chosen = nullptr);

// The size a read would give, from the file's headers alone (see ImageInfoReader): probes the
// file and hands it to the chosen format's header reader. False when no format fits or the
// header is refused; chosen as for ReadImage.
bool ReadImageInfo(const std::string& path, ImageSize& size, ErrorSink& errors, const ImageFormat** chosen = nullptr);

// Upper-cases path in place, chooses the format from its last component and writes. False
// (silently) when that names none of the formats, else the format's own result. chosen as for
// ReadImage; options go to the format, with the image's own photo data where they give none.
bool WriteImage(std::string& path, const ImageBuffer& image, ErrorSink& errors, const ImageFormat** chosen = nullptr,
                const WriteOptions& options = {});

// Whether the format a path is written in takes its rows one at a time (ImageRowWriter); the
// path is upper-cased for the test.
bool WritesFromRows(const std::string& path);
// WriteImage from rows: the same file and the same reports, without a block of the whole image.
// False (silently) when the path names no format that writes from rows. options.photo is all the
// photo data the file carries.
bool WriteImageRows(std::string& path, int32_t height, int32_t width, const RowSource& rowAt, ErrorSink& errors,
                    const WriteOptions& options = {});

// True when the text after the last '.' is exactly a format's upper-case extension: "TGA",
// "JPG", "JPEG", "BMP" or "PNG".
bool HasSupportedExtension(const std::string& path);

}  // namespace vx::image
