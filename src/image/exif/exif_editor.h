#pragma once
// The Exif of a picture the programs write: the source photo's own, made true of the output, or
// a minimal one for a picture that has none. Both are APP1 payloads ("Exif\0\0" and a TIFF
// structure) that fit one marker segment.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vx::image::exif {

// The source's Exif (an APP1 payload) for an output of width × height pixels whose pixels stand
// upright: the orientation, where stated, set to 1 (top left); IFD1 and the thumbnail it holds
// dropped, since it would show the source's picture (its bytes zeroed, or cut where they end
// the structure); PixelXDimension and PixelYDimension set to the output's size (added where the
// source has none). Everything else is kept byte for byte where it lies, maker notes included,
// so offsets into it (also those that only a maker note knows of) stay true: a directory that
// needs a new entry is written again at the end. False, with out empty and the reason in why,
// when the source is not Exif, its IFD0 can't be read, or the result would not fit a segment.
bool EditExif(std::span<const uint8_t> source, uint32_t width, uint32_t height, std::vector<uint8_t>& out,
              std::string& why);

// An Exif that says only what a reader needs of a width × height picture: orientation 1,
// 72 pixels per inch, centred chroma samples, Exif version 2.3, sRGB, and the pixel size.
std::vector<uint8_t> MinimalExif(uint32_t width, uint32_t height);

}  // namespace vx::image::exif
