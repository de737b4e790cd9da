#pragma once
// Ending the process at once: the standard streams are flushed, then the process ends with no
// further clean-up (no settings saved, no destructors run).
namespace vx::platform {

[[noreturn]] void ExitAtOnce(int code);

}  // namespace vx::platform
