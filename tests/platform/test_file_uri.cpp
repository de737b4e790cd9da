// Program arguments that name files: paths from the root and file: URIs, as file managers pass them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>

#include "platform/file_uri.h"

namespace vx::platform {
namespace {

TEST(FileArguments, PathsAndFileUrisAreFileNamesAndEverythingElseAToken) {
    for (const char* arg : {"/pics/a_1.jpg", "/", "file:///pics/a.mpo", "FILE:///x", "File://localhost/x", "file:"})
        EXPECT_TRUE(IsFileArgument(arg)) << arg;
    for (const char* arg : {"", "f1/pics/a_1.jpg", "fc", "ti", "r", "-h", "./a.jpg", "pics/a.jpg", "~/a.jpg", "fil", "files"})
        EXPECT_FALSE(IsFileArgument(arg)) << arg;
}

TEST(FileArguments, UrisAreDecodedToThePathTheyName) {
    char host[HOST_NAME_MAX + 1] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    struct Case {
        std::string argument;
        const char* path;  // null: names no file here
    };
    const Case cases[] = {
        {"/pics/my pair.mpo", "/pics/my pair.mpo"},  // a path as it is, '%' and all
        {"/pics/100%.jpg", "/pics/100%.jpg"},
        {"file:///pics/a_1.jpg", "/pics/a_1.jpg"},
        {"file:///pics/my%20pair%2Ejps", "/pics/my pair.jps"},
        {"file:///pics/%e2%82%ac%3F%23.png", "/pics/\xe2\x82\xac?#.png"},  // UTF-8, an escaped ? and #
        {"file://localhost/pics/a.mpo", "/pics/a.mpo"},
        {"file://LocalHost/pics/a.mpo", "/pics/a.mpo"},
        {"file://" + std::string(host) + "/pics/a.mpo", "/pics/a.mpo"},
        {"file:/pics/a.mpo", "/pics/a.mpo"},
        {"FILE:///A.BMP", "/A.BMP"},
        {"file://elsewhere.example/pics/a.mpo", nullptr},
        {"file://localhost", nullptr},
        {"file:pics/a.mpo", nullptr},
        {"file:", nullptr},
        {"file:///pics/a.jpg?size=2", nullptr},
        {"file:///pics/a.jpg#top", nullptr},
        {"file:///pics/a%2.jpg", nullptr},
        {"file:///pics/a%zz.jpg", nullptr},
        {"file:///pics/a%", nullptr},
        {"file:///pics/a%00.jpg", nullptr},
        {"f1/pics/a.jpg", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        std::string path = "unchanged";
        EXPECT_EQ(FileArgumentPath(c.argument, path), c.path != nullptr);
        EXPECT_EQ(path, c.path ? c.path : "unchanged");
    }
}

}  // namespace
}  // namespace vx::platform
