#include "platform/qt/qt_dialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFrame>
#include <QEventLoop>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QScreen>
#include <QUrl>
#include <QValidator>
#include <QWindow>
#include <algorithm>
#include <climits>
#include <functional>
#include <vector>

#include "platform/dialog_model.h"
#include "platform/qt/qt_units.h"

namespace vx::platform::qt {
namespace {

// The width of a raised or sunken edge drawn around a control.
constexpr int kEdgeWidth = 2;
// An icon control's size in pixels.
constexpr int kIconSize = 32;

// The pause between two rounds of painting while a run reports its progress: one frame of the
// screen, within these bounds.
constexpr qint64 kMinPaintIntervalMs = 8;
constexpr qint64 kMaxPaintIntervalMs = 50;

qint64 FrameIntervalMs() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double rate = screen ? screen->refreshRate() : 0.0;
    const qint64 ms = rate > 0 ? static_cast<qint64>(1000.0 / rate) : kMaxPaintIntervalMs;
    return std::clamp(ms, kMinPaintIntervalMs, kMaxPaintIntervalMs);
}

// Drops the user's input and close requests while a handler runs outside a modal box.
class InputGuard : public QObject {
public:
    static InputGuard& Get() {
        static InputGuard* guard = [] {
            auto* g = new InputGuard;  // lives as long as the process: the filter may see late events
            qApp->installEventFilter(g);
            return g;
        }();
        return *guard;
    }

    int busy = 0;   // handlers running
    int boxes = 0;  // modal boxes open
    // The window whose Esc and close box ask to stop a run, and what asks.
    QWidget* stopWindow = nullptr;
    std::function<void()> askStop;
    // Puts values held back until the next painting into their controls.
    std::function<void()> beforePaint;

    bool Holding() const { return busy > 0 && boxes == 0; }

    // Runs a handler; afterwards the input held back by the toolkit meanwhile is let through the
    // filter while still busy, so it is dropped rather than delivered as stale clicks.
    void Run(const std::function<void()>& handler) {
        ++busy;
        handler();
        if (beforePaint) beforePaint();
        if (busy == 1) QCoreApplication::processEvents();
        --busy;
    }

    // Event processing at the logic's progress points, at most every interval: painting, and
    // of the user's input only Esc and the close box of the dialog, which ask to stop the run
    // (the rest is dropped by the filter).
    // Painting takes at most about a twentieth of a run's time: where a round costs more than
    // that of a frame, the rounds are spaced further apart (at most 200 ms).
    void Paint() {
        if (!Holding()) return;
        static const qint64 frame = FrameIntervalMs();
        const qint64 interval = std::clamp(m_paintCostMs * 20, frame, kMaxPaintIntervalMs * 4);
        if (m_paintTimer.isValid() && m_paintTimer.elapsed() < interval) return;
        QElapsedTimer cost;
        cost.start();
        if (beforePaint) beforePaint();
        QCoreApplication::processEvents();
        m_paintCostMs = cost.elapsed();
        m_paintTimer.restart();
        if (m_stopAsked && askStop) {
            m_stopAsked = false;
            askStop();
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!Holding()) return false;
        if (IsStopRequest(watched, event)) {
            m_stopAsked = true;
            return true;
        }
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::InputMethod:
            return true;
        case QEvent::Close:
            return event->spontaneous();
        default:
            return QObject::eventFilter(watched, event);
        }
    }

private:
    bool IsStopRequest(QObject* watched, QEvent* event) const {
        if (!stopWindow) return false;
        // The window system's events reach the window first, then the widget.
        auto* w = qobject_cast<QWidget*>(watched);
        if (w ? w->window() != stopWindow : watched != stopWindow->windowHandle()) return false;
        if (event->type() == QEvent::Close) return event->spontaneous();
        return event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
    }

    QElapsedTimer m_paintTimer;
    qint64 m_paintCostMs = 0;  // of the last round
    bool m_stopAsked = false;
};

// Static text that reports a click when the template asks for it.
class ClickLabel : public QLabel {
public:
    using QLabel::QLabel;
    std::function<void()> onClick;

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (onClick && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
            onClick();
        QLabel::mouseReleaseEvent(e);
    }
};

