// The exit question over every arrangement of windows: the main window's close asks once, over
// the window the question names, in words that say the program ends and what stops; Cancel
// leaves every window, page, recording, download and dialog as it was, and Yes ends with
// everything stopped. Live view, remote playback, downloads and local recording are the console's
// own page kinds and hooks, set busy here without devices. While the question is open the other
// windows close as always: an alarm pop-up whose time ran out, a dialog that ends by done().
#include "device/alarm/alarmtestsupport.h"

#include "common/appconfig.h"
#include "common/uitexttable.h"
#include "device/alarmui/zkalarmpopuphost.h"
#include "device/session/zksubsystemhooks.h"
#include "mainwindow/mainwindow_closing.h"
#include "mainwindow/mainwindow_featurepages.h"
#include "mainwindow/mainwindow_menu.h"
#include "mainwindow/mainwindow_savedwindows.h"
#include "mainwindow/widget_tabwidget.h"
#include "mainwindow/window_main.h"
#include "programdir.h"
#include "testpart.h"
#include "testwait.h"
#include "widgets/dialog_base.h"
#include "widgets/widget_confirmbox.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <functional>
#include <QWindow>

#include <memory>

namespace {

constexpr int kRemoteConfigTitle = 611;

// A feature page that plays until it is stopped.
// Calls `onQuestion` once for each exit question that shows, from `poll`'s ticks while it is open.
void onEachNewQuestion(QTimer &poll, std::function<void(Dialog_Base *, Widget_ConfirmBox *)> onQuestion)
{
    QObject::connect(&poll, &QTimer::timeout, &poll, [onQuestion = std::move(onQuestion)] {
        auto *frame = qobject_cast<Dialog_Base *>(QApplication::activeModalWidget());
        auto *box = frame ? qobject_cast<Widget_ConfirmBox *>(frame->contentWidget()) : nullptr;
        if (!box || !frame->isVisible() || frame->property("seen").toBool())
            return;
        frame->setProperty("seen", true);
        onQuestion(frame, box);
    });
}

class BusyPage : public QWidget
{
    Q_OBJECT
public:
    explicit BusyPage(QWidget *parent) : QWidget(parent) {}
    Q_INVOKABLE bool hasOpenedVideo() const { return busy; }
    Q_INVOKABLE bool isPlaying() const { return busy; }
    Q_INVOKABLE void mutexStopAllPreview() { stops << QStringLiteral("live"); busy = false; }
    Q_INVOKABLE void stopAllPlayback() { stops << QStringLiteral("playback"); busy = false; }
    bool busy = false;
    QStringList stops;
};

void registerKinds()
{
    for (const char *name : {"mainview", "playback"}) {
        FeaturePageKind kind;
        kind.objectName = QLatin1String(name);
        kind.create = [](QWidget *parent) { return new BusyPage(parent); };
        FeaturePages::registerKind(kind);
    }
}

// Downloads and local recording as their subsystems report them to the exit.
class RunningHooks : public ZKChainedHooks
{
public:
    int runningDownloads() override { return downloads + next()->runningDownloads(); }
    void stopDownloads() override
    {
        ++downloadStops;
        downloads = 0;
        next()->stopDownloads();
    }
    int runningLocalRecords() override { return records + next()->runningLocalRecords(); }
    int downloads = 0;
    int records = 0;
    int downloadStops = 0;
};

// Every question the console shows while it watches: what it says, which window it belongs to,
// where it stands; each is answered with the button given.
class QuestionWatcher : public QObject
{
public:
    explicit QuestionWatcher(bool yes) : m_yes(yes)
    {
        connect(&m_timer, &QTimer::timeout, this, &QuestionWatcher::look);
        m_timer.start(20);
    }
    struct Seen {
        QString text;
        QWidget *parent = nullptr;
        QRect geometry;
    };
    QList<Seen> seen;

private:
    void look()
    {
        auto *frame = qobject_cast<Dialog_Base *>(QApplication::activeModalWidget());
        auto *box = frame ? qobject_cast<Widget_ConfirmBox *>(frame->contentWidget()) : nullptr;
        if (!box || !frame->isVisible() || m_answered.contains(frame))
            return;
        m_answered << frame;
        seen.append({box->messageLabel()->text(), frame->parentWidget(), frame->geometry()});
        (m_yes ? box->yesButton() : box->cancelButton())->click();
    }
    bool m_yes;
    QTimer m_timer;
    QList<QPointer<Dialog_Base>> m_answered;
};

void clearSavedLayout()
{
    std::unique_ptr<QSettings> settings(SavedWindows::openStatusSettings());
    settings->clear();
    settings->sync();
}

// A saved window showing one page.
WindowStatus windowShowing(bool isMain, QPoint at, int viewType)
{
    WindowStatus window;
    window.isMainWindow = isMain;
    window.windowGeometry = QRect(at, QSize(1024, 768));
    ViewStatus view;
    view.viewType = viewType;
    view.isCurView = true;
    window.views << view;
    return window;
}

// A layout whose live page sits in a window of its own, as a dragged-out one is left at exit.
void saveLiveInItsOwnWindow()
{
    std::unique_ptr<QSettings> settings(SavedWindows::openStatusSettings());
    SavedWindows::saveWindowStatus(*settings, {windowShowing(true, {20, 20}, FeaturePages::ControlPanel),
                                               windowShowing(false, {300, 120}, FeaturePages::MainView)});
}

BusyPage *pageOf(const QString &kind, const QList<QWidget *> &pages)
{
    for (QWidget *page : pages)
        if (page && page->objectName() == kind)
            return qobject_cast<BusyPage *>(page);
    return nullptr;
}

// Takes a page out of the main window's tabs into a window of its own, as a drag does.
QPointer<Window_Base> dragOut(Window_Main &window, QWidget *page, const QString &title, QPoint at)
{
    window.tabWidget()->removeTab(window.tabBar()->indexOfPage(page), false);
    return Window_Base::openInNewWindow(page, QIcon(), title, at);
}

// Shows the main window with a busy live page where `live` says: in the main window, dragged
// out, or in its own window restored from the saved layout (saveLiveInItsOwnWindow first). The
// window that holds the page; null when the page is missing.
QPointer<Window_Base> showWithBusyLive(Window_Main &window, const QString &live)
{
    window.setGeometry(20, 20, 1024, 768);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window, kEventWaitMs))
        return nullptr;
    const bool restored = live == QLatin1String("restored dragged out");
    if (!restored)
        window.mainMenu()->action(MainWindowMenu::LiveView)->trigger();
    BusyPage *livePage = pageOf(QStringLiteral("mainview"), window.pageList());
    if (!livePage)
        return nullptr;
    livePage->busy = true;
    QPointer<Window_Base> liveWindow = &window;
    if (live == QLatin1String("dragged out")) {
        liveWindow = dragOut(window, livePage, QStringLiteral("Live View"), QPoint(400, 200));
    } else if (restored) {
        liveWindow = qobject_cast<Window_Base *>(livePage->window());
        if (liveWindow && !liveWindow->isSecondary())
            return nullptr;
    }
    if (!liveWindow || !QTest::qWaitForWindowExposed(liveWindow, kEventWaitMs))
        return nullptr;
    return liveWindow;
}

