#include "batch/foresight.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "batch/options.h"
#include "ops/job_outline.h"

namespace vx::batch {

JobKey KeyOf(RunHost& dlg, const ops::JobRequest& request, bool compose) {
    int shown = 0;
    for (ops::FrameSlot slot : {ops::kSlotComposite, ops::kSlotImage1, ops::kSlotImage2})
        if (dlg.SlotShown(slot)) shown |= 1 << slot;
    return {request, compose, dlg.ShowErrors(), shown};
}

void StepForesight::Refill(JobsAhead* ahead, size_t current, const std::function<Step(size_t)>& step) {
    if (!ahead) return;
    if (!m_started || ahead->Generation() != m_generation || (m_blocked && current > m_blockedAt)) {
        // What was foreseen from another state of the run is no longer of use.
        if (m_started && m_generation == ahead->Generation()) ahead->Drop();
        m_started = true;
        m_generation = ahead->Generation();
        m_next = current;
        m_blocked = false;
    }
    while (!m_blocked && ahead->Room() > 0) {
        const Step next = step(m_next);
        if (next.kind == Step::Kind::Unknown) {
            m_blocked = true;
            m_blockedAt = m_next;
            return;
        }
        if (next.kind == Step::Kind::Job) ahead->Foresee(next.key);
        ++m_next;
    }
}

void LinesAhead::Reset(FILE* file) {
    m_file = file;
    m_ahead.clear();
    m_taken = 0;
}

const LinesAhead::Line& LinesAhead::At(size_t index) {
    static const Line kTaken{LineRead::End, {}};
    if (index < m_taken) return kTaken;  // not asked for: taken lines are gone
    while (m_ahead.size() <= index - m_taken) {
        Line line;
        if (m_file && !(m_ahead.size() && m_ahead.back().read == LineRead::End))
            line.read = ReadBoundedLine(m_file, line.text);
        m_ahead.push_back(std::move(line));
    }
    return m_ahead[index - m_taken];
}

LinesAhead::Line LinesAhead::Take() {
    At(m_taken);
    Line line = std::move(m_ahead.front());
    m_ahead.pop_front();
    ++m_taken;
    return line;
}

// The dialog's settings, on which lines are interpreted without running anything: the jobs an
// Execute would run are noted with their keys, their names put in place as the jobs will show
// them; anything else that Execute would start is noted as something that can't be told.
class CommandFileForesight::Host final : public RunHost {
public:
    explicit Host(RunHost& real) : RunHost(m_state), m_state(real.State()) {
        m_state.ahead = nullptr;
        m_state.stopRequested = false;
        for (SaveSwitch which : {SaveSwitch::DeleteSource, SaveSwitch::WarnOverwrite, SaveSwitch::VerifySave})
            m_switches[static_cast<int>(which)] = real.SaveSwitchOn(which);
        m_function = real.function();
        m_layout = real.Layout();
        m_align = real.AlignOn();
        m_seen = real.DisplaysPixels();
        for (ops::FrameSlot slot : {ops::kSlotComposite, ops::kSlotImage1, ops::kSlotImage2})
            m_shown[slot] = real.SlotShown(slot);
        std::string unusable;
        real.Parallax(m_parallax, unusable);
        compositeName = real.compositeName;
        image1Name = real.image1Name;
        image2Name = real.image2Name;
        if (real.KeepRunning()) StartRun();
    }

    // The steps of one line, in order; false when the line ends what can be told (the file
    // stops after it, or the dialog closes).
    bool Apply(std::string line, std::vector<Step>& steps) {
        m_steps = &steps;
        ApplyOptions(*this, line);
        m_steps = nullptr;
        return KeepRunning() && !m_closed;
    }

    bool Foresees() const override { return true; }
    void Foresee(const ops::JobRequest* request, bool compose) override {
        if (!request) {
            m_steps->push_back({Step::Kind::Unknown, {}});
            return;
        }
        m_steps->push_back({Step::Kind::Job, KeyOf(*this, *request, compose)});
        const ops::JobOutline outline = ops::OutlineOf(*request, compose);
        if (outline.showsNames) PutJobNames(outline.names[0], outline.names[1], outline.names[2]);
        if (outline.stops) StopRun();
    }

