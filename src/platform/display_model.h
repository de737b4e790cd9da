#pragma once
// What a display window keeps whatever draws it: the two scroll bars' state, stored the way the
// system stores it, and the rule by which its size changes reach the logic. Each backend holds one
// and only turns it into its toolkit's bars and events.
#include "platform/dialog.h"
#include "platform/geometry.h"

namespace vx::platform {

class DisplayModel {
public:
    struct BarState {
        ScrollInfo info;
        bool shown = true;  // the template's bars exist from creation
    };

    explicit DisplayModel(DisplayWindowHandler& handler) : m_handler(handler) {}

    const BarState& Bar(ScrollBar bar) const { return m_bars[Index(bar)]; }
    // Stored clamped (ClampScrollInfo).
    void SetInfo(ScrollBar bar, const ScrollInfo& info) { m_bars[Index(bar)].info = ClampScrollInfo(info); }
    void SetPos(ScrollBar bar, int pos);
    // A thumb position as the bar holds it.
    int HeldToBar(ScrollBar bar, int pos) const;
    // False when the bar already was so.
    bool SetShown(ScrollBar bar, bool show);

    // Tells the logic the client size; a minimised window tells 0 × 0.
    void TellSize(Size client, bool minimized);
    // A move of the program's: a client size other than before is told once, inside the call,
    // whether the window is shown or hidden. True when it was.
    bool TellIfResized(Size before, Size after, bool minimized);
    // The client size the logic has now: the last one told or moved to (fallback until then).
    Size KnownSize(Size fallback) const { return m_knowsSize ? m_known : fallback; }

private:
    static int Index(ScrollBar bar) { return bar == ScrollBar::Horizontal ? 0 : 1; }

    DisplayWindowHandler& m_handler;
    BarState m_bars[2];
    Size m_known;
    bool m_knowsSize = false;
};

}  // namespace vx::platform
