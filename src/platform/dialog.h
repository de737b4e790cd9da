#pragma once
// The windows the dialog logic works with, named after what the logic asks of them. A backend
// (headless in memory, or a toolkit) builds them from the templates in res/ and delivers the
// user's actions to a DialogHandler.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/answer.h"
#include "platform/dialog_template.h"
#include "platform/geometry.h"
#include "platform/pixel_block.h"
#include "platform/row_parity.h"

namespace vx::platform {

enum class Cursor { Arrow, Wait };

// One open-file dialog's record, kept by the logic for the whole run and reused: the dialog
// writes the chosen path and the filter in use back into it.
struct OpenFileRecord {
    std::string title;                                         // "Composite File", ...
    std::vector<std::pair<std::string, std::string>> filters;  // (text shown, pattern), in order
    int filterIndex = 1;                                       // 1-based; the filter offered first
    std::string fileName;                                      // in: the initial selection; out: the chosen path
};

// The main dialog's window (template 102): controls addressed by their numbers.
class DialogWindow {
public:
    virtual ~DialogWindow() = default;

    virtual std::string ControlText(int id) = 0;
    virtual void SetControlText(int id, const std::string& text) = 0;
    // Limits what the user can type or paste into an edit field; text set by the program is not cut.
    virtual void SetTextLimit(int id, int limit) = 0;
    virtual bool IsButtonChecked(int id) = 0;
    // Directly: no click handling, no radio exclusivity.
    virtual void SetButtonChecked(int id, bool on) = 0;
    // A drop-down's choices, in order, replacing those it had (none chosen); the chosen one's
    // index (-1: none); choosing one directly, without delivering anything. A user's choice is
    // delivered as DialogHandler::OnCommand(id).
    virtual void SetChoices(int id, const std::vector<std::string>& choices) = 0;
    virtual int ChoiceIndex(int id) = 0;
    virtual void SetChoice(int id, int index) = 0;
    virtual void EnableControl(int id, bool enable) = 0;
    virtual bool IsControlEnabled(int id) = 0;
    virtual void SetProgressPos(int position) = 0;
    virtual void SetFocus(int id) = 0;
    virtual void SetTitle(const std::string& title) = 0;
    virtual void SetCursor(Cursor cursor) = 0;
    virtual Rect OuterRect() = 0;
    // The dialog keeps its fixed size: only the position of the rectangle is taken.
    virtual void Move(int x, int y, int width, int height) = 0;
    virtual void BringToFront() = 0;
    // Shows the window during its initialisation, so that what the initialisation goes on to
    // run is seen; the modal run shows it in any case. Nothing where nobody sees it.
    virtual void ShowNow() {}
    // Ends the modal run: ok for OK, false for cancel (Esc, the close box).
    virtual void Close(bool ok) = 0;
    virtual bool IsClosed() = 0;
    // The numbered control under a point of the client area (pixels); 0 when the point is on the
    // dialog itself: its empty area, a group box or a control without a number.
    virtual int ControlAt(Point client) = 0;
    // Appends a separator and then an item to the dialog's window menu; choosing the item delivers
    // DialogHandler::OnSysCommand(command).
    virtual void AppendWindowMenuItem(int command, const std::string& text) = 0;
    // The window's icon (big and small) from icon resource `id` (128).
    virtual void SetIcon(int id) = 0;
};

enum class ScrollBar { Horizontal, Vertical };

// A scroll bar's state: range min … max, page, position. The system keeps it consistent: the page
// within 0 … max − min + 1 and the position within min … max − max(page − 1, 0).
struct ScrollInfo {
    int min = 0;
    int max = 0;
    int page = 0;
    int pos = 0;
    bool operator==(const ScrollInfo&) const = default;
};
// The info as the system stores it.
ScrollInfo ClampScrollInfo(ScrollInfo info);

enum class SizeKind { Restored, Minimized };

// The scroll request codes a display window's bars deliver.
namespace scroll_code {
inline constexpr int LineBack = 0;
inline constexpr int LineForward = 1;
inline constexpr int PageBack = 2;
inline constexpr int PageForward = 3;
inline constexpr int ThumbReleased = 4;
inline constexpr int ThumbDragged = 5;
inline constexpr int ToStart = 6;
inline constexpr int ToEnd = 7;
inline constexpr int EndScroll = 8;
}  // namespace scroll_code

// An item of a window's context menu; a command of 0 stands for a separator. An item with items
// of its own is a submenu (its command unused).
struct MenuItem {
    int command = 0;
    std::string text;
    bool checkable = false;
    bool checked = false;
    bool enabled = true;
    std::vector<MenuItem> items{};
    bool operator==(const MenuItem&) const = default;
};

// What a display window delivers to its logic, given at creation.
class DisplayWindowHandler {
public:
    virtual ~DisplayWindowHandler() = default;
    // The window's size changed (the user, a minimise or restore, or a Move of the program's own,
    // then inside the Move). cx × cy is the client area, scroll bars included.
    virtual void OnSize(SizeKind kind, int cx, int cy) = 0;
    // A scroll request: code as in scroll_code (other values may come), thumb for codes 4 and 5.
    virtual void OnHScroll(int code, int thumb) = 0;
    virtual void OnVScroll(int code, int thumb) = 0;
    // The close box, Esc or Enter.
    virtual void OnClose() = 0;
    // Where the picture area lies now: after every move the window is told of (each one a window
    // manager reports while it drags the window), a resize, a change of screen, and when shown.
    // Only from windows that know their place (DisplayWindow::KnowsScreenPlace).
    virtual void OnScreenPlace(const ScreenPlace& place) { (void)place; }
    // A right click on the picture: the items of its context menu, none for no menu.
    virtual std::vector<MenuItem> ContextMenu() { return {}; }
    // An item of that menu was chosen.
    virtual void OnMenuCommand(int command) { (void)command; }
    // F11 or a double click on the picture.
    virtual void OnToggleFullScreen() {}
};

// How thick a display window's scroll bars are, in pixels.
inline constexpr int kScrollBarThickness = 17;

// A frame display window (template 129), created hidden with no owner. Sizes and positions are
// screen pixels; the outer rectangle is the client area grown by the frame allowances
// (kFrameAllowance, geometry.h). The scroll bars (kScrollBarThickness) lie inside the client area;
// only the logic moves them and the picture.
class DisplayWindow {
public:
    virtual ~DisplayWindow() = default;

