/*
 * Checks which texts are accepted as a thread budget, and that setting a budget of 0 reads back as
 * 1.
 */
#include <gtest/gtest.h>

#include "ops/thread_budget.h"

namespace vx {
namespace {

TEST(ThreadBudget, EnvironmentText) {
    const struct {
        const char* text;
        // Expected result with 5 as fallback: "064" gives 64, while "65" gives 5.
        int budget;
    } cases[] = {{"1", 1}, {"8", 8}, {"064", 64}, {nullptr, 5}, {"", 5}, {"0", 5}, {"65", 5}, {"-2", 5},
                 {" 4", 5}, {"4x", 5}, {"99999999999", 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(unset)");
        EXPECT_EQ(ops::ParseThreadBudget(c.text, 5), c.budget);
    }
    // Kept so the last line can restore the shared setting for later tests.
    const int before = ops::JobThreadBudget();
    EXPECT_GE(before, 1);
    ops::SetJobThreadBudget(0);
    EXPECT_EQ(ops::JobThreadBudget(), 1);
    ops::SetJobThreadBudget(before);
}

}  // namespace
}  // namespace vx
