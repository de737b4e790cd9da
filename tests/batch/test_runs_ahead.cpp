// Runs of many jobs worked on several at once: everything the dialog shows (message line, progress,
// error boxes, questions, displays, fields, controls), the run flag, the errors counted and the
// files left are those of the same run with a thread budget of 1, one job at a time; for runs with
// failures, a Cancel, a stop with Esc at each job, jobs whose outputs are later jobs' inputs, and an
// interrupt of the process.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "batch/execute.h"
#include "batch/jobs_ahead.h"
#include "image/format_registry.h"
#include "ops/thread_budget.h"
#include "platform/fs.h"
#include "platform/fs_test_hooks.h"
#include "platform/interrupt.h"
#include "support/files.h"
#include "support/headless_app.h"
#include "support/images.h"
#include "support/job_run.h"

namespace vx {
namespace {

using namespace test::job_options;
using test::HeadlessApp;
using Strings = std::vector<std::string>;
using Answers = std::vector<platform::Answer>;
namespace fs = std::filesystem;

constexpr int kParallel = 4;

// A file of the tests: an image of the given size and tag in the format its name says, or bytes
// that no format reads.
void Image(const std::string& path, int width, int height, int tag) {
    test::WriteImageFile(path, test::TaggedImage(width, height, tag));
}
void Garbage(const std::string& path) { test::WriteText(path, "BM not an image at all"); }

// What a run showed, in order, and what it left.
struct Seen {
    Strings log;
    long errorCount = 0;
    bool keepRunning = false;
    std::map<std::string, test::Bytes> files;
};

// The dialog's state that is not a message or a progress position: each change is logged where
// it happens between them.
struct Shown {
    size_t errors = 0, questions = 0;
    std::string fields[3];
    std::string slots[3];
    bool executeEnabled = true;
    platform::Cursor cursor = platform::Cursor::Arrow;
};

void Observe(HeadlessApp& app, Shown& last, Strings& log) {
    for (; last.errors < app.errors().size(); ++last.errors) log.push_back("error " + app.errors()[last.errors]);
    for (; last.questions < app.questions().size(); ++last.questions)
        log.push_back("question " + app.questions()[last.questions]);
    const int fields[3] = {ui::ctl::kEditComposite, ui::ctl::kEditImage1, ui::ctl::kEditImage2};
    for (int k = 0; k < 3; ++k) {
        const std::string field = app.field(fields[k]);
        if (field != last.fields[k]) log.push_back("field " + std::to_string(k) + " " + (last.fields[k] = field));
        const HeadlessApp::SlotState s = app.slot(static_cast<ops::FrameSlot>(k));
        const std::string slot = s.title + (s.visible ? " shown " : " hidden ") + std::to_string(s.imageWidth) + "x" +
                                 std::to_string(s.imageHeight) + " #" + std::to_string(s.imagesInstalled);
        if (slot != last.slots[k]) log.push_back("slot " + std::to_string(k) + " " + (last.slots[k] = slot));
    }
    if (app.enabled(ui::ctl::kExecute) != last.executeEnabled)
        log.push_back((last.executeEnabled = !last.executeEnabled) ? "enabled" : "disabled");
    if (app.cursor() != last.cursor)
        log.push_back((last.cursor = app.cursor()) == platform::Cursor::Wait ? "wait cursor" : "arrow cursor");
}

struct Scenario {
    const char* what;
    std::function<void(const std::string& dir)> make;  // the files, in a fresh folder
    int function;                                      // a function button
    int options = 0;                                   // kDelete, kWarn, kVerify
    Strings names;                                     // as typed; "{dir}" stands for the folder
    Answers answers{};
    int escAtJob = 0;  // Esc pressed at the n-th "Executing...." (its question answered from the script)
};

std::string Expand(std::string text, const std::string& dir) {
    for (size_t at; (at = text.find("{dir}")) != std::string::npos;) text.replace(at, 5, dir);
    return text;
}

// Runs the scenario in dir (made afresh) with the given thread budget.
Seen Run(const Scenario& s, const std::string& dir, int threads) {
    fs::remove_all(dir);
    fs::create_directory(dir);
    s.make(dir);
    const int budget = ops::JobThreadBudget();
    ops::SetJobThreadBudget(threads);
    Seen seen;
    {
        HeadlessApp app;
        app.dlg().SetButton(s.function, true);
        SetOptions(app.services(), s.options);
        for (platform::Answer a : s.answers) app.backend().answers.push_back(a);
        const int fields[3] = {ui::ctl::kEditComposite, ui::ctl::kEditImage1, ui::ctl::kEditImage2};
        for (int k = 0; k < 3; ++k) app.TypeField(fields[k], Expand(s.names[k], dir));
        Shown last;
        Observe(app, last, seen.log);
        int jobs = 0;
        app.window().onMessageLine = [&](const std::string& text) {
            Observe(app, last, seen.log);
            seen.log.push_back("message " + text);
            if (text == "Executing...." && ++jobs == s.escAtJob) app.backend().PressEsc();
        };
        app.window().onProgress = [&](int percent) {
            Observe(app, last, seen.log);
            seen.log.push_back("progress " + std::to_string(percent));
        };
        batch::OnExecute(app.services());
        Observe(app, last, seen.log);
        seen.log.push_back("message line " + app.messageLine());
        seen.errorCount = app.errorCount();
        seen.keepRunning = app.dlg().KeepRunning();
        EXPECT_EQ(app.unscriptedQuestions(), 0) << s.what;
    }
    ops::SetJobThreadBudget(budget);
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.is_regular_file()) seen.files[entry.path().filename()] = test::ReadFile(entry.path());
    return seen;
}

// The run with several threads equals the run with one, line by line of what it showed.
void ExpectSameRun(const Scenario& s, bool ranAhead = true) {
    SCOPED_TRACE(s.what);
    const test::JpegStripRestarts restarts;  // JPEG Composites are coded in strips with threads to spare
    test::TempDir root;
    const std::string dir = root / "run";
    const Seen serial = Run(s, dir, 1);
    const long before = batch::JobsAhead::RunFromAheadTotal();
    const Seen parallel = Run(s, dir, kParallel);
    if (ranAhead) {
        EXPECT_GT(batch::JobsAhead::RunFromAheadTotal(), before) << "no job was worked on ahead";
    }
    const size_t lines = std::max(serial.log.size(), parallel.log.size());
    for (size_t i = 0; i < lines; ++i) {
        const std::string a = i < serial.log.size() ? serial.log[i] : "(nothing)";
        const std::string b = i < parallel.log.size() ? parallel.log[i] : "(nothing)";
        if (a != b) {
            ADD_FAILURE() << "line " << i << " of what the run showed: one at a time '" << a << "', several at once '"
                          << b << "'";
            break;
        }
    }
    EXPECT_EQ(serial.errorCount, parallel.errorCount);
    EXPECT_EQ(serial.keepRunning, parallel.keepRunning);
    Strings serialNames, parallelNames;
    for (const auto& [name, bytes] : serial.files) serialNames.push_back(name);
    for (const auto& [name, bytes] : parallel.files) parallelNames.push_back(name);
    EXPECT_EQ(serialNames, parallelNames);
    for (const auto& [name, bytes] : serial.files) {
        const auto other = parallel.files.find(name);
        if (other != parallel.files.end()) {
            EXPECT_TRUE(other->second == bytes) << name << " differs";
        }
    }
}

// Pairs P_1/P_2 to W_1/W_2: BMP, JPEG and Targa, one pair of different sizes, one whose Image 2
// no format reads, one without a partner.
void MixedPairs(const std::string& d) {
    for (const char* p : {"p", "q", "r"}) {
        Image(d + "/" + p + "_1.bmp", 6, 4, 1);
        Image(d + "/" + p + "_2.bmp", 6, 4, 2);
    }
    Image(d + "/s_1.bmp", 6, 4, 3);
    Image(d + "/s_2.bmp", 8, 4, 4);  // not the same size
    Image(d + "/t_1.bmp", 6, 4, 5);
    Garbage(d + "/t_2.bmp");
    Image(d + "/u_1.jpg", 16, 8, 6);
    Image(d + "/u_2.jpg", 16, 8, 7);
    Image(d + "/v_1.tga", 5, 3, 8);
    Image(d + "/v_2.tga", 5, 3, 9);
    Image(d + "/w_1.bmp", 6, 4, 10);  // no partner
}

void Composites(const std::string& d, const char* broken) {
    for (const char* c : {"c1", "c2", "c3", "c4", "c5", "c6"}) {
        if (std::string(c) == broken)
            Garbage(d + "/" + c + ".bmp");
        else
            Image(d + "/" + c + ".bmp", 6, 6, c[1] - '0');
    }
}

TEST(RunsAhead, WildcardComposeWithFailingPairs) {
    for (int options : {0, kDelete}) {
        ExpectSameRun({"wildcard compose", MixedPairs, ui::ctl::kFuncInsert, options, {"", "{dir}/*_1.*", ""}});
    }
}

TEST(RunsAhead, WildcardSplitStoppedByAFailingMatch) {
    ExpectSameRun({"wildcard split", [](const std::string& d) { Composites(d, "c4"); }, ui::ctl::kFuncAverage, kDelete,
                   {"{dir}/*.bmp", "", ""}});
}

// Outputs that later jobs read, two jobs writing one name, a source deleted before a later job
// reads it, error boxes switched off on the way, and a failing job that stops the file before
// its next line.
TEST(RunsAhead, CommandFileWhoseJobsMeetEachOthersFiles) {
    const auto make = [](const std::string& d) {
        for (const char* p : {"a", "b", "c", "d", "f"}) {
            Image(d + "/" + p + "_1.bmp", 6, 4, 1);
            Image(d + "/" + p + "_2.bmp", 6, 4, 2);
        }
        Image(d + "/e_2.bmp", 6, 4, 3);
        test::WriteText(d + "/jobs.cmd",
                        "ti d- o- c-\n"
                        "f1" + d + "/a_1.bmp f2" + d + "/a_2.bmp fc r\n"
                        "tn f1 f2 r\n"
                        "ti f1" + d + "/b_1.bmp f2" + d + "/b_2.bmp fc" + d + "/same.bmp r\n"
                        "f1" + d + "/c_1.bmp f2" + d + "/c_2.bmp fc" + d + "/same.bmp r\n"
                        "td fc" + d + "/same.bmp f1 f2 r\n"
                        "ti d+ f1" + d + "/d_1.bmp f2" + d + "/d_2.bmp fc r\n"
                        "e- d- f1" + d + "/d_1.bmp f2" + d + "/e_2.bmp fc r\n"
                        "e+ f1" + d + "/f_1.bmp f2" + d + "/f_2.bmp fc r\n");
    };
    ExpectSameRun({"command file", make, ui::ctl::kFuncInsert, 0, {"{dir}/jobs.cmd", "", ""}});
}

// Lines that switch Align and set the stereo window between the jobs: each job ahead takes the
// settings its own line leaves (a pair too flat to align is reported in its turn).
TEST(RunsAhead, CommandFileThatAlignsAndMovesTheEyes) {
    const auto make = [](const std::string& d) {
        for (const char* p : {"a", "b", "c"}) {
            Image(d + "/" + p + "_1.bmp", 8, 4, 1);
            Image(d + "/" + p + "_2.bmp", 8, 4, 2);
        }
        test::WriteText(d + "/jobs.cmd",
                        "ti x2 f1" + d + "/a_1.bmp f2" + d + "/a_2.bmp fc r\n"
                        "a+ x-1 f1" + d + "/b_1.bmp f2" + d + "/b_2.bmp fc r\n"
                        "a- x0 f1" + d + "/c_1.bmp f2" + d + "/c_2.bmp fc r\n");
    };
    ExpectSameRun({"align and window", make, ui::ctl::kFuncInsert, 0, {"{dir}/jobs.cmd", "", ""}});
}

TEST(RunsAhead, ListRunsStoppedByABadLine) {
    const auto compose = [](const std::string& d) {
        for (const char* p : {"a", "b", "c", "e"}) {
            Image(d + "/" + p + "_1.jpg", 16, 8, 1);
            Image(d + "/" + p + "_2.jpg", 16, 8, 2);
        }
        test::WriteText(d + "/one.ifl", d + "/a_1.jpg\n" + d + "/b_1.jpg\n" + d + "/c_1.jpg\n" + d + "/gone_1.jpg\n" + d + "/e_1.jpg\n");
        test::WriteText(d + "/two.ifl", d + "/a_2.jpg\r\n" + d + "/b_2.jpg\r\n" + d + "/c_2.jpg\r\n" + d + "/gone_2.jpg\r\n" + d + "/e_2.jpg\r\n");
    };
    ExpectSameRun({"list compose", compose, ui::ctl::kFuncOverwrite, 0, {"", "{dir}/one.ifl", "{dir}/two.ifl"}});
    // A later line composes the Composite of an earlier one again.
    const auto chain = [](const std::string& d) {
        for (const char* p : {"a", "b", "c"}) {
            Image(d + "/" + p + "_1.bmp", 6, 4, 1);
            Image(d + "/" + p + "_2.bmp", 6, 4, 2);
        }
        test::WriteText(d + "/one.ifl", d + "/a_1.bmp\n" + d + "/a_1_c.bmp\n" + d + "/a_1_c_c.bmp\n" + d + "/c_1.bmp\n");
        test::WriteText(d + "/two.ifl", d + "/a_2.bmp\n" + d + "/b_2.bmp\n" + d + "/b_1.bmp\n" + d + "/c_2.bmp\n");
    };
    ExpectSameRun({"list compose of Composites", chain, ui::ctl::kFuncOverwrite, kDelete, {"", "{dir}/one.ifl", "{dir}/two.ifl"}});
    const auto split = [](const std::string& d) {
        Composites(d, "");
        test::WriteText(d + "/c.ifl", d + "/c1.bmp\n" + d + "/c2.bmp\n" + std::string(300, 'x') + "\n" + d + "/c3.bmp\n");
    };
    ExpectSameRun({"list split", split, ui::ctl::kFuncNone, kDelete, {"{dir}/c.ifl", "", ""}});
    // Two jobs: each takes half of the threads.
    const auto two = [](const std::string& d) {
        for (const char* c : {"c1", "c2"}) Image(d + "/" + c + ".jpg", 32, 16, c[1] - '0');
        test::WriteText(d + "/c.ifl", d + "/c1.jpg\n" + d + "/c2.jpg");
    };
    ExpectSameRun({"two JPEG splits", two, ui::ctl::kFuncDuplicate, 0, {"{dir}/c.ifl", "", ""}});
}

// Questions are asked in each job's turn, and a Cancel stops the run there.
TEST(RunsAhead, QuestionsAndACancel) {
    ExpectSameRun({"verify save", [](const std::string& d) { Composites(d, ""); }, ui::ctl::kFuncNone, kVerify | kDelete,
                   {"{dir}/*.bmp", "", ""}, {Y, N, N, Y, X, N}});
    const auto existing = [](const std::string& d) {
        MixedPairs(d);
        Image(d + "/Q_1_C.BMP", 2, 2, 1);
        Image(d + "/U_1_C.JPG", 2, 2, 1);
    };
    ExpectSameRun({"warn overwrite", existing, ui::ctl::kFuncInsert, kWarn | kDelete, {"", "{dir}/*_1.*", ""}, {N, Y, Y}});
}

// Esc at any job stops the run after it: the files are those the one-at-a-time run leaves.
TEST(RunsAhead, AStopAtEachJobLeavesTheSameFiles) {
    for (int job = 1; job <= 6; ++job) {
        SCOPED_TRACE(job);
        ExpectSameRun({"stop", MixedPairs, ui::ctl::kFuncInsert, kDelete, {"", "{dir}/*_1.*", ""}, {Y}, job});
    }
}

// With no memory to spare every job waits for its turn, and the run still goes through.
TEST(RunsAhead, AMemoryBudgetTooSmallForAnyJob) {
    batch::JobsAhead::SetMemoryBudget(1);
    ExpectSameRun({"no memory", MixedPairs, ui::ctl::kFuncInsert, kDelete, {"", "{dir}/*_1.*", ""}});
    batch::JobsAhead::SetMemoryBudget(0);
}

// An interrupt of the command-line program while jobs wait ahead of their turn with their files
// written: those files never appear, not even under a temporary name, and no source of theirs is
// deleted. The child is interrupted when job `at` is in its turn.
std::map<std::string, test::Bytes> InterruptedRun(const std::string& dir, int threads, bool named, int at) {
    fs::remove_all(dir);
    fs::create_directory(dir);
    for (int k = 0; k < 8; ++k) {
        Image(dir + "/p" + std::to_string(k) + "_1.bmp", 64, 32, 2 * k);
        Image(dir + "/p" + std::to_string(k) + "_2.bmp", 64, 32, 2 * k + 1);
    }
    const pid_t child = fork();
    if (child == 0) {
        platform::UseNamedTemporaryFilesForTesting(named);
        platform::InstallInterruptCleanup();
        ops::SetJobThreadBudget(threads);
        HeadlessApp app;
        app.dlg().SetButton(ui::ctl::kFuncInsert, true);
        SetOptions(app.services(), kDelete);
        app.TypeField(ui::ctl::kEditImage1, dir + "/*_1.bmp");
        int jobs = 0;
        app.window().onMessageLine = [&](const std::string& text) {
            if (text != "Executing...." || ++jobs != at) return;
            // Jobs ahead hold their finished files: wait for one under its temporary name.
            for (int wait = 0; named && threads > 1 && wait < 500; ++wait) {
                bool temporary = false;
                for (const auto& entry : fs::directory_iterator(dir))
                    temporary = temporary || entry.path().filename().string().find(".vx-") != std::string::npos;
                if (temporary) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            raise(SIGINT);
        };
        batch::OnExecute(app.services());
        _exit(0);
    }
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
#ifdef __SANITIZE_THREAD__
    // ThreadSanitizer reports the threads the interrupt leaves running, and ends with its own code.
    EXPECT_TRUE(WIFEXITED(status) && (WEXITSTATUS(status) == 128 + SIGINT || WEXITSTATUS(status) == 66)) << status;
#else
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGINT) << status;
#endif
    std::map<std::string, test::Bytes> files;
    for (const auto& entry : fs::directory_iterator(dir)) files[entry.path().filename()] = test::ReadFile(entry.path());
    return files;
}

TEST(RunsAhead, AnInterruptLeavesTheFilesOfTheJobsDoneInTurn) {
    test::TempDir root;
    for (const bool named : {false, true}) {
        for (const int at : {1, 4}) {
            SCOPED_TRACE(std::string(named ? "named" : "unnamed") + " temporaries, job " + std::to_string(at));
            const auto serial = InterruptedRun(root / "run", 1, named, at);
            const auto parallel = InterruptedRun(root / "run", kParallel, named, at);
            Strings a, b;
            for (const auto& [name, bytes] : serial) a.push_back(name);
            for (const auto& [name, bytes] : parallel) b.push_back(name);
            EXPECT_EQ(a, b);
            EXPECT_EQ(a.size(), 16u - 2u * (at - 1) + (at - 1));  // each job done: two sources gone, a Composite made
            for (const auto& [name, bytes] : serial) {
                if (parallel.count(name)) {
                    EXPECT_TRUE(parallel.at(name) == bytes) << name;
                }
            }
        }
    }
}

}  // namespace
}  // namespace vx
