#include "platform/qt/qt_display_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QTimer>
#include <QWindow>
#include <QImage>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "platform/dialog_template.h"
#include "platform/display_model.h"
#include "platform/qt/qt_screen_place.h"
#include "platform/qt/qt_size_hints.h"
#include "platform/qt/qt_units.h"

namespace vx::platform::qt {
namespace {

// How often a shown window asks where it is, besides the moves it is told of: a window manager
// that moves a frame without telling the window is caught within this time.
constexpr int kPlaceCheckMs = 250;

int Index(ScrollBar bar) { return bar == ScrollBar::Horizontal ? 0 : 1; }

// A bar that reports the user's actions as scroll codes and leaves its position to the logic.
class CodeBar : public QScrollBar {
public:
    CodeBar(Qt::Orientation o, QWidget* parent) : QScrollBar(o, parent) {
        setFocusPolicy(Qt::NoFocus);
        setContextMenuPolicy(Qt::NoContextMenu);
    }
    std::function<void()> onRelease;

protected:
    void mousePressEvent(QMouseEvent* e) override {
        m_pressed = true;
        QScrollBar::mousePressEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        QScrollBar::mouseReleaseEvent(e);
        if (m_pressed && !(e->buttons() & (Qt::LeftButton | Qt::MiddleButton))) {
            m_pressed = false;
            if (onRelease) onRelease();
        }
    }
    // The wheel is not one of the window's scroll requests.
    void wheelEvent(QWheelEvent* e) override { e->ignore(); }

private:
    bool m_pressed = false;
};

}  // namespace

// The picture: the installed image drawn at the logic's offset, whole device pixels only.
class Picture : public QWidget {
public:
    Picture(QWidget* parent, DisplayWindowHandler& h) : QWidget(parent), handler(h) {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    DisplayWindowHandler& handler;
    QImage image;            // B, G, R rows as installed; null for the placeholder
    std::shared_ptr<const PixelBlock> shared;  // the block image draws from, when it is the logic's
    bool shown = false;      // from the first image on
    QPoint offset;           // device pixels
    QPoint shift;            // device pixels on top of the offset: centring, row parity
    bool black = false;      // full screen: black where the image does not reach

protected:
    void paintEvent(QPaintEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override { RunContextMenu(this, handler, e->globalPos()); }
    void mouseDoubleClickEvent(QMouseEvent*) override { handler.OnToggleFullScreen(); }
};

class DisplayFrame : public QWidget {
public:
    DisplayFrame(const DialogTemplate& t, DisplayWindowHandler& handler);

    void Apply();
    void Layout();
    void ApplyBar(ScrollBar bar);
    void OnBarAction(ScrollBar bar, int action);
    void Deliver(ScrollBar bar, int code, int thumb);

    DisplayWindowHandler& handler;
    std::string title;
    Picture* picture;
    CodeBar* bars[2];
    DisplayModel model;  // the bars' state and the size rule
    QRect client;  // device pixels, screen coordinates
    bool applying = false;
    bool minimized = false;
    // A hide is applied once the events are next processed, and a show before then cancels it:
    // refreshing a shown window (hide, fit, show) must not unmap and map it again, which window
    // managers take as a new window, some of them a moment too late.
    bool hidePending = false;
    // The frame the window manager adds, once it said so; the allowances until then.
    Margins frame = kFrameAllowance;
    bool frameKnown = false;
    bool frameAsked = false;
    const Margins& WindowFrame() {
        if (!frameKnown) {
            Margins said;
            frameKnown = WindowManagerFrame(this, said, !frameAsked);
            frameAsked = true;
            if (frameKnown) frame = said;
        }
        return frame;
    }
    QSize lastImposed;  // a size the window system kept against the logic's request
    // A size the logic asked for that the server does not have yet. Meanwhile any other size
    // the window system tells is one on the way, no one's choice: a window manager that answers
    // late tells of an earlier request after a later one was made (a run shows one image after
    // another without waiting). A size it keeps instead is caught by the place timer.
    bool sizeAsked = false;
    QSize lastApplied;
    bool fullScreen = false;
    // The place last reported to the handler.
    ScreenPlace reported;
    bool hasReported = false;
    QTimer placeCheck;
    // Tells the handler where the window is now, if that changed.
    void ReportPlace();
    // The client rectangle in the toolkit's logical pixels.
    QRect LogicalClient();
    // The size the logic has and the window's size on the server can part: at a fractional ratio
    // two device sizes share one logical size, so the toolkit tells no resize for a change within
    // it, and a size the window system keeps against a request is taken without a word. Checked
    // on the place timer: a server size that stays other than the logic's for two checks is told,
    // once for each such size.
    void CheckServerSize();
    QSize serverSizeSeen;  // the differing server size of the last check
    QSize serverSizeTold;  // the last one told

protected:
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override { placeCheck.stop(); }
    void resizeEvent(QResizeEvent*) override;
    void moveEvent(QMoveEvent*) override;
    void changeEvent(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
};

void Picture::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    const double r = devicePixelRatio();
    const QColor background = black ? QColor(Qt::black) : palette().color(QPalette::Window);
    if (!shown || image.isNull()) {
        p.fillRect(e->rect(), background);
        return;
    }
    // The image's device rectangle, and the exposed part of it.
    const QRect imageDev(offset + shift, image.size());
    const QRect exposed = e->rect();
    const QRect exposedDev(QPoint(static_cast<int>(std::floor(exposed.left() * r)), static_cast<int>(std::floor(exposed.top() * r))),
                           QPoint(static_cast<int>(std::ceil((exposed.right() + 1) * r)) - 1,
                                  static_cast<int>(std::ceil((exposed.bottom() + 1) * r)) - 1));
    const QRect draw = exposedDev & imageDev;
    // Background where the image does not reach (the image is drawn over the shared edge).
    const QRect inner(QPoint(static_cast<int>(std::ceil(imageDev.left() / r)), static_cast<int>(std::ceil(imageDev.top() / r))),
                      QPoint(static_cast<int>(std::floor((imageDev.right() + 1) / r)) - 1,
                             static_cast<int>(std::floor((imageDev.bottom() + 1) / r)) - 1));
    for (const QRect& part : e->region() - QRegion(inner)) p.fillRect(part, background);
    // Source and target of the same device size: one image pixel on one device pixel, at any ratio.
    if (!draw.isEmpty())
        p.drawImage(QRectF(draw.x() / r, draw.y() / r, draw.width() / r, draw.height() / r), image,
                    QRectF(draw.translated(-offset - shift)));
}

DisplayFrame::DisplayFrame(const DialogTemplate& t, DisplayWindowHandler& h)
    : QWidget(nullptr, Qt::Window), handler(h), model(h) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAutoFillBackground(true);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    picture = new Picture(this, handler);
    picture->hide();
    bars[0] = new CodeBar(Qt::Horizontal, this);
    bars[1] = new CodeBar(Qt::Vertical, this);
    for (ScrollBar bar : {ScrollBar::Horizontal, ScrollBar::Vertical}) {
        CodeBar* b = bars[Index(bar)];
        QObject::connect(b, &QAbstractSlider::actionTriggered, this, [this, bar](int action) { OnBarAction(bar, action); });
        QObject::connect(b, &QAbstractSlider::sliderReleased, this, [this, bar, b] {
            Deliver(bar, scroll_code::ThumbReleased, b->sliderPosition());
        });
        b->onRelease = [this, bar] { Deliver(bar, scroll_code::EndScroll, 0); };
        ApplyBar(bar);
    }
    title = t.caption;
    setWindowTitle(QString::fromUtf8(title.c_str()));
    client = QRect(kFrameAllowance.left, kFrameAllowance.top, DialogUnitsToPixelsX(t.width), DialogUnitsToPixelsY(t.height));
    Apply();
    placeCheck.setInterval(kPlaceCheckMs);
    QObject::connect(&placeCheck, &QTimer::timeout, this, [this] {
        ReportPlace();
        CheckServerSize();
    });
}

void DisplayFrame::ReportPlace() {
    if (!isVisible() || minimized || !DisplayTellsPositions()) return;
    const ScreenPlace place = PlaceOf(this, client);
    if (hasReported && place == reported) return;
    reported = place;
    hasReported = true;
    handler.OnScreenPlace(place);
}

void DisplayFrame::CheckServerSize() {
    int width = 0, height = 0;
    if (applying || minimized || fullScreen || !isVisible() || !ServerDeviceSize(this, width, height)) return;
    const QSize server(width, height);
    const Size known = model.KnownSize({client.width(), client.height()});
    if (server == QSize(known.width, known.height)) {
        serverSizeSeen = serverSizeTold = QSize();
        sizeAsked = false;
        return;
    }
    // Seen once: a request may still be on its way. Told already: the window system keeps it
    // against the logic's request, which is not asked again.
    if (server != serverSizeSeen || server == serverSizeTold) {
        serverSizeSeen = server;
        return;
    }
    serverSizeTold = server;
    sizeAsked = false;
    client.setSize(server);
    model.TellSize({width, height}, minimized);
    ReportPlace();
}

void DisplayFrame::showEvent(QShowEvent*) {
    // Taken to another screen: the place is told again.
    if (QWindow* w = windowHandle(); w && !w->property("vxPlaceWatched").toBool()) {
        w->setProperty("vxPlaceWatched", true);
        QObject::connect(w, &QWindow::screenChanged, this, [this] { ReportPlace(); });
    }
    // Told once the window is mapped, not while the toolkit is still showing it.
    QTimer::singleShot(0, this, [this] { ReportPlace(); });
    if (DisplayTellsPositions()) placeCheck.start();
}

QRect DisplayFrame::LogicalClient() {
    const double r = PixelRatio(this);
    return QRect(ToLogicalPos(client.x(), r), ToLogicalPos(client.y(), r), ToLogicalSize(client.width(), r),
                 ToLogicalSize(client.height(), r));
}

void DisplayFrame::Apply() {
    if (client.size() != lastApplied) sizeAsked = true;
    lastApplied = client.size();
    applying = true;
    RequestDeviceGeometry(this, client, [this] { setGeometry(LogicalClient()); });
    Layout();
    applying = false;
}

void DisplayFrame::Layout() {
    const double r = PixelRatio(this);
    // Whole logical pixels no thicker than the bars' thickness in device pixels, so the viewport
    // is never smaller than the logic counts on.
    const int t = std::max(1, static_cast<int>(std::floor(kScrollBarThickness / r + 1e-9)));
    const bool h = model.Bar(ScrollBar::Horizontal).shown, v = model.Bar(ScrollBar::Vertical).shown;
    const int w = width(), ht = height();
    bars[0]->setGeometry(0, ht - t, w - (v ? t : 0), t);
    bars[1]->setGeometry(w - t, 0, t, ht - (h ? t : 0));
    bars[0]->setVisible(h);
    bars[1]->setVisible(v);
    picture->setGeometry(0, 0, w - (v ? t : 0), ht - (h ? t : 0));
}

void DisplayFrame::ApplyBar(ScrollBar bar) {
    const ScrollInfo& i = model.Bar(bar).info;
    CodeBar* b = bars[Index(bar)];
    b->setRange(i.min, i.max - std::max(i.page - 1, 0));
    b->setPageStep(std::max(i.page, 1));
    b->setSingleStep(1);
    b->setValue(i.pos);
}

void DisplayFrame::OnBarAction(ScrollBar bar, int action) {
    CodeBar* b = bars[Index(bar)];
    int code = -1, thumb = 0;
    switch (action) {
        case QAbstractSlider::SliderSingleStepSub: code = scroll_code::LineBack; break;
        case QAbstractSlider::SliderSingleStepAdd: code = scroll_code::LineForward; break;
        case QAbstractSlider::SliderPageStepSub: code = scroll_code::PageBack; break;
        case QAbstractSlider::SliderPageStepAdd: code = scroll_code::PageForward; break;
        case QAbstractSlider::SliderToMinimum: code = scroll_code::ToStart; break;
        case QAbstractSlider::SliderToMaximum: code = scroll_code::ToEnd; break;
        case QAbstractSlider::SliderMove:
            code = scroll_code::ThumbDragged;
            thumb = b->sliderPosition();
            break;
        default: break;
    }
    if (code >= 0) Deliver(bar, code, thumb);
    // The toolkit has already stepped the slider: put it where the logic has it.
    b->setSliderPosition(model.Bar(bar).info.pos);
}

void DisplayFrame::Deliver(ScrollBar bar, int code, int thumb) {
    if (bar == ScrollBar::Horizontal)
        handler.OnHScroll(code, thumb);
    else
        handler.OnVScroll(code, thumb);
    CodeBar* b = bars[Index(bar)];
    const int pos = model.Bar(bar).info.pos;
    if (b->value() != pos) b->setValue(pos);
}

void DisplayFrame::resizeEvent(QResizeEvent*) {
    const double r = PixelRatio(this);
    const QSize asked(ToLogicalSize(client.width(), r), ToLogicalSize(client.height(), r));
    Layout();
    if (applying || size() == asked) return;
    // The size the server has now: the event may tell of an earlier request the window manager
    // answered late (the window has been given the size asked for since), and at a fractional
    // ratio the logical size does not tell the device size exactly.
    QSize device(ToDeviceSize(width(), r), ToDeviceSize(height(), r));
    int serverWidth = 0, serverHeight = 0;
    if (!fullScreen && ServerDeviceSize(this, serverWidth, serverHeight)) {
        device = QSize(serverWidth, serverHeight);
        if (device == client.size()) {
            sizeAsked = false;
            return;
        }
        if (sizeAsked) return;
    } else {
        // At a fractional ratio the window system may round the asked device size to the other
        // whole logical pixel: that is still the size asked for, not a new one.
        auto asAsked = [r](int logical, int dev) { return std::abs(logical * r - dev) < r; };
        if (asAsked(width(), client.width()) && asAsked(height(), client.height())) return;
    }
    // The user's drag, or the window system's own size.
    client.setSize(device);
    if (size() == lastImposed) return;  // kept against the logic's request once already: accept it
    lastImposed = size();
    model.TellSize({device.width(), device.height()}, minimized);
    ReportPlace();
}

void DisplayFrame::moveEvent(QMoveEvent*) {
    // Nobody moves a hidden window but the program: what the window system tells of one is an
    // earlier place (openbox answers the frame request of an unmapped window with a configure
    // that arrives after the program's move), and Show maps it where the logic has it.
    if (applying || minimized || !isVisible()) return;
    // The place the server has, where it can be asked: while a window manager takes the window
    // into its frame, the toolkit tells of a place inside the frame (0, 0) on the way. A place
    // that is the logic's own but for the rounding of a fractional ratio is the logic's: the
    // window stays where it was put, so that the settings give it back there.
    const double r = PixelRatio(this);
    QPoint at = geometry().topLeft();
    QPoint device(ToDevicePos(at.x(), r), ToDevicePos(at.y(), r));
    if (ServerClientOrigin(this, device)) at = QPoint(ToLogicalPos(device.x(), r), ToLogicalPos(device.y(), r));
    if (at.x() != ToLogicalPos(client.x(), r)) client.moveLeft(device.x());
    if (at.y() != ToLogicalPos(client.y(), r)) client.moveTop(device.y());
    // Every move the window is told of, also each one of a window manager's drag.
    ReportPlace();
}

void DisplayFrame::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (e->type() != QEvent::WindowStateChange) return;
    const bool now = windowState() & Qt::WindowMinimized;
    if (now == minimized) return;
    minimized = now;
    model.TellSize({client.width(), client.height()}, now);
    if (!now) ReportPlace();
}

void DisplayFrame::closeEvent(QCloseEvent* e) {
    e->ignore();
    handler.OnClose();
}

void DisplayFrame::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
        case Qt::Key_Escape:
        case Qt::Key_Return:
        case Qt::Key_Enter: handler.OnClose(); break;
        case Qt::Key_F11: handler.OnToggleFullScreen(); break;
        default: QWidget::keyPressEvent(e); break;
    }
}

