#include "support/unprivileged.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vx::test {

bool BecomeUnprivileged() { return geteuid() != 0 || (setgid(65534) == 0 && setuid(65534) == 0); }

void RunAsUnprivileged(const TempDir& dir, const std::function<bool()>& attempt, unsigned folderMode) {
    if (geteuid() != 0) {
        EXPECT_TRUE(attempt());
        return;
    }
    ASSERT_EQ(chmod(dir.path().c_str(), static_cast<mode_t>(folderMode)), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!BecomeUnprivileged()) _exit(2);
        _exit(attempt() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace vx::test
