// The toolkit-free part of a dialog that both backends build from a template.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/dialog_model.h"

namespace vx::platform {
namespace {

using States = std::vector<std::pair<int, bool>>;

// Two groups of radio buttons: the second starts at an unnumbered group box with the Group flag,
// and holds a push check between its radio buttons.
const ControlTemplate kControls[] = {
    {1, ControlKind::Radio, "a", 0, 0, 10, 10, control_flags::Group, ControlRole::None},
    {2, ControlKind::Radio, "b", 0, 10, 10, 10, 0, ControlRole::None},
    {-1, ControlKind::GroupBox, "box", 0, 20, 40, 40, control_flags::Group, ControlRole::None},
    {3, ControlKind::Radio, "c", 0, 30, 10, 10, 0, ControlRole::None},
    {4, ControlKind::PushCheck, "d", 0, 40, 10, 10, 0, ControlRole::None},
    {5, ControlKind::Radio, "e", 0, 50, 10, 10, 0, ControlRole::None},
};
const DialogTemplate kTemplate{1, "t", 100, 100, kControls, std::size(kControls)};

TEST(RadioGroups, AClickChecksTheButtonAndUnchecksOnlyItsOwnGroup) {
    const RadioGroups groups(kTemplate);
    EXPECT_EQ(groups.Click(2), (States{{1, false}, {2, true}}));
    EXPECT_EQ(groups.Click(1), (States{{1, true}, {2, false}}));
    EXPECT_EQ(groups.Click(5), (States{{3, false}, {5, true}}));
    // Not radio buttons: nothing changes.
    EXPECT_TRUE(groups.Click(4).empty());
    EXPECT_TRUE(groups.Click(-1).empty());
    EXPECT_TRUE(groups.Click(99).empty());
}

}  // namespace
}  // namespace vx::platform