// A row's windows: the main window with its busy live page, the window that holds that page, and
// the remote playback's page and window where the row has them. Gone with it: the main window,
// then every window of its own.
struct Arranged {
    std::unique_ptr<Window_Main> window;
    QPointer<Window_Base> liveWindow;
    QPointer<BusyPage> livePage;
    QPointer<BusyPage> playbackPage;
    QPointer<Window_Base> playbackWindow;
    ~Arranged()
    {
        window.reset();
        for (Window_Base *other : Window_Base::windows())
            if (other->isSecondary())
                delete other;
    }
};

// The row's case without its answer: a Cancel row and the Yes row after it share it.
QString caseOfRow()
{
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    QString rowCase = QString::fromLatin1(QTest::currentTestFunction()) + QLatin1Char('/') + tag;
    for (const QLatin1String answer : {QLatin1String(", cancel"), QLatin1String(", yes")})
        if (tag.endsWith(answer))
            rowCase.chop(answer.size());
    return rowCase;
}
} // namespace

class TestExitQuestion : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void exitAsksOnceOverTheNamedWindow_data();
    void exitAsksOnceOverTheNamedWindow();
    void secondCloseWhileAskingAsksNoSecondQuestion();
    void anotherCloseWhileAskingTouchesNothing_data();
    void anotherCloseWhileAskingTouchesNothing();
    void questionEndedWithoutAnAnswerStopsNothing_data();
    void questionEndedWithoutAnAnswerStopsNothing();
    void alarmPopupTimesOutWhileAsking();
    void dialogEndsByDoneWhileAsking_data();
    void dialogEndsByDoneWhileAsking();

