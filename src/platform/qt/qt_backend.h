#pragma once
// The Qt 6 Widgets backend: the main dialog, the display windows, the message boxes, the About
// box, the open-file dialog and the help engine. Needs a QApplication made before it.
#include <memory>
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/dialog_template.h"
#include "platform/error_box.h"
#include "platform/qt/qt_dialog.h"
#include "platform/qt/qt_display_window.h"

class QWidget;

namespace vx::platform::qt {

class HelpEngine;

class QtBackend : public Backend, public ErrorBoxSink {
public:
    // Built from the program's templates; installs itself as the error box.
    explicit QtBackend(const DialogTemplates& templates);
    ~QtBackend() override;
    QtBackend(const QtBackend&) = delete;
    QtBackend& operator=(const QtBackend&) = delete;

    DialogWindow& MainWindow() override { return m_dialog; }
    DisplayWindow& CreateDisplayWindow(DisplayWindowHandler& handler) override;
    void DestroyDisplayWindow(DisplayWindow& window) override;
    void RunModal(DialogHandler& handler) override { m_dialog.Run(handler); }

    Answer AskQuestion(const std::string& text) override;
    Answer AskYesNo(const std::string& text) override;
    void ShowAboutBox(const std::string& version) override;
    void ShowMessage(const std::string& text) override;
    // A box with an OK button and the caption vellamorix, no parent (the dialog is not up yet).
    void ShowStartFailure(const std::string& text) override;
    bool QueryWorkArea(Rect& rect) override;
    bool ReadsFilesForDisplay() override { return true; }

    bool GetOpenFileName(OpenFileRecord& record) override;
    void ShowHelpPopup(const std::string& helpFile, uint32_t context, Point screen) override;
    void ShowHelpTopic(const std::string& helpFile, uint32_t context) override;
    void QuitHelp() override;

    // The error box: caption "ERROR", an OK button, no parent, kept on top.
    void ShowError(const std::string& text) override;

    QtDialog& dialog() { return m_dialog; }
    const std::vector<std::unique_ptr<QtDisplayWindow>>& displays() const { return m_displays; }
    // The help engine's windows, null while none is open (for tests).
    QWidget* helpPopup();
    QWidget* helpWindow();

private:
    DialogTemplates m_templates;
    QtDialog m_dialog;
    std::vector<std::unique_ptr<QtDisplayWindow>> m_displays;
    std::unique_ptr<HelpEngine> m_help;
};

}  // namespace vx::platform::qt
