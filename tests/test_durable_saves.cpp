// The file services under load and faults: the case-blind look-up stays exact while other
// processes change the folder between jobs; a save killed at any moment leaves the old or the
// new file and nothing else; Delete Src flushes what the job wrote before it deletes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "ops/compose_job.h"
#include "ops/split_job.h"
#include "platform/fs.h"
#include "platform/interrupt.h"
#include "support/files.h"
#include "support/images.h"
#include "support/job_run.h"

namespace vx::platform {
namespace {

using test::TempDir;
using Names = std::vector<std::string>;

// Runs change in a child process: another program working in the same folder.
void ByAnotherProcess(const std::function<void()>& change) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        change();
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

void Save(const std::string& name, const std::string& text) {
    SafeFileWriter writer;
    ASSERT_TRUE(writer.Open(name));
    std::fputs(text.c_str(), writer.File());
    ASSERT_TRUE(writer.Commit());
}

// Each step follows the one before at once, well within one tick of the folder's clock, the way
// jobs of a run follow each other while another program works in the folder.
TEST(LookUp, StaysExactWhileOthersChangeTheFolder) {
    TempDir dir;
    const std::string d = dir.path() + "/";
    test::WriteText(d + "abc.bmp", "a");
    struct Step {
        const char* what;
        std::function<void()> change;  // by another process; nullptr: our own save below
        const char* ownSave;           // saved by us through the look-up, or nullptr
        const char* name;              // then looked up
        const char* expected;
    } steps[] = {
        {"existing file in another case", nullptr, nullptr, "ABC.BMP", "abc.bmp"},
        {"our own new file", nullptr, "NEW_C.BMP", "new_c.bmp", "NEW_C.BMP"},
        {"created by another", [&] { test::WriteText(d + "x_1.bmp", "x"); }, nullptr, "X_1.BMP", "x_1.bmp"},
        {"renamed to another case", [&] { rename((d + "abc.bmp").c_str(), (d + "aBc.bmp").c_str()); }, nullptr,
         "ABC.BMP", "aBc.bmp"},
        {"deleted by another", [&] { unlink((d + "aBc.bmp").c_str()); }, nullptr, "ABC.BMP", "ABC.BMP"},
        {"twins differing in case: first in byte order",
         [&] {
             test::WriteText(d + "twin.bmp", "t");
             test::WriteText(d + "Twin.bmp", "T");
         },
         nullptr, "TWIN.BMP", "Twin.bmp"},
        {"the first twin deleted", [&] { unlink((d + "Twin.bmp").c_str()); }, nullptr, "TWIN.BMP", "twin.bmp"},
        {"our save over a twin another made just before", [&] { test::WriteText(d + "out_c.bmp", "old"); },
         "OUT_C.BMP", "OUT_C.BMP", "out_c.bmp"},
        {"our file renamed by another", [&] { rename((d + "NEW_C.BMP").c_str(), (d + "New_c.bmp").c_str()); },
         nullptr, "NEW_C.BMP", "New_c.bmp"},
    };
    for (const Step& step : steps) {
        if (step.change) ByAnotherProcess(step.change);
        if (step.ownSave) Save(d + step.ownSave, "ours");
        EXPECT_EQ(ResolveName(d + step.name), d + step.expected) << step.what;
    }
    EXPECT_EQ(test::ReadText(d + "out_c.bmp"), "ours");
    EXPECT_EQ(test::ListDir(dir.path()), (Names{"New_c.bmp", "out_c.bmp", "twin.bmp", "x_1.bmp"}));
}

// Several processes writing new files into one folder at once (a sharded run): each new name is
// seen by every other process at once, and a twin made by another is used, not doubled.
TEST(LookUp, ProcessesSharingAFolderSeeEachOthersFiles) {
    TempDir dir;
    const std::string d = dir.path() + "/";
    EXPECT_EQ(ResolveName(d + "A.BMP"), d + "A.BMP");  // the folder is listed and kept
    for (int k = 0; k < 20; ++k) {
        const std::string lower = "f" + std::to_string(k) + ".bmp";
        ByAnotherProcess([&] { Save(d + lower, "theirs"); });
        Save(d + UpperAscii(lower), "ours");
    }
    const Names names = test::ListDir(dir.path());
    ASSERT_EQ(names.size(), 20u);
    for (const std::string& n : names) {
        EXPECT_EQ(n, LowerAscii(n));
        EXPECT_EQ(test::ReadText(d + n), "ours");
    }
}

// A child saves a large file, over an old one or as a new one, and is ended at some moment of it;
// afterwards the target holds one whole version (or, for a new file, nothing) and the folder holds
// nothing else. A SIGKILL can leave one thing by design: replacing an existing file links the
// finished file under a temporary name and renames that over the target, and a kill between those
// two calls leaves the temporary name, with the whole new content; a named temporary file (no
// unnamed files) is left with a part of it. The next save of the same target removes it.
struct KillCase {
    int sig;
    bool named;           // the named temporary file, as on a file system without unnamed ones
    bool replacing = true;  // an old file is there before each save
};

void SaveKilledAtManyPoints(const KillCase& kc) {
    TempDir dir;
    const std::string target = dir / "big.bmp";
    const std::string oldText(100000, 'o');
    const std::string newText(24 << 20, 'n');
    const bool leftoverAllowed = kc.sig == SIGKILL && (kc.replacing || kc.named);
    int finished = 0, interrupted = 0, leftovers = 0;
    for (int trial = 0; trial < 24; ++trial) {
        if (kc.replacing)
            test::WriteText(target, oldText);
        else
            unlink(target.c_str());
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            UseNamedTemporaryFilesForTesting(kc.named);
            InstallInterruptCleanup();
            close(ready[0]);
            if (write(ready[1], "r", 1) != 1) _exit(3);
            SafeFileWriter writer;
            if (!writer.Open(kc.replacing ? dir / "BIG.BMP" : target)) _exit(4);
            for (size_t at = 0; at < newText.size(); at += 1 << 16)
                std::fwrite(newText.data() + at, 1, 1 << 16, writer.File());
            _exit(writer.Commit() ? 0 : 5);
        }
        close(ready[1]);
        char c = 0;
        ASSERT_EQ(read(ready[0], &c, 1), 1);
        close(ready[0]);
        usleep(static_cast<useconds_t>(trial * trial * 60));  // from at once to well past the end
        kill(child, kc.sig);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            ++finished;
        } else {
            ++interrupted;
            if (kc.sig == SIGKILL)
                EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
            else
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + kc.sig) << status;
        }
        if (kc.replacing || test::PathExists(target)) {
            const std::string now = test::ReadText(target);
            EXPECT_TRUE(now == newText || (kc.replacing && now == oldText))
                << "trial " << trial << ": " << now.size() << " bytes";
        }
        for (const std::string& name : test::ListDir(dir.path())) {
            if (name == "big.bmp") continue;
            const std::string text = leftoverAllowed ? test::ReadText(dir / name) : std::string();
            const bool whole = text == newText || (kc.named && newText.compare(0, text.size(), text) == 0);
            EXPECT_TRUE(leftoverAllowed && name.rfind(".big.bmp.vx-", 0) == 0 && name.size() == 18 && whole)
                << "trial " << trial << " left " << name;
            ++leftovers;
        }
        Save(target, "next");
        EXPECT_EQ(test::ListDir(dir.path()), Names{"big.bmp"}) << "trial " << trial;
    }
    EXPECT_GT(interrupted, 0);
    ::testing::Test::RecordProperty("finished", finished);
    ::testing::Test::RecordProperty("leftovers", leftovers);
}

