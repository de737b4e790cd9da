/*
 * Routes libjpeg's error, message and progress callbacks into ErrorManager, whose stop field tells
 * why an operation ended. Fatal errors and too many scans leave by longjmp to the setjmp in
 * Guarded, so library calls that can fail must run inside it.
 */
#include "image/jpeg/jpeg_error.h"

namespace vx::image::jpeg {
namespace {

void JumpOnError(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->text);
    err->stop = Stop::LibraryError;
    std::longjmp(err->jump, 1);
}

void CheckScans(j_common_ptr cinfo) {
    if (!cinfo->is_decompressor) return;
    const auto* monitor = reinterpret_cast<const ScanLimit*>(cinfo->progress);
    // The scan whose number equals limit is still decoded: with limit 500, scan 501 stops.
    if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number <= monitor->limit) return;
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    err->stop = Stop::TooManyScans;
    std::longjmp(err->jump, 1);
}

void NoteWarning(j_common_ptr cinfo, int level) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    if (level < 0 && err->pub.msg_code == JWRN_HIT_MARKER) err->dataEnded = true;
    if (level < 0 && err->pub.msg_code == JWRN_JPEG_EOF) err->fileEnded = true;
    err->standardEmit(cinfo, level);
}

}  // namespace

void Install(ErrorManager& err) {
    jpeg_std_error(&err.pub);
    err.pub.error_exit = JumpOnError;
    // Saved before it is replaced, because NoteWarning calls it and would otherwise call itself.
    err.standardEmit = err.pub.emit_message;
    err.pub.emit_message = NoteWarning;
}

void Install(ScanLimit& monitor, j_decompress_ptr cinfo, int limit) {
    monitor.pub = {};
    monitor.pub.progress_monitor = CheckScans;
    monitor.limit = limit;
    // Creating the decompressor clears this field, so Install must come after that.
    cinfo->progress = &monitor.pub;
}

}  // namespace vx::image::jpeg
