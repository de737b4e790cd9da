#include "ui/startup.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <new>

#include "platform/file_uri.h"
#include "ui/about_dlg.h"
#include "ui/frame_display.h"
#include "ui/main_dlg.h"
#include "vx/version.h"

namespace vx::ui {
namespace {

struct DisplayStart {
    ops::FrameSlot slot;
    int x, y;
    const char* title;
};
constexpr DisplayStart kDisplayStarts[3] = {
    {ops::kSlotComposite, 10, 0, "Composite Frame"},
    {ops::kSlotImage1, 1, 0, "Frame 1"},
    {ops::kSlotImage2, 10, 0, "Frame 2"},
};

}  // namespace

MainSession::MainSession(platform::Backend& backend, StartOptions start) : m_dlg(backend, m_state, std::move(start)) {
    for (const DisplayStart& d : kDisplayStarts) {
        auto window = std::make_unique<CFrameDisplayDlg>(backend, m_dlg.DisplayShared());
        window->Window().MoveTo(d.x, d.y);
        window->Window().SetTitle(d.title);
        m_dlg.AdoptDisplayWindow(d.slot, std::move(window));
    }
}

int CVellamorixApp::Run() {
    MainSession session(m_backend, m_start);
    CMainDlg& dlg = session.dlg();
    m_backend.RunModal(dlg);
    dlg.DestroyDisplayWindows();
    return dlg.EndCode();
}

std::vector<std::string> ArgumentTokens(int argc, char** argv) {
    std::vector<std::string> tokens;
    for (int i = 1; i < argc; ++i) tokens.emplace_back(argv[i] ? argv[i] : "");
    return tokens;
}

ProgramArguments ParseProgramArguments(int argc, char** argv) {
    ProgramArguments parsed;
    parsed.tokens = ArgumentTokens(argc, argv);
    for (const std::string& arg : parsed.tokens) {
        if (platform::IsFileArgument(arg)) parsed.files.push_back(arg);
        if (arg.empty() || arg[0] != '-') continue;
        if (arg == "-h" || arg == "--help") {
            parsed.kind = ProgramArguments::Kind::Help;
        } else if (arg == "-V" || arg == "--version") {
            parsed.kind = ProgramArguments::Kind::Version;
        } else {
            parsed.kind = ProgramArguments::Kind::Refused;
            parsed.refused = arg;
            break;  // a refusal wins over any request
        }
    }
    if (parsed.kind != ProgramArguments::Kind::Run) {
        parsed.tokens.clear();
        parsed.files.clear();
    }
    std::erase_if(parsed.tokens, [](const std::string& arg) { return platform::IsFileArgument(arg); });
    return parsed;
}

int AnswerProgramArguments(const ProgramArguments& args, const char* program, const char* usage) {
    switch (args.kind) {
        case ProgramArguments::Kind::Help:
            std::fputs(usage, stdout);
            return 0;
        case ProgramArguments::Kind::Version:
            std::printf("%s %s\n", program, kVersion);
            return 0;
        case ProgramArguments::Kind::Refused:
            std::fprintf(stderr, "%s: unknown option '%s'\n", program, args.refused.c_str());
            std::fputs(usage, stderr);
            return 2;
        case ProgramArguments::Kind::Run: break;
    }
    return -1;
}

int RunProgram(platform::Backend& backend, int argc, char** argv, bool console) {
    try {
        // The process-wide objects, in their order.
        TheAboutBox();
        ProgramArguments args = ParseProgramArguments(argc, argv);
        CVellamorixApp app(backend, argc > 0 && argv[0] ? argv[0] : "", std::move(args.tokens), console,
                           std::move(args.files));
        return app.Run();
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "vellamorix: out of memory\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vellamorix: %s\n", e.what());
    }
    return 1;
}

}  // namespace vx::ui
