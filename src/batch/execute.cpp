#include "batch/execute.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "batch/foresight.h"
#include "batch/jobs_ahead.h"
#include "batch/line_reader.h"
#include "batch/options.h"
#include "image/stereo/stereo_source.h"
#include "ops/compose_job.h"
#include "ops/job_support.h"
#include "ops/split_job.h"
#include "ops/thread_budget.h"
#include "platform/ascii.h"
#include "platform/file_handle.h"
#include "platform/fs.h"
#include "platform/pixel_block.h"

namespace vx::batch {
namespace {

// A command file that runs itself through r, or a wildcard match whose own name is a pattern
// matching itself, would otherwise recurse until the stack is gone.
constexpr int kMaxRunNesting = 32;

struct NestingGuard {
    explicit NestingGuard(int& depth) : m_depth(depth) { ++m_depth; }
    ~NestingGuard() { --m_depth; }
    int& m_depth;
};

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// A command file or an image list is known by its own name (".CMD", ".IFL" anywhere in the last
// component), so a folder called ALBUM.CMD.D changes nothing for the files inside it.
bool IsKind(const std::string& upperName, const char* kind) {
    return platform::FileNameOf(upperName).find(kind) != std::string_view::npos;
}
bool IsCommandFile(const std::string& upperName) { return IsKind(upperName, ".CMD"); }
bool IsImageList(const std::string& upperName) { return IsKind(upperName, ".IFL"); }

// Which job of a run of many is under way. A nested run shows its own position; the one it
// interrupted is put back when it ends.
class RunPosition {
public:
    explicit RunPosition(RunHost& dlg)
        : m_dlg(dlg), m_index(dlg.State().runIndex), m_count(dlg.State().runCount) {}
    ~RunPosition() { Set(m_index, m_count); }
    RunPosition(const RunPosition&) = delete;
    RunPosition& operator=(const RunPosition&) = delete;