// A typing limit in bytes of UTF-8 that, unlike QLineEdit's maximum length, leaves text set by
// the program whole: input that grows past the limit is refused, shortening is always allowed.
class LimitValidator : public QValidator {
public:
    LimitValidator(QLineEdit* edit, int limit) : QValidator(edit), m_limit(limit), m_size(Size(edit->text())) {
        // Every accepted change and every text the program sets comes through here.
        connect(edit, &QLineEdit::textChanged, this, [this](const QString& text) { m_size = Size(text); });
    }
    void SetLimit(int limit) { m_limit = limit; }
    // The toolkit validates the program's own texts too: they are taken whole.
    void SetText(QLineEdit* edit, const QString& text) {
        m_programText = true;
        edit->setText(text);
        m_programText = false;
    }
    State validate(QString& input, int&) const override {
        const qsizetype size = Size(input);
        return !m_programText && size > m_limit && size > m_size ? Invalid : Acceptable;
    }

private:
    static qsizetype Size(const QString& text) { return text.toUtf8().size(); }
    int m_limit;
    bool m_programText = false;
    qsizetype m_size;  // of the text before the change under validation
};

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

QIcon ProgramIcon() { return QIcon(QStringLiteral(":/vellamorix/icon128.png")); }

QFont DialogFont(const DialogTemplate& t) {
    // The templates are laid out for a narrow 8-point font: narrow families first, then the size
    // brought down until the texts of the static controls fit their rectangles.
    QFont f(QStringLiteral("Sans Serif"));
    f.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans Narrow"),
                   QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("Liberation Sans"),
                   QStringLiteral("Arial"), QStringLiteral("Sans Serif")});
    f.setStyleHint(QFont::SansSerif);
    for (double points = 8.0; points >= 6.0; points -= 0.25) {
        f.setPointSizeF(points);
        const QFontMetricsF m(f);
        bool fits = true;
        for (size_t i = 0; i < t.controlCount && fits; ++i) {
            const ControlTemplate& c = t.controls[i];
            if (c.kind == ControlKind::TextLeft || c.kind == ControlKind::TextRight || c.kind == ControlKind::TextCenter)
                fits = m.horizontalAdvance(QString::fromUtf8(c.text)) <= ControlPixels(c).width();
        }
        if (fits) break;
    }
    return f;
}

ModalBoxScope::ModalBoxScope() { ++InputGuard::Get().boxes; }
ModalBoxScope::~ModalBoxScope() { --InputGuard::Get().boxes; }