// --- QtDisplayWindow.

QtDisplayWindow::QtDisplayWindow(const DialogTemplate& t, DisplayWindowHandler& handler)
    : m_frame(std::make_unique<DisplayFrame>(t, handler)) {}

QtDisplayWindow::~QtDisplayWindow() = default;

void QtDisplayWindow::SetTitle(const std::string& title) {
    m_frame->title = title;
    m_frame->setWindowTitle(QString::fromUtf8(title.c_str()));
}

std::string QtDisplayWindow::Title() { return m_frame->title; }

void QtDisplayWindow::Show(bool visible) {
    DisplayFrame& f = *m_frame;
    if (visible) {
        f.hidePending = false;
        if (!f.isVisible()) RequestDeviceGeometry(&f, f.client, [&f] {
                f.Apply();
                f.show();
            });
        return;
    }
    if (!f.isVisible() || f.hidePending) return;
    f.hidePending = true;
    QMetaObject::invokeMethod(
        &f,
        [&f] {
            if (!f.hidePending) return;
            f.hidePending = false;
            f.hide();
        },
        Qt::QueuedConnection);
}

bool QtDisplayWindow::IsVisible() { return m_frame->isVisible() && !m_frame->hidePending; }

// The corner is the real frame's, the size the client's plus the allowances, so that the logic's
// size arithmetic stays exact whatever frame the window manager draws.
Rect QtDisplayWindow::OuterRect() {
    const QRect& c = m_frame->client;
    if (m_frame->fullScreen) return {c.x(), c.y(), c.x() + c.width(), c.y() + c.height()};
    const Margins& f = m_frame->WindowFrame();
    const int left = c.x() - f.left, top = c.y() - f.top;
    const Size size = OuterFromClient(Size{c.width(), c.height()}, kFrameAllowance);
    return {left, top, left + size.width, top + size.height};
}

