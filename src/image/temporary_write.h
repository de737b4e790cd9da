#pragma once
// Writing a file through a temporary one, for the formats that code into an open file.
#include <cstdio>
#include <functional>
#include <string>

#include "image/error_sink.h"

namespace vx::image {

// Writes path through a temporary file that replaces an old file of that name only once it is
// complete. write puts the bytes into the open file and answers "" or why it failed. False after
// the report: "couldn't open '%s' for writing: ..." ("'%s' is not a regular file" for a FIFO or a
// device) or "Error writing '%s': ...".
bool WriteThroughTemporary(const std::string& path, ErrorSink& errors,
                           const std::function<std::string(FILE* file)>& write);

}  // namespace vx::image
