// The live page across a restart, end to end against the device emulator: a main window whose
// live page plays four channels is closed (which writes the window layout), a new main window
// is built from that layout, and the same four channels play again in the same panes.
#include "livetestsupport.h"
#include "net/zknet.h"
#include "testwait.h"

#include "device/session/sessiontestsupport.h"

#include "common/appconfig.h"
#include "common/model_servicelocator.h"
#include "db/zkdevicesmodel.h"
#include "db/zkgroup.h"
#include "db/zkgroupsmodel.h"
#include "db/zkuser.h"
#include "device/sdk/qzkadapter.h"
#include "emulator.h"
#include "liveview/liveviewpages.h"
#include "liveview/mainviewtree.h"
#include "liveview/previewvideo.h"
#include "liveview/previewvideoframe.h"
#include "liveview/widget_mainview.h"
#include "liveview/zkvideoscreen.h"
#include "mainwindow/mainwindow_featurepages.h"
#include "mainwindow/mainwindow_menu.h"
#include "mainwindow/mainwindow_savedwindows.h"
#include "mainwindow/widget_tabwidget.h"
#include "mainwindow/window_main.h"

#include <QAction>
#include <QDir>
#include <QSettings>
#include <QStackedWidget>
#include <QtTest>

using orvadex::emu::Emulator;

namespace {

constexpr int kDevices = 2;
constexpr int kChannels = 4;


// Counts the panes that are showing something now. An empty pane has no channel, so the && ends
// there and its picture is not looked at. A pane with a channel but no picture yet counts 0, so
// callers poll this until the number is reached.
int panesWithPicture(ZKVideoScreen *grid)
{
    int n = 0;
    for (PreviewVideoFrame *pane : grid->panes())
        n += pane->channel() && hasPicture(pane->previewVideo()->videoScreen()->picture()) ? 1 : 0;
    return n;
}

// Returns the first page of the window that is a live page, or null when there is none; callers
// check the result before they use it.
Widget_MainView *livePageOf(Window_Main &window)
{
    QList<QWidget *> pages;
    window.tabWidget()->pages(pages);
    for (QWidget *page : pages)
        if (auto *live = qobject_cast<Widget_MainView *>(page))
            return live;
    return nullptr;
}

// Every tab of the window, in the bar's order and then the hidden-pages menu's.
QStringList tabOrder(Window_Base &window)
{
    QList<QWidget *> pages;
    window.tabWidget()->pages(pages);
    // A QMap hands out its values by ascending key, so entering each page under its tab index
    // sorts the names into tab order, whatever order pages() returned. Two pages under one index
    // would leave one name, which the size check in the caller would show.
    QMap<int, QString> byIndex;
    for (QWidget *page : pages)
        byIndex.insert(window.tabWidget()->indexOf(page), page->objectName());
    return byIndex.values();
}

// The channel ID of each pane in pane order, with 0 for an empty pane. The zeros keep the
// positions, so two lists are equal when the same channels sit in the same panes, not merely when
// the same channels are open.
QList<qint64> paneChannels(ZKVideoScreen *grid)
{
    QList<qint64> ids;
    for (PreviewVideoFrame *pane : grid->panes())
        ids << (pane->channel() ? pane->channel()->ID : 0);
    return ids;
}

} // namespace

// Both tests share one emulator, one database and one set of models, built once in initTestCase. A
// restart is therefore played by destroying one Window_Main and building another, while device and
// channel records live on. What passes from the first window to the second is the saved layout,
// which each test must start without.
class TestMainViewRestart : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void fourPlayingChannelsComeBackAfterARestart();
    void panesAndTabsKeepTheirPlacesWhicheverDeviceAnswersFirst();

private:
    bool allOnline() const;
    QString statesText() const;

    // Declared in the order they are built. Destruction runs backwards, so the models go before
    // the database and the emulator goes last, as in cleanupTestCase.
    std::unique_ptr<Emulator> m_emu;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<Model_ServiceLocator> m_locator;
};

