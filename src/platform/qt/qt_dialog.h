#pragma once
// The main dialog on Qt 6: a fixed-size window built from template 102 with every control at its
// template place, delivering the user's actions to a DialogHandler. The logic's unit is device
// pixels, like the display windows (qt_units.h); the controls are laid out in logical pixels, so
// the dialog grows with the device pixel ratio.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/dialog_template.h"

class QFont;
class QIcon;
class QWidget;

namespace vx::platform::qt {

class MainFrame;

class QtDialog : public DialogWindow {
public:
    explicit QtDialog(const DialogTemplate& t);
    ~QtDialog() override;
    QtDialog(const QtDialog&) = delete;
    QtDialog& operator=(const QtDialog&) = delete;

    std::string ControlText(int id) override;
    void SetControlText(int id, const std::string& text) override;
    void SetTextLimit(int id, int limit) override;
    bool IsButtonChecked(int id) override;
    void SetButtonChecked(int id, bool on) override;
    void SetChoices(int id, const std::vector<std::string>& choices) override;
    int ChoiceIndex(int id) override;
    void SetChoice(int id, int index) override;
    void EnableControl(int id, bool enable) override;
    bool IsControlEnabled(int id) override;
    void SetProgressPos(int position) override;
    void SetFocus(int id) override;
    void SetTitle(const std::string& title) override;
    void SetCursor(Cursor cursor) override;
    Rect OuterRect() override;
    void Move(int x, int y, int width, int height) override;
    void BringToFront() override;
    void ShowNow() override;
    void Close(bool ok) override;
    bool IsClosed() override;
    int ControlAt(Point client) override;
    void AppendWindowMenuItem(int command, const std::string& text) override;
    void SetIcon(int id) override;

    // The modal run: OnInitDialog, then the window shown and its own event loop until Close, so
    // that windows the dialog does not own (the display windows) stay usable meanwhile; then
    // OnDestroy. The dialog can be run again afterwards.
    void Run(DialogHandler& handler);
    bool ClosedOk() const;
    // The modal run waits for the user: its initialisation is done and no handler is running.
    bool WaitsForTheUser() const;

    // The top-level window and the control with a number (nullptr when there is none).
    QWidget* widget();
    QWidget* control(int id);
    // The window menu as it would open now (for tests).
    QWidget* windowMenu();

private:
    std::unique_ptr<MainFrame> m_frame;
};

// A control built from its template.
struct TemplateControl {
    const ControlTemplate* t;
    QWidget* w;
};
// Builds a window from its template: the caption, the font, the fixed size, and every control at
// its template place with the template's text, in template order (which is the tab order too);
// controls with a number are named "control<number>". The caller wires them up.
std::vector<TemplateControl> BuildFromTemplate(QWidget& window, const DialogTemplate& t);

// The program's icon (icon resource 128), from the resources built into the backend.
QIcon ProgramIcon();
// The font a template's controls are drawn in.
QFont DialogFont(const DialogTemplate& t);

// While the logic handles a user action, the user's further input and close requests to the
// program's windows are dropped, not queued, so nothing reaches the logic in the middle of a job
// step and no stale click lands once a run has ended. A modal box that the logic opens meanwhile
// (message, question, file dialog, About box) takes input as usual.
class ModalBoxScope {
public:
    ModalBoxScope();
    ~ModalBoxScope();
    ModalBoxScope(const ModalBoxScope&) = delete;
    ModalBoxScope& operator=(const ModalBoxScope&) = delete;
};

}  // namespace vx::platform::qt
