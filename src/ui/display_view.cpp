// The Composite window's picture and its View as: the window keeps the Composite as written in a
// block it shares with the window that draws it, and makes the view asked for from it into one
// block more, so that a change of view needs no file and holds no more than those two.
#include <algorithm>
#include <cstring>

#include "image/image_buffer.h"
#include "ops/thread_budget.h"
#include "ui/frame_display.h"

namespace vx::ui {
namespace {

// The bytes of a block of that size, or -1 where it can't be one.
int64_t BlockBytes(int64_t width, int64_t height) {
    int64_t bytes = 0;
    return image::PixelBlockBytes(width, height, bytes) ? bytes : -1;
}

// A block of exactly that many bytes: the one held when it has them, else a new one (the one held
// let go first). Null when the memory can't be had.
bool Reserve(std::shared_ptr<platform::PixelBlock>& block, int64_t bytes) {
    if (bytes < 0) return false;
    if (block && static_cast<int64_t>(block->size()) == bytes) return true;
    block.reset();
    platform::PixelBlock fresh = platform::PixelBlock::Allocate(bytes);
    if (!fresh) return false;
    block = std::make_shared<platform::PixelBlock>(std::move(fresh));
    return true;
}

}  // namespace

ViewAs CFrameDisplayDlg::ViewFor(ViewAs asked) {
    if (!m_rowParity || m_empty || !m_layout) return ViewAs::AsWritten;
    return ui::ShownView(asked, *m_layout, {m_imageWidth, m_imageHeight});
}

ops::Size CFrameDisplayDlg::ViewedSize() {
    const ops::Size image{m_imageWidth, m_imageHeight};
    return m_shown == ViewAs::AsWritten ? image : ViewSize(m_shown, *m_layout, image);
}

void CFrameDisplayDlg::InstallPicture(const uint8_t* pixels) {
    // A frame window, or one whose picture nobody sees: the window copies what it draws.
    if (!m_rowParity || !pixels || !m_window.DrawsPictures()) {
        m_view.reset();
        m_written.reset();
        m_window.SetImage(pixels, m_imageWidth, m_imageHeight);
        return;
    }
    const int64_t bytes = BlockBytes(m_imageWidth, m_imageHeight);
    if (!m_written || static_cast<int64_t>(m_written->size()) != bytes) {
        // The window lets the blocks it draws from go before the next one is taken.
        if (m_written || m_view) {
            m_view.reset();
            m_written.reset();
            m_window.SetImage(nullptr, 0, 0);
        }
        if (!Reserve(m_written, bytes)) {
            // Without a copy of its own there is no view: the window's own copy as written.
            m_shown = ViewAs::AsWritten;
            m_window.SetImage(pixels, m_imageWidth, m_imageHeight);
            return;
        }
    }
    std::memcpy(m_written->data(), pixels, static_cast<size_t>(bytes));
    ShowPicture();
}

void CFrameDisplayDlg::ShowPicture() {
    if (!m_written) return;
    if (m_shown != ViewAs::AsWritten) {
        const ops::Size size = ViewedSize();
        const int64_t bytes = BlockBytes(size.width, size.height);
        if (!m_view || static_cast<int64_t>(m_view->size()) != bytes) {
            // The window draws from the Composite while its old view goes.
            m_window.SetSharedImage(m_written, m_imageWidth, m_imageHeight);
            if (!Reserve(m_view, bytes)) m_shown = ViewAs::AsWritten;
        }
        if (m_view && m_shown != ViewAs::AsWritten) {
            MakeView(m_shown, *m_layout, m_written->data(), {m_imageWidth, m_imageHeight}, m_view->data(),
                     ops::JobThreadBudget());
            m_window.SetSharedImage(m_view, static_cast<int32_t>(size.width), static_cast<int32_t>(size.height));
            return;
        }
    }
    m_view.reset();
    m_window.SetSharedImage(m_written, m_imageWidth, m_imageHeight);
}

void CFrameDisplayDlg::SetView(ViewAs view) {
    if (!m_rowParity) return;
    m_viewAsked = view;
    if (!m_hasImage) return;
    const ViewAs shown = ViewFor(view);
    if (shown == m_shown) return;
    const platform::Size before{PictureWidth(), PictureHeight()};
    m_shown = shown;
    ShowPicture();
    PictureChanged(before);
}

int64_t CFrameDisplayDlg::HeldPixelBytes() const {
    int64_t bytes = 0;
    for (const auto* block : {&m_written, &m_view})
        if (*block) bytes += static_cast<int64_t>((*block)->size());
    return bytes;
}

}  // namespace vx::ui