std::vector<TemplateControl> BuildFromTemplate(QWidget& window, const DialogTemplate& t) {
    window.setWindowTitle(Q(t.caption));
    window.setFont(DialogFont(t));
    window.setFixedSize(DialogUnitsToPixelsX(t.width), DialogUnitsToPixelsY(t.height));
    std::vector<TemplateControl> built;
    std::vector<QWidget*> tabOrder;
    std::vector<QWidget*> boxes;
    std::vector<QWidget*> edges;
    for (size_t i = 0; i < t.controlCount; ++i) {
        const ControlTemplate& c = t.controls[i];
        using namespace control_flags;
        const bool tabStop = c.flags & TabStop;
        QWidget* w = nullptr;
        switch (c.kind) {
        case ControlKind::Edit: {
            auto* e = new QLineEdit(&window);
            e->setAcceptDrops(false);  // drops go to the dialog, which picks the field by the point
            e->setFrame(c.flags & Border);
            w = e;
            break;
        }
        case ControlKind::PushButton:
        case ControlKind::DefPushButton:
        case ControlKind::PushCheck: {
            auto* b = new QPushButton(&window);
            // Enter stays with the default button, whichever button has the focus.
            b->setAutoDefault(false);
            if (c.kind == ControlKind::PushCheck) b->setCheckable(true);
            if (c.kind == ControlKind::DefPushButton) b->setDefault(true);
            b->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
            w = b;
            break;
        }
        case ControlKind::Radio: {
            auto* r = new QRadioButton(&window);
            r->setAutoExclusive(false);  // the logic sets them one by one; a click clears the rest here
            r->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
            w = r;
            break;
        }
        case ControlKind::TextLeft:
        case ControlKind::TextRight:
        case ControlKind::TextCenter: {
            auto* l = new ClickLabel(&window);
            l->setTextFormat(Qt::PlainText);  // names and messages are shown as they are
            l->setAlignment((c.kind == ControlKind::TextLeft    ? Qt::AlignLeft
                             : c.kind == ControlKind::TextRight ? Qt::AlignRight
                                                                : Qt::AlignHCenter) |
                            Qt::AlignTop);
            w = l;
            break;
        }
        case ControlKind::GroupBox: {
            auto* g = new QGroupBox(Q(c.text), &window);
            g->setAttribute(Qt::WA_TransparentForMouseEvents);
            boxes.push_back(g);
            w = g;
            break;
        }
        case ControlKind::Progress: {
            auto* p = new QProgressBar(&window);
            p->setRange(0, 100);
            p->setValue(0);
            p->setTextVisible(false);
            w = p;
            break;
        }
        case ControlKind::DropDown: {
            auto* d = new QComboBox(&window);
            d->setEditable(false);
            d->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
            w = d;
            break;
        }
        case ControlKind::Icon: {
            auto* l = new QLabel(&window);
            l->setPixmap(ProgramIcon().pixmap(kIconSize, kIconSize));
            l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            w = l;
            break;
        }
        }
        const Rect r = ControlPixels(c);
        w->setGeometry(r.left, r.top, r.width(), r.height());
        // The icon's pixels whole, also where the template's rectangle is smaller.
        if (c.kind == ControlKind::Icon)
            w->setGeometry(r.left, r.top, std::max(r.width(), kIconSize), std::max(r.height(), kIconSize));
        if (c.flags & (control_flags::Raised | control_flags::Sunken)) {
            // A raised or sunken edge around the control's rectangle, under it; the control
            // sits inside the edge.
            auto* edge = new QFrame(&window);
            edge->setFrameStyle(QFrame::Panel | (c.flags & control_flags::Raised ? QFrame::Raised : QFrame::Sunken));
            edge->setLineWidth(kEdgeWidth);
            edge->setGeometry(r.left, r.top, r.width(), r.height());
            edge->setAttribute(Qt::WA_TransparentForMouseEvents);
            edge->setObjectName(QStringLiteral("edge%1").arg(c.id >= 0 ? c.id : int(i)));
            edges.push_back(edge);
            if (c.kind != ControlKind::GroupBox)
                w->setGeometry(r.left + kEdgeWidth, r.top + kEdgeWidth, r.width() - 2 * kEdgeWidth,
                               r.height() - 2 * kEdgeWidth);
        }
        w->setContextMenuPolicy(Qt::NoContextMenu);  // right clicks go to the dialog
        if (c.id >= 0) w->setObjectName(QStringLiteral("control%1").arg(c.id));
        if (tabStop) tabOrder.push_back(w);
        built.push_back({&c, w});
    }
    // Group boxes lie under the controls they hold, the edges under everything.
    for (QWidget* b : boxes) b->lower();
    for (QWidget* e : edges) e->lower();
    for (size_t i = 1; i < tabOrder.size(); ++i) QWidget::setTabOrder(tabOrder[i - 1], tabOrder[i]);


    for (const TemplateControl& item : built) {
        const ControlTemplate& c = *item.t;
        if (c.kind == ControlKind::GroupBox) continue;
        if (auto* b = qobject_cast<QAbstractButton*>(item.w))
            b->setText(Q(c.text));
        else if (auto* l = dynamic_cast<ClickLabel*>(item.w))
            l->setText(Q(c.text));
    }
    return built;
}

class MainFrame : public QDialog {
public:
    explicit MainFrame(const DialogTemplate& t);

    using Item = TemplateControl;

    // The focus returns where it was before the action (a run disables the control that had
    // it), unless the logic put it somewhere itself.
    void Deliver(const std::function<void(DialogHandler&)>& action) {
        if (!handler || closed) return;
        DialogHandler& h = *handler;
        const QPointer<QWidget> before = focusWidget();
        focusSetByLogic = false;
        InputGuard::Get().Run([&] { action(h); });
        if (!focusSetByLogic && !closed && before && before->isEnabled() && before != focusWidget())
            before->setFocus(Qt::OtherFocusReason);
    }
    void OnClicked(const Item& item);
    QWidget* Find(int id) const {
        auto it = byId.find(id);
        return it == byId.end() ? nullptr : it->second;
    }
    void SetButtonText(QPushButton* b, const ControlTemplate& t, const QString& text);
    // A changed message line or progress bar is painted with the next frame: the run's progress
    // points come far more often than the screen shows them.
    void ShowProgress(QWidget* w) {
        w->update();
        InputGuard::Get().Paint();
    }