private:
    enum class Playback { None, InMainWindow, OwnWindow };
    void arrange(std::unique_ptr<Arranged> &arranged, const QString &live, Playback playback);
    void keep(std::unique_ptr<Arranged> arranged);

    RunningHooks m_hooks;
    // The windows a Cancel row left as they were (it checks that they are), for the Yes row of the
    // same case after it: building and showing a main window is most of a row's time, and
    // under load that time is what the row takes.
    std::unique_ptr<Arranged> m_kept;
    QString m_keptFor;
    QElapsedTimer m_rowTime;
    bool m_rowReused = false;
};

// A row's windows, built once for its case: those its Cancel row left (init() let go of any
// kept for another case), else new ones. The main window with its busy live page where `live`
// says, and the remote playback's busy page in it or in a window of its own.
void TestExitQuestion::arrange(std::unique_ptr<Arranged> &arranged, const QString &live, Playback playback)
{
    m_rowReused = bool(m_kept);
    arranged = std::move(m_kept);
    if (arranged)
        return;
    arranged = std::make_unique<Arranged>();
    if (live == QLatin1String("restored dragged out"))
        saveLiveInItsOwnWindow();
    arranged->window = std::make_unique<Window_Main>();
    Window_Main &window = *arranged->window;
    arranged->liveWindow = showWithBusyLive(window, live);
    QVERIFY(arranged->liveWindow);
    arranged->livePage = pageOf(QStringLiteral("mainview"), window.pageList());
    if (playback == Playback::None)
        return;
    window.mainMenu()->action(MainWindowMenu::RemotePlayback)->trigger();
    arranged->playbackPage = pageOf(QStringLiteral("playback"), window.pageList());
    QVERIFY(arranged->playbackPage);
    arranged->playbackPage->busy = true;
    if (playback == Playback::OwnWindow) {
        arranged->playbackWindow =
            dragOut(window, arranged->playbackPage, QStringLiteral("Remote Playback"), QPoint(200, 300));
        QVERIFY(arranged->playbackWindow && QTest::qWaitForWindowExposed(arranged->playbackWindow, kEventWaitMs));
    }
}

void TestExitQuestion::keep(std::unique_ptr<Arranged> arranged)
{
    m_kept = std::move(arranged);
    m_keptFor = caseOfRow();
}

void TestExitQuestion::initTestCase()
{
    loadUiTextTable(orvadexProgramDir() + QStringLiteral("/Language/ENU.xml"));
    QVERIFY(AppConfig::instance());
    AppConfig::instance()->autoLive.setValue(false);
    m_hooks.install();
}

void TestExitQuestion::init()
{
    // CTest runs this test in parts side by side (every row builds and shows a main window, which
    // takes a sanitized build on a loaded machine long): the cases of the two large tables are
    // shared out, both answers of a case to the same part; the other functions run in the first.
    // Kept for another case: gone before the page kinds it was built with are.
    if (m_kept && m_keptFor != caseOfRow())
        m_kept.reset();
    m_rowTime.invalidate();
    const QByteArray function = QTest::currentTestFunction();
    if (testPart().first != 0 && function != "exitAsksOnceOverTheNamedWindow"
        && function != "anotherCloseWhileAskingTouchesNothing")
        QSKIP("run by the first part");
    m_rowReused = false;
    m_rowTime.start();
    FeaturePages::clear();
    registerKinds();
    clearSavedLayout();
    Window_Main::setExitQuestionHandler({});
    m_hooks.downloads = m_hooks.records = m_hooks.downloadStops = 0;
}

void TestExitQuestion::cleanup()
{
    if (m_rowTime.isValid())
        qInfo("row took %lld ms%s", qint64(m_rowTime.elapsed()),
              m_rowReused ? ", on the windows its Cancel row left" : "");
    if (QTest::currentTestFailed())
        m_kept.reset();
    if (m_kept)
        return;
    FeaturePages::clear();
    for (Window_Base *window : Window_Base::windows())
        if (window->isSecondary())
            delete window;
}

void TestExitQuestion::cleanupTestCase()
{
    m_kept.reset();
}

void TestExitQuestion::exitAsksOnceOverTheNamedWindow_data()
{
    QTest::addColumn<QString>("live");  // where the live page plays
    QTest::addColumn<bool>("recording");
    QTest::addColumn<bool>("playback");
    QTest::addColumn<bool>("download");
    QTest::addColumn<bool>("remoteConfig"); // Remote Configuration open over the live page
    QTest::addColumn<bool>("yes");
    struct Running {
        const char *name;
        bool recording, playback, download, remoteConfig;
    };
    const Running runs[] = {
        {"live only", false, false, false, false},
        {"recording", true, false, false, false},
        {"remote playback", false, true, false, false},
        {"download", false, false, true, false},
        {"remote configuration open", false, false, false, true},
        {"everything", true, true, true, true},
    };
    const TestPart part = testPart();
    int rowCase = 0;
    for (const char *live : {"main window", "dragged out", "restored dragged out"})
        for (const Running &run : runs) {
            if (!part.keeps(rowCase++))
                continue;
            for (const bool yes : {false, true})
                QTest::addRow("%s, %s, %s", live, run.name, yes ? "yes" : "cancel")
                    << QString::fromLatin1(live) << run.recording << run.playback << run.download
                    << run.remoteConfig << yes;
        }
}

