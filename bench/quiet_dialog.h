#pragma once
// The job context a job needs, doing nothing: the job's own cost alone.
#include <string>

#include "ops/job_context.h"

namespace vxbench {

class QuietDialog : public vx::JobContext {
public:
    void SetMessageLine(const std::string&) override {}
    void SetProgress(int) override {}
    void ErrorBox(const std::string& text) override { m_lastError = text; }
    vx::Answer QuestionBox(const std::string&) override { return vx::Answer::Yes; }
    void ShowSlotImage(vx::FrameSlot, const vx::ImageBuffer&) override {}
    void PutJobNames(const std::string&, const std::string&, const std::string&) override {}
    bool ShowErrors() override { return true; }

    std::string m_lastError;
};

}  // namespace vxbench