    const DialogTemplate& tmpl;
    const RadioGroups radios;
    std::vector<Item> items;
    std::map<int, QWidget*> byId;
    // Found once: a job sets the progress once a row, and looking through every control each
    // time cost more than the job's own work on tall images.
    std::vector<QProgressBar*> progressBars;
    std::map<int, QString> buttonTexts;  // the logic's text of buttons whose text is wrapped
    QMenu* menu;
    DialogHandler* handler = nullptr;
    QEventLoop* loop = nullptr;
    bool closed = false;
    bool ok = false;
    bool focusSetByLogic = false;
    // The progress the logic set, put into the bar when painting comes (the bar repaints at
    // once on every value it is given).
    int wantedProgress = -1;
    // The client corner the logic last asked for, in device pixels, and the logical corner that
    // stood for it: at a fractional ratio a device position has no exact logical one, and the
    // corner read back from the logical one would be a pixel off, so that each start and Save
    // Exit would move the dialog.
    QPoint deviceCorner;
    QPoint logicalCorner{INT_MIN, INT_MIN};
    void ApplyProgress() {
        if (wantedProgress < 0) return;
        for (QProgressBar* p : progressBars) p->setValue(wantedProgress);
        wantedProgress = -1;
    }

    void reject() override {
        Deliver([](DialogHandler& h) { h.OnCancel(); });
    }

protected:
    void closeEvent(QCloseEvent* e) override {
        if (closed || !handler) {
            e->accept();
            return;
        }
        e->ignore();
        Deliver([](DialogHandler& h) { h.OnCancel(); });
    }
    void dragEnterEvent(QDragEnterEvent* e) override {
        if (e->mimeData()->hasUrls()) e->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent* e) override {
        if (e->mimeData()->hasUrls()) e->acceptProposedAction();
    }
    void dropEvent(QDropEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
};

MainFrame::MainFrame(const DialogTemplate& t) : QDialog(nullptr), tmpl(t), radios(t) {
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setObjectName(QStringLiteral("vellamorixDialog"));
    setAcceptDrops(true);
    setSizeGripEnabled(false);
    menu = new QMenu(this);

    items = BuildFromTemplate(*this, t);
    for (Item& item : items) {
        const ControlTemplate& c = *item.t;
        if (auto* b = qobject_cast<QPushButton*>(item.w)) SetButtonText(b, c, Q(c.text));
        if (auto* p = qobject_cast<QProgressBar*>(item.w)) progressBars.push_back(p);
        if (c.id < 0) continue;
        byId[c.id] = item.w;
        const Item* it = &item;
        if (auto* b = qobject_cast<QAbstractButton*>(item.w))
            QObject::connect(b, &QAbstractButton::clicked, this, [this, it] { OnClicked(*it); });
        else if (auto* d = qobject_cast<QComboBox*>(item.w))
            QObject::connect(d, &QComboBox::activated, this, [this, it] { OnClicked(*it); });
        else if (auto* l = dynamic_cast<ClickLabel*>(item.w); l && (c.flags & control_flags::Notify))
            l->onClick = [this, it] { OnClicked(*it); };
    }
}

void MainFrame::SetButtonText(QPushButton* b, const ControlTemplate& t, const QString& text) {
    if (!(t.flags & control_flags::Multiline)) {
        b->setText(text);
        return;
    }
    // Text on several lines: broken at the spaces when it does not fit on one.
    buttonTexts[t.id] = text;
    const bool fits = b->fontMetrics().horizontalAdvance(text) + 6 <= b->width();
    b->setText(fits ? text : QString(text).replace(QLatin1Char(' '), QLatin1Char('\n')));
}

void MainFrame::OnClicked(const Item& item) {
    const int id = item.t->id;
    for (const auto& [radio, checked] : radios.Click(id)) static_cast<QRadioButton*>(Find(radio))->setChecked(checked);
    Deliver([id](DialogHandler& h) { h.OnCommand(id); });
}

void MainFrame::dropEvent(QDropEvent* e) {
    std::vector<std::string> paths;
    for (const QUrl& url : e->mimeData()->urls())
        if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
    if (paths.empty()) {
        e->ignore();
        return;
    }
    e->acceptProposedAction();
    const double ratio = PixelRatio(this);
    const QPointF p = e->position();
    const Point client{ToDevicePos(static_cast<int>(p.x()), ratio), ToDevicePos(static_cast<int>(p.y()), ratio)};
    Deliver([&](DialogHandler& h) { h.OnDropFiles(client, paths); });
}

void MainFrame::contextMenuEvent(QContextMenuEvent* e) {
    if (!handler || closed) return;
    const double ratio = PixelRatio(this);
    const int id = ControlAtPoint(tmpl, {e->pos().x(), e->pos().y()});
    const Point screen{ToDevicePos(e->globalPos().x(), ratio), ToDevicePos(e->globalPos().y(), ratio)};
    bool handled = false;
    Deliver([&](DialogHandler& h) { handled = h.OnContextMenu(id, screen); });
    if (handled || closed || menu->actions().isEmpty()) return;
    QAction* chosen = menu->exec(e->globalPos());
    if (!chosen) return;
    const int command = chosen->data().toInt();
    Deliver([command](DialogHandler& h) { h.OnSysCommand(command); });
}

// ---- QtDialog

QtDialog::QtDialog(const DialogTemplate& t) : m_frame(std::make_unique<MainFrame>(t)) {}
QtDialog::~QtDialog() = default;

QWidget* QtDialog::widget() { return m_frame.get(); }
QWidget* QtDialog::control(int id) { return m_frame->Find(id); }
QWidget* QtDialog::windowMenu() { return m_frame->menu; }
bool QtDialog::ClosedOk() const { return m_frame->ok; }
bool QtDialog::WaitsForTheUser() const { return m_frame->loop && InputGuard::Get().busy == 0; }

std::string QtDialog::ControlText(int id) {
    QWidget* w = m_frame->Find(id);
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text().toStdString();
    if (auto it = m_frame->buttonTexts.find(id); it != m_frame->buttonTexts.end()) return it->second.toStdString();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text().toStdString();
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text().toStdString();
    if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title().toStdString();
    if (auto* d = qobject_cast<QComboBox*>(w)) return d->currentText().toStdString();
    return {};
}

void QtDialog::SetControlText(int id, const std::string& text) {
    QWidget* w = m_frame->Find(id);
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        if (auto* v = dynamic_cast<LimitValidator*>(const_cast<QValidator*>(e->validator())))
            v->SetText(e, Q(text));  // the typing limit does not cut it
        else
            e->setText(Q(text));
    } else if (auto* b = qobject_cast<QPushButton*>(w)) {
        for (const MainFrame::Item& item : m_frame->items)
            if (item.w == w) m_frame->SetButtonText(b, *item.t, Q(text));
    } else if (auto* r = qobject_cast<QAbstractButton*>(w)) {
        r->setText(Q(text));
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
        const QString next = Q(text);
        if (l->text() == next) return;  // nothing new to paint
        l->setText(next);
        m_frame->ShowProgress(l);
    }
}

