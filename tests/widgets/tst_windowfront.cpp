// Windows the console opens come up in front of its main window with the focus: parentless
// frames and tool windows become transient for the main window, are raised and activated, also
// when shown again while open and when run modally; a window with a parent of its own keeps it.
// Pop-ups marked to show without activating come in front as well but leave the keyboard where
// the operator is typing.
#include "widgettestsupport.h"

#include "widgets/dialog_base.h"
#include "widgets/widget_dialogbase.h"
#include "widgets/windowfront.h"

#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <memory>
#include "testwait.h"

namespace {

// Opens a window in front of the main window and returns it; the window that must be its
// transient parent is handed back through the second argument when it is not the main window.
using Opener = std::function<QWidget *(QWidget *mainWindow, QWidget **anchor)>;
// Shows a pop-up that must not take the keyboard and returns it.
using PopupShower = std::function<QWidget *()>;

Dialog_Base *newFrame(QWidget *parent = nullptr)
{
    auto *content = new Widget_DialogBase;
    content->setFixedSize(300, 200);
    return new Dialog_Base(content, QStringLiteral("Viewer"), parent, false);
}

bool activate(QWidget *window)
{
    window->raise();
    window->activateWindow();
    return QTest::qWaitFor([window] { return QApplication::activeWindow() == window; }, kEventWaitMs);
}

QWindow *transientParentOf(const QWidget *window)
{
    return window->windowHandle() ? window->windowHandle()->transientParent() : nullptr;
}

// An alarm pop-up as the console makes one: a frame that shows without activating.
Dialog_Base *newPopupFrame()
{
    auto *content = new Widget_DialogBase;
    content->setFixedSize(400, 300);
    auto *frame = new Dialog_Base(content, QStringLiteral("Alarm"), nullptr, false);
    frame->setAttribute(Qt::WA_ShowWithoutActivating);
    frame->move(500, 300);
    return frame;
}

} // namespace

Q_DECLARE_METATYPE(Opener)
Q_DECLARE_METATYPE(PopupShower)

class TestWindowFront : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { initWidgetTestEnvironment(); }
    void init();
    void cleanup();

    void openedWindowIsInFrontWithTheFocus_data();
    void openedWindowIsInFrontWithTheFocus();
    void modalFrameRunsInFrontAndStillEnds();
    void popupsAndTheMainWindowItselfStayAsTheyAre();
    void popupComesInFrontAndLeavesTheKeyboard_data();
    void popupComesInFrontAndLeavesTheKeyboard();

private:
    std::unique_ptr<QWidget> m_main;
    QList<QPointer<QWidget>> m_opened;
};

void TestWindowFront::init()
{
    m_main = std::make_unique<QWidget>();
    m_main->setObjectName(QStringLiteral("mainWindow"));
    m_main->setGeometry(0, 0, 1000, 700);
    WindowFront::setMainWindow(m_main.get());
    m_main->showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(m_main.get(), kEventWaitMs));
    // The offscreen platform activates every window it shows: start from the main window.
    QVERIFY(activate(m_main.get()));
}

void TestWindowFront::cleanup()
{
    for (const QPointer<QWidget> &window : std::as_const(m_opened))
        delete window.data();
    m_opened.clear();
    WindowFront::setMainWindow(nullptr);
    m_main.reset();
}

void TestWindowFront::openedWindowIsInFrontWithTheFocus_data()
{
    QTest::addColumn<Opener>("open");

    QTest::newRow("parentless frame shown") << Opener([](QWidget *, QWidget **) {
        Dialog_Base *frame = newFrame();
        frame->show();
        return frame;
    });
    QTest::newRow("parentless frame shown again behind the main window") << Opener([](QWidget *main, QWidget **) {
        Dialog_Base *frame = newFrame();
        frame->show();
        if (!activate(main))
            return static_cast<QWidget *>(nullptr);
        frame->show(); // open already: a second double-click must bring it back
        return static_cast<QWidget *>(frame);
    });
    QTest::newRow("parentless frame hidden and shown again") << Opener([](QWidget *main, QWidget **) {
        Dialog_Base *frame = newFrame();
        frame->show();
        frame->hide();
        if (!activate(main))
            return static_cast<QWidget *>(nullptr);
        frame->show();
        return static_cast<QWidget *>(frame);
    });
    QTest::newRow("frame over a window of its own keeps it") << Opener([](QWidget *main, QWidget **anchor) {
        auto *owner = new QWidget(main, Qt::Window);
        owner->setGeometry(100, 100, 400, 300);
        owner->show();
        *anchor = owner;
        Dialog_Base *frame = newFrame(owner);
        frame->show();
        return static_cast<QWidget *>(frame);
    });
    QTest::newRow("tool window") << Opener([](QWidget *, QWidget **) {
        auto *tool = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint);
        tool->resize(400, 300);
        WindowFront::show(tool);
        return tool;
    });
}

void TestWindowFront::openedWindowIsInFrontWithTheFocus()
{
    QFETCH(Opener, open);
    QWidget *anchor = m_main.get();
    QWidget *window = open(m_main.get(), &anchor);
    QVERIFY(window);
    m_opened << window;
    QVERIFY(window->isVisible());
    QCOMPARE(transientParentOf(window), anchor->windowHandle());
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), window, kEventWaitMs);
}

