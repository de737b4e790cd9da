#pragma once
// Reading command files and image list files one line at a time. A line ends at LF (a CR before
// it goes too); a last line without a line end still counts. A line may hold at most
// kMaxLineLength characters besides its line end; a longer one is reported as such, never split
// into further lines, and no more of it than a small bound is held in memory.
#include <cstdio>
#include <string>

namespace vx {

inline constexpr size_t kMaxLineLength = 255;

enum class LineRead { Line, End, TooLong };

// Reads the next line of file into line (without its line end). On TooLong the rest of the
// over-long line has been consumed and line holds its first characters only.
LineRead ReadBoundedLine(FILE* file, std::string& line);

}  // namespace vx
