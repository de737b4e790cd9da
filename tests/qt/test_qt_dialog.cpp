// The Qt dialog backend's wiring on the offscreen platform: the template's controls, the user's
// actions reaching the logic, the file dialog, Enter, Save Exit and Esc, and a composed pair shown
// in the display windows. The logic's own cases are the headless tests'.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <cstdlib>
#include <functional>
#include <string>

#include "ui/control_ids.h"
#include "platform/error_box.h"
#include "platform/process.h"
#include "platform/qt/qt_backend.h"
#include "support/files.h"
#include "support/headless_app.h"
#include "support/images.h"
#include "ops/layout.h"
#include "ui/dialog_templates.h"
#include "ui/main_dlg.h"
#include "ui/startup.h"

namespace vx {
namespace {

using platform::ControlKind;
using platform::qt::QtBackend;

// T must be the class the backend builds for id: qobject_cast gives null for any other class, and
// the callers use the result directly.
template <typename T>
T* Control(QtBackend& b, int id) {
    return qobject_cast<T*>(b.dialog().control(id));
}

// A window of the given object name among the top-level widgets, once it is visible.
template <typename T>
T* FindWindow(const char* name) {
    // Name, visibility and class must all match; a window that fails one of them is passed over
    // and the search goes on.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(name) && w->isVisible())
            if (auto* t = qobject_cast<T*>(w)) return t;
    return nullptr;
}

// Closes a window that its test left open, on every way out of the test's action: a check that
// fails inside the action returns from it early, and a modal window that nobody closes keeps its
// nested loop, and with it the whole test, running for ever.
class CloseWhenLeftOpen {
public:
    CloseWhenLeftOpen(QWidget* window, const char* name) : m_window(window), m_name(name) {}
    ~CloseWhenLeftOpen() {
        if (!m_window || !m_window->isVisible()) return;
        ADD_FAILURE() << "the test left " << m_name << " open";
        if (auto* dialog = qobject_cast<QDialog*>(m_window.data()))
            dialog->done(QDialog::Rejected);
        else
            m_window->close();
    }
    CloseWhenLeftOpen(const CloseWhenLeftOpen&) = delete;
    CloseWhenLeftOpen& operator=(const CloseWhenLeftOpen&) = delete;

private:
    QPointer<QWidget> m_window;
    const char* m_name;
};

// Runs action once a window of that name is up (polling, since it opens in a nested loop); the
// window is closed afterwards if the action did not close it. The poll ends with owner, so one
// that found nothing cannot act in a later test.
template <typename T>
void WhenOpen(QObject& owner, const char* name, std::function<void(T*)> action) {
    auto* timer = new QTimer(&owner);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, name, action] {
        T* w = FindWindow<T>(name);
        if (!w) return;
        timer->stop();
        timer->deleteLater();
        const CloseWhenLeftOpen guard(w, name);
        action(w);
    });
    timer->start();
}

// The program's session on the Qt backend with a settings folder of its own; Run runs the main
// dialog with the actions done from inside its event loop, then closes it if they did not.
class QtSession {
public:
    // This body runs after all the members are built, so the variable holds from here on, not
    // while session is constructed. The last argument overwrites the value left by an earlier
    // session, which gives each one its own folder.
    QtSession() {
        setenv("VELLAMORIX_CONFIG_DIR", config.path().c_str(), 1);
    }
    // The actions start once the dialog waits for the user, after its initialisation (it is
    // shown during it).
    void Run(std::function<void()> actions) {
        auto* timer = new QTimer(&timers);
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, [this, timer, actions] {
            // Not ready yet: the timer keeps running and asks again 10 ms later.
            if (!backend.dialog().WaitsForTheUser()) return;
            timer->stop();
            timer->deleteLater();
            actions();
            // Closing is what lets RunModal return. A dialog the actions closed is left alone, so
            // ClosedOk still tells how they ended it. A failed ASSERT inside actions returns from
            // that lambda alone, so this line is reached then too.
            if (!backend.dialog().IsClosed()) backend.dialog().Close(false);
        });
        timer->start();
        // Blocks until the dialog is closed, so actions may capture the test's locals by
        // reference, and checks placed after Run see the finished result.
        backend.RunModal(session.dlg());
    }
    std::string Field(int id) { return backend.dialog().ControlText(id); }

    // The order of these members matters, since they are destroyed in reverse: session goes before
    // the backend it was given, and both go before the settings folder and the owner of the polls.
    QObject timers;
    test::TempDir config;
    QtBackend backend{ui::ProgramTemplates()};
    ui::MainSession session{backend, {.programName = "vellamorix"}};
};

