#pragma once
// Reading command files and image list files one line at a time. A line ends at LF (a CR before
// it goes too); a last line without a line end still counts. A line may hold at most
// kMaxNameLength characters besides its line end; a longer one is reported as such, never split
// into further lines, and no more of it than a small bound is held in memory.
#include <cstdio>
#include <string>

#include "ops/job_context.h"

namespace vx::batch {

enum class LineRead { Line, End, TooLong };

// Reads the next line of file into line (without its line end). On TooLong the rest of the
// over-long line has been consumed and line holds its first characters only.
LineRead ReadBoundedLine(FILE* file, std::string& line);

// How many lines ReadBoundedLine would give from the file's current position to its end; the
// position is put back. -1 for a file that can't be read twice (a pipe, a device).
long CountLines(FILE* file);

}  // namespace vx::batch