Margins QtDisplayWindow::Frame() { return m_frame->WindowFrame(); }

void QtDisplayWindow::Move(int x, int y, int width, int height) {
    const Point corner = ClientOriginOf({x, y}, m_frame->WindowFrame());
    const Size size = ClientSizeOf(Size{width, height}, kFrameAllowance);
    const QRect next(corner.x, corner.y, std::max(0, size.width), std::max(0, size.height));
    const Size before{m_frame->client.width(), m_frame->client.height()};
    m_frame->client = next;
    m_frame->lastImposed = QSize();
    m_frame->Apply();
    m_frame->model.TellIfResized(before, {next.width(), next.height()}, m_frame->minimized);
    m_frame->ReportPlace();
}

void QtDisplayWindow::MoveTo(int x, int y) {
    const Rect r = OuterRect();
    Move(x, y, r.width(), r.height());
}

void QtDisplayWindow::SetImage(const uint8_t* pixels, int32_t width, int32_t height) {
    Picture& p = *m_frame->picture;
    // An image of the same size is copied into the old one's block (a run shows one size after
    // another, and a fresh block costs its page faults); any other goes first, then the new one.
    const bool reuse = pixels && !p.shared && !p.image.isNull() && p.image.width() == width &&
                       p.image.height() == height && p.image.isDetached();
    if (!reuse) p.image = QImage();
    p.shared.reset();
    if (pixels && width > 0 && height > 0) {
        // The block's rows are B, G, R padded to 4 bytes: QImage's own layout for this format.
        QImage copy = reuse ? std::move(p.image) : QImage(width, height, QImage::Format_BGR888);
        if (!copy.isNull()) {
            const qsizetype stride = (qsizetype{width} * 3 + 3) & ~qsizetype{3};
            if (copy.bytesPerLine() == stride) {
                std::memcpy(copy.bits(), pixels, static_cast<size_t>(stride) * height);
            } else {
                for (int y = 0; y < height; ++y) std::memcpy(copy.scanLine(y), pixels + y * stride, size_t(width) * 3);
            }
            p.image = std::move(copy);
        }
    }
    p.shown = true;
    p.show();
    p.update();
}

