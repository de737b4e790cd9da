// The process-wide format objects: one of each format, and the registry over them.
#include "image/bmp/bmp_format.h"
#include "image/format_registry.h"
#include "image/jpeg/jpeg_format.h"
#include "image/targa/tga_format.h"

namespace vx {
namespace {
extern CBmpFormat g_bmpFormat;
extern CTgaFormat g_tgaFormat;
extern CJpegFormat g_jpegFormat;
CFormatRegistry g_registry(g_tgaFormat, g_jpegFormat, g_bmpFormat);
CBmpFormat g_bmpFormat;
CTgaFormat g_tgaFormat;
CJpegFormat g_jpegFormat;
}  // namespace

CFormatRegistry& FormatRegistry() { return g_registry; }

}  // namespace vx
