#pragma once
// Ending the process at once: the standard streams are flushed, then the process ends with no
// further clean-up (no settings saved, no destructors run).
#include <cstdint>
#include <string>

namespace vx::platform {

[[noreturn]] void ExitAtOnce(int code);

// Called by ExitAtOnce after the flush, in place of ending the process. Tests install one that
// throws, so they can observe the code; if it returns, the process ends all the same.
// nullptr restores the plain exit.
using ExitHandler = void (*)(int code);
void SetExitHandler(ExitHandler handler);

// The folder of the running executable (/proc/self/exe); when that can't be read, argv0 cut
// before its last '/' ("." when it has none).
std::string ProgramFolder(const std::string& argv0);

// The memory the system can give without swapping (MemAvailable of /proc/meminfo), in bytes; where
// that can't be read, a quarter of the physical memory.
int64_t AvailableMemoryBytes();

// The help file: in the program's folder, or in ../share/vellamorix/ beside it (installed
// layout); the first that exists, else the one in the program's folder.
std::string FindHelpFile(const std::string& programFolder, const std::string& fileName);

}  // namespace vx::platform
