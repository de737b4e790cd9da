#pragma once
#include <string>
#include <vector>

#include "batch/run_host.h"

namespace vx::batch {

// Interprets one line of option tokens (a command-file line), split at spaces. The line is taken
// whole, whatever its length.
void ApplyOptions(RunHost& dlg, std::string& line);

// Interprets tokens that are already split (the program's arguments, one token each, so a name
// may hold spaces).
void ApplyOptionTokens(RunHost& dlg, const std::vector<std::string>& tokens);

// The tokens of a line: split at one or more spaces, leading and trailing spaces skipped.
std::vector<std::string> SplitOptionLine(const std::string& line);

// What the start-up does after the command line has been applied.
struct CommandLineOutcome {
    bool endNow = false;  // the program ends at once
    int exitCode = 0;
};

// Applies the program's option tokens at start-up (one token per argument), after the files named
// by the arguments that are file names (OpenFileArguments), and tells whether the program must
// end now, and with which code. A command line whose run failed or was cancelled
// confirms the dialog (OK) and ends the program with dlg.State().exitCode, or 2 when that is 0;
// any other end leaves the dialog to be closed the way Esc closes it. With consoleRules the
// program always ends after the command line (vellamorix-cli): 2 also when any error was
// reported meanwhile, shown or not; else 0. The option ? ends the process itself (code 0).
CommandLineOutcome ApplyCommandLine(RunHost& dlg, const std::vector<std::string>& tokens, bool consoleRules,
                                    const std::vector<std::string>& files = {});

}  // namespace vx::batch