    bool SaveSwitchOn(SaveSwitch which) override { return m_switches[static_cast<int>(which)]; }
    void SetSaveSwitch(SaveSwitch which, bool on) override { m_switches[static_cast<int>(which)] = on; }
    // A switch the line sets changes what the later jobs' displays show.
    void SetDisplaySwitch(ops::FrameSlot slot, bool on) override { m_shown[slot] = on && m_seen; }
    bool SlotShown(ops::FrameSlot slot) override { return m_shown[slot]; }
    ops::FunctionMode function() override { return m_function; }
    void SelectFunction(ops::FunctionMode mode) override { m_function = mode; }
    ops::LayoutSetting Layout() override { return m_layout; }
    void SetLayout(ops::LayoutSetting layout) override { m_layout = layout; }
    bool AlignOn() override { return m_align; }
    void SetAlign(bool on) override { m_align = on; }
    bool Parallax(ops::ParallaxSetting& setting, std::string& text) override {
        setting = m_parallax;
        text.clear();
        return true;
    }
    void SetParallax(ops::ParallaxSetting setting) override { m_parallax = setting; }
    void EnableInputs(bool) override {}
    bool TakeFields() override { return true; }
    void ShowNames() override {}
    void SetWaitCursor(bool) override {}
    void DialogOK() override { m_closed = true; }
    void ShowAboutBox() override { m_closed = true; }
    void LoadSlotImage(ops::FrameSlot) override {}
    void SetRowParity(platform::RowParity) override {}
    void SetMessageLine(const std::string&) override {}
    void SetProgress(int) override {}
    void ErrorBox(const std::string&) override {}
    platform::Answer QuestionBox(const std::string&) override { return platform::Answer::Cancel; }
    void ShowSlotImage(ops::FrameSlot, const image::ImageBuffer&) override {}

private:
    RunState m_state;
    bool m_switches[3] = {};
    bool m_shown[3] = {};
    bool m_seen = false;  // the real host's displays show pixels
    ops::FunctionMode m_function = ops::kFunctionUnselected;
    ops::LayoutSetting m_layout;
    bool m_align = false;
    ops::ParallaxSetting m_parallax{};
    bool m_closed = false;
    std::vector<Step>* m_steps = nullptr;
};

CommandFileForesight::CommandFileForesight() = default;
CommandFileForesight::~CommandFileForesight() = default;

void CommandFileForesight::Refill(JobsAhead* ahead, RunHost& dlg, LinesAhead& lines, size_t current) {
    if (!ahead) return;
    if (!m_host || ahead->Generation() != m_generation || (m_blocked && current > m_blockedAt)) {
        if (m_host && m_generation == ahead->Generation()) ahead->Drop();
        m_host = std::make_unique<Host>(dlg);
        m_generation = ahead->Generation();
        m_next = current;
        m_blocked = false;
    }
    while (!m_blocked && ahead->Room() > 0) {
        const LinesAhead::Line& line = lines.At(m_next);
        std::vector<Step> steps;
        // '?' would end the process: a line holding it is not interpreted ahead.
        const std::vector<std::string> tokens = SplitOptionLine(line.text);
        bool goesOn = line.read == LineRead::Line &&
                      std::none_of(tokens.begin(), tokens.end(), [](const std::string& t) { return t[0] == '?'; }) &&
                      m_host->Apply(line.text, steps);
        for (const Step& step : steps) {
            if (step.kind == Step::Kind::Unknown) {
                goesOn = false;
                break;
            }
            ahead->Foresee(step.key);
        }
        if (!goesOn) {
            m_blocked = true;
            m_blockedAt = m_next;
            return;
        }
        ++m_next;
    }
}

}  // namespace vx::batch
