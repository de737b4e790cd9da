#pragma once
// The in-memory backend: every window and control lives in memory and everything the logic does
// to them is recorded, so tests can read it back. The console flavour (console_backend.h) adds
// what vellamorix-cli prints and reads.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/dialog.h"
#include "platform/dialog_template.h"

namespace vx::platform {

class HeadlessDialog : public DialogWindow {
public:
    struct Control {
        ControlKind kind = ControlKind::TextLeft;
        std::string text;
        bool checked = false;
        bool enabled = true;
        int textLimit = 0;  // 0: none set
        int radioGroup = 0;  // radio buttons of one group (from the template's Group flags) exclude each other
    };

    explicit HeadlessDialog(const DialogTemplate& t);

    std::string ControlText(int id) override;
    void SetControlText(int id, const std::string& text) override;
    void SetTextLimit(int id, int limit) override;
    bool IsButtonChecked(int id) override;
    void SetButtonChecked(int id, bool on) override;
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

    std::map<int, Control> controls;
    std::vector<int> progress;             // every position set, in order
    std::vector<std::string> messageLine;  // every text set on control 1019, in order
    // With keepHistory clear the two lists hold only the latest value, so a long run keeps
    // its memory bounded (the console needs no history).
    bool keepHistory = true;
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

    // Called when the message line or the progress bar changes (the console's status line).
    std::function<void()> onStatusChanged;
    // Called when the dialog closes.
    std::function<void()> onClosed;

private:
    const DialogTemplate* m_template;
    Control* Find(int id);
    template <typename T>
    void Record(std::vector<T>& list, const T& value) {
        if (keepHistory || list.empty())
            list.push_back(value);
        else
            list.back() = value;
    }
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
    // Only the size is kept: the tests need no pixels, and jobs show images of many megabytes.
    void SetImage(const uint8_t* pixels, int32_t width, int32_t height) override;
    void SetCursor(Cursor c) override { cursor = c; }
    ScrollInfo GetScrollInfo(ScrollBar bar) override { return Bar(bar).info; }
    void SetScrollInfo(ScrollBar bar, const ScrollInfo& info, bool redraw) override;
    int ScrollPos(ScrollBar bar) override { return Bar(bar).info.pos; }
    void SetScrollPos(ScrollBar bar, int pos, bool redraw) override;
    void ShowScrollBar(ScrollBar bar, bool show) override;
    void ScrollPicture(int dx, int dy) override;
    bool KnowsScreenPlace() override { return knowsPlace; }
    // The picture area starts below the frame's top allowance (at the screen's top in full screen).
    ScreenPlace Place() override;
    void SetPictureShift(int dx, int dy) override {
        shiftX = dx;
        shiftY = dy;
    }
    // On: the outer rectangle becomes the screen's and the size is delivered; off: the logic places
    // the window again.
    void SetFullScreen(bool on) override;

    // --- The user's actions, delivered to the handler as the platform delivers them. The scroll
    // actions need the bar shown (nobody can click a hidden bar) and end with the end-of-scrolling
    // code 8, as the mouse button's release does.
    // Drags the border until the client area is cx × cy.
    void DragBorderTo(int cx, int cy);
    // Minimised, the window reports the small rectangle of an icon; restored, its former one.
    void Minimize();
    void Restore();
    // A click on a line arrow (code 0 or 1).
    void ClickLineArrow(ScrollBar bar, bool forward);
    // The mouse held on the trough for repeats request repeats (codes 2 or 3).
    void HoldTrough(ScrollBar bar, bool forward, int repeats);
    // The thumb dragged through the positions (code 5 each, clamped like the bar), released at the
    // last one (code 4).
    void DragThumb(ScrollBar bar, const std::vector<int>& positions);
    // To the start or the end (code 6 or 7).
    void ScrollToLimit(ScrollBar bar, bool end);
    // The close box, Esc or Enter.
    void PressClose() {
        if (!destroyed) handler.OnClose();
    }
    // Moved by the user or a window manager to (x, y), outer corner; the new place is reported.
    void MoveByUser(int x, int y);
    // Taken to another screen (the window keeps its desktop position); the new place is reported.
    void ChangeScreen(const Rect& to);
    // A right click on the picture: the menu as the logic gives it. Choosing an item of it.
    std::vector<MenuItem> RightClickPicture() { return destroyed ? std::vector<MenuItem>{} : handler.ContextMenu(); }
    void ChooseMenu(int command) {
        if (!destroyed) handler.OnMenuCommand(command);
    }
    // F11 or a double click on the picture.
    void PressF11() {
        if (!destroyed) handler.OnToggleFullScreen();
    }

    struct BarState {
        ScrollInfo info;
        bool shown = true;  // the template's bars exist from creation
    };
    BarState& Bar(ScrollBar bar) { return bar == ScrollBar::Horizontal ? hbar : vbar; }
    // A show or hide of a bar, in call order.
    struct BarCall {
        ScrollBar bar;
        bool show;
        bool operator==(const BarCall&) const = default;
    };

