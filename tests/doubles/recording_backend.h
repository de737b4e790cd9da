#pragma once
// The in-memory backend as the tests and the fuzz targets use it: questions and the open-file
// dialog answered from a script, everything shown recorded in order (questions, notices, About
// boxes, help topics, the message line and the progress bar, what each display window was given),
// and the user's actions on the main dialog and the display windows. Free of any test framework.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/dialog_model.h"
#include "platform/headless/headless_backend.h"

namespace vx::test {

// An in-memory display window with records of what it was given and the user's actions on it.
class RecordingDisplay : public platform::headless::HeadlessDisplay {
public:
    using HeadlessDisplay::HeadlessDisplay;

    // Only the size and the bytes a copy would take are recorded: jobs show images of many
    // megabytes.
    void SetImage(const uint8_t* pixels, int32_t width, int32_t height) override;
    // A shared picture is kept as the window would keep it, so that its pixels can be looked at.
    void SetSharedImage(std::shared_ptr<const platform::PixelBlock> pixels, int32_t width, int32_t height) override;
    // The logic makes its pictures here as for a window someone sees.
    bool DrawsPictures() override { return true; }
    void SetCursor(platform::Cursor c) override { cursor = c; }
    void ShowScrollBar(platform::ScrollBar bar, bool show) override;
    void ScrollPicture(int dx, int dy) override {
        pictureX += dx;
        pictureY += dy;
    }
    void SetPictureShift(int dx, int dy) override {
        shiftX = dx;
        shiftY = dy;
    }

    // A show or hide of a bar, in call order.
    struct BarCall {
        platform::ScrollBar bar;
        bool show;
        bool operator==(const BarCall&) const = default;
    };

    bool hasImage = false;  // the picture is shown from the first image on
    int32_t imageWidth = 0;
    int32_t imageHeight = 0;
    int64_t pixelBytes = 0;  // what the copy of the last image's pixels takes; 0 for none
    std::shared_ptr<const platform::PixelBlock> sharedImage;  // the shared picture held, if any
    int imagesInstalled = 0;
    int pictureX = 0;  // the picture's offset in the client area
    int pictureY = 0;
    int shiftX = 0;  // the shift on top of it (SetPictureShift)
    int shiftY = 0;
    std::vector<BarCall> barCalls;
    platform::Cursor cursor = platform::Cursor::Arrow;

    // The user's actions, delivered to the handler as the platform delivers them. The scroll
    // actions need the bar shown (nobody can click a hidden bar) and end with the end-of-scrolling
    // code 8, as the mouse button's release does.
    // Drags the border until the client area is cx × cy.
    void DragBorderTo(int cx, int cy);
    // Minimised, the window reports the small rectangle of an icon; restored, its former one.
    void Minimize();
    void Restore();
    // A click on a line arrow (code 0 or 1).
    void ClickLineArrow(platform::ScrollBar bar, bool forward);
    // The mouse held on the trough for repeats request repeats (codes 2 or 3).
    void HoldTrough(platform::ScrollBar bar, bool forward, int repeats);
    // The thumb dragged through the positions (code 5 each, clamped like the bar), released at the
    // last one (code 4).
    void DragThumb(platform::ScrollBar bar, const std::vector<int>& positions);
    // To the start or the end (code 6 or 7).
    void ScrollToLimit(platform::ScrollBar bar, bool end);
    // The close box, Esc or Enter.
    void PressClose() {
        if (!destroyed) handler.OnClose();
    }
    // Moved by the user or a window manager to (x, y), outer corner; the new place is reported.
    void MoveByUser(int x, int y);
    // Taken to another screen (the window keeps its desktop position); the new place is reported.
    void ChangeScreen(const platform::Rect& to);
    // A right click on the picture: the menu as the logic gives it. Choosing an item of it.
    std::vector<platform::MenuItem> RightClickPicture() {
        return destroyed ? std::vector<platform::MenuItem>{} : handler.ContextMenu();
    }
    void ChooseMenu(int command) {
        if (!destroyed) handler.OnMenuCommand(command);
    }
    // F11 or a double click on the picture.
    void PressF11() {
        if (!destroyed) handler.OnToggleFullScreen();
    }

private:
    void Request(platform::ScrollBar bar, int code, int thumb = 0);
};

class RecordingBackend : public platform::headless::HeadlessBackend {
public:
    explicit RecordingBackend(const platform::DialogTemplates& templates);

