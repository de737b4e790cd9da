// The kept folder listings behind the look-up in any case: they stay exact while this process,
// other processes or time change the folders.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/ascii.h"
#include "platform/fs.h"
#include "support/files.h"

namespace vx::platform {
namespace {

using test::MakeDir;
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
void Save(const std::string& name, const std::string& text) { test::SaveThroughWriter(name, text); }

// Listings of folders that have not changed for a while are kept between look-ups; a later change
// to such a folder, or a new folder in its place, must still be seen.
void SettledFoldersThatChangeAreListedAgain() {
    TempDir dir;
    MakeDir(dir / "sub");
    test::WriteText(dir / "sub/abc.txt", "x");
    sleep(3);  // both folders' times are now old enough for their listings to be kept
    EXPECT_EQ(ResolveName(dir / "SUB/ABC.TXT"), dir / "sub/abc.txt");
    EXPECT_EQ(ResolveName(dir / "SUB/ABC.TXT"), dir / "sub/abc.txt");
    ASSERT_EQ(rename((dir / "sub/abc.txt").c_str(), (dir / "sub/aBc.txt").c_str()), 0);
    EXPECT_EQ(ResolveName(dir / "SUB/ABC.TXT"), dir / "sub/aBc.txt");
    ASSERT_EQ(rename((dir / "sub").c_str(), (dir / "Sub").c_str()), 0);
    EXPECT_EQ(ResolveName(dir / "SUB/ABC.TXT"), dir / "Sub/aBc.txt");
    ASSERT_EQ(unlink((dir / "Sub/aBc.txt").c_str()), 0);
    EXPECT_EQ(ResolveName(dir / "SUB/ABC.TXT"), dir / "Sub/ABC.TXT");
}
// Each step follows the one before at once, well within one tick of the folder's clock, the way
// jobs of a run follow each other while another program works in the folder.
void StaysExactWhileOthersChangeTheFolder() {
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
void ProcessesSharingAFolderSeeEachOthersFiles() {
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

// Both unwatched (a single job: the listings kept by their folders' times) and watched (a run of
// many: inotify); each test runs in a process of its own.
TEST(ResolveName, SettledFoldersThatChangeAreListedAgain) { SettledFoldersThatChangeAreListedAgain(); }
TEST(ResolveName, WatchedSettledFoldersThatChangeAreListedAgain) {
    WatchFolderListings();
    SettledFoldersThatChangeAreListedAgain();
}
TEST(LookUp, StaysExactWhileOthersChangeTheFolder) { StaysExactWhileOthersChangeTheFolder(); }
TEST(LookUp, ProcessesSharingAFolderSeeEachOthersFiles) { ProcessesSharingAFolderSeeEachOthersFiles(); }
TEST(LookUp, WatchedStaysExactWhileOthersChangeTheFolder) {
    WatchFolderListings();
    StaysExactWhileOthersChangeTheFolder();
}
TEST(LookUp, WatchedProcessesSharingAFolderSeeEachOthersFiles) {
    WatchFolderListings();
    ProcessesSharingAFolderSeeEachOthersFiles();
}

}  // namespace
}  // namespace vx::platform