void TestExitQuestion::exitAsksOnceOverTheNamedWindow()
{
    QFETCH(QString, live);
    QFETCH(bool, recording);
    QFETCH(bool, playback);
    QFETCH(bool, download);
    QFETCH(bool, remoteConfig);
    QFETCH(bool, yes);

    std::unique_ptr<Arranged> arranged;
    arrange(arranged, live, playback ? Playback::InMainWindow : Playback::None);
    if (QTest::currentTestFailed())
        return;
    Window_Main &window = *arranged->window;
    const QPointer<Window_Base> liveWindow = arranged->liveWindow;
    BusyPage *livePage = arranged->livePage;
    BusyPage *playbackPage = arranged->playbackPage;
    QVERIFY(liveWindow && livePage);
    m_hooks.records = recording ? 78 : 0;
    m_hooks.downloads = download ? 1 : 0;
    // The main window comes to the front, as the operator's click on its close button brings it.
    window.raise();
    window.activateWindow();

    QSignalSpy recordStop(&window, &Window_Main::recordStop);
    QSignalSpy accepted(&window, &Window_Main::exitAccepted);
    QuestionWatcher watcher(yes);
    bool closed = false;
    bool configOpenAfterCancel = false;
    QPointer<QDialog> config;
    if (remoteConfig) {
        // Remote Configuration runs modal over the live page, as the page's tree opens it; the
        // close comes while it runs.
        config = new QDialog(livePage);
        config->setWindowTitle(uiText(kRemoteConfigTitle));
        config->setModal(true);
        config->resize(600, 400);
        QTimer::singleShot(0, config, [&] {
            QTRY_VERIFY_WITH_TIMEOUT(config->isVisible(), kEventWaitMs);
            closed = window.close();
            configOpenAfterCancel = config && config->isVisible();
            if (!closed && config)
                config->reject();
        });
        config->exec();
    } else {
        closed = window.close();
    }
    // Gone with the row, as with its window: the Yes row after a Cancel opens its own.
    const auto dropConfig = qScopeGuard([&config] { delete config; });

    // One question, over the window it names, in words that say what ends.
    QCOMPARE(watcher.seen.size(), 1);
    const QuestionWatcher::Seen asked = watcher.seen.constFirst();
    QWidget *named = remoteConfig ? static_cast<QWidget *>(config ? config.data() : nullptr) : liveWindow.data();
    if (remoteConfig && !config)
        named = nullptr; // gone with the agreed exit: it was the question's parent
    if (named) {
        QCOMPARE(asked.parent, named);
        QVERIFY2(named->frameGeometry().contains(asked.geometry.center()),
                 qPrintable(QStringLiteral("question at %1,%2 outside its window")
                                .arg(asked.geometry.center().x()).arg(asked.geometry.center().y())));
    }
    QStringList lines{uiText(MainWindowClosing::kProgramEnds)};
    if (remoteConfig)
        lines << uiText(MainWindowClosing::kDialogCloses).arg(uiText(kRemoteConfigTitle));
    lines << uiText(MainWindowClosing::kLiveStops);
    if (recording)
        lines << uiText(MainWindowClosing::kLocalRecordingStops);
    if (playback)
        lines << uiText(MainWindowClosing::kPlaybackStops);
    if (download)
        lines << uiText(MainWindowClosing::kDownloadsStop);
    QCOMPARE(asked.text, lines.join(QLatin1Char('\n')));

    QCOMPARE(closed, yes);
    if (!yes) {
        // Cancel: every window, page, recording, download and dialog as it was.
        QVERIFY(window.isVisible());
        QVERIFY(liveWindow && liveWindow->isVisible());
        QVERIFY(livePage->busy);
        QVERIFY(livePage->stops.isEmpty());
        if (playbackPage)
            QVERIFY(playbackPage->stops.isEmpty());
        QCOMPARE(m_hooks.downloadStops, 0);
        QCOMPARE(recordStop.count(), 0);
        QCOMPARE(accepted.count(), 0);
        QCOMPARE(configOpenAfterCancel, remoteConfig);
        keep(std::move(arranged));
        return;
    }
    // Yes: everything stopped, every window gone, the process told to end.
    QCOMPARE(livePage->stops, QStringList{QStringLiteral("live")});
    if (playbackPage)
        QCOMPARE(playbackPage->stops, QStringList{QStringLiteral("playback")});
    QCOMPARE(m_hooks.downloadStops, 1);
    QCOMPARE(recordStop.count(), 1);
    QCOMPARE(accepted.count(), 1);
    if (config)
        QVERIFY(!config->isVisible());
    for (Window_Base *w : Window_Base::windows())
        QVERIFY(!w->isVisible());
}