void QtDialog::SetTextLimit(int id, int limit) {
    auto* e = qobject_cast<QLineEdit*>(m_frame->Find(id));
    if (!e) return;
    if (auto* v = dynamic_cast<LimitValidator*>(const_cast<QValidator*>(e->validator())))
        v->SetLimit(limit);
    else
        e->setValidator(new LimitValidator(e, limit));
}

bool QtDialog::IsButtonChecked(int id) {
    auto* b = qobject_cast<QAbstractButton*>(m_frame->Find(id));
    return b && b->isChecked();
}

void QtDialog::SetButtonChecked(int id, bool on) {
    if (auto* b = qobject_cast<QAbstractButton*>(m_frame->Find(id)); b && b->isCheckable()) b->setChecked(on);
}

void QtDialog::SetChoices(int id, const std::vector<std::string>& choices) {
    auto* d = qobject_cast<QComboBox*>(m_frame->Find(id));
    if (!d) return;
    const QSignalBlocker quiet(d);
    d->clear();
    for (const std::string& choice : choices) d->addItem(Q(choice));
    d->setCurrentIndex(-1);
}

int QtDialog::ChoiceIndex(int id) {
    auto* d = qobject_cast<QComboBox*>(m_frame->Find(id));
    return d ? d->currentIndex() : -1;
}

void QtDialog::SetChoice(int id, int index) {
    auto* d = qobject_cast<QComboBox*>(m_frame->Find(id));
    if (!d || index < -1 || index >= d->count()) return;
    const QSignalBlocker quiet(d);
    d->setCurrentIndex(index);
}

void QtDialog::EnableControl(int id, bool enable) {
    if (QWidget* w = m_frame->Find(id)) w->setEnabled(enable);
}

bool QtDialog::IsControlEnabled(int id) {
    QWidget* w = m_frame->Find(id);
    return w && w->isEnabled();
}

