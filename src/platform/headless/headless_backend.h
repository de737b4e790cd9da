#pragma once
// The in-memory backend: every window and control lives in memory, holding what the logic last
// set and can ask for again and nothing more (a display window keeps no pixels and no history),
// so a run of any length keeps its memory bounded. Questions are answered Cancel, the open-file
// dialog is cancelled, notices, About boxes and help topics are shown to nobody. The console
// backend (console_backend.h) builds on it for vellamorix-cli; the tests' recording backend
// (tests/doubles/recording_backend.h) adds scripted answers, records of what was shown and the
// user's actions.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/dialog.h"
#include "platform/dialog_template.h"
#include "platform/display_model.h"

namespace vx::platform::headless {

class HeadlessDialog : public DialogWindow {
public:
    struct Control {
        ControlKind kind = ControlKind::TextLeft;
        std::string text;
        bool checked = false;
        bool enabled = true;
        int textLimit = 0;  // 0: none set
        std::vector<std::string> choices;  // a drop-down's
        int choice = -1;
    };

    explicit HeadlessDialog(const DialogTemplate& t);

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
    void SetFocus(int id) override { focus = id; }
    void SetTitle(const std::string& text) override { title = text; }
    void SetCursor(Cursor c) override { cursor = c; }
    Rect OuterRect() override { return outer; }
    void Move(int x, int y, int width, int height) override;
    void BringToFront() override { ++frontRequests; }
    void Close(bool ok) override;
    bool IsClosed() override { return closed; }
    // From the template's geometry: the first control in template order whose rectangle holds
    // the point; 0 when that is a group box or an unnumbered control, or when there is none.
    int ControlAt(Point client) override;
    void AppendWindowMenuItem(int command, const std::string& text) override;
    void SetIcon(int id) override { icon = id; }

    // Stands for the user typing: replaces a field's text, held to the field's typing limit.
    void Type(int id, const std::string& text);
    bool HasControl(int id) const { return controls.count(id) != 0; }
    // The text of the control with the message line's role.
    std::string MessageLine() { return ControlText(m_messageLine); }

    std::map<int, Control> controls;
    int progressPos = 0;  // the progress bar's position
    std::string title;
    Cursor cursor = Cursor::Arrow;
    Rect outer;
    int focus = 0;
    int frontRequests = 0;
    bool closed = false;
    bool closedOk = false;
    // The items appended to the window menu, in order; a command of 0 with empty text stands for
    // each separator.
    std::vector<std::pair<int, std::string>> windowMenu;
    int icon = 0;  // 0: none set

    // Called each time the message line's text or the progress bar's position is set, with the
    // new value.
    std::function<void(const std::string&)> onMessageLine;
    std::function<void(int)> onProgress;
    // Called when the dialog closes.
    std::function<void()> onClosed;

private:
    const DialogTemplate* m_template;
    int m_messageLine;  // the controls with these roles; -1: none
    int m_progressBar;
    Control* Find(int id);
};

class HeadlessDisplay : public DisplayWindow {
public:
    HeadlessDisplay(const DialogTemplate& t, DisplayWindowHandler& handler);

    void SetTitle(const std::string& text) override { title = text; }
    std::string Title() override { return title; }
    void Show(bool on) override { visible = on; }
    bool IsVisible() override { return visible; }
    Rect OuterRect() override { return outer; }
    void Move(int x, int y, int width, int height) override;
    void MoveTo(int x, int y) override { Move(x, y, outer.width(), outer.height()); }
    // Nobody sees the picture: no pixels, no cursor, no picture offset are kept.
    void SetImage(const uint8_t*, int32_t, int32_t) override {}
    bool DrawsPictures() override { return false; }
    void SetCursor(Cursor) override {}
    ScrollInfo GetScrollInfo(ScrollBar bar) override { return Bar(bar).info; }
    void SetScrollInfo(ScrollBar bar, const ScrollInfo& info, bool) override { model.SetInfo(bar, info); }
    int ScrollPos(ScrollBar bar) override { return Bar(bar).info.pos; }
    void SetScrollPos(ScrollBar bar, int pos, bool) override { model.SetPos(bar, pos); }
    void ShowScrollBar(ScrollBar bar, bool show) override { model.SetShown(bar, show); }
    void ScrollPicture(int, int) override {}
    bool KnowsScreenPlace() override { return knowsPlace; }
    // The picture area starts inside the frame's allowances (at the screen's corner in full screen).
    ScreenPlace Place() override;
    void SetPictureShift(int, int) override {}
    // On: the outer rectangle becomes the screen's and the size is delivered; off: the logic places
    // the window again.
    void SetFullScreen(bool on) override;