// The operator clicks the close button again while the question is up (the system delivers the
// click: the question blocks the window): still one question.
void TestExitQuestion::secondCloseWhileAskingAsksNoSecondQuestion()
{
    Window_Main window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, kEventWaitMs));
    int questions = 0;
    QSignalSpy accepted(&window, &Window_Main::exitAccepted);
    QTimer poll;
    onEachNewQuestion(poll, [&](Dialog_Base *frame, Widget_ConfirmBox *box) {
        ++questions;
        window.close();
        box->cancelButton()->click();
    });
    poll.start(20);
    QVERIFY(!window.close());
    QCOMPARE(questions, 1);
    QCOMPARE(accepted.count(), 0);
    QVERIFY(window.isVisible());
}

void TestExitQuestion::anotherCloseWhileAskingTouchesNothing_data()
{
    QTest::addColumn<QString>("live");     // where the live page plays
    QTest::addColumn<bool>("remoteConfig"); // Remote Configuration open over the live page
    QTest::addColumn<bool>("firstBySystem"); // the exit asked by the window system, not the button
    QTest::addColumn<QString>("target");   // the window closed while the question is open
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("yes");
    // The window system's close as Qt delivers it to the native window (the window manager's
    // close request, a task bar's Close), the native window's own close (what the console does
    // with a close request that reaches it while the question blocks it), and the widget's.
    const char *hows[] = {"window system", "QWindow::close", "QWidget::close"};
    const TestPart part = testPart();
    int rowCase = 0;
    for (const char *live : {"main window", "dragged out", "restored dragged out"})
        for (const bool remoteConfig : {false, true})
            for (const char *target : {"main window", "live window", "playback window"}) {
                if (qstrcmp(live, "main window") == 0 && qstrcmp(target, "live window") == 0)
                    continue;
                for (const bool firstBySystem : {false, true})
                    for (const char *how : hows) {
                        if (!part.keeps(rowCase++))
                            continue;
                        for (const bool yes : {false, true})
                            QTest::addRow("%s%s, exit by %s, %s closed by %s, %s", live,
                                          remoteConfig ? ", remote configuration" : "",
                                          firstBySystem ? "the window system" : "the button", target, how,
                                          yes ? "yes" : "cancel")
                                << QString::fromLatin1(live) << remoteConfig << firstBySystem
                                << QString::fromLatin1(target) << QString::fromLatin1(how) << yes;
                    }
            }
}

