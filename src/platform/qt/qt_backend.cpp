#include "platform/qt/qt_backend.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWindow>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTextBrowser>
#include <algorithm>
#include <functional>
#include <memory>

#include "platform/help_file.h"
#include "platform/qt/qt_units.h"

namespace vx::platform::qt {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

QPoint ToLogical(Point screen, double ratio) {
    return {ToLogicalPos(screen.x, ratio), ToLogicalPos(screen.y, ratio)};
}

// A message box whose text is shown as it is (names may hold anything).
int RunBox(QMessageBox& box) {
    box.setTextFormat(Qt::PlainText);
    ModalBoxScope scope;
    return box.exec();
}

// A pattern list of the file dialog ("*.jpg;*.jpeg") in the toolkit's form: patterns apart by
// spaces, and "*.*" for every name, with or without a dot, as the system's dialog means it.
QString DialogPatterns(const std::string& patterns) {
    QStringList out;
    for (const QString& p : Q(patterns).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString t = p.trimmed();
        out << (t == QLatin1String("*.*") ? QStringLiteral("*") : t);
    }
    return out.join(QLatin1Char(' '));
}

// The About box from its template, the version in the control for it: closed by Esc, Enter or
// its close box.
class AboutBox : public QDialog {
public:
    AboutBox(const DialogTemplate& t, const std::string& version) {
        setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                       Qt::WindowCloseButtonHint);
        setWindowIcon(ProgramIcon());
        for (const TemplateControl& c : BuildFromTemplate(*this, t))
            if (auto* l = qobject_cast<QLabel*>(c.w); l && c.t->role == ControlRole::Version) l->setText(Q(version));
    }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
            accept();
        else
            QDialog::keyPressEvent(e);
    }
};

// The help window: closed by Esc as well as by its close box.
class HelpWindow : public QTextBrowser {
protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Escape)
            close();
        else
            QTextBrowser::keyPressEvent(e);
    }
};

}  // namespace

// Closes the help pop-up on Esc, on any click (inside it or anywhere else in the program) and
// when the focus moves to another window or leaves the program. The click or key that closes it
// goes no further, so the next one reaches the dialog as usual.
class PopupCloser : public QObject {
public:
    explicit PopupCloser(std::function<void()> close) : m_close(std::move(close)) {
        qApp->installEventFilter(this);
        connect(qApp, &QGuiApplication::focusWindowChanged, this, [this] { m_close(); });
        connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state != Qt::ApplicationActive) m_close();
        });
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            m_close();
            return true;
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape) return false;
            m_close();
            return true;
        default: return false;
        }
    }

private:
    std::function<void()> m_close;
};

// The help engine: a small frameless pop-up for a context topic, a help window for the main one.
// The pop-up is a tool tip window: it takes neither the focus nor a grab, so the dialog keeps
// both and nothing waits on it.
class HelpEngine {
public:
    ~HelpEngine() { Quit(); }

    void Popup(const std::string& file, uint32_t context, Point screen) {
        std::string text;
        if (!Lookup(file, context, text)) return;
        ClosePopup();
        auto* label = new QLabel;
        label->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
        label->setAttribute(Qt::WA_DeleteOnClose);
        label->setAttribute(Qt::WA_ShowWithoutActivating);
        label->setObjectName(QStringLiteral("helpPopup"));
        label->setWindowTitle(QStringLiteral("Help pop-up"));
        label->setTextFormat(Qt::PlainText);
        label->setText(Q(text));
        label->setWordWrap(true);
        label->setFrameStyle(QFrame::Box | QFrame::Plain);
        label->setMargin(6);
        label->setAutoFillBackground(true);
        label->setBackgroundRole(QPalette::ToolTipBase);
        label->setForegroundRole(QPalette::ToolTipText);
        label->setMaximumWidth(360);
        label->adjustSize();
        label->move(ToLogical(screen, qApp->devicePixelRatio()));
        label->show();
        m_popup = label;
        // Made after the pop-up is up, so the focus change of showing it does not count.
        m_closer = std::make_unique<PopupCloser>([this] { ClosePopup(); });
    }

    void ClosePopup() {
        if (m_closer) {
            // Off at once; deleted later, since this may run inside its own filter.
            qApp->removeEventFilter(m_closer.get());
            QObject::disconnect(qApp, nullptr, m_closer.get(), nullptr);
            m_closer.release()->deleteLater();
        }
        if (m_popup) m_popup->close();
    }

    void Topic(const std::string& file, uint32_t context) {
        std::string text;
        if (!Lookup(file, context, text)) return;
        if (!m_window) {
            auto* browser = new HelpWindow;
            browser->setAttribute(Qt::WA_DeleteOnClose);
            browser->setObjectName(QStringLiteral("helpWindow"));
            browser->setWindowTitle(QStringLiteral("Vellamorix Help"));
            browser->setWindowIcon(ProgramIcon());
            browser->resize(560, 440);
            m_window = browser;
        }
        m_window->setPlainText(Q(text));
        m_window->show();
        m_window->raise();
        m_window->activateWindow();
    }

    void Quit() {
        ClosePopup();
        if (m_window) m_window->close();
    }

    QPointer<QLabel> m_popup;
    QPointer<QTextBrowser> m_window;
    std::unique_ptr<PopupCloser> m_closer;

private:
    // A missing file or topic gets the help engine's notice, a plain message box.
    static bool Lookup(const std::string& file, uint32_t context, std::string& text) {
        return LookUpHelp(file, context, text, [](const std::string& notice) {
            QMessageBox box(QMessageBox::Information, QStringLiteral("Vellamorix Help"), Q(notice), QMessageBox::Ok);
            box.setObjectName(QStringLiteral("helpNotice"));
            RunBox(box);
        });
    }
};