// Sends a drag enter and then a drop straight to the dialog, with the point in the dialog's own
// coordinates. The drop is sent whether or not the enter was accepted. sendEvent returns after
// delivery, so the mime data can live on the stack.
void Drop(QWidget* dialog, QPoint at, const QStringList& paths) {
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
    mime.setUrls(urls);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(dialog, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(dialog, &drop);
}

// The middle of the control in the dialog's pixels, not the template's units. Integer division
// drops a half: edges 10 and 25 give 17.
QPoint CentreOf(const platform::ControlTemplate& c) {
    const platform::Rect r = platform::ControlPixels(c);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

const platform::ControlTemplate& TemplateControl(int id) {
    const platform::DialogTemplate& t = ui::MainDialogTemplate();
    for (size_t i = 0; i < t.controlCount; ++i)
        if (t.controls[i].id == id) return t.controls[i];
    // A reference cannot say "not found", so an unknown id throws instead of letting a drop land
    // at some arbitrary point.
    throw std::runtime_error("no control");
}

TEST(QtDialog, BuildsTemplate102) {
    QtBackend backend(ui::ProgramTemplates());
    const platform::DialogTemplate& t = ui::MainDialogTemplate();
    QWidget* dialog = backend.dialog().widget();
    EXPECT_EQ(dialog->size(), QSize(672, 284));
    int boxes = 0;
    for (size_t i = 0; i < t.controlCount; ++i) {
        const platform::ControlTemplate& c = t.controls[i];
        if (c.kind == ControlKind::GroupBox) {
            ++boxes;
            continue;
        }
        if (c.id < 0) continue;
        SCOPED_TRACE(c.id);
        QWidget* w = backend.dialog().control(c.id);
        ASSERT_NE(w, nullptr);
        const platform::Rect r = platform::ControlPixels(c);
        const QRect at(r.left, r.top, r.width(), r.height());
        // A raised or sunken control sits inside its edge, which takes the template's rectangle.
        if (c.flags & (platform::control_flags::Raised | platform::control_flags::Sunken)) {
            auto* edge = dialog->findChild<QFrame*>(QStringLiteral("edge%1").arg(c.id));
            ASSERT_NE(edge, nullptr);
            EXPECT_EQ(edge->geometry(), at);
            EXPECT_EQ(edge->frameShadow(),
                      c.flags & platform::control_flags::Raised ? QFrame::Raised : QFrame::Sunken);
            EXPECT_EQ(w->geometry(), at.adjusted(2, 2, -2, -2));
        } else {
            EXPECT_EQ(w->geometry(), at);
        }
        if (c.kind != ControlKind::Edit && c.kind != ControlKind::Progress) {
            EXPECT_EQ(backend.dialog().ControlText(c.id), c.text);
        }
        // The numbered control under its own centre is itself, also inside a group box.
        const double ratio = dialog->devicePixelRatio();
        const QPoint centre = CentreOf(c);
        EXPECT_EQ(backend.dialog().ControlAt({int(centre.x() * ratio), int(centre.y() * ratio)}), c.id);
    }
    EXPECT_EQ(boxes, 6);
    int raised = 0;  // Execute and the four outer group boxes
    for (QFrame* f : dialog->findChildren<QFrame*>())
        if (f->objectName().startsWith(QLatin1String("edge")) && f->frameShadow() == QFrame::Raised) ++raised;
    EXPECT_EQ(raised, 5);
    EXPECT_EQ(dialog->findChildren<QGroupBox*>().size(), 6);
    EXPECT_EQ(backend.dialog().ControlAt({1, 1}), 0);
    EXPECT_TRUE(Control<QPushButton>(backend, ui::ctl::kExecute)->isDefault());
    for (int id = ui::ctl::kDisplayComposite; id <= ui::ctl::kVerifySave; ++id) {
        EXPECT_TRUE(Control<QPushButton>(backend, id)->isCheckable());
        EXPECT_FALSE(Control<QPushButton>(backend, id)->autoDefault());
    }
    for (int id = ui::ctl::kEditComposite; id <= ui::ctl::kEditImage2; ++id) EXPECT_FALSE(Control<QLineEdit>(backend, id)->acceptDrops());
    EXPECT_TRUE(dialog->acceptDrops());
    // Tab order is template order over the tab stops.
    EXPECT_EQ(backend.dialog().control(ui::ctl::kEditComposite)->nextInFocusChain(), backend.dialog().control(ui::ctl::kBrowseComposite));
    // The icon is built into the library.
    EXPECT_FALSE(platform::qt::ProgramIcon().isNull());
}

// Setting a radio from code leaves its neighbours as they are, while a user's click makes the
// choice exclusive. Qt's automatic exclusivity would fail the first half of this, so the two paths
// have to stay separate.
TEST(QtDialog, RadiosSetDirectlyStayTogetherAndAClickClearsTheOthers) {
    QtSession s;
    s.Run([&] {
        auto& d = s.backend.dialog();
        d.SetButtonChecked(ui::ctl::kFuncNone, true);
        d.SetButtonChecked(ui::ctl::kFuncInsert, true);
        EXPECT_TRUE(d.IsButtonChecked(ui::ctl::kFuncNone));
        EXPECT_TRUE(d.IsButtonChecked(ui::ctl::kFuncInsert));
        QTest::mouseClick(Control<QRadioButton>(s.backend, ui::ctl::kFuncDuplicate), Qt::LeftButton);
        // Exactly one of the consecutive function ids may be on after the click, and it must be
        // the clicked one.
        for (int id = ui::ctl::kFuncNone; id <= ui::ctl::kFuncOverwrite; ++id) EXPECT_EQ(d.IsButtonChecked(id), id == ui::ctl::kFuncDuplicate) << id;
        // A click on the selected one keeps it.
        QTest::mouseClick(Control<QRadioButton>(s.backend, ui::ctl::kFuncDuplicate), Qt::LeftButton);
        EXPECT_TRUE(d.IsButtonChecked(ui::ctl::kFuncDuplicate));
        // A display switch toggles and reaches the logic, which shows the window.
        QTest::mouseClick(Control<QPushButton>(s.backend, ui::ctl::kDisplayFrame1), Qt::LeftButton);
        EXPECT_TRUE(d.IsButtonChecked(ui::ctl::kDisplayFrame1));
        // Index 1 is the window of Frame 1; the Composite's comes before it at index 0.
        EXPECT_TRUE(s.backend.displays()[1]->IsVisible());
        // A clear button reaches its handler.
        d.SetControlText(ui::ctl::kEditComposite, "A.BMP");
        QTest::mouseClick(Control<QPushButton>(s.backend, ui::ctl::kClearComposite), Qt::LeftButton);
        EXPECT_EQ(s.Field(ui::ctl::kEditComposite), "");
        // The typing limit refuses growth past it but keeps a longer text the program set.
        d.SetTextLimit(ui::ctl::kEditImage1, 4);
        // Six characters against a limit of four. QLineEdit's own maxLength would cut this to
        // "ABCD", so it cannot serve as the limit here.
        d.SetControlText(ui::ctl::kEditImage1, "ABCDEF");
        QTest::keyClicks(Control<QLineEdit>(s.backend, ui::ctl::kEditImage1), "G");
        EXPECT_EQ(s.Field(ui::ctl::kEditImage1), "ABCDEF");
        d.SetControlText(ui::ctl::kEditImage1, "");
        // Six keys are typed from empty; the first four fit and the last two are refused.
        QTest::keyClicks(Control<QLineEdit>(s.backend, ui::ctl::kEditImage1), "abcdef");
        EXPECT_EQ(s.Field(ui::ctl::kEditImage1), "abcd");
    });
}

// The Layout drop-down: the choices the logic gives, none delivered while the logic sets one, and
// a user's choice with the keyboard reaching the logic.
TEST(QtDialog, TheLayoutDropDownTakesTheUsersChoice) {
    QtSession s;
    s.Run([&] {
        auto& d = s.backend.dialog();
        auto* box = Control<QComboBox>(s.backend, ui::ctl::kLayout);
        ASSERT_EQ(box->count(), static_cast<int>(ops::Layouts().size()));
        EXPECT_EQ(box->itemText(1).toStdString(), ops::Layouts()[1].name);
        EXPECT_EQ(d.ChoiceIndex(ui::ctl::kLayout), 0);
        ui::CMainDlg& dlg = s.session.dlg();
        dlg.SetLayout({ops::Layouts()[2].id, true});
        EXPECT_EQ(box->currentIndex(), 2);
        EXPECT_TRUE(Control<QPushButton>(s.backend, ui::ctl::kSwapEyes)->isChecked());
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Down);
        EXPECT_EQ(dlg.Layout(), (ops::LayoutSetting{ops::Layouts()[3].id, true}));
        QTest::mouseClick(Control<QPushButton>(s.backend, ui::ctl::kSwapEyes), Qt::LeftButton);
        EXPECT_FALSE(dlg.Layout().swapEyes);
        d.EnableControl(ui::ctl::kLayout, false);
        EXPECT_FALSE(d.IsControlEnabled(ui::ctl::kLayout));
        EXPECT_FALSE(box->isEnabled());
    });
}

// The Align switch and the Parallax field in the Stereo box: a checkable button and a line
// edit whose clicks and typing reach the logic, set directly by it, next in the tab order, and
// held while a run is under way.
TEST(QtDialog, TheAlignSwitchAndTheParallaxFieldReachTheLogic) {
    QtSession s;
    s.Run([&] {
        ui::CMainDlg& dlg = s.session.dlg();
        auto* align = Control<QPushButton>(s.backend, ui::ctl::kAlign);
        auto* parallax = Control<QLineEdit>(s.backend, ui::ctl::kParallax);
        ASSERT_NE(align, nullptr);
        ASSERT_NE(parallax, nullptr);
        EXPECT_TRUE(align->isCheckable());
        EXPECT_FALSE(parallax->acceptDrops());
        EXPECT_EQ(s.backend.dialog().control(ui::ctl::kSwapEyes)->nextInFocusChain(), align);
        EXPECT_EQ(align->nextInFocusChain(), parallax);
        EXPECT_FALSE(dlg.AlignOn());
        EXPECT_EQ(parallax->text().toStdString(), "0");

        QTest::mouseClick(align, Qt::LeftButton);
        EXPECT_TRUE(dlg.AlignOn());
        dlg.SetAlign(false);
        EXPECT_FALSE(align->isChecked());
        parallax->clear();
        QTest::keyClicks(parallax, "-12");
        ops::ParallaxSetting setting;
        std::string text;
        EXPECT_TRUE(dlg.Parallax(setting, text));
        EXPECT_EQ(setting, (ops::ParallaxSetting{false, -12}));
        QTest::keyClicks(parallax, "x");
        EXPECT_FALSE(dlg.Parallax(setting, text));
        EXPECT_EQ(text, "-12x");
        dlg.SetParallax({true, 0});
        EXPECT_EQ(parallax->text().toStdString(), "auto");

        dlg.EnableInputs(false);
        EXPECT_FALSE(align->isEnabled());
        EXPECT_FALSE(parallax->isEnabled());
        dlg.EnableInputs(true);
        EXPECT_TRUE(parallax->isEnabled());
    });
}

TEST(QtDialog, DropsOfOneAndOfTwoFiles) {
    test::TempDir dir;
    const QString a1 = QString::fromStdString(dir / "A_1.BMP");
    test::WriteImageFile(a1.toStdString(), test::TaggedImage(4, 4, 1));
    QtSession s;
    platform::ErrorRecorder errors;
    s.Run([&] {
        QWidget* dialog = s.backend.dialog().widget();
        Drop(dialog, CentreOf(TemplateControl(ui::ctl::kEditImage1)), {a1});
        EXPECT_EQ(s.Field(ui::ctl::kEditImage1), a1.toStdString());
        EXPECT_EQ(s.Field(ui::ctl::kEditComposite), "");
        // Two paths are refused as a whole, even when both name the same file: the first is not
        // taken in place of the pair.
        Drop(dialog, CentreOf(TemplateControl(ui::ctl::kEditImage2)), {a1, a1});
        EXPECT_EQ(s.Field(ui::ctl::kEditImage2), "");
        // The list covers both drops, so one entry also shows that the single file was taken
        // without an error.
        EXPECT_EQ(errors.messages, std::vector<std::string>{"Only one name at a time fits here"});
    });
}

TEST(QtDialog, BrowseTakesTheChosenFileAndMatchesPatternsIgnoringCase) {
    test::TempDir dir;
    test::WriteImageFile(dir / "A_1.JPG", test::TaggedImage(4, 4, 1));
    QtSession s;
    bool listed = false;
    s.Run([&] {
        WhenOpen<QFileDialog>(s.timers, "openFileDialog", [&](QFileDialog* fd) {
            EXPECT_EQ(fd->windowTitle(), "Image 1 File");
            fd->selectNameFilter(fd->nameFilters().value(1));  // "Jpg (jpg)"
            auto* model = fd->findChild<QFileSystemModel*>();
            QTRY_VERIFY_WITH_TIMEOUT(model && model->index(QString::fromStdString(dir / "A_1.JPG")).isValid(), 5000);
            const QModelIndex index = model->index(QString::fromStdString(dir / "A_1.JPG"));
            listed = model->flags(index) & Qt::ItemIsEnabled;
            // Typed into the name field, as a user does: selectFile leaves that field alone while
            // it has the focus, and the dialog then takes its folder for the choice and stays open.
            auto* name = fd->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            name->setText(QString::fromStdString(dir / "A_1.JPG"));
            static_cast<QDialog*>(fd)->accept();
        });
        QTest::mouseClick(Control<QPushButton>(s.backend, ui::ctl::kBrowseImage1), Qt::LeftButton);
        EXPECT_EQ(s.Field(ui::ctl::kEditImage1), dir / "A_1.JPG");
        // Cancel leaves the name.
        WhenOpen<QFileDialog>(s.timers, "openFileDialog", [](QFileDialog* fd) { fd->reject(); });
        QTest::mouseClick(Control<QPushButton>(s.backend, ui::ctl::kBrowseImage1), Qt::LeftButton);
        EXPECT_EQ(s.Field(ui::ctl::kEditImage1), dir / "A_1.JPG");
    });
    EXPECT_TRUE(listed);
    // The dialog's history goes to the tests' own settings folder, never to the user's.
    const std::string config = std::getenv("XDG_CONFIG_HOME");
    EXPECT_EQ(config.rfind("/tmp/vx-qt-home-", 0), 0u) << config;
    EXPECT_TRUE(test::PathExists(config + "/QtProject.conf"));
}

// The record counts filters from 1 while Qt's list counts from 0. Index 2 must therefore offer the
// second filter, "Jpg (jpg)", and choosing value(2), the third, must come back as 3.
TEST(QtDialog, OpenFileRecordFilterIndexIsOfferedAndWrittenBack) {
    test::TempDir dir;
    QtBackend backend(ui::ProgramTemplates());
    platform::OpenFileRecord record;
    record.title = "Composite File";
    record.filters = {{"All Files", "*.*"}, {"Jpg (jpg)", "*.jpg"}, {"Bmp (bmp)", "*.bmp"}};
    record.filterIndex = 2;
    // Nothing creates this file, so the dialog has to accept a name that does not exist yet.
    record.fileName = dir / "NEW.BMP";
    QString offered;
    QObject timers;
    WhenOpen<QFileDialog>(timers, "openFileDialog", [&](QFileDialog* fd) {
        offered = fd->selectedNameFilter();
        fd->selectNameFilter(fd->nameFilters().value(2));
        static_cast<QDialog*>(fd)->accept();
    });
    ASSERT_TRUE(backend.GetOpenFileName(record));
    EXPECT_EQ(offered, "Jpg (jpg)");
    EXPECT_EQ(record.filterIndex, 3);
    EXPECT_EQ(record.fileName, dir / "NEW.BMP");  // a new name may be typed
}

TEST(QtDialog, EnterRunsExecuteAndThePairIsShownInTheThreeWindows) {
    test::TempDir dir;
    const image::ImageBuffer one = test::TaggedImage(6, 4, 1);
    const image::ImageBuffer two = test::TaggedImage(6, 4, 2);
    test::WriteImageFile(dir / "A_1.BMP", one);
    test::WriteImageFile(dir / "A_2.BMP", two);
    QtSession s;
    s.Run([&] {
        auto& d = s.backend.dialog();
        d.SetControlText(ui::ctl::kEditImage1, dir / "A_1.BMP");
        d.SetControlText(ui::ctl::kEditImage2, dir / "A_2.BMP");
        // The three display windows are switched on before the run, so the run has somewhere to
        // show its pictures.
        for (int id : {ui::ctl::kDisplayComposite, ui::ctl::kDisplayFrame1, ui::ctl::kDisplayFrame2}) QTest::mouseClick(Control<QPushButton>(s.backend, id), Qt::LeftButton);
        QTest::mouseClick(Control<QRadioButton>(s.backend, ui::ctl::kFuncInsert), Qt::LeftButton);
        d.SetFocus(ui::ctl::kEditImage1);
        // A QLineEdit passes Return on, and the dialog turns it into a press of its default
        // button, Execute. The run happens inside this call, so the pointer, the progress bar and
        // the windows can be checked right after it.
        QTest::keyClick(Control<QLineEdit>(s.backend, ui::ctl::kEditImage1), Qt::Key_Return);
        EXPECT_EQ(d.widget()->cursor().shape(), Qt::ArrowCursor);
        EXPECT_EQ(Control<QProgressBar>(s.backend, ui::ctl::kProgress)->value(), 0);
        // The three windows show the pair: the Composite's second row is Image 2's first.
        ASSERT_EQ(s.backend.displays().size(), 3u);
        for (const auto& w : s.backend.displays()) EXPECT_TRUE(w->IsVisible()) << w->Title();
        auto& composite = *s.backend.displays()[0];
        // Two images of 6 by 4 interleaved row by row make 6 by 8.
        EXPECT_NE(composite.Title().find("6x8"), std::string::npos) << composite.Title();
        QApplication::processEvents();
        const QImage shot = composite.picture()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 6; ++x) {
                // Rows 0 and 1 of the Composite are row 0 of Image 1 and row 0 of Image 2, so
                // row(0) is right for both. Each pixel is three bytes, blue first: 10, 20, 30
                // becomes 0x1E140A. The mask drops the alpha that the grabbed picture carries.
                const uint8_t* p = (y == 0 ? one : two).row(0) + x * 3;
                EXPECT_EQ(shot.pixel(x, y) & 0xFFFFFF, QRgb(p[2] << 16 | p[1] << 8 | p[0])) << x << "," << y;
            }
    });
    ASSERT_TRUE(test::PathExists(dir / "A_1_C.BMP"));
    const image::ImageBuffer composite = test::ReadImageFile(dir / "A_1_C.BMP");
    EXPECT_EQ(composite.height, 8);
    // The windows were released with the dialog; their titles and pictures are checked while up
    // in the screenshot script. Here: the rows of the Composite alternate the frames.
    EXPECT_TRUE(test::SameRow(composite, 0, one, 0));
    EXPECT_TRUE(test::SameRow(composite, 1, two, 0));
}

