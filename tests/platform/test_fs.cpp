// Names resolved in any case, the file services by name, and the wildcard search.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "platform/fs.h"
#include "platform/safe_file_writer.h"
#include "support/files.h"

namespace vx::platform {
namespace {

using test::MakeDir;
using test::TempDir;
using Names = std::vector<std::string>;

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
    for (const auto& c : cases) EXPECT_EQ(ResolveName(c.name), c.expected) << c.name;
}

TEST(ResolveName, RelativeNamesAndFileServices) {
    TempDir dir;
    MakeDir(dir / "sub");
    test::WriteText(dir / "sub/file.txt", "hello");
    char* cwd = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    EXPECT_EQ(ResolveName("SUB/FILE.TXT"), "sub/file.txt");
    EXPECT_TRUE(FileExists("SUB/FILE.TXT"));
    EXPECT_FALSE(FileExists("SUB"));  // a folder is no file
    EXPECT_TRUE(SameFile("SUB/FILE.TXT", dir / "sub/file.txt"));
    EXPECT_TRUE(DeleteFileByName("Sub/File.Txt"));
    EXPECT_FALSE(test::PathExists(dir / "sub/file.txt"));
    EXPECT_EQ(chdir(cwd), 0);
    std::free(cwd);
}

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
    const std::string name = (dir / "A.BMP") + std::string("\0X.BMP", 6);
    EXPECT_EQ(OpenForRead(name), nullptr);
    EXPECT_FALSE(FileExists(name));
    EXPECT_FALSE(SameFile(name, dir / "A.BMP"));
    EXPECT_FALSE(DeleteFileByName(name));
    SafeFileWriter writer;
    EXPECT_FALSE(writer.Open(name));
    EXPECT_TRUE(FindFiles(dir / std::string("*\0B.BMP", 7)).empty());
    EXPECT_EQ(test::ReadText(dir / "A.BMP"), "keep");
}

TEST(FindFiles, WildcardsInTheLastComponentIgnoringCase) {
    TempDir dir;
    for (const char* n : {"A_1.bmp", "b_1.BMP", "c_1.tga", "ab.bmp"}) test::WriteText(dir / n, n);
    MakeDir(dir / "Sub");
    test::WriteText(dir / "Sub/x.bmp", "x");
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
    EXPECT_EQ(chdir(cwd), 0);
    std::free(cwd);
    ASSERT_EQ(matches.size(), 1u);
    EXPECT_EQ(matches[0].fullPath, RealPath(dir.path()) + "/one.bmp");
}

// Names that may be one file on disk share an identity: in any case, through a link of either
// kind, a file still to be made; others share none.
TEST(FileIdentities, NamesThatMayMeetOnDisk) {
    TempDir dir;
    MakeDir(dir / "pics");
    test::WriteText(dir / "pics/a.bmp", "a");
    test::WriteText(dir / "pics/b.bmp", "b");
    ASSERT_EQ(symlink("pics", (dir / "alias").c_str()), 0);
    ASSERT_EQ(symlink("a.bmp", (dir / "pics/soft.bmp").c_str()), 0);
    ASSERT_EQ(symlink("new.bmp", (dir / "pics/dangling.bmp").c_str()), 0);
    ASSERT_EQ(link((dir / "pics/b.bmp").c_str(), (dir / "pics/hard.bmp").c_str()), 0);
    const auto meet = [](const std::string& x, const std::string& y) {
        const Names a = FileIdentities(x), b = FileIdentities(y);
        return std::any_of(a.begin(), a.end(), [&](const std::string& i) { return std::find(b.begin(), b.end(), i) != b.end(); });
    };
    const struct {
        std::string a, b;
        bool meet;
    } cases[] = {
        {dir / "pics/a.bmp", dir / "PICS/A.BMP", true},
        {dir / "pics/a.bmp", dir / "alias/a.bmp", true},
        {dir / "pics/a.bmp", dir / "pics/soft.bmp", true},
        {dir / "pics/b.bmp", dir / "pics/hard.bmp", true},
        {dir / "pics/NEW.BMP", dir / "pics/new.bmp", true},
        {dir / "pics/new.bmp", dir / "pics/dangling.bmp", true},
        {dir / "pics/a.bmp", dir / "pics/b.bmp", false},
        {dir / "pics/new.bmp", dir / "pics/other.bmp", false},
        {dir / "pics/a.bmp", dir / "a.bmp", false},
    };
    for (const auto& c : cases) EXPECT_EQ(meet(c.a, c.b), c.meet) << c.a << " and " << c.b;
    EXPECT_TRUE(FileIdentities("").empty());
}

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
