#pragma once
// The job context a job needs, doing nothing: the job's own cost alone.
#include <string>

#include "ops/job_context.h"

namespace vxbench {

class QuietDialog : public vx::ops::JobContext {
public:
    void SetMessageLine(const std::string&) override {}
    void SetProgress(int) override {}
    void ErrorBox(const std::string& text) override { m_lastError = text; }
    vx::platform::Answer QuestionBox(const std::string&) override { return vx::platform::Answer::Yes; }
    void ShowSlotImage(vx::ops::FrameSlot, const vx::image::ImageBuffer&) override {}
    void PutJobNames(const std::string&, const std::string&, const std::string&) override {}
    bool ShowErrors() override { return true; }

    std::string m_lastError;
};

}  // namespace vxbench