    const DisplayModel::BarState& Bar(ScrollBar bar) const { return model.Bar(bar); }

    DisplayWindowHandler& handler;
    DisplayModel model;  // the bars' state and the size rule
    std::string title;
    bool visible = false;
    Rect outer;
    bool minimized = false;
    Rect restoredOuter;  // while minimised
    bool knowsPlace = true;   // false stands for a display server that tells no positions
    Rect screen{0, 0, 1920, 1080};  // the screen the window is on
    bool fullScreen = false;
    bool destroyed = false;

protected:
    // Tells the logic the client size, and where the window is, while it is not destroyed.
    void TellSize(Size client, bool minimized);
    void DeliverPlace();
};

class HeadlessBackend : public Backend {
public:
    // The windows are built from the program's templates.
    explicit HeadlessBackend(const DialogTemplates& templates);

    DialogWindow& MainWindow() override { return dialog; }
    DisplayWindow& CreateDisplayWindow(DisplayWindowHandler& handler) override;
    // The record stays readable: it is hidden and marked destroyed.
    void DestroyDisplayWindow(DisplayWindow& window) override;
    // OnInitDialog; then, unless the dialog closed itself, WhileOpen (the user's time); a dialog
    // still open after that is closed the way Esc closes it.
    void RunModal(DialogHandler& handler) override;

    Answer AskQuestion(const std::string&) override { return Answer::Cancel; }
    void ShowAboutBox(const std::string&) override {}
    void ShowMessage(const std::string&) override {}
    bool QueryWorkArea(Rect& rect) override;
    bool ReadsFilesForDisplay() override { return readsFilesForDisplay; }
    bool GetOpenFileName(OpenFileRecord&) override { return false; }
    // The topic is looked up (a missing file or topic gives the engine's notice through
    // ShowMessage) and handed to ShowHelpText.
    void ShowHelpPopup(const std::string& helpFile, uint32_t context, Point screen) override;
    void ShowHelpTopic(const std::string& helpFile, uint32_t context) override;
    void QuitHelp() override {}

    // Where the user's actions are delivered: the modal run's handler while it runs, else the
    // one given (a test's ready-made dialog).
    DialogHandler* Handler() const { return m_handler; }
    void SetHandler(DialogHandler* handler) { m_handler = handler; }

    HeadlessDialog dialog;
    std::vector<std::unique_ptr<HeadlessDisplay>> displays;  // in creation order
    Rect workArea{0, 0, 1920, 1040};
    bool readsFilesForDisplay = true;

protected:
    // The time between the dialog's initialisation and its end: none here.
    virtual void WhileOpen() {}
    // A help topic looked up for a pop-up (popup set) or the help window: found, its text.
    virtual void ShowHelpText(const std::string& helpFile, uint32_t context, const Point* popup, bool found,
                              const std::string& text) {
        (void)helpFile, (void)context, (void)popup, (void)found, (void)text;
    }

private:
    void ShowHelp(const std::string& helpFile, uint32_t context, const Point* popup);

    DialogTemplates m_templates;
    DialogHandler* m_handler = nullptr;
};

}  // namespace vx::platform::headless
