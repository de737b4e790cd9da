#pragma once
// What every backend takes from a dialog template besides the controls' looks, kept apart from
// any toolkit: which radio buttons exclude each other.
#include <utility>
#include <vector>

#include "platform/dialog_template.h"

namespace vx::platform {

// A group runs from a control with the Group flag to the next one; the radio buttons of one group
// exclude each other. The logic sets them one by one; only a click applies the exclusion.
class RadioGroups {
public:
    explicit RadioGroups(const DialogTemplate& t);

    // What a click on control id leaves the radio buttons of its group at, in template order:
    // the clicked one checked, the others not. Nothing for a control that is not a radio button.
    std::vector<std::pair<int, bool>> Click(int id) const;

private:
    struct Radio {
        int id;
        int group;
    };
    std::vector<Radio> m_radios;  // the numbered radio buttons, in template order
};

}  // namespace vx::platform
