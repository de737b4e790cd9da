#pragma once
#include "batch/run_host.h"

namespace vx::batch {

// The Execute button: turns the current JobSettings into a command-file run, a wildcard run, a
// list run or one job. Re-entered by the option r and by wildcard runs.
void OnExecute(RunHost& dlg);

// Enables or disables the input controls (functions, options, fields and Browse buttons,
// Execute) and sets the wait cursor while disabled.
void EnableControls(RunHost& dlg, bool enable);

}  // namespace vx::batch
