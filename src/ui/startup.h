#pragma once
// The program's start-up, the same for every backend.
//
//   int main(int argc, char** argv) {
//       vx::platform::ConsoleBackend backend;                   // or the desktop backend
//       return vx::RunProgram(backend, argc, argv, /*console=*/true);
//   }
//
// RunProgram makes the main dialog and the three display windows, runs the dialog modally (its
// initialisation reads the settings file, applies the command line built from argv[1..] joined
// with single spaces, and refreshes the displays) and returns the exit code once the dialog has
// closed: 0. Where the program must end at once (the option ?, the command-line exit rule, no
// settings folder) the process ends inside the call through platform::ExitAtOnce, so RunProgram
// does not return; with console set the command line always ends the program that way.
#include <string>

#include "platform/dialog.h"

namespace vx {

class CVellamorixApp {
public:
    CVellamorixApp(platform::Backend& backend, std::string programName, std::string optionLine, bool console)
        : m_backend(backend), m_programName(std::move(programName)), m_optionLine(std::move(optionLine)),
          m_console(console) {}

    // The start-up hook: always false, the application ends when it returns.
    bool InitInstance();

private:
    platform::Backend& m_backend;
    std::string m_programName;
    std::string m_optionLine;
    bool m_console;
};

// The option line: the arguments after the program's name joined with single spaces.
std::string JoinArguments(int argc, char** argv);

int RunProgram(platform::Backend& backend, int argc, char** argv, bool console);

}  // namespace vx
