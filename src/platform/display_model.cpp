#include "platform/display_model.h"

namespace vx::platform {

void DisplayModel::SetPos(ScrollBar bar, int pos) {
    ScrollInfo info = Bar(bar).info;
    info.pos = pos;
    SetInfo(bar, info);
}

int DisplayModel::HeldToBar(ScrollBar bar, int pos) const {
    ScrollInfo info = Bar(bar).info;
    info.pos = pos;
    return ClampScrollInfo(info).pos;
}

bool DisplayModel::SetShown(ScrollBar bar, bool show) {
    bool& shown = m_bars[Index(bar)].shown;
    if (shown == show) return false;
    shown = show;
    return true;
}

void DisplayModel::TellSize(Size client, bool minimized) {
    if (minimized) {
        m_handler.OnSize(SizeKind::Minimized, 0, 0);
        return;
    }
    m_known = client;
    m_knowsSize = true;
    m_handler.OnSize(SizeKind::Restored, client.width, client.height);
}

bool DisplayModel::TellIfResized(Size before, Size after, bool minimized) {
    if (!minimized) {
        m_known = after;
        m_knowsSize = true;
    }
    if (before == after) return false;
    TellSize(after, minimized);
    return true;
}

}  // namespace vx::platform