TEST(KilledSave, UnnamedFileSigkillOverAnOldFile) { SaveKilledAtManyPoints({SIGKILL, false}); }
TEST(KilledSave, UnnamedFileSigkillAsANewFile) { SaveKilledAtManyPoints({SIGKILL, false, false}); }
TEST(KilledSave, UnnamedFileSigterm) { SaveKilledAtManyPoints({SIGTERM, false}); }
TEST(KilledSave, NamedTemporarySigkill) { SaveKilledAtManyPoints({SIGKILL, true}); }
TEST(KilledSave, NamedTemporarySigint) { SaveKilledAtManyPoints({SIGINT, true}); }
TEST(KilledSave, NamedTemporarySigterm) { SaveKilledAtManyPoints({SIGTERM, true}); }
TEST(KilledSave, NamedTemporarySighup) { SaveKilledAtManyPoints({SIGHUP, true}); }

// A child's save is held just before its rename, its finished file under the temporary name;
// meanwhile this process saves the same target. The child's file is left alone and then takes
// the target's name.
int g_holdRelease = -1;
void HoldUntilReleased() {
    char c = 0;
    if (write(g_holdRelease, "h", 1) != 1 || read(g_holdRelease, &c, 1) != 1) _exit(6);
}

TEST(KilledSave, LiveWritersTemporaryIsLeftAlone) {
    for (const bool named : {false, true}) {
        TempDir dir;
        test::WriteText(dir / "t.bmp", "old");
        int channel[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, channel), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(channel[0]);
            g_holdRelease = channel[1];
            UseNamedTemporaryFilesForTesting(named);
            BeforeRenameForTesting(HoldUntilReleased);
            SafeFileWriter writer;
            if (!writer.Open(dir / "T.BMP")) _exit(4);
            std::fputs("child", writer.File());
            _exit(writer.Commit() ? 0 : 5);
        }
        close(channel[1]);
        char c = 0;
        ASSERT_EQ(read(channel[0], &c, 1), 1);
        const Names held = test::ListDir(dir.path());
        ASSERT_EQ(held.size(), 2u) << named;
        EXPECT_EQ(held[0].rfind(".t.bmp.vx-", 0), 0u) << held[0];
        Save(dir / "T.BMP", "parent");
        EXPECT_EQ(test::ListDir(dir.path()), held) << named;
        EXPECT_EQ(test::ReadText(dir / "t.bmp"), "parent");
        ASSERT_EQ(write(channel[0], "r", 1), 1);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        close(channel[0]);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(test::ReadText(dir / "t.bmp"), "child");
        EXPECT_EQ(test::ListDir(dir.path()), Names{"t.bmp"});
    }
}