// While the exit question is open, a close of the main window or of a window that holds a page
// the question names (the dragged-out live view, the dragged-out remote playback that plays), by
// the window system or by the program, ends nothing and takes no window away: Qt takes a second
// close of the main window (whose close is still running) as done, and would destroy its native
// window and end the program; the dragged-out window would go with its page. Only the answer
// counts.
void TestExitQuestion::anotherCloseWhileAskingTouchesNothing()
{
    QFETCH(QString, live);
    QFETCH(bool, remoteConfig);
    QFETCH(bool, firstBySystem);
    QFETCH(QString, target);
    QFETCH(QString, how);
    QFETCH(bool, yes);

    // Remote playback plays in a window of its own beside the live page.
    std::unique_ptr<Arranged> arranged;
    arrange(arranged, live, Playback::OwnWindow);
    if (QTest::currentTestFailed())
        return;
    Window_Main &window = *arranged->window;
    const QPointer<Window_Base> liveWindow = arranged->liveWindow;
    BusyPage *livePage = arranged->livePage;
    BusyPage *playbackPage = arranged->playbackPage;
    const QPointer<Window_Base> playbackWindow = arranged->playbackWindow;
    QVERIFY(liveWindow && livePage && playbackPage && playbackWindow);
    m_hooks.records = 78;
    QWidget *closed = target == QLatin1String("main window")   ? static_cast<QWidget *>(&window)
                      : target == QLatin1String("live window") ? static_cast<QWidget *>(liveWindow.data())
                                                               : static_cast<QWidget *>(playbackWindow.data());
    QPointer<QWindow> native = closed->windowHandle();
    QVERIFY(native);

    QSignalSpy lastWindowClosed(qApp, &QGuiApplication::lastWindowClosed);
    QSignalSpy recordStop(&window, &Window_Main::recordStop);
    QSignalSpy accepted(&window, &Window_Main::exitAccepted);
    int questions = 0;
    bool untouched = false;
    QString whatChanged;
    QTimer poll;
    onEachNewQuestion(poll, [&](Dialog_Base *frame, Widget_ConfirmBox *box) {
        if (++questions > 1) {
            box->cancelButton()->click(); // a question of its own: the fault, told below
            return;
        }
        // Twice: the first close must leave nothing that lets the second through.
        for (int i = 0; i < 2; ++i) {
            if (how == QLatin1String("window system")) {
                QCloseEvent close;
                QCoreApplication::sendEvent(native, &close);
            } else if (how == QLatin1String("QWindow::close")) {
                if (native)
                    native->close();
            } else {
                closed->close();
            }
            QCoreApplication::processEvents();
        }
        QStringList changes;
        if (!frame->isVisible())
            changes << QStringLiteral("the question went");
        if (!window.isVisible() || !window.windowHandle() || !window.windowHandle()->handle())
            changes << QStringLiteral("the main window went");
        if (!liveWindow || !liveWindow->isVisible() || !liveWindow->windowHandle()
            || !liveWindow->windowHandle()->handle())
            changes << QStringLiteral("the live window went");
        if (!livePage->busy || !livePage->stops.isEmpty())
            changes << QStringLiteral("the live page stopped");
        if (!playbackWindow || !playbackWindow->isVisible() || !playbackWindow->windowHandle()
            || !playbackWindow->windowHandle()->handle())
            changes << QStringLiteral("the playback window went");
        if (!playbackPage->busy || !playbackPage->stops.isEmpty())
            changes << QStringLiteral("the playback stopped");
        if (recordStop.count() || accepted.count() || lastWindowClosed.count())
            changes << QStringLiteral("the program began to end");
        whatChanged = changes.join(QStringLiteral(", "));
        untouched = changes.isEmpty();
        (yes ? box->yesButton() : box->cancelButton())->click();
    });
    poll.start(20);

    // The button's close is the native window's own close: Qt lets no second one of that window
    // through meanwhile. The window system's comes to the native window as an event.
    const auto exit = [&] {
        if (!firstBySystem)
            return window.close();
        QCloseEvent close;
        QCoreApplication::sendEvent(window.windowHandle(), &close);
        return close.isAccepted();
    };
    bool closedByExit = false;
    QPointer<QDialog> config;
    if (remoteConfig) {
        config = new QDialog(livePage);
        config->setWindowTitle(uiText(kRemoteConfigTitle));
        config->setModal(true);
        config->resize(600, 400);
        QTimer::singleShot(0, config, [&] {
            QTRY_VERIFY_WITH_TIMEOUT(config->isVisible(), kEventWaitMs);
            closedByExit = exit();
            if (!closedByExit && config)
                config->reject();
        });
        config->exec();
    } else {
        closedByExit = exit();
    }
    poll.stop();
    const auto dropConfig = qScopeGuard([&config] { delete config; });

    QCOMPARE(questions, 1);
    QVERIFY2(untouched, qPrintable(whatChanged));
    QCOMPARE(closedByExit, yes);
    QCOMPARE(lastWindowClosed.count(), 0);
    if (!yes) {
        QVERIFY(window.isVisible());
        QVERIFY(window.windowHandle() && window.windowHandle()->handle());
        QVERIFY(liveWindow && liveWindow->isVisible());
        QVERIFY(livePage->busy);
        QVERIFY(playbackWindow && playbackWindow->isVisible());
        QVERIFY(playbackPage->busy);
        QCOMPARE(recordStop.count(), 0);
        QCOMPARE(accepted.count(), 0);
        keep(std::move(arranged));
        return;
    }
    QCOMPARE(livePage->stops, QStringList{QStringLiteral("live")});
    QCOMPARE(playbackPage->stops, QStringList{QStringLiteral("playback")});
    QCOMPARE(recordStop.count(), 1);
    QCOMPARE(accepted.count(), 1);
}

void TestExitQuestion::questionEndedWithoutAnAnswerStopsNothing_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("the question hidden") << QStringLiteral("hide");
    QTest::newRow("the question closed by the system") << QStringLiteral("close");
}

