#pragma once
// The program's start-up, the same for every backend.
//
//   int main(int argc, char** argv) {
//       const vx::ui::ProgramArguments args = vx::ui::ParseProgramArguments(argc, argv);
//       if (const int code = vx::ui::AnswerProgramArguments(args, "vellamorix-cli", kUsage); code >= 0) return code;
//       vx::platform::headless::ConsoleBackend backend(vx::ui::ProgramTemplates());  // or the Qt backend
//       return vx::ui::RunProgram(backend, argc, argv, /*console=*/true);   // false on the desktop
//   }
//
// RunProgram makes the main session (run state, main dialog, three display windows), runs the
// dialog modally (its initialisation reads the settings file, applies the command line, one option
// token per argument argv[1..], and refreshes the displays) and returns the exit code once
// the dialog has closed: 0, or the code of the command-line exit rule (with console set the
// command line always ends the program). Where the program must end in the middle of things (the
// option ?, no settings folder) the process ends inside the call through platform::ExitAtOnce.
#include <string>
#include <vector>

#include "batch/run_host.h"
#include "platform/dialog.h"
#include "ui/main_dlg.h"

namespace vx::ui {

// The program's objects, made the same way by the program and by the test and fuzz fixtures: the
// run state, and the main dialog with its three display windows at their first places and titles.
class MainSession {
public:
    explicit MainSession(platform::Backend& backend, StartOptions start = {});
    MainSession(const MainSession&) = delete;
    MainSession& operator=(const MainSession&) = delete;

    batch::RunState& state() { return m_state; }
    CMainDlg& dlg() { return m_dlg; }

private:
    batch::RunState m_state;
    CMainDlg m_dlg;
};

class CVellamorixApp {
public:
    CVellamorixApp(platform::Backend& backend, std::string programName, std::vector<std::string> optionTokens,
                   bool console, std::vector<std::string> fileArguments = {})
        : m_backend(backend),
          m_start{std::move(programName), std::move(optionTokens), console, std::move(fileArguments)} {}

    // Makes the main session, runs the dialog modally and returns the program's exit code.
    int Run();

private:
    platform::Backend& m_backend;
    StartOptions m_start;
};

// What a program's arguments ask for, decided before the settings are read or anything runs.
// Each argument is one option token, so a quoted name may hold spaces, or a file name: one that
// starts with '/' or is a file: URI (platform::IsFileArgument), as a file manager passes the files
// it opens with the program. -h/--help and -V/--version are the usual requests; any other
// argument that starts with '-' is refused (a '-' token inside a command file is still ignored,
// as every unknown token is).
struct ProgramArguments {
    enum class Kind { Run, Help, Version, Refused };
    Kind kind = Kind::Run;
    std::vector<std::string> tokens;  // Run: the option tokens of argv[1..], in their order
    std::vector<std::string> files;   // Run: the file names of argv[1..], in their order
    std::string refused;              // Refused: the argument
};
ProgramArguments ParseProgramArguments(int argc, char** argv);

// What a program does with -h/--help, -V/--version or a refused argument: the usage or
// "PROGRAM VERSION" on standard output (exit code 0), or "PROGRAM: unknown option 'ARG'" and the
// usage on standard error (exit code 2). -1 when the arguments are option tokens to run.
int AnswerProgramArguments(const ProgramArguments& args, const char* program, const char* usage);

// The option tokens: argv[1..], one token each.
std::vector<std::string> ArgumentTokens(int argc, char** argv);

int RunProgram(platform::Backend& backend, int argc, char** argv, bool console);

}  // namespace vx::ui
