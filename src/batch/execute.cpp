#include "batch/execute.h"

#include <string>
#include <vector>

#include "batch/line_reader.h"
#include "batch/options.h"
#include "ops/compose_job.h"
#include "ops/job_support.h"
#include "ops/split_job.h"
#include "platform/file_handle.h"
#include "platform/fs.h"

namespace vx {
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

std::string Upper(const std::string& name) {
    std::string copy = name;
    platform::UpperAsciiInPlace(copy);
    return copy;
}

void RefuseName(RunHost& dlg, const std::string& name) {
    dlg.ErrorBox("Name too long: '" + name + "'");
    dlg.m_keepRunning = false;
}

// One list of a list run: open or not given, and the name it was opened by.
struct ListFile {
    std::string name;
    platform::UniqueFile file;
};

// Reads the next name of a list into buffer. False at the end of the list, or after reporting
// an over-long line (which stops the run).
bool NextListLine(RunHost& dlg, ListFile& list, std::string& buffer) {
    switch (ReadBoundedLine(list.file.get(), buffer)) {
        case LineRead::Line: return true;
        case LineRead::End: return false;
        case LineRead::TooLong:
            dlg.ErrorBox("Line too long in '" + list.name + "'");
            dlg.m_keepRunning = false;
            return false;
    }
    return false;
}

// Opens a list given by its upper-cased name; reports message when it can't be opened.
bool OpenList(RunHost& dlg, ListFile& list, const std::string& name, const char* message) {
    list.name = name;
    list.file.Reset(platform::OpenForRead(name, /*text*/ true));
    if (list.file) return true;
    dlg.ErrorBox(message);
    return false;
}

void RunCommandFile(RunHost& dlg, const std::string& fileName) {
    dlg.compositeName.clear();
    dlg.ShowNames();
    platform::UniqueFile file(platform::OpenForRead(fileName, /*text*/ true));
    if (!file) {
        EnableControls(dlg, true);
        dlg.ErrorBox("CMD FILE NOT Found");
        return;
    }
    std::string line;
    while (dlg.m_keepRunning) {
        const LineRead read = ReadBoundedLine(file.get(), line);
        if (read == LineRead::End) break;
        if (read == LineRead::TooLong) {
            dlg.ErrorBox("Line too long in '" + fileName + "'");
            dlg.m_keepRunning = false;
            break;
        }
        ApplyOptions(dlg, line);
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
        return;
    }
    for (auto it = found.rbegin(); it != found.rend(); ++it) {
        if (it->fullPath.size() > kMaxJobNameLength) {
            RefuseName(dlg, it->fullPath);
            break;
        }
        dlg.compositeName = it->fullPath;
        dlg.image1Name.clear();
        dlg.image2Name.clear();
        dlg.ShowNames();
        OnExecute(dlg);
        if (!dlg.m_keepRunning) break;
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
        if (!Contains(it->name, "_1.")) continue;
        std::string partner = PartnerPath(it->fullPath);
        if (platform::FindFiles(partner).empty()) continue;
        pairs.push_back({it->fullPath, std::move(partner)});
    }
    for (const Pair& pair : pairs) {
        if (pair.image1.size() > kMaxJobNameLength) {
            RefuseName(dlg, pair.image1);
            break;
        }
        dlg.compositeName.clear();
        dlg.image1Name = pair.image1;
        dlg.image2Name = pair.image2;
        dlg.ShowNames();
        OnExecute(dlg);
    }
    EnableControls(dlg, true);
}

void RunListSplit(RunHost& dlg, const std::string (&copy)[3], int function) {
    if ((!dlg.image1Name.empty() && !Contains(copy[1], ".IFL")) ||
        (!dlg.image2Name.empty() && !Contains(copy[2], ".IFL"))) {
        dlg.ErrorBox("File type mismatch");
        EnableControls(dlg, true);
        return;
    }
    ListFile lists[3];
    bool opened = OpenList(dlg, lists[0], copy[0], "IFL FILE0 NOT Found");
    if (!dlg.image1Name.empty()) opened = OpenList(dlg, lists[1], copy[1], "IFL FILE1 NOT Found") && opened;
    if (!dlg.image2Name.empty()) opened = OpenList(dlg, lists[2], copy[2], "IFL FILE2 NOT Found") && opened;
    if (opened) {
        std::string name[3];
        do {
            if (!NextListLine(dlg, lists[0], name[0])) break;
            if (lists[1].file && !NextListLine(dlg, lists[1], name[1])) break;
            if (lists[2].file && !NextListLine(dlg, lists[2], name[2])) break;
            for (std::string& n : name) platform::UpperAsciiInPlace(n);
            RunSplitJob(dlg, dlg.Request(name[0], name[1], name[2], function));
        } while (dlg.m_keepRunning);
    }
    for (ListFile& list : lists) list.file.Close();
    EnableControls(dlg, true);
}

void RunListCompose(RunHost& dlg, const std::string (&copy)[3], int function) {
    if (!Contains(copy[1], ".IFL") || !Contains(copy[2], ".IFL") ||
        (!dlg.compositeName.empty() && !Contains(copy[0], ".IFL"))) {
        dlg.ErrorBox("File type mismatch");
        EnableControls(dlg, true);
        return;
    }
    ListFile lists[3];
    bool opened = OpenList(dlg, lists[1], copy[1], "IFL FILE1 NOT Found");
    opened = OpenList(dlg, lists[2], copy[2], "IFL FILE2 NOT Found") && opened;
    if (!dlg.compositeName.empty()) opened = OpenList(dlg, lists[0], copy[0], "IFL FILE0 NOT Found") && opened;
    if (opened) {
        std::string name[3];
        do {
            if (!NextListLine(dlg, lists[1], name[1])) break;
            if (!NextListLine(dlg, lists[2], name[2])) break;
            if (lists[0].file && !NextListLine(dlg, lists[0], name[0])) break;
            for (std::string& n : name) platform::UpperAsciiInPlace(n);
            RunComposeJob(dlg, dlg.Request(name[0], name[1], name[2], function));
        } while (dlg.m_keepRunning);
    }
    for (ListFile& list : lists) list.file.Close();
    EnableControls(dlg, true);
}

}  // namespace

