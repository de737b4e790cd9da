#pragma once
// A layout named on a benchmark program's command line: its settings word ("COLUMNS"), with "+"
// after it for the eyes swapped.
#include <string>

#include "ops/layout.h"

namespace vxbench {

inline bool ParseLayout(std::string text, vx::ops::LayoutSetting& layout) {
    layout.swapEyes = !text.empty() && text.back() == '+';
    if (layout.swapEyes) text.pop_back();
    for (const vx::ops::Layout& l : vx::ops::Layouts())
        if (text == l.word) {
            layout.id = l.id;
            return true;
        }
    return false;
}

}  // namespace vxbench
