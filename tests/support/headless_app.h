#pragma once
// A ready-to-use main dialog on the in-memory backend, for tests of anything that works through
// the dialog services (jobs, the Execute driver, the option language).
//
// The dialog is as after its initialisation, but without settings file and command line:
// showErrors set, the run started (KeepRunning), every button off, empty names, the three display windows
// hidden with their first titles, work area (0, 0, 1920, 1023). The run state is the fixture's
// own (state()), made by the same MainSession as the program's, VELLAMORIX_CONFIG_DIR points at
// a fresh folder, and platform::ExitAtOnce throws ExitCalled instead of ending the test.
//
//   TEST(Compose, AsksBeforeOverwriting) {
//       vx::test::HeadlessApp app;
//       app.dlg().SetButton(vx::ui::ctl::kWarnOverwrite, true);
//       app.ScriptAnswers({vx::platform::Answer::No});
//       RunComposeJob(app.services(), app.services().Request(...));
//       EXPECT_EQ(app.questions().size(), 1u);
//       EXPECT_EQ(app.unscriptedQuestions(), 0);   // no question beyond the script
//       EXPECT_EQ(app.errors(), std::vector<std::string>{});
//       EXPECT_EQ(app.progress().back(), 0);
//       EXPECT_EQ(app.slot(vx::ops::kSlotComposite).title, "Composite (640x480x24)");
//   }
//
// The user's actions: app.TypeField(id, text) stands for typing, app.backend().Click(id) for a
// click (delivered to the dialog's handler; radio buttons deselect the others, as a user's click
// does), app.backend().PressEsc().
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/error_box.h"
#include "doubles/prepared_dialog.h"
#include "platform/headless/headless_backend.h"
#include "support/files.h"
#include "ui/main_dlg.h"

namespace vx::test {

// Thrown by platform::ExitAtOnce while a HeadlessApp (or ExitCodeOf) is active.
struct ExitCalled {
    int code;
};

// Runs body; the code given to ExitAtOnce, or -1 when body returned normally.
int ExitCodeOf(const std::function<void()>& body);

class HeadlessApp {
public:
    HeadlessApp();
    ~HeadlessApp();
    HeadlessApp(const HeadlessApp&) = delete;
    HeadlessApp& operator=(const HeadlessApp&) = delete;

    // What the Execute driver and the option language see; the jobs see it as a JobContext.
    batch::RunHost& services() { return dlg(); }
    ui::CMainDlg& dlg() { return m_dialog->dlg(); }
    batch::RunState& state() { return m_dialog->state(); }
    RecordingBackend& backend() { return m_dialog->backend(); }
    const RecordingBackend& backend() const { return m_dialog->backend(); }
    platform::headless::HeadlessDialog& window() { return backend().dialog; }

    // Error boxes shown (only while showErrors was set), in order.
    const std::vector<std::string>& errors() const { return m_recorder.messages; }
    // Errors reported since the fixture was made, shown or not.
    long errorCount() const;
    // The platform's own notices ("Please enter no more than 255 characters.").
    const std::vector<std::string>& notices() const { return backend().notices; }

    // Questions: answers are taken in order; past the script a question is answered Cancel,
    // counted in unscriptedQuestions(), and the test fails when the fixture ends, unless it
    // called AllowUnscriptedQuestions().
    void ScriptAnswers(std::initializer_list<platform::Answer> answers);
    void AllowUnscriptedQuestions() { m_allowUnscripted = true; }
    const std::vector<std::string>& questions() const { return backend().questions; }
    int unscriptedQuestions() const { return backend().unscriptedQuestions; }

    // Every progress position set, and every text put on the message line, in order.
    const std::vector<int>& progress() const { return backend().progress; }
    const std::vector<std::string>& messageLines() const { return backend().messageLines; }
    std::string messageLine() { return window().ControlText(ui::ctl::kMessages); }

    struct SlotState {
        std::string title;
        bool visible = false;
        int32_t imageWidth = 0;   // the size the window's logic has
        int32_t imageHeight = 0;
        platform::Rect outer;
        int imagesInstalled = 0;  // images given to the window so far
        int64_t pixelBytes = 0;   // what the window's copy of the last image's pixels takes
    };
    SlotState slot(ops::FrameSlot slot);

    std::string field(int id) { return window().ControlText(id); }
    void TypeField(int id, const std::string& text) { window().Type(id, text); }
    bool enabled(int id) { return window().IsControlEnabled(id); }
    bool checked(int id) { return window().IsButtonChecked(id); }
    platform::Cursor cursor() { return dlg().cursor(); }
    int aboutBoxes() const { return static_cast<int>(backend().aboutBoxes.size()); }

    // The settings folder of this fixture (VELLAMORIX_CONFIG_DIR).
    const std::string& configDir() const { return m_config.path(); }

private:
    TempDir m_config;
    std::string m_savedConfigEnv;
    bool m_hadConfigEnv = false;
    platform::ErrorRecorder m_recorder;
    long m_reportsBefore = 0;
    bool m_allowUnscripted = false;
    std::optional<PreparedDialog> m_dialog;
};

// Makes platform::ExitAtOnce throw ExitCalled for a start-up test.
void ResetProcessState();

// The main dialog of the modal run in progress on backend (for a test's whileOpen).
inline ui::CMainDlg& RunningDialog(platform::headless::HeadlessBackend& backend) {
    return static_cast<ui::CMainDlg&>(*backend.Handler());
}

// Runs the whole start-up (RunProgram) on backend with argv = {"vellamorix", args...}; returns
// the exit code, whether RunProgram returned it or the process would have ended at once.
int RunStartup(platform::Backend& backend, const std::vector<std::string>& args, bool console = false);

}  // namespace vx::test