// The question stands over the dragged-out live window; it goes without Yes or Cancel being
// pressed. Nothing was agreed to: the program goes on with everything running.
void TestExitQuestion::questionEndedWithoutAnAnswerStopsNothing()
{
    QFETCH(QString, how);
    Window_Main window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, kEventWaitMs));
    window.mainMenu()->action(MainWindowMenu::LiveView)->trigger();
    BusyPage *livePage = pageOf(QStringLiteral("mainview"), window.pageList());
    QVERIFY(livePage);
    livePage->busy = true;
    window.tabWidget()->removeTab(window.tabBar()->indexOfPage(livePage), false);
    Window_Base::openInNewWindow(livePage, QIcon(), QStringLiteral("Live View"), QPoint(300, 200));
    m_hooks.records = 78;
    QSignalSpy accepted(&window, &Window_Main::exitAccepted);
    QSignalSpy recordStop(&window, &Window_Main::recordStop);
    int questions = 0;
    QTimer poll;
    onEachNewQuestion(poll, [&](Dialog_Base *frame, Widget_ConfirmBox *box) {
        ++questions;
        if (how == QLatin1String("hide"))
            frame->hide();
        else
            frame->close();
    });
    poll.start(20);
    QVERIFY(!window.close());
    QCOMPARE(questions, 1);
    QCOMPARE(accepted.count(), 0);
    QCOMPARE(recordStop.count(), 0);
    QVERIFY(livePage->stops.isEmpty());
    QVERIFY(window.isVisible());
}

// An alarm pop-up of the real alarm list whose time runs out while the exit question is open
// closes, and stops showing its channel: nothing of it goes around the question. After Cancel the
// channel's next alarm opens exactly one pop-up, not a second one beside a window the list forgot.
void TestExitQuestion::alarmPopupTimesOutWhileAsking()
{
    constexpr int kHourMs = 3600000;
    // The fixture's hooks stand in for this test's meanwhile.
    m_hooks.uninstall();
    const auto reinstall = qScopeGuard([this] { m_hooks.install(); });
    AlarmFixture f;
    f.addDevice(QStringLiteral("Door"), 4);
    ZKAlarmConfigModelMng *strategies = ZKAlarmConfigModelMng::instance();
    ZKAlarmConfigStrategy *strategy = strategies->addStrategy(QStringLiteral("Hall"));
    QVERIFY(strategy);
    ZKGroupChannel *channel = f.channel(0);
    QVERIFY(channel);
    channel->alarmStrategyID = strategy->ID;
    for (ZKAlarmConfig *config : strategies->configsOfChannel(channel)) {
        config->TriggerPopup = config->AlarmType == AlarmMotion;
        config->TriggerPopupTime = 1; // an hour: its time runs out when the test says so
    }
    const int minuteMs = Model_Alarms::minuteMs();
    Model_Alarms::setMinuteMs(kHourMs);
    const auto minute = qScopeGuard([minuteMs] { Model_Alarms::setMinuteMs(minuteMs); });
    Model_Alarms alarms;
    auto media = std::make_shared<RecordingMedia::Shared>();
    media->clock.start();
    alarms.setMedia(new RecordingMedia(media));
    const auto stop = qScopeGuard([&alarms] { alarms.stopAllAlarmActions(); });
    Window_Main window;
    window.setGeometry(20, 20, 1024, 768);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, kEventWaitMs));
    alarms.setMainWindow(&window);
    ZKAlarmPopupWindowHost::install(&alarms);

    const auto alarm = [&] { alarms.addAlarm(f.groupDevice(), channelBlock(0, 1), AlarmMotion); };
    alarm();
    const ALARM_PROCESS_S *entry = alarms.actionOf(channel);
    QVERIFY(entry && entry->popup && entry->popupTimer);
    const QPointer<QWidget> popup = qobject_cast<QWidget *>(entry->popup.data());
    QVERIFY(popup && QTest::qWaitForWindowExposed(popup, kEventWaitMs));
    const QString title = popup->windowTitle();
    const auto shownPopups = [&title] {
        int n = 0;
        for (QWidget *w : QApplication::topLevelWidgets())
            n += w->isVisible() && w->windowTitle() == title ? 1 : 0;
        return n;
    };

    int questions = 0;
    bool popupWent = false;
    QStringList changes;
    QTimer poll;
    onEachNewQuestion(poll, [&](Dialog_Base *frame, Widget_ConfirmBox *box) {
        ++questions;
        entry->popupTimer->start(0);
        popupWent = QTest::qWaitFor([&] { return !popup || !popup->isVisible(); }, kEventWaitMs);
        if (!frame->isVisible())
            changes << QStringLiteral("the question went");
        if (!window.isVisible())
            changes << QStringLiteral("the main window went");
        box->cancelButton()->click();
    });
    poll.start(20);
    QVERIFY(!window.close());
    poll.stop();

    QCOMPARE(questions, 1);
    QVERIFY2(popupWent, "the pop-up outlived its time while the question was open");
    QVERIFY2(changes.isEmpty(), qPrintable(changes.join(QStringLiteral(", "))));
    QTRY_VERIFY_WITH_TIMEOUT(!popup, kEventWaitMs);
    QVERIFY(!entry->popup);
    QCOMPARE(alarms.openPopups(), 0);
    QCOMPARE(shownPopups(), 0);

    alarm();
    QVERIFY(entry->popup);
    QCOMPARE(alarms.openPopups(), 1);
    QCOMPARE(shownPopups(), 1);
}