// Only the dead temporary files of the target itself are removed: regular files of ours under
// exactly its temporary name.
TEST(KilledSave, NextSaveRemovesOnlyTheTargetsDeadTemporaries) {
    TempDir dir;
    test::WriteText(dir / "t.bmp", "old");
    EXPECT_EQ(ResolveName(dir / "T.BMP"), dir / "t.bmp");  // the folder's listing is kept from here
    const Names dead = {".t.bmp.vx-AbC123", ".t.bmp.vx-000000"};
    Names kept = {".T.BMP.vx-AbC123", ".other.bmp.vx-AbC123", ".t.bmp.vx-AbC12", ".t.bmp.vx-AbC1234",
                  ".t.bmp.vx-AbC_23", "t.bmp.vx-AbC123", ".t.bmp.vx-Link01", ".t.bmp.vx-Fifo01", ".t.bmp.vx-Dir001"};
    for (const auto& name : dead) test::WriteText(dir / name, "dead");
    for (size_t k = 0; k < 6; ++k) test::WriteText(dir / kept[k], "look-alike");
    ASSERT_EQ(symlink("t.bmp", (dir / ".t.bmp.vx-Link01").c_str()), 0);
    ASSERT_EQ(mkfifo((dir / ".t.bmp.vx-Fifo01").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((dir / ".t.bmp.vx-Dir001").c_str(), 0700), 0);
    if (geteuid() == 0) {  // someone else's file under the target's temporary name
        test::WriteText(dir / ".t.bmp.vx-Other1", "theirs");
        ASSERT_EQ(chown((dir / ".t.bmp.vx-Other1").c_str(), 4321, 4321), 0);
        kept.push_back(".t.bmp.vx-Other1");
    }
    Save(dir / "T.BMP", "new");
    kept.push_back("t.bmp");
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(test::ListDir(dir.path()), kept);
    EXPECT_EQ(test::ReadText(dir / "t.bmp"), "new");
    EXPECT_EQ(test::ReadText(dir / ".t.bmp.vx-AbC12"), "look-alike");
}

TEST(KilledSave, NamedTemporaryFallbackWritesAndLeavesNothing) {
    TempDir dir;
    UseNamedTemporaryFilesForTesting(true);
    Save(dir / "NEW.BMP", "new");
    test::WriteText(dir / "old.bmp", "old");
    Save(dir / "OLD.BMP", "replaced");
    {
        SafeFileWriter abandoned;
        ASSERT_TRUE(abandoned.Open(dir / "OLD.BMP"));
        std::fputs("partial", abandoned.File());
    }
    UseNamedTemporaryFilesForTesting(false);
    EXPECT_EQ(test::ReadText(dir / "NEW.BMP"), "new");
    EXPECT_EQ(test::ReadText(dir / "old.bmp"), "replaced");
    EXPECT_EQ(test::ListDir(dir.path()), (Names{"NEW.BMP", "old.bmp"}));
}

}  // namespace
}  // namespace vx::platform