    virtual void SetTitle(const std::string& title) = 0;
    virtual std::string Title() = 0;
    virtual void Show(bool visible) = 0;
    virtual bool IsVisible() = 0;
    virtual Rect OuterRect() = 0;
    // The frame around the client area: what the window manager really adds where it says so,
    // else the frame allowances. The outer rectangle's top-left corner is
    // the client's less this frame; its size stays the client's plus the allowances.
    virtual Margins Frame() { return kFrameAllowance; }
    // A move that changes the size calls the handler's OnSize once, inside the call, also while
    // the window is hidden.
    virtual void Move(int x, int y, int width, int height) = 0;
    // Moves the top-left corner without resizing.
    virtual void MoveTo(int x, int y) = 0;
    // Installs a copy of the pixels (24-bit, rows top to bottom, padded to 4 bytes); pixels may be
    // null (the placeholder): the window then shows an image of that size without content.
    // The picture stays hidden until the first image. The caller may free its pixels as soon as
    // this returns.
    virtual void SetImage(const uint8_t* pixels, int32_t width, int32_t height) = 0;
    // Installs a picture that the window draws from the block itself, without a copy of its own,
    // for as long as it holds it (until the next image); the logic may change the block's pixels
    // and give it again to have them drawn. Null pixels: as SetImage's. A window that keeps no
    // pixels lets the block go at once.
    virtual void SetSharedImage(std::shared_ptr<const PixelBlock> pixels, int32_t width, int32_t height) {
        SetImage(pixels ? pixels->data() : nullptr, width, height);
    }
    // Whether anybody can see the window's picture: false for a window that keeps no pixels, which
    // the logic then spares the work of making them.
    virtual bool DrawsPictures() { return true; }
    virtual void SetCursor(Cursor cursor) = 0;

    // Scroll bars. SetScrollInfo and SetScrollPos store the values clamped (ClampScrollInfo).
    virtual ScrollInfo GetScrollInfo(ScrollBar bar) = 0;
    virtual void SetScrollInfo(ScrollBar bar, const ScrollInfo& info, bool redraw) = 0;
    virtual int ScrollPos(ScrollBar bar) = 0;
    virtual void SetScrollPos(ScrollBar bar, int pos, bool redraw) = 0;
    virtual void ShowScrollBar(ScrollBar bar, bool show) = 0;
    // Shifts the picture by dx, dy (positive: right, down) without drawing it again.
    virtual void ScrollPicture(int dx, int dy) = 0;

