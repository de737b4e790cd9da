/*
 * Exercises name resolution, safe replacement of files, wildcard search and matching against real
 * files in temporary folders. Most tests build a small tree with names in mixed case, call the
 * platform function with a differently cased name, then inspect the disk through plain system
 * calls or the test helpers. The cases rely on a case-sensitive file system, since some folders
 * hold names that differ only in case. Working directory and umask belong to the whole process, so
 * tests that change them put them back. Writer tests often end the writer's scope before the final
 * checks, so that its destructor has run.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "platform/fs.h"
#include "support/files.h"
#include "support/limits.h"

namespace vx::platform {
namespace {

using test::TempDir;
using Names = std::vector<std::string>;

// ASSERT_EQ in a void helper returns from the helper alone: the calling test records the failure
// but runs on.
void MakeDir(const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0700), 0) << path; }

// The mask drops the file type bits, so the result compares directly with a value such as 0640.
// stat follows a symbolic link, so the mode is that of the link's target.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0);
    return st.st_mode & 07777;
}

// With a null second argument realpath allocates the result, which is freed here after copying. A
// failed call gives an empty string.
std::string RealPath(const std::string& path) {
    char* p = realpath(path.c_str(), nullptr);
    std::string out = p ? p : "";
    std::free(p);
    return out;
}

TEST(ResolveName, ComponentByComponent) {
    TempDir dir;
    MakeDir(dir / "pics");
    test::WriteText(dir / "pics/left_1.bmp", "x");
    MakeDir(dir / "Multi");
    // 'A' (0x41) sorts before 'a' (0x61), so of these three "Abc" comes first although it is
    // created last. That tells byte order apart from creation order when "ABC" has no exact match.
    for (const char* n : {"aBc", "abC", "Abc"}) test::WriteText(dir / ("Multi/" + std::string(n)), n);
    test::WriteText(dir / "Multi/EXACT", "e");
    test::WriteText(dir / "Multi/exact", "e");
    struct Case {
        std::string name;
        std::string expected;
    } cases[] = {
        {dir / "PICS/LEFT_1.BMP", dir / "pics/left_1.bmp"},
        {dir / "pics/left_1.bmp", dir / "pics/left_1.bmp"},
        {dir / "MULTI/ABC", dir / "Multi/Abc"},    // first in byte order
        {dir / "multi/exact", dir / "Multi/exact"},  // as written when it exists
        {dir / "PICS/NEW.BMP", dir / "pics/NEW.BMP"},  // a new file keeps its name
        {dir / "NONE/LEFT_1.BMP", dir / "NONE/LEFT_1.BMP"},
        {dir / "PICS/../PICS/LEFT_1.BMP", dir / "pics/../pics/left_1.bmp"},
        {"", ""},
    };
    // The table also fixes that a missing folder leaves the rest of the name as written, and that
    // ".." stays in the result instead of being folded away.
    for (const auto& c : cases) EXPECT_EQ(ResolveName(c.name), c.expected) << c.name;
}

TEST(ResolveName, RelativeNamesAndFileServices) {
    TempDir dir;
    MakeDir(dir / "sub");
    test::WriteText(dir / "sub/file.txt", "hello");
    // getcwd allocates the buffer here, so it is freed at the end. The folder must be restored
    // before the temporary one is removed, or later tests would start in a folder that is gone.
    char* cwd = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    EXPECT_EQ(ResolveName("SUB/FILE.TXT"), "sub/file.txt");
    EXPECT_TRUE(FileExists("SUB/FILE.TXT"));
    EXPECT_FALSE(FileExists("SUB"));  // a folder is no file
    // One name is relative and upper-case, the other absolute, so comparing the texts could not
    // give true.
    EXPECT_TRUE(SameFile("SUB/FILE.TXT", dir / "sub/file.txt"));
    EXPECT_TRUE(DeleteFileByName("Sub/File.Txt"));
    EXPECT_FALSE(test::PathExists(dir / "sub/file.txt"));
    EXPECT_EQ(chdir(cwd), 0);
    std::free(cwd);
}

// Listings of folders that have not changed for a while are kept between look-ups; a later change
// to such a folder, or a new folder in its place, must still be seen.
TEST(ResolveName, SettledFoldersThatChangeAreListedAgain) {
    TempDir dir;
    MakeDir(dir / "sub");
    test::WriteText(dir / "sub/abc.txt", "x");
    sleep(3);  // both folders' times are now old enough for their listings to be kept
    EXPECT_EQ(ResolveName(dir / "SUB/ABC.TXT"), dir / "sub/abc.txt");
    EXPECT_EQ(ResolveName(dir / "SUB/ABC.TXT"), dir / "sub/abc.txt");
    // This changes the modification time of "sub" but not that of its parent, so only the inner
    // listing goes out of date.
    ASSERT_EQ(rename((dir / "sub/abc.txt").c_str(), (dir / "sub/aBc.txt").c_str()), 0);
    EXPECT_EQ(ResolveName(dir / "SUB/ABC.TXT"), dir / "sub/aBc.txt");
    // Now the parent folder changes while the contents of the renamed folder stay the same. The
    // outer listing has to be read again to find "Sub".
    ASSERT_EQ(rename((dir / "sub").c_str(), (dir / "Sub").c_str()), 0);
    EXPECT_EQ(ResolveName(dir / "SUB/ABC.TXT"), dir / "Sub/aBc.txt");
    // With no match left, the last component falls back to the caller's spelling, while the folder
    // part still resolves to "Sub".
    ASSERT_EQ(unlink((dir / "Sub/aBc.txt").c_str()), 0);
    EXPECT_EQ(ResolveName(dir / "SUB/ABC.TXT"), dir / "Sub/ABC.TXT");
}

TEST(SafeFileWriter, ReplacesOnlyOnCommit) {
    TempDir dir;
    const std::string target = dir / "out.bmp";
    test::WriteText(target, "old");
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    {
        SafeFileWriter writer;
        ASSERT_TRUE(writer.Open(dir / "OUT.BMP"));  // resolved to the existing file
        std::fputs("new content", writer.File());
        // Flushing pushes the bytes out of the stdio buffer. Without it the target could still
        // read "old" merely because nothing had been written yet.
        std::fflush(writer.File());
        EXPECT_EQ(test::ReadText(target), "old");
        ASSERT_TRUE(writer.Commit());
    }
    EXPECT_EQ(test::ReadText(target), "new content");
    EXPECT_EQ(ModeOf(target), 0640u);
    // A single entry shows both that no temporary file is left and that no second file named
    // "OUT.BMP" was made.
    EXPECT_EQ(test::ListDir(dir.path()), Names{"out.bmp"});
}

TEST(SafeFileWriter, NewFileTakesTheUmaskMode) {
    TempDir dir;
    // An ordinary new file asks for 0666, and 0666 & ~027 is 0640. A temporary file created with
    // the narrower mode 0600 and merely renamed would fail the check below.
    const mode_t old = umask(027);
    {
        SafeFileWriter writer;
        ASSERT_TRUE(writer.Open(dir / "NEW.BMP"));
        std::fputs("x", writer.File());
        ASSERT_TRUE(writer.Commit());
    }
    umask(old);
    EXPECT_EQ(ModeOf(dir / "NEW.BMP"), 0640u);
}

TEST(SafeFileWriter, WritesThroughASymbolicLink) {
    TempDir dir;
    MakeDir(dir / "real");
    test::WriteText(dir / "real/target.bmp", "old");
    // The link text is relative to the link's own folder, not to the working directory, so the
    // writer has to resolve it from there.
    ASSERT_EQ(symlink("real/target.bmp", (dir / "link.bmp").c_str()), 0);
    SafeFileWriter writer;
    ASSERT_TRUE(writer.Open(dir / "link.bmp"));
    std::fputs("new", writer.File());
    ASSERT_TRUE(writer.Commit());
    struct stat st {};
    // lstat examines the link itself. stat would follow it and could not show whether the commit
    // had replaced the link with a regular file.
    ASSERT_EQ(lstat((dir / "link.bmp").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(test::ReadText(dir / "real/target.bmp"), "new");
    EXPECT_EQ(test::ListDir(dir / "real"), Names{"target.bmp"});
}

TEST(SafeFileWriter, AbandonedWriteLeavesOldContentAndNoTemporary) {
    TempDir dir;
    const std::string target = dir / "out.bmp";
    test::WriteText(target, "old");
    {
        SafeFileWriter writer;
        ASSERT_TRUE(writer.Open(target));
        std::fputs("partial", writer.File());
    }  // never committed
    EXPECT_EQ(test::ReadText(target), "old");
    EXPECT_EQ(test::ListDir(dir.path()), Names{"out.bmp"});
}

TEST(SafeFileWriter, FailedFlushFailsCommit) {
    TempDir dir;
    const std::string target = dir / "out.bmp";
    test::WriteText(target, "old");
    // Starting from true makes a failed Open fail the test too, because the flag is then never set
    // to false.
    bool committed = true;
    {
        // The limit is declared before the writer, so the writer is destroyed while the limit
        // still applies. Both are gone before the checks read the folder.
        const test::ScopedFileSizeLimit full(10);
        ASSERT_TRUE(full.ok());
        SafeFileWriter writer;
        if (writer.Open(target)) {
            std::fputs("more than ten bytes, kept in the stdio buffer until the commit", writer.File());
            committed = writer.Commit();
        }
    }
    EXPECT_FALSE(committed);
    EXPECT_EQ(test::ReadText(target), "old");
    EXPECT_EQ(test::ListDir(dir.path()), Names{"out.bmp"});
}

TEST(SafeFileWriter, RefusesFolderTargetsAndMissingFolders) {
    TempDir dir;
    MakeDir(dir / "sub");
    // One writer takes all three refused calls, so a failed Open must leave it able to take
    // another. Commit with nothing open must then report failure.
    SafeFileWriter writer;
    EXPECT_FALSE(writer.Open(dir / "sub"));
    EXPECT_FALSE(writer.Open(dir / "none/x.bmp"));
    EXPECT_FALSE(writer.Open(""));
    EXPECT_FALSE(writer.Commit());
    EXPECT_EQ(test::ListDir(dir.path()), Names{"sub"});
}

TEST(SafeFileWriter, LongTargetNameAndReadOnlyTarget) {
    TempDir dir;
    // File names are commonly limited to 255 bytes. A temporary name formed by adding more than
    // five characters to this one would be too long to create.
    const std::string longName(250, 'n');
    {
        SafeFileWriter writer;
        ASSERT_TRUE(writer.Open(dir / longName));
        std::fputs("x", writer.File());
        ASSERT_TRUE(writer.Commit());
    }
    EXPECT_EQ(test::ListDir(dir.path()), Names{longName});

    const std::string locked = dir / "locked.bmp";
    test::WriteText(locked, "old");
    ASSERT_EQ(chmod(locked.c_str(), 0444), 0);
    // Renaming over a file needs write permission on its folder, not on the file. With the folder
    // writable, a refusal can come only from the writer respecting the target's own mode.
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);  // the folder itself may be written
    const auto refused = [&] {
        SafeFileWriter writer;
        return !writer.Open(locked);
    };
    if (geteuid() == 0) {
        // The superuser writes anywhere: try it as an unprivileged user in a child process.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The group goes first, because a process that has given up the superuser's id may no
            // longer change its group. Exit code 2 means the switch failed, 1 that the writer
            // opened the file, 0 that it refused.
            if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
            // _exit skips destructors and exit handlers, so the child neither removes the parent's
            // temporary folder nor finishes the test run a second time.
            _exit(refused() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    } else {
        EXPECT_TRUE(refused());
    }
    EXPECT_EQ(test::ReadText(locked), "old");
    EXPECT_EQ(test::ListDir(dir.path()), (Names{"locked.bmp", longName}));
}

// Sorts because a folder's entries come in no fixed order. Expected lists must be in byte order,
// with upper-case letters before "_" and lower-case ones.
Names NamesOf(const std::vector<FindMatch>& matches) {
    Names names;
    for (const auto& m : matches) names.push_back(m.name);
    std::sort(names.begin(), names.end());
    return names;
}

// A NUL in a name (a command or list file line may hold one) must not reach the system calls,
// which would take the name as ending there and touch a file the run never named.
TEST(FileServices, NameWithANulNamesNoFile) {
    TempDir dir;
    test::WriteText(dir / "A.BMP", "keep");
    test::WriteText(dir / "B.BMP", "b");
    // The explicit length of 6 counts the NUL and "X.BMP". Without it the string would end at the
    // NUL, and the name would be that of the existing file.
    const std::string name = (dir / "A.BMP") + std::string("\0X.BMP", 6);
    EXPECT_EQ(OpenForRead(name), nullptr);
    EXPECT_FALSE(FileExists(name));
    EXPECT_FALSE(SameFile(name, dir / "A.BMP"));
    EXPECT_FALSE(DeleteFileByName(name));
    SafeFileWriter writer;
    EXPECT_FALSE(writer.Open(name));
    // Cut at the NUL, this pattern would be "*" and match both files.
    EXPECT_TRUE(FindFiles(dir / std::string("*\0B.BMP", 7)).empty());
    EXPECT_EQ(test::ReadText(dir / "A.BMP"), "keep");
}

TEST(FindFiles, WildcardsInTheLastComponentIgnoringCase) {
    TempDir dir;
    for (const char* n : {"A_1.bmp", "b_1.BMP", "c_1.tga", "ab.bmp"}) test::WriteText(dir / n, n);
    MakeDir(dir / "Sub");
    test::WriteText(dir / "Sub/x.bmp", "x");
    // The expected full paths start from the resolved folder, since the temporary folder's own
    // path may run through a symbolic link.
    const std::string base = RealPath(dir.path());
    struct Case {
        std::string pattern;
        Names expected;
    } cases[] = {
        {dir / "*.BMP", {"A_1.bmp", "ab.bmp", "b_1.BMP"}},
        {dir / "?_1.*", {"A_1.bmp", "b_1.BMP", "c_1.tga"}},
        {dir / "*", {"A_1.bmp", "Sub", "ab.bmp", "b_1.BMP", "c_1.tga"}},  // no "." or ".."
        {dir / "SUB/*.bmp", {"x.bmp"}},
        {dir / "S*/x.bmp", {}},  // a wildcard in a folder part matches nothing
        {dir / "none/*.bmp", {}},
        {dir / "AB.BMP", {"ab.bmp"}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(NamesOf(FindFiles(c.pattern)), c.expected) << c.pattern;

    const auto matches = FindFiles(dir / "sub/*");
    ASSERT_EQ(matches.size(), 1u);
    EXPECT_EQ(matches[0].fullPath, base + "/Sub/x.bmp");
}