namespace vx {
namespace {

using namespace test::job_options;
using test::TaggedImage;
using test::WriteImageFile;
using Events = std::vector<std::string>;

struct Recording {
    Recording() { platform::RecordFileEventsForTesting(&events); }
    ~Recording() { platform::RecordFileEventsForTesting(nullptr); }
    Events events;
};

TEST(DeleteSrc, WrittenFilesReachTheDiskBeforeAnySourceIsDeleted) {
    test::JobRun run;
    const std::string d = run.dir.path();
    WriteImageFile(run.dir / "a_1.bmp", TaggedImage(3, 4, 1));
    WriteImageFile(run.dir / "a_2.bmp", TaggedImage(3, 4, 2));
    SetOptions(run.app.services(), kDelete);
    {
        Recording r;
        RunComposeJob(run.app.services(),
                      run.app.services().Request("", run.Name("a_1.bmp"), run.Name("a_2.bmp"), kFunctionInsert));
        EXPECT_EQ(r.events, (Events{"fsync file " + d + "/A_1_C.BMP", "fsync dir " + d, "unlink " + d + "/a_1.bmp",
                                    "unlink " + d + "/a_2.bmp"}));
    }
    {
        Recording r;
        RunSplitJob(run.app.services(), run.app.services().Request(run.Name("A_1_C.BMP"), "", "", kFunctionNone));
        EXPECT_EQ(r.events, (Events{"fsync file " + d + "/A_1_C_1.BMP", "fsync dir " + d,
                                    "fsync file " + d + "/A_1_C_2.BMP", "fsync dir " + d, "unlink " + d + "/A_1_C.BMP"}));
    }
    EXPECT_EQ(test::ListDir(d), (Events{"A_1_C_1.BMP", "A_1_C_2.BMP"}));
}

TEST(DeleteSrc, NoFlushWithoutADeletion) {
    test::JobRun run;
    WriteImageFile(run.dir / "a_1.bmp", TaggedImage(3, 4, 1));
    WriteImageFile(run.dir / "a_2.bmp", TaggedImage(3, 4, 2));
    struct Case {
        int options;
        std::vector<Answer> answers;
    } cases[] = {
        {0, {}},                      // Delete Src off
        {kDelete | kVerify, {N, N, N}},  // nothing saved, each source kept
    };
    for (const Case& c : cases) {
        SetOptions(run.app.services(), c.options);
        run.Script(c.answers);
        Recording r;
        RunComposeJob(run.app.services(),
                      run.app.services().Request("", run.Name("a_1.bmp"), run.Name("a_2.bmp"), kFunctionInsert));
        EXPECT_EQ(r.events, Events{}) << c.options;
        EXPECT_TRUE(run.AllAnswersUsed());
    }
}

}  // namespace
}  // namespace vx