    // Scripted answers, taken in order. When none is left, the question is answered Cancel and
    // counted in unscriptedQuestions, so a test that did not expect it fails on that count.
    platform::Answer AskQuestion(const std::string& text) override;
    void ShowAboutBox(const std::string& version) override { aboutBoxes.push_back(version); }
    void ShowMessage(const std::string& text) override { notices.push_back(text); }
    void ShowStartFailure(const std::string& text) override { startFailures.push_back(text); }
    bool QueryWorkArea(platform::Rect& rect) override { return !workAreaFails && HeadlessBackend::QueryWorkArea(rect); }
    // Scripted answers, taken in order: a chosen path with its filter index, or Cancel. When none
    // is left the dialog is cancelled and counted in unscriptedFileDialogs. Every record given is
    // kept as it came in.
    bool GetOpenFileName(platform::OpenFileRecord& record) override;
    void QuitHelp() override { ++helpQuits; }
    // The display windows are RecordingDisplays; the i-th made.
    platform::DisplayWindow& CreateDisplayWindow(platform::DisplayWindowHandler& handler) override;
    RecordingDisplay& display(size_t i) { return static_cast<RecordingDisplay&>(*displays.at(i)); }

    // The user's actions: a click on a button (as the platform delivers it, through the handler;
    // radio buttons select themselves and deselect the others first), Esc, Enter (the default
    // button, Execute), files dropped at a client point, a right click at a client point (the
    // dialog's client area is taken to start at the outer rectangle's corner plus the frame), a
    // window-menu command.
    void Click(int id);
    // A user's choice of item index in a drop-down (delivered as a command when it is enabled).
    void Choose(int id, int index);
    void PressEsc();
    void PressEnter();
    void DropFiles(platform::Point client, const std::vector<std::string>& paths);
    void RightClick(platform::Point client);
    void ChooseWindowMenu(int command);

    std::deque<platform::Answer> answers;
    std::vector<std::string> questions;
    int unscriptedQuestions = 0;
    std::vector<std::string> notices;     // the platform's own notices, in order
    std::vector<std::string> aboutBoxes;  // the version shown by each About box
    std::vector<std::string> startFailures;  // why the program could not start
    std::vector<int> progress;            // every position set, in order
    std::vector<std::string> messageLines;  // every text set on the message line, in order
    bool workAreaFails = false;
    // The user's time with the open dialog in a modal run.
    std::function<void()> whileOpen;

    struct FileAnswer {
        bool chosen = false;  // false: Cancel
        std::string path;
        int filterIndex = 1;
    };
    static FileAnswer Choose(std::string path, int filterIndex) { return {true, std::move(path), filterIndex}; }
    static FileAnswer CancelFile() { return {}; }
    std::deque<FileAnswer> fileAnswers;
    std::vector<platform::OpenFileRecord> fileDialogs;  // every record as the dialog was given it
    int unscriptedFileDialogs = 0;

    // What the help engine was asked, with the topic's text as the help file holds it; a missing
    // file or topic leaves found clear and gives the engine's notice through ShowMessage.
    struct HelpPopup {
        std::string file;
        uint32_t context = 0;
        platform::Point screen;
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

protected:
    void WhileOpen() override {
        if (whileOpen) whileOpen();
    }
    void ShowHelpText(const std::string& helpFile, uint32_t context, const platform::Point* popup, bool found,
                      const std::string& text) override;

private:
    platform::DialogTemplates m_templates;
    platform::RadioGroups m_radios;
};

}  // namespace vx::test