void TestExitQuestion::dialogEndsByDoneWhileAsking_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::newRow("a modeless dialog") << QStringLiteral("modeless");
    QTest::newRow("a modeless dialog that deletes itself") << QStringLiteral("deletes itself");
    QTest::newRow("the modal dialog the question stands over") << QStringLiteral("under the question");
}

// A dialog that ends by done() while the exit question is open (its work finished, its time ran
// out) ends: hidden, its result given, its exec() back once the question is answered. The main
// window and the dragged-out live window stand meanwhile.
void TestExitQuestion::dialogEndsByDoneWhileAsking()
{
    QFETCH(QString, dialog);
    Window_Main window;
    const QPointer<Window_Base> liveWindow = showWithBusyLive(window, QStringLiteral("dragged out"));
    QVERIFY(liveWindow);
    BusyPage *livePage = pageOf(QStringLiteral("mainview"), window.pageList());
    const bool modal = dialog == QLatin1String("under the question");
    QPointer<QDialog> ending = new QDialog(modal ? static_cast<QWidget *>(livePage) : &window);
    ending->setWindowTitle(uiText(kRemoteConfigTitle));
    ending->resize(600, 400);
    if (dialog == QLatin1String("deletes itself"))
        ending->setAttribute(Qt::WA_DeleteOnClose);
    int finished = -1;
    connect(ending, &QDialog::finished, ending, [&finished](int result) { finished = result; });

    int questions = 0;
    bool ended = false;
    QStringList changes;
    QTimer poll;
    onEachNewQuestion(poll, [&](Dialog_Base *frame, Widget_ConfirmBox *box) {
        ++questions;
        if (ending)
            ending->done(QDialog::Accepted);
        ended = QTest::qWaitFor([&] { return !ending || !ending->isVisible(); }, kEventWaitMs);
        if (!frame->isVisible())
            changes << QStringLiteral("the question went");
        if (!window.isVisible())
            changes << QStringLiteral("the main window went");
        if (!liveWindow || !liveWindow->isVisible())
            changes << QStringLiteral("the live window went");
        if (!livePage->busy || !livePage->stops.isEmpty())
            changes << QStringLiteral("the live page stopped");
        box->cancelButton()->click();
    });
    poll.start(20);

    bool closed = true;
    int execResult = -1;
    if (modal) {
        ending->setModal(true);
        QTimer::singleShot(0, ending, [&] {
            QTRY_VERIFY_WITH_TIMEOUT(ending->isVisible(), kEventWaitMs);
            closed = window.close();
            // Had done() not ended it, exec() would wait for good.
            if (ending && ending->isVisible())
                ending->reject();
        });
        execResult = ending->exec();
    } else {
        ending->show();
        QVERIFY(QTest::qWaitForWindowExposed(ending, kEventWaitMs));
        closed = window.close();
    }
    poll.stop();

    QCOMPARE(questions, 1);
    QVERIFY2(ended, "the dialog's done() did not end it while the question was open");
    QVERIFY2(changes.isEmpty(), qPrintable(changes.join(QStringLiteral(", "))));
    QCOMPARE(finished, int(QDialog::Accepted));
    QVERIFY(!closed);
    if (modal)
        QCOMPARE(execResult, int(QDialog::Accepted));
    if (dialog == QLatin1String("deletes itself"))
        QTRY_VERIFY_WITH_TIMEOUT(!ending, kEventWaitMs);
    QVERIFY(window.isVisible());
    QVERIFY(liveWindow && liveWindow->isVisible());
}

QTEST_MAIN(TestExitQuestion)
#include "tst_exitquestion.moc"