    // count < 0: not known (a list that can't be counted ahead).
    void Set(int index, long count) {
        const int shown = count < 0 ? 0 : static_cast<int>(count > INT32_MAX ? INT32_MAX : count);
        m_dlg.State().runIndex = index;
        m_dlg.State().runCount = shown;
        m_dlg.SetRunPosition(index, shown);
    }

private:
    RunHost& m_dlg;
    int m_index;
    int m_count;
};

void RefuseName(RunHost& dlg, const std::string& name) {
    dlg.ErrorBox(ops::NameTooLongMessage(name));
    dlg.StopRun();
}

// One list of a list run: open or not given, the name it was opened by, and its lines read ahead.
struct ListFile {
    std::string name;
    platform::UniqueFile file;
    LinesAhead lines;
};

// The report of a line longer than a line buffer holds, in a list or a command file.
std::string LineTooLong(const std::string& fileName) { return "Line too long in '" + fileName + "'"; }

// Takes the next name of a list into buffer. False at the end of the list, or after reporting
// an over-long line (which stops the run).
bool NextListLine(RunHost& dlg, ListFile& list, std::string& buffer) {
    LinesAhead::Line line = list.lines.Take();
    buffer = std::move(line.text);
    switch (line.read) {
        case LineRead::Line: return true;
        case LineRead::End: return false;
        case LineRead::TooLong:
            dlg.ErrorBox(LineTooLong(list.name));
            dlg.StopRun();
            return false;
    }
    return false;
}

// message, then which file and why it could not be opened; errno is read at once.
std::string NotFoundMessage(const char* message, const std::string& name) {
    return platform::OpenFailureMessage(std::string(message) + ": ", name, "", errno);
}

// Opens a list given by its upper-cased name; reports message when it can't be opened.
bool OpenList(RunHost& dlg, ListFile& list, const std::string& name, const char* message) {
    list.name = name;
    list.file.Reset(platform::OpenForRead(name, /*text*/ true));
    list.lines.Reset(list.file.get());
    if (list.file) return true;
    dlg.ErrorBox(NotFoundMessage(message, name));
    return false;
}

// A list run whose names are not all image lists.
void RefuseMixedKinds(RunHost& dlg, const std::string& name) {
    dlg.ErrorBox("File type mismatch: '" + name + "' is not an image list (.IFL) like the other names");
    EnableControls(dlg, true);
}

// A list run makes as many jobs as its shortest list has lines; -1 when a list can't be counted.
long ListJobCount(ListFile (&lists)[3]) {
    long jobs = -1;
    for (ListFile& list : lists) {
        if (!list.file) continue;
        const long lines = CountLines(list.file.get());
        if (lines < 0) return -1;
        if (jobs < 0 || lines < jobs) jobs = lines;
    }
    return jobs;
}

// Whether a run of many jobs goes on to its next job.
bool GoOn(RunHost& dlg) { return dlg.KeepRunning() && !dlg.State().stopRequested; }

// The jobs a run of many works on ahead of their turn, while the run lasts: with a thread budget
// above 1 and for a host that runs its jobs (not one that only foresees them).
class RunAhead {
public:
    explicit RunAhead(RunHost& dlg) : m_state(dlg.State()), m_outer(m_state.ahead) {
        // A run of many looks its folders up again and again: their listings are watched.
        platform::WatchFolderListings();
        if (!dlg.Foresees() && ops::JobThreadBudget() > 1) {
            m_jobs = std::make_unique<JobsAhead>(ops::JobThreadBudget(), dlg.DisplaysPixels());
            m_state.ahead = m_jobs.get();
        }
    }
    // The pixel blocks the run's jobs kept for each other go back to the system with it.
    ~RunAhead() {
        if (m_jobs) {
            m_jobs->Drop();
            m_state.ahead = m_outer;
        }
        platform::ReleaseKeptPixelBlocks();
    }
    RunAhead(const RunAhead&) = delete;
    RunAhead& operator=(const RunAhead&) = delete;
    JobsAhead* get() const { return m_jobs.get(); }

private:
    RunState& m_state;
    JobsAhead* const m_outer;
    std::unique_ptr<JobsAhead> m_jobs;
};

// Runs one job: the one worked on ahead when it is the job foreseen, else here and now.
void RunJob(RunHost& dlg, const ops::JobRequest& request, bool compose) {
    if (dlg.Foresees()) {
        dlg.Foresee(&request, compose);
        return;
    }
    if (JobsAhead* ahead = dlg.State().ahead; ahead && ahead->RunInTurn(dlg, KeyOf(dlg, request, compose))) return;
    if (compose)
        RunComposeJob(dlg, request);
    else
        RunSplitJob(dlg, request);
}

void RunCommandFile(RunHost& dlg, const std::string& fileName) {
    dlg.compositeName.clear();
    dlg.ShowNames();
    platform::UniqueFile file(platform::OpenForRead(fileName, /*text*/ true));
    if (!file) {
        const std::string message = NotFoundMessage("CMD FILE NOT Found", fileName);
        EnableControls(dlg, true);
        dlg.ErrorBox(message);
        return;
    }
    RunPosition position(dlg);
    const long lines = CountLines(file.get());
    const RunAhead ahead(dlg);
    LinesAhead linesAhead(file.get());
    CommandFileForesight foresight;
    int lineNumber = 0;
    while (GoOn(dlg)) {
        foresight.Refill(ahead.get(), dlg, linesAhead, linesAhead.Taken());
        LinesAhead::Line line = linesAhead.Take();
        if (line.read == LineRead::End) break;
        if (line.read == LineRead::TooLong) {
            dlg.ErrorBox(LineTooLong(fileName));
            dlg.StopRun();
            break;
        }
        position.Set(++lineNumber, lines);
        ApplyOptions(dlg, line.text);
    }
    file.Close();
    EnableControls(dlg, true);
}

// Jobs run in the reverse of the order the search returned the matches; everything is found
// before the first job, so files the jobs create are never among the matches.
void RunWildcardSplit(RunHost& dlg, const std::string& pattern) {
    if (!dlg.image1Name.empty() || !dlg.image2Name.empty()) {
        dlg.ErrorBox("Image 1 and Image 2 filenames must be blank");
        EnableControls(dlg, true);
        return;
    }
    const std::vector<platform::FindMatch> found = platform::FindFiles(pattern);
    if (found.empty()) {
        dlg.compositeName.clear();
        dlg.ShowNames();
        EnableControls(dlg, true);
        dlg.ErrorBox("No files match '" + pattern + "'");
        return;
    }
    RunPosition position(dlg);
    const RunAhead ahead(dlg);
    StepForesight foresight;
    // Step i is the match at found.rbegin() + i; its nested Execute runs one split job, unless
    // the match is a command file or an image list.
    const auto step = [&](size_t i) -> Step {
        if (i >= found.size()) return {};
        const std::string& path = found[found.size() - 1 - i].fullPath;
        if (path.size() > ops::kMaxNameLength) return {};
        if (platform::NamesSpecialFile(path)) return {Step::Kind::None, {}};
        const std::string upper = platform::UpperAscii(path);
        if (IsCommandFile(upper) || IsImageList(upper)) return {};
        return {Step::Kind::Job, KeyOf(dlg, dlg.Request(upper, "", "", dlg.function()), /*compose*/ false)};
    };
    int index = 0;
    for (auto it = found.rbegin(); it != found.rend(); ++it) {
        foresight.Refill(ahead.get(), static_cast<size_t>(index), step);
        position.Set(++index, static_cast<long>(found.size()));
        if (it->fullPath.size() > ops::kMaxNameLength) {
            RefuseName(dlg, it->fullPath);
            break;
        }
        // A FIFO or a device among the matches is no Composite: the run goes on without it.
        if (platform::NamesSpecialFile(it->fullPath)) {
            dlg.ErrorBox(platform::NotRegularFileMessage(platform::UpperAscii(it->fullPath)));
            continue;
        }
        dlg.compositeName = it->fullPath;
        dlg.image1Name.clear();
        dlg.image2Name.clear();
        dlg.ShowNames();
        dlg.State().namesFromMatch = true;
        OnExecute(dlg);
        if (!GoOn(dlg)) break;
    }
    EnableControls(dlg, true);
}

std::string PartnerPath(const std::string& path) {
    std::string partner = path;
    const size_t at = partner.find("_1.");
    if (at != std::string::npos) partner.replace(at, 3, "_2.");
    return partner;
}

// Every "_1." file with a "_2." partner is a pair; a failed pair does not stop the others.
void RunWildcardCompose(RunHost& dlg, const std::string& pattern) {
    const std::vector<platform::FindMatch> found = platform::FindFiles(pattern);
    struct Pair {
        std::string image1;
        std::string image2;
    };
    std::vector<Pair> pairs;
    for (auto it = found.rbegin(); it != found.rend(); ++it) {
        // A stereo source holds its pair: its own job, Image 2 left empty.
        if (image::stereo::StereoKindOfName(it->name) != image::stereo::StereoKind::None) {
            pairs.push_back({it->fullPath, ""});
            continue;
        }
        if (!Contains(it->name, "_1.")) continue;
        std::string partner = PartnerPath(it->fullPath);
        // The partner's name is a file's name too, even with '*' or '?' in it.
        if (!platform::NameExists(partner)) continue;
        pairs.push_back({it->fullPath, std::move(partner)});
    }
    if (pairs.empty()) {
        EnableControls(dlg, true);
        if (found.empty())
            dlg.ErrorBox("No files match '" + pattern + "'");
        else
            dlg.ErrorBox("No '_1.' file with a '_2.' partner matches '" + pattern + "'");
        return;
    }
    RunPosition position(dlg);
    const RunAhead ahead(dlg);
    StepForesight foresight;
    // Step i is pair i; its nested Execute runs one compose job, unless a name is an image list.
    const auto step = [&](size_t i) -> Step {
        if (i >= pairs.size() || pairs[i].image1.size() > ops::kMaxNameLength) return {};
        const std::string upper1 = platform::UpperAscii(pairs[i].image1);
        const std::string upper2 = platform::UpperAscii(pairs[i].image2);
        if (IsImageList(upper1) || IsImageList(upper2)) return {};
        return {Step::Kind::Job, KeyOf(dlg, dlg.Request("", upper1, upper2, dlg.function()), /*compose*/ true)};
    };
    int index = 0;
    for (const Pair& pair : pairs) {
        foresight.Refill(ahead.get(), static_cast<size_t>(index), step);
        position.Set(++index, static_cast<long>(pairs.size()));
        if (pair.image1.size() > ops::kMaxNameLength) {
            RefuseName(dlg, pair.image1);
            break;
        }
        dlg.compositeName.clear();
        dlg.image1Name = pair.image1;
        dlg.image2Name = pair.image2;
        dlg.ShowNames();
        dlg.State().namesFromMatch = true;
        OnExecute(dlg);
        if (dlg.State().stopRequested) break;
    }
    EnableControls(dlg, true);
}

// A list run: one job for each line of the lists, the names of a job taken from the same line of
// each. A split is led by the Composite's list, Image 1's and Image 2's being optional; a compose
// by Image 1's, the Composite's and Image 2's being optional (without an Image 2 list, the Image 1
// list names stereo sources). The names are checked, the lists opened and their lines read in
// the order Image 1, Image 2, Composite for a compose, Composite, Image 1, Image 2 for a split.
void RunList(RunHost& dlg, const std::string (&copy)[3], int function, bool compose) {
    static constexpr int kSplitOrder[3] = {0, 1, 2};
    static constexpr int kComposeOrder[3] = {1, 2, 0};
    static constexpr const char* kNotFound[3] = {"IFL FILE0 NOT Found", "IFL FILE1 NOT Found", "IFL FILE2 NOT Found"};
    const int(&order)[3] = compose ? kComposeOrder : kSplitOrder;
    const auto used = [&](int k) {
        const bool leads = compose ? k == 1 : k == 0;
        return leads || !dlg.Name(static_cast<ops::FrameSlot>(k)).empty();
    };
    for (int k : order) {
        if (used(k) && !IsImageList(copy[k])) {
            RefuseMixedKinds(dlg, copy[k]);
            return;
        }
    }
    ListFile lists[3];
    bool opened = true;
    for (int k : order)
        if (used(k)) opened = OpenList(dlg, lists[k], copy[k], kNotFound[k]) && opened;
    if (opened) {
        RunPosition position(dlg);
        const long jobs = ListJobCount(lists);
        const RunAhead ahead(dlg);
        StepForesight foresight;
        // Step i is the i-th line of each list, read in the lists' order up to a line that ends
        // the run.
        const auto step = [&](size_t i) -> Step {
            std::string names[3];
            for (int k : order) {
                if (!lists[k].file) continue;
                const LinesAhead::Line& line = lists[k].lines.At(i);
                if (line.read != LineRead::Line) return {};
                names[k] = platform::UpperAscii(line.text);
            }
            return {Step::Kind::Job, KeyOf(dlg, dlg.Request(names[0], names[1], names[2], function), compose)};
        };
        int index = 0;
        std::string name[3];
        const auto nextLines = [&] {
            for (int k : order)
                if (lists[k].file && !NextListLine(dlg, lists[k], name[k])) return false;
            return true;
        };
        do {
            foresight.Refill(ahead.get(), static_cast<size_t>(index), step);
            if (!nextLines()) break;
            position.Set(++index, jobs);
            for (std::string& n : name) platform::UpperAsciiInPlace(n);
            RunJob(dlg, dlg.Request(name[0], name[1], name[2], function), compose);
        } while (GoOn(dlg));
    }
    for (ListFile& list : lists) list.file.Close();
    EnableControls(dlg, true);
}

}  // namespace

void EnableControls(RunHost& dlg, bool enable) {
    dlg.EnableInputs(enable);
    dlg.SetWaitCursor(!enable);
}

namespace {

void ExecuteLevel(RunHost& dlg) {
    RunState& state = dlg.State();
    const bool namesFromMatch = std::exchange(state.namesFromMatch, false);
    if (state.runNesting == 0) state.nestStopped = false;
    // A level that starts after the user stopped the run does not run.
    if (state.stopRequested) {
        dlg.StopRun();
        return;
    }
    // Once the limit is reached the whole nest winds down: a line with several r, or a wildcard
    // run over such files, would otherwise start each level again and run for ever.
    if (state.runNesting >= kMaxRunNesting || (state.runNesting > 0 && state.nestStopped)) {
        if (!state.nestStopped) dlg.ErrorBox("Too many nested runs");
        state.nestStopped = true;
        dlg.StopRun();
        return;
    }
    NestingGuard nesting(dlg.State().runNesting);

    // A field that fails the length check still goes on into the run, which refuses it below.
    dlg.TakeFields();
    dlg.StartRun();
    if (dlg.compositeName.empty() && dlg.image1Name.empty() && dlg.image2Name.empty()) {
        dlg.ErrorBox("No files to work on!");
        return;
    }
    EnableControls(dlg, false);

    for (const std::string* name : {&dlg.compositeName, &dlg.image1Name, &dlg.image2Name}) {
        if (name->size() > ops::kMaxNameLength) {
            RefuseName(dlg, *name);
            EnableControls(dlg, true);
            return;
        }
    }
    // Typed into the dialog's field: a text that is no stereo window runs nothing.
    ops::ParallaxSetting parallax;
    if (std::string text; !dlg.Parallax(parallax, text)) {
        dlg.ErrorBox("Parallax '" + text + "' is neither a whole number of pixels nor auto");
        dlg.StopRun();
        EnableControls(dlg, true);
        return;
    }
    const std::string copy[3] = {platform::UpperAscii(dlg.compositeName), platform::UpperAscii(dlg.image1Name),
                                   platform::UpperAscii(dlg.image2Name)};
    const int function = dlg.function();
    const bool split = ops::IsSplitFunction(function);
    enum class Kind { CommandFile, Wildcard, List, Job };
    const Kind kind = IsCommandFile(copy[0])                                           ? Kind::CommandFile
                      : !namesFromMatch && Contains(copy[split ? 0 : 1], "*")          ? Kind::Wildcard
                      : split ? (IsImageList(copy[0]) ? Kind::List : Kind::Job)
                              : (IsImageList(copy[1]) || IsImageList(copy[2]) ? Kind::List : Kind::Job);
    if (kind == Kind::Job) {
        RunJob(dlg, dlg.Request(copy[0], copy[1], copy[2], function), !split);
        EnableControls(dlg, true);
        return;
    }
    // A run of its own, which the run it is part of does not foresee: what that run works on
    // ahead might meet this one's files, and is dropped first.
    if (dlg.Foresees()) {
        dlg.Foresee(nullptr, !split);
        return;
    }
    if (JobsAhead* ahead = dlg.State().ahead) ahead->Drop();
    switch (kind) {
        case Kind::CommandFile: RunCommandFile(dlg, copy[0]); break;
        case Kind::Wildcard:
            if (split)
                RunWildcardSplit(dlg, copy[0]);
            else
                RunWildcardCompose(dlg, copy[1]);
            break;
        case Kind::List: RunList(dlg, copy, function, !split); break;
        case Kind::Job: break;
    }
}

}  // namespace

void OnExecute(RunHost& dlg) {
    RunState& state = dlg.State();
    const bool outermost = state.runNesting == 0;
    if (outermost) state.stopRequested = false;
    ExecuteLevel(dlg);
    // A stop is the user's own choice, not a failed run: the dialog stays open.
    if (outermost && state.stopRequested) {
        state.stopRequested = false;
        dlg.StartRun();
        dlg.SetMessageLine("Stopped");
    }
}

}  // namespace vx::batch