TEST(FindFiles, RelativePatternGivesAbsolutePaths) {
    TempDir dir;
    test::WriteText(dir / "one.bmp", "1");
    char* cwd = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    const auto matches = FindFiles("*.BMP");
    // Going back before the checks means that a failed ASSERT below cannot leave later tests in
    // the temporary folder.
    EXPECT_EQ(chdir(cwd), 0);
    std::free(cwd);
    ASSERT_EQ(matches.size(), 1u);
    EXPECT_EQ(matches[0].fullPath, RealPath(dir.path()) + "/one.bmp");
}

// "a*b" on "abab" needs backtracking: the star first stops at the first "b", finds text left over
// and must stretch to the last one. "*?" needs at least one character, and brackets are ordinary
// characters, so "[ab]" does not match "a".
TEST(WildcardMatch, Table) {
    struct Case {
        const char* pattern;
        const char* name;
        bool expected;
    } cases[] = {
        {"*", "", true},           {"*", "anything", true},     {"*", "*star", true},
        {"?", "", false},          {"?", "a", true},            {"?", "ab", false},
        {"*.bmp", "A.BMP", true},  {"*.BMP", "a.bmp", true},    {"*.bmp", "a.bmpx", false},
        {"a*b*c", "aXbYc", true},  {"a*b*c", "aXbY", false},    {"a*b", "abab", true},
        {"*_1.*", "x_1.tga", true}, {"*_1.*", "x_2.tga", false}, {"**a", "a", true},
        {"a?c", "abc", true},      {"a?c", "ac", false},        {"abc", "ABC", true},
        {"a*", "", false},         {"", "", true},              {"", "a", false},
        {"*?", "*", true},         {"[ab]", "a", false},        {"\xC3\xA9*", "\xC3\xA9t\xC3\xA9", true},
    };
    for (const auto& c : cases) EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.expected) << c.pattern << " / " << c.name;
}

}  // namespace
}  // namespace vx::platform