void TestMainViewRestart::initTestCase()
{
    qputenv("ORVADEX_SILENT_AUDIO", "1");
    loadLiveTexts();
    QCOMPARE(QZKAdapterPreInit(), 0);
    QCOMPARE(QZKAdapterInit(0, 1), 0);
    // A stream request waits for the emulator to make the channel's first pictures: a loaded
    // machine's time, not the usual five seconds (a session takes it at its login).
    ZKNetSetTimeout(kEventWaitMs);
    orvadex::emu::Options options;
    options.devices = kDevices;
    m_emu = std::make_unique<Emulator>(options);
    // Both devices get the same spec apart from the name: four analog channels and no zero
    // channel, so the pane and channel counts in the tests are exact. The specs are set before
    // start(), and the ports are asked for after it.
    for (int d = 0; d < kDevices; ++d) {
        orvadex::emu::DeviceSpec spec = Emulator::demoSpec(0);
        spec.name = "restart-" + QByteArray::number(d);
        spec.channels = spec.analogChannels = kChannels;
        spec.zeroChannel = false;
        m_emu->setSpec(d, spec);
    }
    QString error;
    QVERIFY2(m_emu->start(&error), qPrintable(error));

    m_db = std::make_unique<TestDatabase>();
    m_locator = startModelsAsSuperUser();
    ZKGroupsModel *groups = Model_ServiceLocator::groupsModel();
    ZKGroup *group = groups->addGroup(QStringLiteral("Gate"));
    for (int d = 0; d < kDevices; ++d) {
        auto *device = new ZKDevice;
        device->Name = QStringLiteral("Camera %1").arg(d + 1);
        device->Address = QStringLiteral("127.0.0.1");
        device->Port = m_emu->port(d);
        device->User = QStringLiteral("admin");
        device->Password = QStringLiteral("admin123");
        device->ChannelNum = kChannels;
        // The record states its four channels before this function has started any login, and the
        // size check after the loop expects the group to have a row for each of them already.
        device->devInfo.setByte(ZKDevInfoRecord::kAnalogChannels, kChannels);
        QCOMPARE(Model_ServiceLocator::devicesModel()->addDevice(device), 0);
        groups->addDeviceToGroup(device, groups->indexOfGroup(group));
    }
    QCOMPARE(group->devices().size(), kDevices);
    QCOMPARE(group->devices().at(1)->channels().size(), kChannels);
    // A layout left by an earlier run would put pages and panes into the first window, so the
    // stored one is emptied and written out before any window is built.
    std::unique_ptr<QSettings> layout(SavedWindows::openStatusSettings());
    layout->clear();
    layout->sync();
    AppConfig::instance()->liveViewStatus.setValue(true);
    AppConfig::instance()->autoLive.setValue(false);
    registerLiveViewPages();
    // Answers the question asked on closing without a dialog. The tests rely on 0 letting
    // window.close() succeed; a dialog would wait for a user who is not there.
    Window_Main::setExitQuestionHandler([](int) { return 0; });
}

// The exit handler and the page kinds are static and outlive the test object, so they are taken
// back by hand. Then come the models, the database they use and the emulator. The adapter that
// initTestCase started first is released last.
void TestMainViewRestart::cleanupTestCase()
{
    Window_Main::setExitQuestionHandler({});
    FeaturePages::clear();
    m_locator.reset();
    m_db.reset();
    m_emu.reset();
    QZKAdapterRelease();
}

// True when no channel of any group differs from StateOnline. A streaming channel makes it false
// too, so it is meant for the wait between login and opening panes. With no channels at all it
// would be true at once; the counts checked in initTestCase rule that out.
bool TestMainViewRestart::allOnline() const
{
    for (ZKGroup *g : Model_ServiceLocator::groupsModel()->groups())
        for (ZKGroupDevice *gd : g->devices())
            for (ZKGroupChannel *c : gd->channels())
                if (c->liveState() != ZKGroupChannel::StateOnline)
                    return false;
    return true;
}

// Text for a failed wait: one entry per device with its name, its status and the state numbers of
// its channels separated by blanks, the entries joined by "; ". It shows which device or channel
// held up allOnline().
QString TestMainViewRestart::statesText() const
{
    QStringList out;
    for (ZKGroup *g : Model_ServiceLocator::groupsModel()->groups())
        for (ZKGroupDevice *gd : g->devices()) {
            QStringList states;
            for (ZKGroupChannel *c : gd->channels())
                states << QString::number(c->liveState());
            out << QStringLiteral("%1: status %2, channels %3").arg(gd->Name).arg(gd->deviceStatus()).arg(states.join(QLatin1Char(' ')));
        }
    return out.join(QStringLiteral("; "));
}