void QtDisplayWindow::SetSharedImage(std::shared_ptr<const PixelBlock> pixels, int32_t width, int32_t height) {
    if (!pixels || width <= 0 || height <= 0) {
        SetImage(nullptr, width, height);
        return;
    }
    Picture& p = *m_frame->picture;
    p.image = QImage();
    p.shared.reset();
    // The block's rows are B, G, R padded to 4 bytes: QImage's own layout, drawn from where it is.
    const qsizetype stride = (qsizetype{width} * 3 + 3) & ~qsizetype{3};
    if (static_cast<int64_t>(pixels->size()) >= int64_t{stride} * height) {
        p.image = QImage(pixels->data(), width, height, stride, QImage::Format_BGR888);
        p.shared = std::move(pixels);
    }
    p.shown = true;
    p.show();
    p.update();
}

void QtDisplayWindow::SetCursor(Cursor cursor) {
    m_frame->setCursor(cursor == Cursor::Wait ? Qt::WaitCursor : Qt::ArrowCursor);
}

ScrollInfo QtDisplayWindow::GetScrollInfo(ScrollBar bar) { return m_frame->model.Bar(bar).info; }

void QtDisplayWindow::SetScrollInfo(ScrollBar bar, const ScrollInfo& info, bool) {
    m_frame->model.SetInfo(bar, info);
    m_frame->ApplyBar(bar);
}

