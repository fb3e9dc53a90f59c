// Rights in the running console, end to end against the device emulator: the super user grants
// an operator live view on every channel but one through the user editor; switching to that
// operator through the lock dialog closes the super user's live panes (after the question);
// the operator then cannot open the forbidden channel from the tree, by a drop onto a pane, or
// through a window layout that the super user left with it open.
//
// The test runs on the "minimal" platform: its drags run a real drag loop, so a drop carries
// its source as in the console (the offscreen platform ends every drag at once).
#include "accounttestsupport.h"
#include "net/zknet.h"
#include "lockdriver.h"

#include "account/accountpages.h"
#include "account/widget_account_add.h"
#include "account/widget_account_lock.h"
#include "account/zkrightlistwidget.h"
#include "db/zkcuruserright.h"
#include "common/uitexttable.h"
#include "device/sdk/qzkadapter.h"
#include "device/session/sessiontestsupport.h"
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
#include "playback/widget_playback_grouptree.h"
#include "widgets/dialog_base.h"
#include "widgets/widget_confirmbox.h"
#include "widgets/zkcombobox.h"

#include <QAction>
#include <QDrag>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QSettings>
#include <QTimer>
#include <QtTest>
#include "testwait.h"

using orvadex::emu::Emulator;

namespace {

constexpr int kChannels = 4;
constexpr int kForbidden = 3; // the fourth channel

Widget_MainView *livePageOf(Window_Main &window)
{
    QList<QWidget *> pages;
    window.tabWidget()->pages(pages);
    for (QWidget *page : pages)
        if (auto *live = qobject_cast<Widget_MainView *>(page))
            return live;
    return nullptr;
}

QList<ZKGroupChannel *> shown(Widget_MainView *page)
{
    QList<ZKGroupChannel *> out;
    for (PreviewVideoFrame *pane : page->videoScreen()->panes())
        if (pane->channel())
            out << pane->channel();
    return out;
}

bool streaming(Widget_MainView *page, ZKGroupChannel *channel)
{
    for (PreviewVideoFrame *pane : page->videoScreen()->panes())
        if (pane->channel() == channel)
            return channel->liveState() == ZKGroupChannel::StateStreaming;
    return false;
}

// A double-click opens the channel in the selected pane, else in the first free one.
void doubleClickInTree(Widget_MainView *page, ZKGroupChannel *channel)
{
    page->videoScreen()->setSelectedVideo(nullptr);
    const QModelIndex index = Model_ServiceLocator::groupsModel()->indexOfObject(channel);
    emit page->groupTree()->doubleClicked(index);
}

// Drags the channel from the live page's tree and drops it on the first visible empty pane: a
// real drag from the tree, during which the drop reaches the grid. True when the grid took it.
bool dropOnFreePane(Widget_MainView *page, ZKGroupChannel *channel)
{
    ZKVideoScreen *grid = page->videoScreen();
    grid->setSelectedVideo(nullptr);
    PreviewVideoFrame *target = nullptr;
    for (PreviewVideoFrame *pane : grid->panes())
        if (!target && pane->isVisible() && !pane->channel())
            target = pane;
    if (!target) {
        qWarning("no free pane to drop on");
        return false;
    }
    const QPoint at = target->mapTo(grid, target->rect().center());
    auto *drag = new QDrag(page->groupTree());
    drag->setMimeData(ZKVideoScreen::makeTreeDragData(Model_ServiceLocator::groupsModel()->indexOfObject(channel)));
    bool accepted = false;
    bool delivered = false;
    QTimer::singleShot(0, grid, [&] {
        QDragEnterEvent enter(at, Qt::MoveAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(grid, &enter);
        QDropEvent drop(QPointF(at), Qt::MoveAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(grid, &drop);
        accepted = drop.isAccepted();
        delivered = true;
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(grid, &escape); // ends the drag loop
    });
    drag->exec(Qt::MoveAction);
    if (!delivered)
        qWarning("the drop was not delivered inside a drag");
    return delivered && accepted;
}

} // namespace

class TestAccountRightsLive : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void superUserGrantsLiveViewOnAllButOneChannel();
    void switchingUserThroughLockClosesThePanes();
    void operatorCannotOpenTheChannelFromTreeOrDrop();
    void restoredLayoutLeavesTheChannelClosed();

private:
    bool allOnline() const;
    std::unique_ptr<Window_Main> openWindow();

    std::unique_ptr<Emulator> m_emu;
    std::unique_ptr<AccountRightsFixture> m_fixture;
    std::unique_ptr<Window_Main> m_window;
    QList<ZKGroupChannel *> m_channels;
};

void TestAccountRightsLive::initTestCase()
{
    qputenv("ORVADEX_SILENT_AUDIO", "1");
    QCOMPARE(QZKAdapterPreInit(), 0);
    QCOMPARE(QZKAdapterInit(0, 1), 0);
    // A stream request waits for the emulator to make the channel's first pictures: a loaded
    // machine's time, not the usual five seconds (a session takes it at its login).
    ZKNetSetTimeout(kEventWaitMs);
    orvadex::emu::Options options;
    options.devices = 1;
    m_emu = std::make_unique<Emulator>(options);
    orvadex::emu::DeviceSpec spec = Emulator::demoSpec(0);
    spec.name = "rights-0";
    spec.channels = spec.analogChannels = kChannels;
    spec.zeroChannel = false;
    m_emu->setSpec(0, spec);
    QString error;
    QVERIFY2(m_emu->start(&error), qPrintable(error));

    m_fixture = std::make_unique<AccountRightsFixture>(0, 0);
    auto *device = new ZKDevice;
    device->Name = QStringLiteral("Gate camera");
    device->Address = QStringLiteral("127.0.0.1");
    device->Port = m_emu->port(0);
    device->User = QStringLiteral("admin");
    device->Password = QStringLiteral("admin123");
    device->ChannelNum = kChannels;
    device->devInfo.setByte(ZKDevInfoRecord::kAnalogChannels, kChannels);
    ZKGroupsModel *groups = Model_ServiceLocator::groupsModel();
    QCOMPARE(Model_ServiceLocator::devicesModel()->addDevice(device), 0);
    groups->addDeviceToGroup(device, groups->indexOfGroup(m_fixture->group));
    m_channels = m_fixture->channels();
    QCOMPARE(m_channels.size(), kChannels);
    std::unique_ptr<QSettings> layout(SavedWindows::openStatusSettings());
    layout->clear();
    layout->sync();
    AppConfig::instance()->liveViewStatus.setValue(true);
    AppConfig::instance()->autoLive.setValue(false);
    registerAccountPages();
    registerLiveViewPages();
    Window_Main::setExitQuestionHandler([](int) { return 0; });
}

void TestAccountRightsLive::cleanupTestCase()
{
    if (m_window)
        m_window->close();
    m_window.reset();
    Window_Main::setExitQuestionHandler({});
    FeaturePages::clear();
    m_fixture.reset();
    m_emu.reset();
    QZKAdapterRelease();
}

bool TestAccountRightsLive::allOnline() const
{
    for (ZKGroupChannel *c : m_channels)
        if (c->liveState() != ZKGroupChannel::StateOnline && c->liveState() != ZKGroupChannel::StateStreaming)
            return false;
    return true;
}

std::unique_ptr<Window_Main> TestAccountRightsLive::openWindow()
{
    auto window = std::make_unique<Window_Main>();
    Model_ServiceLocator::devicesModel()->loginAll();
    window->resize(1280, 800);
    window->show();
    return window;
}

void TestAccountRightsLive::superUserGrantsLiveViewOnAllButOneChannel()
{
    // Through the console: the account page from the Management menu, then its editor.
    m_window = openWindow();
    m_window->mainMenu()->action(MainWindowMenu::Account)->trigger();
    QWidget *accountPage = nullptr;
    QList<QWidget *> pages;
    m_window->tabWidget()->pages(pages);
    for (QWidget *p : pages)
        if (p->objectName() == QLatin1String("account"))
            accountPage = p;
    QVERIFY(accountPage);

    Widget_Account_Add editor(nullptr);
    editor.typeBox()->setCurrentIndex(1); // operator
    editor.nameEdit()->setText(QStringLiteral("viewer"));
    editor.passwordEdit()->setText(QStringLiteral("secret1"));
    editor.confirmEdit()->setText(QStringLiteral("secret1"));
    editor.privilegeList()->setCurrentRow(0);
    editor.channelItem(m_channels[kForbidden])->setCheckState(0, Qt::Unchecked);
    editor.save();
    QCOMPARE(editor.lastRefusal(), 0);
    const qint64 viewer = DbFixture::scalar(QStringLiteral("SELECT ID FROM TUser WHERE Name = 'viewer'")).toLongLong();
    QCOMPARE(DbFixture::scalar(QStringLiteral("SELECT Type FROM TUser WHERE ID = ?"), {viewer}).toInt(), 2);
    for (int i = 0; i < kChannels; ++i)
        QCOMPARE(AccountRightsFixture::channelFlag(viewer, m_channels[i]->ID, QStringLiteral("LiveView")), i == kForbidden ? 0 : 1);
}

void TestAccountRightsLive::switchingUserThroughLockClosesThePanes()
{
    QVERIFY(m_window);
    QVERIFY2(QTest::qWaitFor([&] { return allOnline(); }, kEventWaitMs), "the emulator's channels came online");
    m_window->mainMenu()->action(MainWindowMenu::LiveView)->trigger();
    Widget_MainView *page = livePageOf(*m_window);
    QVERIFY(page);
    for (int i : {0, kForbidden})
        doubleClickInTree(page, m_channels[i]);
    QCOMPARE(shown(page).size(), 2);
    QVERIFY(QTest::qWaitFor([&] { return streaming(page, m_channels[kForbidden]); }, kEventWaitMs));

    // Declining the question keeps the super user and the panes; the lock stays until the
    // second attempt, which is confirmed.
    LockDriver driver;
    driver.user = QStringLiteral("viewer");
    driver.answers = {ResultCancel, ResultDone};
    driver.arm();
    runConsoleLock();
    QCOMPARE(driver.attempts, 2);
    QCOMPARE(driver.questions, (QStringList{uiText(1630), uiText(1630)}));
    QCOMPARE(Model_ServiceLocator::curUser()->Name, QStringLiteral("viewer"));
    QCOMPARE(page->videoScreen()->getOpenedVideoCount(), 0);
    QVERIFY(shown(page).isEmpty());
    QVERIFY(!Model_ServiceLocator::curUserRight()->canLiveView(m_channels[kForbidden]));
}

void TestAccountRightsLive::operatorCannotOpenTheChannelFromTreeOrDrop()
{
    QVERIFY(m_window);
    Widget_MainView *page = livePageOf(*m_window);
    QVERIFY(page);
    page->switchScreenLayout(1); // four panes
    doubleClickInTree(page, m_channels[kForbidden]);
    QVERIFY(shown(page).isEmpty());
    doubleClickInTree(page, m_channels[0]);
    QCOMPARE(shown(page), (QList<ZKGroupChannel *>{m_channels[0]}));
    // A drop of the forbidden channel opens nothing; one of an allowed channel does.
    dropOnFreePane(page, m_channels[kForbidden]);
    QCOMPARE(shown(page), (QList<ZKGroupChannel *>{m_channels[0]}));
    QVERIFY(dropOnFreePane(page, m_channels[1]));
    QCOMPARE(shown(page), (QList<ZKGroupChannel *>{m_channels[0], m_channels[1]}));
    QVERIFY(QTest::qWaitFor([&] { return streaming(page, m_channels[1]); }, kEventWaitMs));
    QVERIFY(m_channels[kForbidden]->liveState() != ZKGroupChannel::StateStreaming);
}

void TestAccountRightsLive::restoredLayoutLeavesTheChannelClosed()
{
    QVERIFY(m_window->close());
    m_window.reset();
    // The super user leaves a layout with the forbidden channel playing.
    QVERIFY(AccountRightsFixture::login(QStringLiteral("super")));
    {
        std::unique_ptr<Window_Main> window = openWindow();
        QVERIFY(QTest::qWaitFor([&] { return allOnline(); }, kEventWaitMs));
        Widget_MainView *page = livePageOf(*window);
        if (!page) {
            window->mainMenu()->action(MainWindowMenu::LiveView)->trigger();
            page = livePageOf(*window);
        }
        QVERIFY(page);
        page->videoScreen()->stopAllPreview();
        for (int i : {kForbidden, 2})
            doubleClickInTree(page, m_channels[i]);
        QVERIFY(QTest::qWaitFor([&] { return streaming(page, m_channels[kForbidden]) && streaming(page, m_channels[2]); }, kEventWaitMs));
        QVERIFY(window->close()); // writes the layout
    }
    QVERIFY(AccountRightsFixture::login(QStringLiteral("viewer")));
    std::unique_ptr<Window_Main> window = openWindow();
    QVERIFY(window->liveViewRestored());
    Widget_MainView *page = livePageOf(*window);
    QVERIFY(page);
    QVERIFY(QTest::qWaitFor([&] { return streaming(page, m_channels[2]); }, kEventWaitMs));
    // Give the forbidden channel every chance to come back with its device.
    QTest::qWait(2000);
    QVERIFY(!shown(page).contains(m_channels[kForbidden]));
    QVERIFY(m_channels[kForbidden]->liveState() != ZKGroupChannel::StateStreaming);
    QVERIFY(window->close());
}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "minimal");
    QApplication app(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    TestAccountRightsLive test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_accountrightslive.moc"
