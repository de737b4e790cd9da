#include "platform/dialog_model.h"

#include <algorithm>

namespace vx::platform {

RadioGroups::RadioGroups(const DialogTemplate& t) {
    int group = 0;
    for (size_t i = 0; i < t.controlCount; ++i) {
        const ControlTemplate& c = t.controls[i];
        if (c.flags & control_flags::Group) ++group;
        if (c.kind == ControlKind::Radio && c.id >= 0) m_radios.push_back({c.id, group});
    }
}

std::vector<std::pair<int, bool>> RadioGroups::Click(int id) const {
    std::vector<std::pair<int, bool>> states;
    const auto clicked = std::find_if(m_radios.begin(), m_radios.end(), [id](const Radio& r) { return r.id == id; });
    if (clicked == m_radios.end()) return states;
    for (const Radio& r : m_radios)
        if (r.group == clicked->group) states.emplace_back(r.id, r.id == id);
    return states;
}

}  // namespace vx::platform