QtBackend::QtBackend(const DialogTemplates& templates)
    : m_templates(templates), m_dialog(*templates.main), m_help(std::make_unique<HelpEngine>()) {
    // The program lives in the main dialog's run, not in the application's: closing a help or a
    // display window must not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    SetErrorBoxSink(this);
}

QtBackend::~QtBackend() {
    SetErrorBoxSink(nullptr);
    m_help.reset();
    m_displays.clear();
}

DisplayWindow& QtBackend::CreateDisplayWindow(DisplayWindowHandler& handler) {
    m_displays.push_back(std::make_unique<QtDisplayWindow>(*m_templates.display, handler));
    QtDisplayWindow& w = *m_displays.back();
    w.widget()->setWindowIcon(ProgramIcon());
    return w;
}

void QtBackend::DestroyDisplayWindow(DisplayWindow& window) {
    auto it = std::find_if(m_displays.begin(), m_displays.end(), [&](auto& d) { return d.get() == &window; });
    if (it != m_displays.end()) m_displays.erase(it);
}

void QtBackend::ShowError(const std::string& text) {
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("ERROR"), Q(text), QMessageBox::Ok);
    box.setObjectName(QStringLiteral("errorBox"));
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    RunBox(box);
}

Answer QtBackend::AskQuestion(const std::string& text) {
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("vellamorix"), Q(text),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, m_dialog.widget());
    box.setObjectName(QStringLiteral("questionBox"));
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::Cancel);
    switch (RunBox(box)) {
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    default: return Answer::Cancel;
    }
}

Answer QtBackend::AskYesNo(const std::string& text) {
    // Asked about the dialog's own run: it bears the dialog's title.
    QMessageBox box(QMessageBox::Question, m_dialog.widget()->windowTitle(), Q(text), QMessageBox::Yes | QMessageBox::No,
                    m_dialog.widget());
    box.setObjectName(QStringLiteral("stopQuestion"));
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
    return RunBox(box) == QMessageBox::Yes ? Answer::Yes : Answer::No;
}

void QtBackend::ShowMessage(const std::string& text) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("vellamorix"), Q(text), QMessageBox::Ok, m_dialog.widget());
    box.setObjectName(QStringLiteral("notice"));
    RunBox(box);
}

void QtBackend::ShowStartFailure(const std::string& text) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("vellamorix"), Q(text), QMessageBox::Ok);
    box.setObjectName(QStringLiteral("startFailure"));
    RunBox(box);
}

void QtBackend::ShowAboutBox(const std::string& version) {
    if (!m_templates.about) return;
    QWidget* owner = m_dialog.widget()->isVisible() ? m_dialog.widget() : nullptr;
    AboutBox box(*m_templates.about, version);
    box.setObjectName(QStringLiteral("aboutBox"));
    if (owner) {
        box.setParent(owner, box.windowFlags());
        box.move(owner->geometry().center() - box.rect().center());
    }
    ModalBoxScope scope;
    box.exec();
}

bool QtBackend::GetOpenFileName(OpenFileRecord& record) {
    QFileDialog dlg(m_dialog.widget(), Q(record.title));
    dlg.setObjectName(QStringLiteral("openFileDialog"));
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setOption(QFileDialog::HideNameFilterDetails);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode(QFileDialog::AnyFile);
    // Patterns match names whatever their case, as on the system the names come from.
    dlg.setFilter(dlg.filter() & ~QDir::CaseSensitive);
    QStringList filters;
    for (const auto& [text, pattern] : record.filters)
        filters << QStringLiteral("%1 (%2)").arg(Q(text), DialogPatterns(pattern));
    if (!filters.isEmpty()) {
        dlg.setNameFilters(filters);
        const int index = record.filterIndex >= 1 && record.filterIndex <= filters.size() ? record.filterIndex : 1;
        dlg.selectNameFilter(filters[index - 1]);
    }
    if (!record.fileName.empty()) {
        const QFileInfo initial(Q(record.fileName));
        dlg.setDirectory(initial.absolutePath());
        dlg.selectFile(initial.fileName());
    } else {
        dlg.setDirectory(QDir::currentPath());
    }
    int result;
    {
        ModalBoxScope scope;
        result = dlg.exec();
    }
    const QStringList chosen = dlg.selectedFiles();
    if (result != QDialog::Accepted || chosen.isEmpty()) return false;
    record.fileName = QDir::toNativeSeparators(chosen.first()).toStdString();
    // The dialog names the filter in use by its text alone (the patterns are hidden).
    const QString used = dlg.selectedNameFilter();
    for (qsizetype i = 0; i < filters.size(); ++i)
        if (filters[i] == used || Q(record.filters[size_t(i)].first) == used) {
            record.filterIndex = int(i) + 1;
            break;
        }
    return true;
}

bool QtBackend::QueryWorkArea(Rect& rect) { return QueryWorkAreaDevice(rect); }

void QtBackend::ShowHelpPopup(const std::string& helpFile, uint32_t context, Point screen) {
    m_help->Popup(helpFile, context, screen);
}

void QtBackend::ShowHelpTopic(const std::string& helpFile, uint32_t context) { m_help->Topic(helpFile, context); }

void QtBackend::QuitHelp() { m_help->Quit(); }

QWidget* QtBackend::helpPopup() { return m_help->m_popup; }
QWidget* QtBackend::helpWindow() { return m_help->m_window; }

}  // namespace vx::platform::qt
