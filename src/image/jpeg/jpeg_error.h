#pragma once
// The error manager shared by the reader and the writer. The library's fatal errors would end
// the process through its standard error exit; here they jump back to the operation, which
// destroys the codec object and reports the library's message. Warnings keep the library's
// standard handling.
//
// setjmp/longjmp skip destructors, so the jump target lives in Guarded alone, and the steps run
// under it call the library and touch plain data only: nothing in them owns an object with a
// destructor.
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>

#ifndef JCS_EXTENSIONS
#error "libjpeg-turbo with its colour-space extensions (JCS_EXT_BGR) is needed"
#endif

namespace vx::image::jpeg {

enum class Stop { None, LibraryError, TooManyScans };

struct ErrorManager {
    jpeg_error_mgr pub;  // first member: the library's pointer to it leads back to the whole
    std::jmp_buf jump;
    Stop stop = Stop::None;
    char text[JMSG_LENGTH_MAX] = {};
    // The entropy decoder ran into a marker (the end of the file among them): the library
    // decodes every block after it as zero. Warnings still take the library's standard path.
    bool dataEnded = false;
    // The file itself ended early (the source manager padded it with an end marker).
    bool fileEnded = false;
    void (*standardEmit)(j_common_ptr, int) = nullptr;
};

// jpeg_std_error, then the jump in place of the standard error exit. Call before creating the
// codec object.
void Install(ErrorManager& err);

// Stops decoding after limit scans of a progressive file. The monitor must outlive the
// decompression object's use.
struct ScanLimit {
    jpeg_progress_mgr pub;
    int limit = 0;
};
void Install(ScanLimit& monitor, j_decompress_ptr cinfo, int limit);

// Runs step; false when the library stopped it through the error manager.
template <class Step>
[[gnu::noinline]] bool Guarded(ErrorManager& err, const Step& step) {
    if (setjmp(err.jump) != 0) return false;
    step();
    return true;
}

}  // namespace vx::image::jpeg