void EnableControls(RunHost& dlg, bool enable) {
    for (int id = ctl::kFuncNone; id <= ctl::kFuncOverwrite; ++id) dlg.EnableControl(id, enable);
    for (int id : {ctl::kDeleteSrc, ctl::kWarnOverwrite, ctl::kVerifySave}) dlg.EnableControl(id, enable);
    for (int id = ctl::kEditComposite; id <= ctl::kBrowseImage2; ++id) dlg.EnableControl(id, enable);
    dlg.EnableControl(ctl::kExecute, enable);
    dlg.SetWaitCursor(!enable);
}

void OnExecute(RunHost& dlg) {
    RunState& state = dlg.State();
    if (state.runNesting == 0) state.nestStopped = false;
    // Once the limit is reached the whole nest winds down: a line with several r, or a wildcard
    // run over such files, would otherwise start each level again and run for ever.
    if (state.runNesting >= kMaxRunNesting || (state.runNesting > 0 && state.nestStopped)) {
        if (!state.nestStopped) dlg.ErrorBox("Too many nested runs");
        state.nestStopped = true;
        dlg.m_keepRunning = false;
        return;
    }
    NestingGuard nesting(dlg.State().runNesting);

    // A field that fails the length check still goes on into the run, which refuses it below.
    dlg.TakeFields();
    dlg.m_keepRunning = true;
    if (dlg.compositeName.empty() && dlg.image1Name.empty() && dlg.image2Name.empty()) {
        dlg.ErrorBox("No files to work on!");
        return;
    }
    EnableControls(dlg, false);

    for (const std::string* name : {&dlg.compositeName, &dlg.image1Name, &dlg.image2Name}) {
        if (name->size() > kMaxJobNameLength) {
            RefuseName(dlg, *name);
            EnableControls(dlg, true);
            return;
        }
    }
    const std::string copy[3] = {Upper(dlg.compositeName), Upper(dlg.image1Name), Upper(dlg.image2Name)};
    if (Contains(copy[0], ".CMD")) {
        RunCommandFile(dlg, copy[0]);
        return;
    }

    const int function = dlg.function();
    if (function <= kFunctionAverage) {
        if (Contains(copy[0], "*")) {
            RunWildcardSplit(dlg, copy[0]);
        } else if (Contains(copy[0], ".IFL")) {
            RunListSplit(dlg, copy, function);
        } else {
            RunSplitJob(dlg, dlg.Request(copy[0], copy[1], copy[2], function));
            EnableControls(dlg, true);
        }
    } else {
        if (Contains(copy[1], "*")) {
            RunWildcardCompose(dlg, copy[1]);
        } else if (Contains(copy[1], ".IFL") || Contains(copy[2], ".IFL")) {
            RunListCompose(dlg, copy, function);
        } else {
            RunComposeJob(dlg, dlg.Request(copy[0], copy[1], copy[2], function));
            EnableControls(dlg, true);
        }
    }
}

}  // namespace vx