void TestWindowFront::modalFrameRunsInFrontAndStillEnds()
{
    Dialog_Base *frame = newFrame();
    m_opened << frame;
    QWindow *transientParent = nullptr;
    bool active = false;
    bool modal = false;
    QTimer::singleShot(0, frame, [&] {
        transientParent = transientParentOf(frame);
        modal = QApplication::activeModalWidget() == frame;
        active = QTest::qWaitFor([frame] { return QApplication::activeWindow() == frame; }, kEventWaitMs);
        frame->closeDialog(ResultDone);
    });
    QCOMPARE(frame->exec(), int(ResultDone));
    QVERIFY(modal);
    QCOMPARE(transientParent, m_main->windowHandle());
    QVERIFY(active);
    QVERIFY(!frame->isVisible());
}

void TestWindowFront::popupsAndTheMainWindowItselfStayAsTheyAre()
{
    auto *popup = new QWidget(nullptr, Qt::ToolTip);
    popup->resize(100, 40);
    m_opened << popup;
    WindowFront::show(popup);
    QVERIFY(popup->isVisible());
    QVERIFY(!transientParentOf(popup));
    QCOMPARE(QApplication::activeWindow(), m_main.get());

    WindowFront::show(m_main.get());
    QVERIFY(!transientParentOf(m_main.get()));

    // Without a main window on screen a frame still opens, only without an anchor.
    m_main->hide();
    Dialog_Base *frame = newFrame();
    m_opened << frame;
    frame->show();
    QVERIFY(frame->isVisible());
    QVERIFY(!transientParentOf(frame));
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), frame, kEventWaitMs);
}

void TestWindowFront::popupComesInFrontAndLeavesTheKeyboard_data()
{
    QTest::addColumn<bool>("typingInOwnWindow");
    QTest::addColumn<PopupShower>("showPopup");

    const PopupShower frameShown([] {
        Dialog_Base *popup = newPopupFrame();
        popup->show();
        return static_cast<QWidget *>(popup);
    });
    const PopupShower frameShownAgain([] {
        Dialog_Base *popup = newPopupFrame();
        popup->show();
        if (!QTest::qWaitForWindowExposed(popup, kEventWaitMs))
            return static_cast<QWidget *>(nullptr);
        popup->show(); // the same channel alarms again
        return static_cast<QWidget *>(popup);
    });
    const PopupShower frameHiddenAndShownAgain([] {
        Dialog_Base *popup = newPopupFrame();
        popup->show();
        if (!QTest::qWaitForWindowExposed(popup, kEventWaitMs))
            return static_cast<QWidget *>(nullptr);
        popup->hide();
        popup->show();
        return static_cast<QWidget *>(popup);
    });
    const PopupShower toolWindow([] {
        auto *popup = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        popup->setAttribute(Qt::WA_ShowWithoutActivating);
        popup->setGeometry(500, 300, 200, 150);
        WindowFront::show(popup);
        return popup;
    });

    QTest::newRow("frame, typing in the main window") << false << frameShown;
    QTest::newRow("frame, typing in a window of the operator") << true << frameShown;
    QTest::newRow("frame shown again while open") << true << frameShownAgain;
    QTest::newRow("frame hidden and shown again") << false << frameHiddenAndShownAgain;
    QTest::newRow("tool window") << true << toolWindow;
}

// Typing into a search field or a PTZ window while an alarm pop-up appears: the keystrokes stay
// in the field, and the next window the operator opens still comes with the focus.
void TestWindowFront::popupComesInFrontAndLeavesTheKeyboard()
{
    QFETCH(bool, typingInOwnWindow);
    QFETCH(PopupShower, showPopup);

    QWidget *typingWindow = m_main.get();
    auto *field = new QLineEdit(m_main.get());
    if (typingInOwnWindow) {
        Dialog_Base *frame = newFrame();
        m_opened << frame;
        field = new QLineEdit(frame->contentWidget());
        frame->show();
        typingWindow = frame;
    }
    field->show();
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), typingWindow, kEventWaitMs);
    field->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(field->hasFocus(), kEventWaitMs);

    QWidget *popup = showPopup();
    QVERIFY(popup);
    m_opened << popup;
    QVERIFY(popup->isVisible());
    QCOMPARE(transientParentOf(popup), m_main->windowHandle());
    // Whatever the window system does with the showing has happened once the pop-up is exposed.
    QVERIFY(QTest::qWaitForWindowExposed(popup, kEventWaitMs));
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), typingWindow, kEventWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(field->hasFocus(), kEventWaitMs);
    QTest::keyClicks(static_cast<QWidget *>(nullptr), QStringLiteral("abcde"));
    QCOMPARE(field->text(), QStringLiteral("abcde"));
    QVERIFY(popup->isVisible());

    Dialog_Base *opened = newFrame();
    m_opened << opened;
    opened->show();
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), opened, kEventWaitMs);
}

QTEST_MAIN(TestWindowFront)
#include "tst_windowfront.moc"