void TestMainViewRestart::fourPlayingChannelsComeBackAfterARestart()
{
    ZKDevicesModel *devices = Model_ServiceLocator::devicesModel();
    // The second device is used, so panes that simply filled from the top of the tree would give
    // other channel IDs than the ones compared.
    ZKGroupDevice *second = Model_ServiceLocator::groupsModel()->groups().at(0)->devices().at(1);
    QList<qint64> shownIds;

    {
        // The inner block ends the first window's life before the next one is built. Only shownIds
        // is carried out of it, to be compared after the restart.
        Window_Main window;
        devices->loginAll();
        window.resize(1280, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, kEventWaitMs));
        QVERIFY2(QTest::qWaitFor([&] { return allOnline(); }, kEventWaitMs), qPrintable(statesText()));
        window.mainMenu()->action(MainWindowMenu::LiveView)->trigger();
        Widget_MainView *page = livePageOf(window);
        QVERIFY(page);
        // Every channel of the second device, from its row in the tree.
        page->groupTree()->setCurrentIndex(Model_ServiceLocator::groupsModel()->indexOfGroupDevice(second));
        // Works on the tree's current row, which is why the device row is made current first. With
        // four channels the page is expected to move to layout index 1 and open four panes.
        page->openAllChannel();
        ZKVideoScreen *grid = page->videoScreen();
        QCOMPARE(page->layoutIndex(), 1);
        QCOMPARE(grid->getOpenedVideoCount(), 4);
        QVERIFY2(QTest::qWaitFor([&] { return panesWithPicture(grid) == 4; }, kEventWaitMs),
                 qPrintable(QString::number(panesWithPicture(grid))));
        // The third pane is selected so that the selection can be followed as well: index 2 must
        // be marked in the saved status and be selected again in the new window.
        grid->setSelectedVideo(grid->panes().at(2));
        for (PreviewVideoFrame *pane : grid->panes())
            shownIds << (pane->channel() ? pane->channel()->ID : 0);
        QVERIFY(window.close()); // saves the layout, stops the panes and logs the devices out
    }
    {
        // Reads the stored layout back between the two windows, so a fault in saving is told apart
        // from a fault in restoring. The block also drops this settings object before the new
        // window reads the layout.
        std::unique_ptr<QSettings> layout(SavedWindows::openStatusSettings());
        const QList<WindowStatus> saved = SavedWindows::restoreWindowStatus(*layout);
        QCOMPARE(saved.size(), 1);
        QVariantMap live;
        for (const ViewStatus &view : saved.at(0).views)
            if (view.viewType == FeaturePages::MainView && !view.mainViewStates.isEmpty())
                live = view.mainViewStates.at(0);
        const MainViewStatus status = Widget_MainView::statusFromMap(live);
        QCOMPARE(status.screenIndex, 1);
        QCOMPARE(status.videos.size(), 4);
        QVERIFY(status.videos.at(2).isCurSelected);
    }

    // The next start: the window is built from the layout, then the devices log in.
    Window_Main window;
    devices->loginAll();
    window.resize(1280, 800);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, kEventWaitMs));
    // The LiveView menu action is not triggered this time: the page found below has to come from
    // the restored layout.
    QVERIFY(window.liveViewRestored());
    Widget_MainView *page = livePageOf(window);
    QVERIFY(page);
    ZKVideoScreen *grid = page->videoScreen();
    QCOMPARE(page->layoutIndex(), 1);
    QVERIFY2(QTest::qWaitFor([&] { return panesWithPicture(grid) == 4; }, kEventWaitMs),
             qPrintable(QString::number(panesWithPicture(grid))));
    QList<qint64> restoredIds;
    for (PreviewVideoFrame *pane : grid->panes())
        restoredIds << (pane->channel() ? pane->channel()->ID : 0);
    // Compares position by position, so the same four channels in other panes would fail.
    QCOMPARE(restoredIds, shownIds);
    QCOMPARE(grid->selectedVideo(), grid->panes().at(2));
    for (PreviewVideoFrame *pane : grid->panes())
        QCOMPARE(pane->channel()->liveState(), int(ZKGroupChannel::StateStreaming));

    // The page must be the visible one in the stack before the window is grabbed, and the short
    // wait lets it be laid out and painted. The picture is kept in the gallery folder and is not
    // compared with anything.
    window.tabWidget()->pageStack()->setCurrentWidget(page);
    QTest::qWait(400);
    const QImage shot = window.grab().toImage();
    QDir().mkpath(galleryFolder());
    QVERIFY(shot.save(galleryFolder() + QStringLiteral("/liveview-page.png")));
    QVERIFY(window.close());
}