int QtDisplayWindow::ScrollPos(ScrollBar bar) { return m_frame->model.Bar(bar).info.pos; }

void QtDisplayWindow::SetScrollPos(ScrollBar bar, int pos, bool) {
    m_frame->model.SetPos(bar, pos);
    m_frame->ApplyBar(bar);
}

void QtDisplayWindow::ShowScrollBar(ScrollBar bar, bool show) {
    if (m_frame->model.SetShown(bar, show)) m_frame->Layout();
}

void QtDisplayWindow::ScrollPicture(int dx, int dy) {
    Picture& p = *m_frame->picture;
    p.offset += QPoint(dx, dy);
    if (!p.isVisible()) return;
    // The backing store is shifted in whole logical pixels; a shift that is not one is drawn anew.
    const double r = PixelRatio(&p);
    const long lx = std::lround(dx / r), ly = std::lround(dy / r);
    if (lx * r == dx && ly * r == dy)
        p.scroll(static_cast<int>(lx), static_cast<int>(ly));
    else
        p.update();
}

bool QtDisplayWindow::KnowsScreenPlace() { return DisplayTellsPositions(); }

ScreenPlace QtDisplayWindow::Place() { return PlaceOf(m_frame.get(), m_frame->client); }

void QtDisplayWindow::SetPictureShift(int dx, int dy) {
    Picture& p = *m_frame->picture;
    if (p.shift == QPoint(dx, dy)) return;
    p.shift = QPoint(dx, dy);
    p.update();
}

