// Placeholder until the Execute driver and the option language land.
#include "batch/execute.h"
#include "batch/options.h"

namespace vx {
void OnExecute(DialogServices&) {}
void EnableControls(DialogServices&, bool) {}
void ApplyOptions(DialogServices&, std::string&) {}
CommandLineOutcome ApplyCommandLine(DialogServices&, const std::string&, bool) { return {}; }
}  // namespace vx