void QtDialog::SetProgressPos(int position) {
    const int value = std::clamp(position, 0, 100);
    for (QProgressBar* p : m_frame->progressBars) {
        if ((m_frame->wantedProgress < 0 ? p->value() : m_frame->wantedProgress) == value) continue;
        m_frame->wantedProgress = value;
        if (!InputGuard::Get().Holding()) m_frame->ApplyProgress();  // no run: at once
        m_frame->ShowProgress(p);
    }
}

void QtDialog::SetFocus(int id) {
    m_frame->focusSetByLogic = true;
    if (QWidget* w = m_frame->Find(id)) w->setFocus(Qt::OtherFocusReason);
}

void QtDialog::SetTitle(const std::string& title) { m_frame->setWindowTitle(Q(title)); }

void QtDialog::SetCursor(Cursor cursor) {
    const bool wait = cursor == Cursor::Wait;
    m_frame->setCursor(wait ? Qt::WaitCursor : Qt::ArrowCursor);
    // The name fields have a pointer of their own, which the run's would not cover.
    for (QLineEdit* e : m_frame->findChildren<QLineEdit*>()) e->setCursor(wait ? Qt::WaitCursor : Qt::IBeamCursor);
}

Rect QtDialog::OuterRect() {
    const double ratio = PixelRatio(m_frame.get());
    const QRect g = m_frame->geometry();
    const bool asked = g.topLeft() == m_frame->logicalCorner;
    const int left = asked ? m_frame->deviceCorner.x() : ToDevicePos(g.x(), ratio);
    const int top = asked ? m_frame->deviceCorner.y() : ToDevicePos(g.y(), ratio);
    return OuterFromClient(Rect{left, top, left + ToDeviceSize(g.width(), ratio), top + ToDeviceSize(g.height(), ratio)},
                           kFrameAllowance);
}

void QtDialog::Move(int x, int y, int, int) {
    const double ratio = PixelRatio(m_frame.get());
    const Point client = ClientOriginOf({x, y}, kFrameAllowance);
    m_frame->setGeometry(ToLogicalPos(client.x, ratio), ToLogicalPos(client.y, ratio), m_frame->width(),
                         m_frame->height());
    m_frame->deviceCorner = QPoint(client.x, client.y);
    m_frame->logicalCorner = m_frame->geometry().topLeft();
}

// Every image a job shows asks for this: a dialog that is already the active window is left as
// it is (raising and activating it again makes the window manager and the toolkit repaint it).
void QtDialog::BringToFront() {
    if (m_frame->isActiveWindow()) return;
    m_frame->raise();
    m_frame->activateWindow();
}

void QtDialog::ShowNow() {
    MainFrame& f = *m_frame;
    f.show();
    f.raise();
    f.activateWindow();  // mapped and painted at the run's first progress point, or by the modal run
}

void QtDialog::Close(bool ok) {
    m_frame->closed = true;
    m_frame->ok = ok;
    m_frame->hide();
    if (m_frame->loop) m_frame->loop->quit();
}

bool QtDialog::IsClosed() { return m_frame->closed; }

int QtDialog::ControlAt(Point client) {
    const double ratio = PixelRatio(m_frame.get());
    return ControlAtPoint(m_frame->tmpl, {ToLogicalPos(client.x, ratio), ToLogicalPos(client.y, ratio)});
}

void QtDialog::AppendWindowMenuItem(int command, const std::string& text) {
    m_frame->menu->addSeparator();
    m_frame->menu->addAction(Q(text))->setData(command);
}

void QtDialog::SetIcon(int) { m_frame->setWindowIcon(ProgramIcon()); }

void QtDialog::Run(DialogHandler& handler) {
    MainFrame& f = *m_frame;
    f.handler = &handler;
    f.closed = false;
    f.ok = false;
    InputGuard& guard = InputGuard::Get();
    guard.stopWindow = &f;
    guard.askStop = [&f] {
        if (f.handler && !f.closed) f.handler->OnCancel();
    };
    guard.beforePaint = [&f] { f.ApplyProgress(); };
    InputGuard::Get().Run([&] { handler.OnInitDialog(); });
    if (!f.closed) {
        f.show();
        f.raise();
        f.activateWindow();
        QEventLoop loop;
        f.loop = &loop;
        loop.exec();
        f.loop = nullptr;
    }
    f.hide();
    InputGuard::Get().Run([&] { handler.OnDestroy(); });
    f.handler = nullptr;
    guard.stopWindow = nullptr;
    guard.askStop = nullptr;
    guard.beforePaint = nullptr;
}

}  // namespace vx::platform::qt
