#pragma once
// Tests of what an ordinary user may not do, for example write into a read-only folder.
#include <functional>

#include "support/files.h"

namespace vx::test {

// Runs attempt and expects it to answer true. The superuser writes anywhere, so as root the
// attempt runs in a forked child as the unprivileged user 65534, with dir given folderMode
// (by default opened to that user for reading).
// In a child process about to try something an ordinary user may not do: as root, becomes the
// unprivileged user 65534 for good. False when that fails.
bool BecomeUnprivileged();

void RunAsUnprivileged(const TempDir& dir, const std::function<bool()>& attempt, unsigned folderMode = 0755);

}  // namespace vx::test