    DisplayWindowHandler& handler;
    std::string title;
    bool visible = false;
    Rect outer;
    bool minimized = false;
    Rect restoredOuter;  // while minimised
    bool hasImage = false;  // the picture is shown from the first image on
    bool imageHasPixels = false;
    int32_t imageWidth = 0;
    int32_t imageHeight = 0;
    int imagesInstalled = 0;
    int pictureX = 0;  // the picture's offset in the client area
    int pictureY = 0;
    int shiftX = 0;  // the shift on top of it (SetPictureShift)
    int shiftY = 0;
    bool knowsPlace = true;   // false stands for a display server that tells no positions
    Rect screen{0, 0, 1920, 1080};  // the screen the window is on
    bool fullScreen = false;
    int placeReports = 0;  // OnScreenPlace calls delivered
    BarState hbar;
    BarState vbar;
    std::vector<BarCall> barCalls;
    int sizeMessages = 0;  // OnSize calls delivered
    Cursor cursor = Cursor::Arrow;
    bool destroyed = false;

private:
    void DeliverSize(SizeKind kind, int cx, int cy);
    void DeliverPlace();
    void Request(ScrollBar bar, int code, int thumb = 0);
};

class HeadlessBackend : public Backend {
public:
    // The windows are built from the program's templates.
    explicit HeadlessBackend(const DialogTemplates& templates);

    DialogWindow& MainWindow() override { return dialog; }
    DisplayWindow& CreateDisplayWindow(DisplayWindowHandler& handler) override;
    // The record stays readable: it is hidden and marked destroyed.
    void DestroyDisplayWindow(DisplayWindow& window) override;
    // OnInitDialog; then, unless the dialog closed itself, whileOpen (the test's user) runs; a
    // dialog still open after that is closed the way Esc closes it.
    void RunModal(DialogHandler& handler) override;

    // Scripted answers, taken in order. When none is left, the question is answered Cancel and
    // counted in unscriptedQuestions, so a test that did not expect it fails on that count.
    QuestionAnswer AskQuestion(const std::string& text) override;
    void ShowAboutBox(const std::string& version) override;
    void ShowMessage(const std::string& text) override { notices.push_back(text); }
    bool QueryWorkArea(Rect& rect) override;
    bool ReadsFilesForDisplay() override { return readsFilesForDisplay; }

    // Scripted answers, taken in order: a chosen path with its filter index, or Cancel. When none
    // is left the dialog is cancelled and counted in unscriptedFileDialogs. Every record given is
    // kept as it came in.
    bool GetOpenFileName(OpenFileRecord& record) override;
    void ShowHelpPopup(const std::string& helpFile, uint32_t context, Point screen) override;
    void ShowHelpTopic(const std::string& helpFile, uint32_t context) override;
    void QuitHelp() override { ++helpQuits; }

    // The user's actions for a test: a click on a button (as the platform delivers it, through
    // the handler; radio buttons select themselves and deselect the others first), Esc, Enter
    // (the default button, 1017), files dropped at a client point, a right click at a client
    // point (the dialog's client area is taken to start at the outer rectangle's corner plus the
    // frame), a window-menu command.
    void Click(int id);
    void PressEsc();
    void PressEnter();
    void DropFiles(Point client, const std::vector<std::string>& paths);
    void RightClick(Point client);
    void ChooseWindowMenu(int command);
    // Where Click and PressEsc deliver outside a modal run (a test's ready-made dialog).
    void SetHandler(DialogHandler* handler) { m_handler = handler; }
    // Where they are delivered now: the modal run's handler while it runs.
    DialogHandler* Handler() const { return m_handler; }

    HeadlessDialog dialog;
    std::vector<std::unique_ptr<HeadlessDisplay>> displays;  // in creation order
    std::deque<QuestionAnswer> answers;
    std::vector<std::string> questions;
    int unscriptedQuestions = 0;
    std::vector<std::string> notices;     // the platform's own notices, in order
    std::vector<std::string> aboutBoxes;  // the version shown by each About box
    Rect workArea{0, 0, 1920, 1040};
    bool workAreaFails = false;
    bool readsFilesForDisplay = true;
    std::function<void()> whileOpen;

    struct FileAnswer {
        bool chosen = false;  // false: Cancel
        std::string path;
        int filterIndex = 1;
    };
    static FileAnswer Choose(std::string path, int filterIndex) { return {true, std::move(path), filterIndex}; }
    static FileAnswer CancelFile() { return {}; }
    std::deque<FileAnswer> fileAnswers;
    std::vector<OpenFileRecord> fileDialogs;  // every record as the dialog was given it
    int unscriptedFileDialogs = 0;

    // What the help engine was asked, with the topic's text as the help file holds it; a missing
    // file or topic leaves found clear and gives the engine's notice through ShowMessage.
    struct HelpPopup {
        std::string file;
        uint32_t context = 0;
        Point screen;
        bool found = false;
        std::string text;
    };
    struct HelpTopic {
        std::string file;
        uint32_t context = 0;
        bool found = false;
        std::string text;
    };
    std::vector<HelpPopup> helpPopups;
    std::vector<HelpTopic> helpTopics;
    int helpQuits = 0;
    int windowMenuOpened = 0;  // right clicks left to the standard handling

private:
    // The topic's text; false (and the engine's notice shown) when the file or topic is missing.
    bool LookUpHelp(const std::string& helpFile, uint32_t context, std::string& text);

    DialogTemplates m_templates;
    DialogHandler* m_handler = nullptr;
};

}  // namespace vx::platform
