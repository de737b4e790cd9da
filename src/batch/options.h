#pragma once
#include <string>

#include "batch/run_host.h"

namespace vx {

// Interprets one line of option tokens (command line or command-file line). The line is taken
// whole, whatever its length.
void ApplyOptions(RunHost& dlg, std::string& line);

// What the start-up does after the command line has been applied.
struct CommandLineOutcome {
    bool endNow = false;  // the program ends at once
    int exitCode = 0;
    // The dialog has been confirmed (OK) already. When endNow is set and this is not, the
    // dialog is to be closed the way Esc closes it (settings not written).
    bool confirmed = false;
};

// Applies the program's option line at start-up (the arguments joined with single spaces) and
// tells whether the program must end now, and with which code. A command line whose run failed
// or was cancelled ends the program with dlg.State().exitCode, or 2 when that is 0. With consoleRules the
// program always ends after the command line (vellamorix-cli): 2 also when any error was
// reported meanwhile, shown or not; else 0. The option ? ends the process itself (code 0).
CommandLineOutcome ApplyCommandLine(RunHost& dlg, const std::string& optionLine, bool consoleRules);

}  // namespace vx
