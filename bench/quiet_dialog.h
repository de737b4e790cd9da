#pragma once
// The dialog services a job needs, doing nothing: the job's own cost alone.
#include <map>
#include <string>

#include "ui/dialog_services.h"

namespace vxbench {

class QuietDialog : public vx::DialogServices {
public:
    bool TakeFields() override { return true; }
    void ShowNames() override {}
    void SetMessageLine(const std::string&) override {}
    void SetProgress(int) override {}
    bool IsButtonChecked(int id) override { return m_buttons[id]; }
    void SetButton(int id, bool on) override { m_buttons[id] = on; }
    void EnableControl(int, bool) override {}
    void SetWaitCursor(bool) override {}
    void ErrorBox(const std::string& text) override { m_lastError = text; }
    vx::Answer QuestionBox(const std::string&) override { return vx::Answer::Yes; }
    void DialogOK() override {}
    void ShowAboutBox() override {}
    void RefreshWorkArea() override {}
    void ShowSlotImage(vx::FrameSlot, const vx::ImageBuffer&) override {}
    void LoadSlotImage(vx::FrameSlot) override {}
    void UpdateSlotDisplay(vx::FrameSlot) override {}

    std::string m_lastError;

private:
    std::map<int, bool> m_buttons;
};

}  // namespace vxbench