void QtDisplayWindow::SetFullScreen(bool on) {
    DisplayFrame& f = *m_frame;
    if (f.fullScreen == on) return;
    f.fullScreen = on;
    f.picture->black = on;
    QPalette palette = f.palette();
    palette.setColor(QPalette::Window, on ? QColor(Qt::black) : QApplication::palette(&f).color(QPalette::Window));
    f.setPalette(palette);
    f.applying = true;
    if (on) {
        // The screen in device pixels; the window covers it without a frame.
        const Rect s = PlaceOf(&f, f.client).screen;
        f.client = QRect(s.left, s.top, s.width(), s.height());
        f.setWindowState(f.windowState() | Qt::WindowFullScreen);
        if (QScreen* screen = f.screen()) f.setGeometry(screen->geometry());
        f.Layout();
        // Above every other window, with the focus: a window manager without the full-screen
        // state (twm) only resizes the window and leaves it where it was in the stack.
        f.raise();
        f.activateWindow();
    } else {
        f.setWindowState(f.windowState() & ~Qt::WindowFullScreen);
    }
    f.applying = false;
    f.lastImposed = QSize();
    if (on) f.model.TellSize({f.client.width(), f.client.height()}, false);
    f.picture->update();
    f.ReportPlace();
}

QWidget* QtDisplayWindow::widget() { return m_frame.get(); }
QWidget* QtDisplayWindow::picture() { return m_frame->picture; }
QWidget* QtDisplayWindow::scrollBar(ScrollBar bar) { return m_frame->bars[Index(bar)]; }

}  // namespace vx::platform::qt
