#pragma once
// How the Composite window shows a Composite away from the display it was made for: as written,
// or made from the Composite's two eyes as its layout splits them (None), as a red-cyan anaglyph,
// side by side for parallel or cross-eyed free viewing, or one eye alone. The eyes and the
// anaglyph come from the layout table's own rules (ops/layout.h), so a view shows exactly what a
// split and a compose of those eyes would write.
#include <cstdint>
#include <span>

#include "ops/layout.h"

namespace vx::ui {

enum class ViewAs : uint8_t { AsWritten, Anaglyph, SideBySide, CrossEyed, Image1, Image2 };

// One row per view, in the menu's order.
struct ViewEntry {
    ViewAs id;
    const char* word;  // the settings file's line "VIEW WORD"; nullptr: as written, which has none
    const char* text;  // the menu's entry
};
std::span<const ViewEntry> ViewEntries();

// The view a Composite of this layout and size is shown in: the one asked for, or as written where
// the layout can't be split (an anaglyph) or the Composite is too small to give both eyes a pixel.
ViewAs ShownView(ViewAs asked, ops::LayoutSetting layout, ops::Size composite);

// The size of a view (as ShownView gives it) of a Composite of that size. The two eyes go together
// at the size they share: where the layout gives Image 1 one row or column more (the rows and the
// columns of an odd height or width), that one has no partner and is left out.
ops::Size ViewSize(ViewAs view, ops::LayoutSetting layout, ops::Size composite);

// Makes the view (as ShownView gives it, not as written) of the Composite's block into out, a
// block of ViewSize in the image layout (rows top to bottom, padded to 4 bytes with zeros), on up
// to `threads` threads.
void MakeView(ViewAs view, ops::LayoutSetting layout, const uint8_t* composite, ops::Size compositeSize, uint8_t* out,
              int threads = 1);

}  // namespace vx::ui