    // Whether the display server tells the window where it is on its screen (Wayland does not).
    virtual bool KnowsScreenPlace() = 0;
    // Where the picture area lies now, and on which screen.
    virtual ScreenPlace Place() = 0;
    // The picture is drawn dx, dy device pixels right of and below where the scrolling puts it
    // (its centred place on a whole screen, the row parity's shift); drawn anew when it changes.
    virtual void SetPictureShift(int dx, int dy) = 0;
    // On: the window covers its screen, without a frame, on black; its outer rectangle is then the
    // screen's. Off: a framed window again, which the logic places where it was.
    virtual void SetFullScreen(bool on) = 0;
};

// What the backend delivers to the main dialog's logic.
class DialogHandler {
public:
    virtual ~DialogHandler() = default;
    // Runs once when the dialog opens, before it is first shown.
    virtual void OnInitDialog() = 0;
    // A click on a button, or a user's choice in a drop-down, by control number.
    virtual void OnCommand(int id) = 0;
    // Esc or the close box; also while a run is under way (then from inside the run, at one of
    // its progress points).
    virtual void OnCancel() = 0;
    // Local files dropped on the dialog at a point of its client area (pixels), paths in the
    // order given.
    virtual void OnDropFiles(Point client, const std::vector<std::string>& paths) = 0;
    // A context request (right click) over the control `id` (0: the dialog itself, see ControlAt)
    // at a screen point. False leaves it to the backend's standard handling, which on the dialog
    // itself opens the window menu.
    virtual bool OnContextMenu(int id, Point screen) = 0;
    // A window-menu command (an item added with AppendWindowMenuItem).
    virtual void OnSysCommand(int command) = 0;
    // The dialog's window is going away (after it closed, before the modal run returns).
    virtual void OnDestroy() = 0;
};

class Backend {
public:
    virtual ~Backend() = default;

    // The main dialog's window, built from template 102 at the screen origin.
    virtual DialogWindow& MainWindow() = 0;
    // A new frame display window from template 129, hidden, at the screen origin, delivering to
    // handler. The backend owns it; the logic gives it back with DestroyDisplayWindow (the
    // handler must outlive the window until then).
    virtual DisplayWindow& CreateDisplayWindow(DisplayWindowHandler& handler) = 0;
    virtual void DestroyDisplayWindow(DisplayWindow& window) = 0;
    // Runs the main dialog modally: OnInitDialog, then the user's actions until it is closed.
    virtual void RunModal(DialogHandler& handler) = 0;

    // Asked whatever the show-errors flag says.
    virtual Answer AskQuestion(const std::string& text) = 0;
    // A question with Yes and No only; Yes or No.
    virtual Answer AskYesNo(const std::string& text) {
        return AskQuestion(text) == Answer::Yes ? Answer::Yes : Answer::No;
    }
    virtual void ShowAboutBox(const std::string& version) = 0;
    // The platform's own notice with an OK button (a field's length check), shown always.
    virtual void ShowMessage(const std::string& text) = 0;
    // Why the program cannot start; it ends once this returns. The text has gone to standard
    // error already, which is all a console needs; a desktop also shows it in a box, for a user
    // who started the program from a menu and sees no terminal.
    virtual void ShowStartFailure(const std::string& text) { (void)text; }
    // The desktop work area; false when it cannot be determined (rect untouched).
    virtual bool QueryWorkArea(Rect& rect) = 0;
    // Which job of how many a run of many jobs is at (0, 0: no such run). The console shows it on
    // its status line; a desktop may ignore it.
    virtual void SetRunPosition(int index, int count) {
        (void)index;
        (void)count;
    }
    // Whether a refresh that only feeds a display reads the slot's file (false in the console
    // program, where nobody sees the displays).
    virtual bool ReadsFilesForDisplay() = 0;

    // The open-file dialog on a record: true and the record's fileName and filterIndex written
    // back when the user chose a file; false on Cancel (record unchanged).
    virtual bool GetOpenFileName(OpenFileRecord& record) = 0;
    // The help engine over a help file (topics headed "[number]"): a pop-up topic at a screen
    // point, the main window at a topic, and the end of the application's help. A missing file or
    // topic gets the help engine's own notice.
    virtual void ShowHelpPopup(const std::string& helpFile, uint32_t context, Point screen) = 0;
    virtual void ShowHelpTopic(const std::string& helpFile, uint32_t context) = 0;
    virtual void QuitHelp() = 0;
};

}  // namespace vx::platform