TEST(QtDialog, InputQueuedDuringARunIsDroppedNotDeliveredAfterIt) {
    test::TempDir dir;
    test::WriteImageFile(dir / "A_1.BMP", test::TaggedImage(6, 4, 1));
    test::WriteImageFile(dir / "A_2.BMP", test::TaggedImage(6, 4, 2));
    QtSession s;
    s.Run([&] {
        auto& d = s.backend.dialog();
        d.SetControlText(ui::ctl::kEditImage1, dir / "A_1.BMP");
        d.SetControlText(ui::ctl::kEditImage2, dir / "A_2.BMP");
        QTest::mouseClick(Control<QRadioButton>(s.backend, ui::ctl::kFuncInsert), Qt::LeftButton);
        // A click on the Composite's C button waits in the queue while Execute runs.
        QWidget* clear = d.control(ui::ctl::kClearComposite);
        const QPointF at(clear->rect().center());
        // Posted rather than sent, so both events are still queued when Return starts the run. The
        // queue owns them and deletes them. A button needs the press and the release to count a
        // click.
        QCoreApplication::postEvent(clear, new QMouseEvent(QEvent::MouseButtonPress, at, clear->mapToGlobal(at),
                                                           Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(clear, new QMouseEvent(QEvent::MouseButtonRelease, at, clear->mapToGlobal(at),
                                                           Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
        QTest::keyClick(Control<QLineEdit>(s.backend, ui::ctl::kEditImage1), Qt::Key_Return);
        // Delivers whatever is still queued. Had the click survived the run, it would clear the
        // Composite's name now, and the last check would find an empty field.
        QCoreApplication::processEvents();
        EXPECT_TRUE(test::PathExists(dir / "A_1_C.BMP"));
        EXPECT_NE(s.Field(ui::ctl::kEditComposite), "");  // the Composite's name, not cleared afterwards
    });
}

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        // False passes the event on, so the watched widget still paints itself.
        return false;
    }
};

TEST(QtDialog, AWildcardRunPaintsTheMessageLineAndTheProgressBarAsItGoes) {
    test::TempDir dir;
    // Makes the pairs P0 to P3. The pattern names just the first image of each, and the run has to
    // find the second.
    for (int i = 0; i < 4; ++i) {
        test::WriteImageFile(dir / ("P" + std::to_string(i) + "_1.BMP"), test::TaggedImage(6, 4, 1));
        test::WriteImageFile(dir / ("P" + std::to_string(i) + "_2.BMP"), test::TaggedImage(6, 4, 2));
    }
    QtSession s;
    PaintCounter line, bar;
    s.Run([&] {
        auto& d = s.backend.dialog();
        d.SetControlText(ui::ctl::kEditImage1, dir / "P*_1.BMP");
        QTest::mouseClick(Control<QRadioButton>(s.backend, ui::ctl::kFuncInsert), Qt::LeftButton);
        // Flushes the paints already pending from the set-up, so that the counters see those of
        // the run alone.
        QApplication::processEvents();
        d.control(ui::ctl::kMessages)->installEventFilter(&line);
        d.control(ui::ctl::kProgress)->installEventFilter(&bar);
        QTest::mouseClick(Control<QPushButton>(s.backend, ui::ctl::kExecute), Qt::LeftButton);
        // The filters come off as soon as the click returns; paints made later, while the dialog
        // closes, must not count.
        d.control(ui::ctl::kMessages)->removeEventFilter(&line);
        d.control(ui::ctl::kProgress)->removeEventFilter(&bar);
    });
    // The last pair's Composite exists, so the run went through the whole pattern and did not stop
    // at the first match.
    EXPECT_TRUE(test::PathExists(dir / "P3_1_C.BMP"));
    // Painted within the one click: the run does not wait for the event loop (and paints once a
    // frame, not at every value, which the desktop benchmark measures).
    EXPECT_GE(line.paints, 1);
    EXPECT_GE(bar.paints, 1);
    EXPECT_EQ(Control<QProgressBar>(s.backend, ui::ctl::kProgress)->value(), 0);  // the last value set is shown
}

TEST(QtDialog, SaveExitWritesTheSettingsAndEscDoesNot) {
    // Each pass gets a new session with an empty settings folder, so nothing saved in one can show
    // up in the other. Both change the same switch and differ just in how the dialog is closed.
    for (bool save : {false, true}) {
        QtSession s;
        s.Run([&] {
            QTest::mouseClick(Control<QPushButton>(s.backend, ui::ctl::kVerifySave), Qt::LeftButton);
            if (save)
                QTest::mouseClick(Control<QPushButton>(s.backend, ui::ctl::kSaveExit), Qt::LeftButton);
            else
                QTest::keyClick(s.backend.dialog().widget(), Qt::Key_Escape);
        });
        EXPECT_TRUE(s.backend.dialog().IsClosed());
        EXPECT_EQ(s.backend.dialog().ClosedOk(), save);
        const std::string ini = test::ReadText(s.config / "Vellamorix.ini");
        // The key must be in the text after Save Exit and missing from it after Esc.
        EXPECT_EQ(ini.find("IDC_VERIFYSAVE") != std::string::npos, save) << ini;
    }
}

TEST(QtDialog, RightClickOnTheDialogOpensTheWindowMenuWithAbout) {
    QtSession s;
    QString aboutVersion;
    s.Run([&] {
        WhenOpen<QWidget>(s.timers, "aboutBox", [&](QWidget* about) {
            aboutVersion = about->findChild<QLabel*>("control1021")->text();
            for (QLabel* l : about->findChildren<QLabel*>()) {  // the icon is shown whole
                if (!l->pixmap().isNull()) {
                    EXPECT_GE(l->width(), 32);
                }
            }
            QTest::keyClick(about, Qt::Key_Escape);
        });
        // Scheduled before the event is sent, since the open menu holds up sendEvent at the end.
        // The steps nest: this timer picks the menu item, the box opens, and the poll above closes
        // it with Esc.
        QTimer::singleShot(50, [] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            ASSERT_EQ(menu->actions().size(), 2);  // a separator and the item
            EXPECT_EQ(menu->actions()[1]->text(), "&About Vellamorix...");
            // Return triggers the active item, so the item has to be made active first.
            menu->setActiveAction(menu->actions()[1]);
            QTest::keyClick(menu, Qt::Key_Return);
        });
        QWidget* dialog = s.backend.dialog().widget();
        const QPoint empty(520, 150);  // right of Execute
        QContextMenuEvent e(QContextMenuEvent::Mouse, empty, dialog->mapToGlobal(empty));
        QApplication::sendEvent(dialog, &e);
    });
    // The string stays empty if the box did not open, so this check covers that as well.
    EXPECT_EQ(aboutVersion, "1.3");
}

TEST(QtDialog, OuterRectIsTheClientAndTheFixedFrame) {
    QtBackend backend(ui::ProgramTemplates());
    backend.dialog().Move(100, 50, 1, 1);  // the size stays
    EXPECT_EQ(backend.dialog().widget()->geometry(), QRect(104, 73, 672, 284));
    const platform::Rect r = backend.dialog().OuterRect();
    EXPECT_EQ((std::vector<int>{r.left, r.top, r.right, r.bottom}), (std::vector<int>{100, 50, 780, 361}));
}

// The corner a move asks for is the one read back, at any device pixel ratio (at 1.5 most device
// positions have no exact logical one), so that Save Exit writes back the place it was given.
TEST(QtDialog, AMoveIsReadBackAsAsked) {
    QtBackend backend(ui::ProgramTemplates());
    for (auto [x, y] : {std::pair{0, 0}, std::pair{1, 1}, std::pair{400, 200}, std::pair{301, 251}, std::pair{7, 999}}) {
        backend.dialog().Move(x, y, 1, 1);
        const platform::Rect r = backend.dialog().OuterRect();
        EXPECT_EQ(r.left, x);
        EXPECT_EQ(r.top, y);
    }
}

// A QLineEdit has an I-beam cursor of its own, which hides one set on its parent. The wait pointer
// must therefore be set on each field, and going back to the arrow must give the fields their
// I-beam again.
TEST(QtDialog, TheRunsWaitPointerCoversTheNameFieldsToo) {
    QtBackend backend(ui::ProgramTemplates());
    for (auto [cursor, field] : {std::pair{platform::Cursor::Wait, Qt::WaitCursor},
                                 std::pair{platform::Cursor::Arrow, Qt::IBeamCursor}}) {
        backend.dialog().SetCursor(cursor);
        for (int id : {ui::ctl::kEditComposite, ui::ctl::kEditImage1, ui::ctl::kEditImage2}) EXPECT_EQ(Control<QLineEdit>(backend, id)->cursor().shape(), field) << id;
    }
}

TEST(QtDialog, ErrorAndQuestionBoxes) {
    QtBackend backend(ui::ProgramTemplates());
    QObject timers;
    QString caption;
    bool onTop = false;
    WhenOpen<QMessageBox>(timers, "errorBox", [&](QMessageBox* box) {
        caption = box->windowTitle();
        onTop = box->windowFlags() & Qt::WindowStaysOnTopHint;
        EXPECT_EQ(box->text(), "<b>not markup</b>");
        box->button(QMessageBox::Ok)->click();
    });
    platform::ReportError(1, "<b>not markup</b>");
    EXPECT_EQ(caption, "ERROR");
    EXPECT_TRUE(onTop);
    for (auto [button, answer] : {std::pair{QMessageBox::Yes, platform::Answer::Yes},
                                  std::pair{QMessageBox::No, platform::Answer::No},
                                  std::pair{QMessageBox::Cancel, platform::Answer::Cancel}}) {
        WhenOpen<QMessageBox>(timers, "questionBox", [&, button = button](QMessageBox* box) {
            EXPECT_EQ(box->windowTitle(), "vellamorix");
            box->button(button)->click();
        });
        EXPECT_EQ(backend.AskQuestion("Overwrite?"), answer);
    }
    // The stop question during a run is the dialog's own: it bears the dialog's title.
    backend.dialog().SetTitle("Vellamorix 1.3");
    for (auto [button, answer] : {std::pair{QMessageBox::Yes, platform::Answer::Yes},
                                  std::pair{QMessageBox::No, platform::Answer::No}}) {
        WhenOpen<QMessageBox>(timers, "stopQuestion", [&, button = button](QMessageBox* box) {
            EXPECT_EQ(box->windowTitle(), "Vellamorix 1.3");
            box->button(button)->click();
        });
        EXPECT_EQ(backend.AskYesNo("Stop the run after the current job?"), answer);
    }
}

// Started from a menu, the program has no terminal to say on: a settings folder it cannot use is
// told in a box before the program ends.
TEST(QtDialog, AnUnusableSettingsFolderIsToldInABoxBeforeTheEnd) {
    test::TempDir dir;
    const std::string file = dir / "NOT_A_FOLDER";
    test::WriteText(file, "x");
    const char* before = std::getenv("VELLAMORIX_CONFIG_DIR");
    const std::string saved = before ? before : "";
    setenv("VELLAMORIX_CONFIG_DIR", file.c_str(), 1);
    QtBackend backend(ui::ProgramTemplates());
    ui::MainSession session{backend, {.programName = "vellamorix"}};
    QObject timers;
    QString caption, text;
    WhenOpen<QMessageBox>(timers, "startFailure", [&](QMessageBox* box) {
        caption = box->windowTitle();
        text = box->text();
        box->button(QMessageBox::Ok)->click();
    });
    EXPECT_EQ(test::ExitCodeOf([&] { session.dlg().LoadSettings(); }), 1);
    platform::SetExitHandler(nullptr);
    if (before)
        setenv("VELLAMORIX_CONFIG_DIR", saved.c_str(), 1);
    else
        unsetenv("VELLAMORIX_CONFIG_DIR");
    EXPECT_EQ(caption, "vellamorix");
    EXPECT_EQ(text.toStdString(), "vellamorix: the settings folder cannot be found: '" + file + "' is not a folder");
}

TEST(QtDialog, HelpPopupTopicAndNotice) {
    QtBackend backend(ui::ProgramTemplates());
    const std::string help = std::string(VX_SOURCE_DIR) + "/res/Vellamorix.hlp";
    // Unlike the message boxes, the pop-up and the help window do not block: the call returns with
    // them still open, and the checks follow directly.
    backend.ShowHelpPopup(help, ui::ctl::kMessages, {100, 100});
    ASSERT_NE(backend.helpPopup(), nullptr);
    EXPECT_TRUE(backend.helpPopup()->isVisible());
    backend.ShowHelpTopic(help, 0x20066);
    ASSERT_NE(backend.helpWindow(), nullptr);
    EXPECT_TRUE(backend.helpWindow()->isVisible());
    // Esc closes the pop-up first, then the help window.
    QTest::keyClick(backend.helpWindow(), Qt::Key_Escape);
    // Closing may either delete the window or just hide it, so a null pointer and an invisible
    // window both count as closed.
    EXPECT_TRUE(!backend.helpPopup() || !backend.helpPopup()->isVisible());
    EXPECT_TRUE(backend.helpWindow()->isVisible());
    QTest::keyClick(backend.helpWindow(), Qt::Key_Escape);
    EXPECT_TRUE(!backend.helpWindow() || !backend.helpWindow()->isVisible());
    backend.ShowHelpTopic(help, 0x20066);
    bool noticed = false;
    QObject timers;
    WhenOpen<QWidget>(timers, "helpNotice", [&](QWidget* box) {
        noticed = true;
        QTest::keyClick(box, Qt::Key_Return);
    });
    // The notice for a file that cannot be found does block, so its poll is armed first and the
    // flag is already set when the call returns.
    backend.ShowHelpTopic(help + ".missing", 1);
    EXPECT_TRUE(noticed);
    backend.QuitHelp();
    // Lets events left over from closing the help run while the backend still exists.
    QApplication::processEvents();
}

}  // namespace
}  // namespace vx
