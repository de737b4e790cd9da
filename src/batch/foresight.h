#pragma once
// How a run of many tells the jobs it will run next, for the jobs it works on ahead of their turn
// (jobs_ahead.h): a wildcard run from its matches, a list run from the lines of its lists read
// ahead, a command file from its next lines, interpreted on a copy of the dialog's settings that
// runs nothing. What is foreseen is only a guess: a job worked on ahead is used only when the run
// reaches exactly that job, with nothing unforeseen in between.
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "batch/jobs_ahead.h"
#include "batch/line_reader.h"
#include "batch/run_host.h"

namespace vx::batch {

// What one step of a run will be: a job; nothing for the jobs (a match passed over); or what
// can't be told ahead (a run of its own, the run's end, a line that stops it).
struct Step {
    enum class Kind { Job, None, Unknown };
    Kind kind = Kind::Unknown;
    JobKey key;
};

// The key of a job on the dialog's current settings.
JobKey KeyOf(RunHost& dlg, const ops::JobRequest& request, bool compose);

// Foresight over the numbered steps of a wildcard or list run.
class StepForesight {
public:
    // Foresees steps from current (the step the run takes next) on, as far as there is room and up
    // to the first step that can't be told; step(i) tells step i. Called before each step; it
    // starts afresh after jobs foreseen were dropped or once the run has passed such a step.
    void Refill(JobsAhead* ahead, size_t current, const std::function<Step(size_t)>& step);

private:
    bool m_started = false;
    unsigned m_generation = 0;
    size_t m_next = 0;
    bool m_blocked = false;
    size_t m_blockedAt = 0;
};

// The lines of a command file or an image list, read ahead of their use: line i (from 0) of
// the file as ReadBoundedLine gives it.
class LinesAhead {
public:
    struct Line {
        LineRead read = LineRead::End;
        std::string text;
    };
    explicit LinesAhead(FILE* file = nullptr) : m_file(file) {}
    void Reset(FILE* file);
    // Line index, reading as far as needed; index is not before the next line to take.
    const Line& At(size_t index);
    // The next line, in order.
    Line Take();
    size_t Taken() const { return m_taken; }

private:
    FILE* m_file;
    std::deque<Line> m_ahead;  // lines m_taken on, read already
    size_t m_taken = 0;
};

// Foresight over the lines of a command file: its next lines are interpreted on a copy of the
// dialog's settings (names, switches, function, layout, show-errors) whose Execute notes the jobs
// it would run, a job's names as it will show them and its end taken to be a success.
class CommandFileForesight {
public:
    CommandFileForesight();
    ~CommandFileForesight();
    // Called before line current is applied.
    void Refill(JobsAhead* ahead, RunHost& dlg, LinesAhead& lines, size_t current);

private:
    class Host;
    std::unique_ptr<Host> m_host;
    unsigned m_generation = 0;
    size_t m_next = 0;
    bool m_blocked = false;
    size_t m_blockedAt = 0;
};

}  // namespace vx::batch
