#pragma once
#include <string>

#include "ui/dialog_services.h"

namespace vx {

// Interprets one line of option tokens (command line or command-file line).
void ApplyOptions(DialogServices& dlg, std::string& line);

// What the start-up does after the command line has been applied.
struct CommandLineOutcome {
    bool endNow = false;  // the program ends at once (the dialog is confirmed first)
    int exitCode = 0;
};

// Applies the program's option line at start-up (the arguments joined with single spaces) and
// tells whether the program must end now, and with which code. With consoleRules the program
// always ends after the command line (vellamorix-cli).
CommandLineOutcome ApplyCommandLine(DialogServices& dlg, const std::string& optionLine, bool consoleRules);

}  // namespace vx