// A nine-pane page with the first device's channels 1 and 2 in panes 1 and 2 and the second
// device's channel 1 in pane 3 (selected), and ten tabs the operator rearranged, some of them in
// the hidden-pages menu. At the next start the devices log in after the layout came back, the
// last pane's device first.
void TestMainViewRestart::panesAndTabsKeepTheirPlacesWhicheverDeviceAnswersFirst()
{
    // Plain pages for the other tabs.
    const QStringList kinds{QStringLiteral("playback"), QStringLiteral("import"), QStringLiteral("log"),
                            QStringLiteral("account"), QStringLiteral("device"), QStringLiteral("file"),
                            QStringLiteral("localplayback"), QStringLiteral("localrecordschedule")};
    // Each name becomes a page kind whose page is an empty QWidget. The kinds stay registered
    // until after the second window has closed, because that window has to build the same pages
    // again from their names.
    for (const QString &name : kinds) {
        FeaturePageKind kind;
        kind.objectName = name;
        kind.create = [](QWidget *parent) { return new QWidget(parent); };
        QVERIFY(FeaturePages::registerKind(kind));
    }
    ZKDevicesModel *devices = Model_ServiceLocator::devicesModel();
    ZKGroup *group = Model_ServiceLocator::groupsModel()->groups().at(0);
    ZKGroupDevice *first = group->devices().at(0);
    ZKGroupDevice *second = group->devices().at(1);
    // The pointers stay good across both windows because the channels belong to the models, not to
    // a window. Index in this list is pane number: 0 and 1 for the first device, 2 for the second.
    const QList<ZKGroupChannel *> shown{first->channels().at(0), first->channels().at(1), second->channels().at(0)};
    QList<qint64> savedPanes;
    QStringList savedTabs;
    {
        std::unique_ptr<QSettings> layout(SavedWindows::openStatusSettings());
        layout->clear();
        layout->sync();
    }

    {
        Window_Main window;
        devices->loginAll();
        window.resize(1280, 800); // comes back 1024 x 768: fewer tabs fit the bar
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, kEventWaitMs));
        QVERIFY2(QTest::qWaitFor([&] { return allOnline(); }, kEventWaitMs), qPrintable(statesText()));
        window.mainMenu()->action(MainWindowMenu::LiveView)->trigger();
        Widget_MainView *page = livePageOf(window);
        QVERIFY(page);
        // Nine panes for three channels: the empty ones must come back empty, and the pane count
        // cannot be worked out from the number of open channels.
        page->switchScreenLayout(Widget_MainView::layoutIndexForChannels(9));
        ZKVideoScreen *grid = page->videoScreen();
        QCOMPARE(grid->panesPerPage(), 9);
        for (int i = 0; i < shown.size(); ++i)
            grid->showChannelInPane(i, shown.at(i));
        grid->setSelectedVideo(grid->panes().at(2));
        QTRY_COMPARE_WITH_TIMEOUT(panesWithPicture(grid), 3, kEventWaitMs);
        savedPanes = paneChannels(grid);
        for (const QString &name : kinds)
            QVERIFY(window.pageOpener()->openPage(name));
        // Tabs dragged about: the bar's order is no longer the order the pages were opened in.
        window.tabBar()->moveTab(window.tabBar()->count() - 1, 1);
        // With tabs A B C D E the first move gives A E B C D, and this one takes B from position 2
        // to the end: A E C D B.
        window.tabBar()->moveTab(2, window.tabBar()->count() - 1);
        savedTabs = tabOrder(window);
        // Eight plain pages and the live page make nine; the tenth is a page the window has
        // without the test opening it.
        QCOMPARE(savedTabs.size(), 10);
        QVERIFY(window.close());
    }

    Window_Main window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, kEventWaitMs));
    Widget_MainView *page = livePageOf(window);
    QVERIFY(page);
    ZKVideoScreen *grid = page->videoScreen();
    for (ZKGroupChannel *channel : shown)
        QCOMPARE(channel->liveState(), int(ZKGroupChannel::StateOffline)); // logged out by the close
    // The count of 0 means something only once the grid has finished its restore. The panes then
    // wait for their devices, so nothing may be open before a login.
    QTRY_VERIFY_WITH_TIMEOUT(!grid->hasPendingRestore(), kEventWaitMs);
    QCOMPARE(grid->getOpenedVideoCount(), 0);
    // The device of the last pane comes first and opens one pane; the other then adds two, which
    // makes 3. A restore that filled panes in order of arrival would put this channel into pane 0
    // and fail the comparison below.
    second->device()->login();
    QTRY_COMPARE_WITH_TIMEOUT(grid->getOpenedVideoCount(), 1, kEventWaitMs);
    first->device()->login();
    QTRY_COMPARE_WITH_TIMEOUT(grid->getOpenedVideoCount(), 3, kEventWaitMs);
    // Cut to the saved length, so further panes in the new grid do not matter while each saved
    // position does, the zeros of the empty panes included.
    QCOMPARE(paneChannels(grid).mid(0, savedPanes.size()), savedPanes);
    QCOMPARE(grid->selectedVideo(), grid->panes().at(2));
    QCOMPARE(tabOrder(window), savedTabs);
    QTRY_COMPARE_WITH_TIMEOUT(panesWithPicture(grid), 3, kEventWaitMs);
    QVERIFY(window.close());
    for (const QString &name : kinds)
        FeaturePages::unregisterKind(name);
}

QTEST_MAIN(TestMainViewRestart)
#include "tst_mainviewrestart.moc"
