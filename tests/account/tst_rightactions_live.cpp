// The live view's rows of the action table, walked against the device emulator: an operator who
// lacks the right takes the action through the live page's own tree, grid, pane menu and bottom
// buttons, is told which right he lacks, and no pane opens, records, captures or steers. The same
// walk with every right reaches its widget and is let through.
//
// The test runs on the "minimal" platform: its drags run a real drag loop, so a drop carries its
// source as in the console (the offscreen platform ends every drag at once).
#include "rightwalksupport.h"
#include "walkrecorder.h"

#include "common/appconfig.h"
#include "common/uitexttable.h"
#include "liveview/livesupport.h"
#include "liveview/mainview_actions.h"
#include "liveview/mainviewtree.h"
#include "liveview/previewvideo.h"
#include "liveview/previewvideoframe.h"
#include "liveview/videocontrolbarmanager.h"
#include "liveview/widget_mainview.h"
#include "liveview/widget_mainview_ptz.h"
#include "liveview/zkvideoscreen.h"
#include "widgets/dialog_base.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include "testwait.h"

namespace {

constexpr int kChannels = 2;
// The pane menu's entries.
constexpr int kMenuCapture = 564;
constexpr int kMenuRecord = 565;
constexpr int kMenuPtz = 567;
// What a pane says when its player has no picture time yet.
constexpr int kNoPictureTimeText = 418;
// The tree's device menu entries.
constexpr int kTreeRemoteConfig = MainViewTree::kRemoteConfig;
constexpr int kTreeTwoWayTalk = MainViewTree::kDualTalk;
constexpr int kTreeSetDeviceTime = MainViewTree::kSetDevTimeAll;
// The emulator's record of a device's clock.
constexpr int kTimeParam = 524;
// The brand's edition, with the PTZ panel under the live page's tree.
constexpr int kBrandEditionFlag = 18;

PreviewVideoFrame *paneOf(Widget_MainView &page, ZKGroupChannel *channel)
{
    for (PreviewVideoFrame *pane : page.videoScreen()->panes())
        if (pane->channel() == channel)
            return pane;
    return nullptr;
}

// A double-click on the channel's row of the page's tree, with the mouse.
void doubleClickInTree(Widget_MainView &page, ZKGroupChannel *channel)
{
    page.videoScreen()->setSelectedVideo(nullptr);
    MainViewTree *tree = page.groupTree();
    tree->expandAll();
    const QModelIndex index = Model_ServiceLocator::groupsModel()->indexOfObject(channel);
    tree->scrollTo(index);
    const QRect row = tree->visualRect(index);
    if (row.isEmpty())
        qWarning() << "the channel's row is not shown" << index << tree->model() << Model_ServiceLocator::groupsModel();
    // The events a double-click brings, in order, straight to the tree.
    QWidget *viewport = tree->viewport();
    const QPoint at = row.center();
    const auto send = [viewport, at](QEvent::Type type, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(at), QPointF(viewport->mapToGlobal(at)), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(viewport, &e);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    send(QEvent::MouseButtonDblClick, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
}

// Drags the channel from the page's tree onto the first visible empty pane, during a real drag.
void dropOnFreePane(Widget_MainView &page, ZKGroupChannel *channel)
{
    ZKVideoScreen *grid = page.videoScreen();
    grid->setSelectedVideo(nullptr);
    PreviewVideoFrame *target = nullptr;
    for (PreviewVideoFrame *pane : grid->panes())
        if (!target && pane->isVisible() && !pane->channel())
            target = pane;
    QVERIFY(target);
    const QPoint at = target->mapTo(grid, target->rect().center());
    auto *drag = new QDrag(page.groupTree());
    drag->setMimeData(ZKVideoScreen::makeTreeDragData(Model_ServiceLocator::groupsModel()->indexOfObject(channel)));
    bool delivered = false;
    QTimer::singleShot(0, grid, [&] {
        QDragEnterEvent enter(at, Qt::MoveAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(grid, &enter);
        QDropEvent drop(QPointF(at), Qt::MoveAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(grid, &drop);
        delivered = true;
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(grid, &escape); // ends the drag loop
    });
    drag->exec(Qt::MoveAction);
    drag->deleteLater();
    QVERIFY2(delivered, "the drop was delivered inside a drag");
}

// The grid's own menu, asked for by a right click on the selected pane, and its entry.
void triggerPaneMenu(ZKVideoScreen *grid, PreviewVideoFrame *pane, int text)
{
    const QPoint at = pane->mapTo(grid, pane->rect().center());
    QTest::mousePress(grid, Qt::RightButton, {}, at);
    QVERIFY(grid->contextMenu()->isVisible());
    for (QAction *action : grid->contextMenu()->actions()) {
        if (action->text() == uiText(text)) {
            QVERIFY2(action->isEnabled(), "a refusal is told by the entry, not by a greyed one");
            grid->contextMenu()->hide();
            action->trigger();
            return;
        }
    }
    QFAIL("the pane menu has no such entry");
}

// A right click on the tree's row, which asks for the row's own menu.
void rightClickRow(MainViewTree *tree, const QModelIndex &index)
{
    tree->scrollTo(index);
    const QPoint at = tree->visualRect(index).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at));
    QApplication::sendEvent(tree->viewport(), &event);
}

// The live tree's own menu for the device's row, asked for by a right click, and its entry.
void triggerDeviceMenu(Widget_MainView &page, ZKGroupDevice *groupDevice, int text)
{
    MainViewTree *tree = page.groupTree();
    tree->expandAll();
    rightClickRow(tree, Model_ServiceLocator::groupsModel()->indexOfObject(groupDevice));
    QVERIFY(tree->deviceMenu()->isVisible());
    QAction *action = tree->deviceAction(text);
    QVERIFY(action && action->isVisible());
    QVERIFY2(action->isEnabled(), "a refusal is told by the entry, not by a greyed one");
    tree->deviceMenu()->hide();
    action->trigger();
}

// The live tree's group menu for the group's row, and its entry.
void triggerGroupMenu(Widget_MainView &page, ZKGroup *group, int text)
{
    MainViewTree *tree = page.groupTree();
    rightClickRow(tree, Model_ServiceLocator::groupsModel()->indexOfGroup(group));
    QVERIFY(tree->groupMenu()->isVisible());
    QAction *action = tree->action(text);
    QVERIFY(action && tree->groupMenu()->actions().contains(action));
    QVERIFY(action->isEnabled());
    tree->groupMenu()->hide();
    action->trigger();
}

} // namespace

class TestRightActionsLive : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void lackingTheRightIsRefusedAtTheEntryPoint_data();
    void lackingTheRightIsRefusedAtTheEntryPoint();
    void holdingTheRightIsNotRefused_data();
    void holdingTheRightIsNotRefused();

private:
    // Runs the walk on a fresh page; the refusals told land in m_refusals.
    void walk(const QString &entry);
    bool allOnline() const;

    WalkBench m_bench;
    std::unique_ptr<Widget_MainView> m_page;
    QList<ZKGroupChannel *> m_channels;
    QStringList m_refusals;
    QList<int> m_tableRefused; // the rights named by the action table's refusals
    int m_configured = 0;
    int m_clockWritesBefore = 0;
};

void TestRightActionsLive::initTestCase()
{
    qputenv("ORVADEX_SILENT_AUDIO", "1");
    m_bench.start("walk-0", QStringLiteral("Gate camera"), kChannels);
    if (QTest::currentTestFailed())
        return;
    m_channels = m_bench.fixture->channels();
    AppConfig::instance()->autoLive.setValue(false);
    Model_ServiceLocator::devicesModel()->loginAll();
    QVERIFY2(QTest::qWaitFor([this] { return allOnline(); }, kEventWaitMs), "the emulator's channels came online");
}

void TestRightActionsLive::cleanupTestCase()
{
    m_page.reset();
    m_bench.stop();
}

void TestRightActionsLive::init()
{
    m_refusals.clear();
    m_tableRefused.clear();
    m_configured = 0;
    MainViewActions::setRemoteConfigRunner([this](ZKDevice *, QWidget *) { ++m_configured; });
    ZKRights::setRefusalObserver([this](ZKRights::Right right, const QString &text) {
        m_refusals << text;
        m_tableRefused << int(right);
    });
    LiveNotice::setSink([this](const QString &text, int) { m_refusals << text; });
}

void TestRightActionsLive::cleanup()
{
    if (m_page) {
        for (PreviewVideoFrame *pane : m_page->videoScreen()->panes())
            if (pane->channel() && pane->previewVideo()->isRecording())
                pane->record();
        m_page->videoScreen()->stopAllPreview();
        m_page.reset();
    }
    LiveNotice::setSink(nullptr);
    ZKRights::setRefusalObserver({});
    MainViewActions::setRemoteConfigRunner({});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool TestRightActionsLive::allOnline() const
{
    for (ZKGroupChannel *c : m_channels)
        if (c->liveState() != ZKGroupChannel::StateOnline && c->liveState() != ZKGroupChannel::StateStreaming)
            return false;
    return true;
}

void TestRightActionsLive::lackingTheRightIsRefusedAtTheEntryPoint_data()
{
    using R = ZKRights::Action;
    addEntryRows({
        {"live tree double-click", R::LiveOpen},
        {"live tree drop on a pane", R::LiveOpen},
        {"live pane menu Capture", R::LiveCapture},
        {"live pane menu Record", R::LiveRecord},
        {"live pane menu PTZ", R::LivePtz},
        {"live bar button PTZ", R::LivePtz},
        {"live page PTZ panel direction", R::LivePtz},
        {"live bottom button Capture", R::LiveCapture},
        {"live bottom button Record", R::LiveRecord},
        {"live tree device menu Remote Configuration", R::DeviceRemoteConfigLive},
        {"live tree device menu Remote Configuration, no device module right", R::DeviceRemoteConfigLive},
        {"live tree device menu Two-way Talk", R::DeviceTwoWayTalk},
        {"live tree group menu Set Device Time", R::DeviceSetTime},
    });
}

void TestRightActionsLive::walk(const QString &entry)
{
    QVERIFY(allOnline());
    // The edition that offers setting the devices' clocks from the group menu, and the one that
    // shows the page's own PTZ panel under the tree.
    AppConfig::instance()->setFlag(MainViewTree::kDeviceTimeFlag, entry.contains(QLatin1String("Time")));
    AppConfig::instance()->setFlag(kBrandEditionFlag, entry.contains(QLatin1String("PTZ panel")));
    m_page = std::make_unique<Widget_MainView>(nullptr);
    m_page->resize(1100, 760);
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get(), kEventWaitMs));
    m_page->switchScreenLayout(1); // four panes
    ZKGroupChannel *channel = m_channels.first();
    if (entry.contains(QLatin1String("group menu"))) {
        // The device's clock runs on by itself: a refused set is one that never reaches it.
        m_clockWritesBefore = m_bench.emu->paramWrites(0, kTimeParam);
        triggerGroupMenu(*m_page, m_bench.fixture->group, kTreeSetDeviceTime);
        return;
    }
    if (entry.contains(QLatin1String("device menu"))) {
        ZKGroupDevice *groupDevice = m_bench.fixture->group->devices().first();
        // The device offers talk: the entry is shown.
        groupDevice->device()->infoFlag185 = true;
        triggerDeviceMenu(*m_page, groupDevice, entry.contains(QLatin1String("Talk")) ? kTreeTwoWayTalk : kTreeRemoteConfig);
        return;
    }
    if (entry.contains(QLatin1String("double-click"))) {
        doubleClickInTree(*m_page, channel);
        return;
    }
    if (entry.contains(QLatin1String("drop"))) {
        dropOnFreePane(*m_page, channel);
        return;
    }
    // The pane's actions: the channel plays first (the user holds Live View).
    doubleClickInTree(*m_page, channel);
    PreviewVideoFrame *pane = paneOf(*m_page, channel);
    QVERIFY(pane);
    QVERIFY2(QTest::qWaitFor([channel] { return channel->liveState() == ZKGroupChannel::StateStreaming; }, kEventWaitMs),
             "the channel streams");
    // A recording starts from a picture's time: the pane shows one first.
    QVERIFY2(QTest::qWaitFor([pane] { return !pane->previewVideo()->videoScreen()->picture().isNull(); }, kEventWaitMs),
             "the pane shows a picture");
    ZKVideoScreen *grid = m_page->videoScreen();
    grid->setSelectedVideo(pane);
    const int text = entry.endsWith(QLatin1String("Capture")) ? kMenuCapture
                   : entry.endsWith(QLatin1String("Record"))  ? kMenuRecord
                                                              : kMenuPtz;
    if (entry.contains(QLatin1String("pane menu"))) {
        triggerPaneMenu(grid, pane, text);
    } else if (entry.contains(QLatin1String("bar button"))) {
        QToolButton *button = m_page->controlBarManager()->button(VideoControlBarManager::Ptz);
        QVERIFY2(button->isEnabled(), "a refusal is told by the button, not by a greyed one");
        button->click();
    } else if (entry.contains(QLatin1String("PTZ panel"))) {
        // A press and a release on the pad, as the operator steers with the page's panel.
        Widget_MainView_PTZ *panel = m_page->ptzPanel();
        QVERIFY(panel->isVisible());
        QVERIFY2(panel->isEnabled(), "a refusal is told by the panel, not by a greyed one");
        QPushButton *up = panel->padButton(QStringLiteral("left_top_above"));
        QVERIFY(up);
        QTest::mousePress(up, Qt::LeftButton);
        QTest::mouseRelease(up, Qt::LeftButton);
    } else {
        QToolButton *button = m_page->button(text == kMenuCapture ? "m_pBtnCapture" : "m_pBtnRecording");
        QVERIFY2(button->isEnabled(), "a refusal is told by the button, not by a greyed one");
        QTest::mouseClick(button, Qt::LeftButton);
    }
}

// For an operator who lacks the right, and holds every other one.
void TestRightActionsLive::lackingTheRightIsRefusedAtTheEntryPoint()
{
    QFETCH(QString, entry);
    QFETCH(int, action);
    const ZKRights::ActionEntry &row = ZKRights::entry(ZKRights::Action(action));
    const ZKRights::Right right = entry.endsWith(QLatin1String("no device module right")) ? row.rights.last()
                                                                                           : row.rights.first();
    loginWithout(*m_bench.fixture, right);
    const QStringList media = filesUnder(m_bench.media->path());
    walk(entry);
    if (QTest::currentTestFailed())
        return;
    ZKGroupChannel *channel = m_channels.first();
    QVERIFY2(!m_refusals.isEmpty(), "the operator is told");
    QVERIFY2(m_refusals.last().contains(ZKRights::rightName(right)), qPrintable(m_refusals.join(QLatin1Char('\n'))));
    // The refusal is the table's, in its one form.
    QVERIFY2(m_tableRefused.contains(int(right)), qPrintable(m_refusals.join(QLatin1Char('\n'))));
    QCOMPARE(m_configured, 0);
    QVERIFY(!m_bench.fixture->devices().first()->talk);
    if (entry.contains(QLatin1String("device menu"))) {
        QVERIFY(!m_page->groupTree()->deviceAction(kTreeTwoWayTalk)->isChecked());
        return;
    }
    if (entry.contains(QLatin1String("group menu"))) {
        QCOMPARE(m_bench.emu->paramWrites(0, kTimeParam), m_clockWritesBefore);
        return;
    }
    PreviewVideoFrame *pane = paneOf(*m_page, channel);
    if (right == ZKRights::LiveView) {
        QVERIFY(!pane);
        QVERIFY(channel->liveState() != ZKGroupChannel::StateStreaming);
    } else {
        QVERIFY(pane);
        QVERIFY(!pane->previewVideo()->isRecording());
    }
    QVERIFY(!m_page->controlBarManager()->ptzDialog()->isVisible());
    // The refusal comes before the player is asked: nothing was captured or recorded.
    QCOMPARE(filesUnder(m_bench.media->path()), media);
}

void TestRightActionsLive::holdingTheRightIsNotRefused_data()
{
    lackingTheRightIsRefusedAtTheEntryPoint_data();
}

// The same walk by an operator who holds every right reaches the widget and is let through.
void TestRightActionsLive::holdingTheRightIsNotRefused()
{
    QFETCH(QString, entry);
    QFETCH(int, action);
    loginWithout(*m_bench.fixture, ZKRights::RightCount);
    walk(entry);
    if (QTest::currentTestFailed())
        return;
    // The pane tells what it did (a picture's path, a recording started), never a lacking right.
    for (const QString &told : std::as_const(m_refusals))
        QVERIFY2(!told.contains(QLatin1String(" right")), qPrintable(told));
    if (ZKRights::Action(action) == ZKRights::DeviceRemoteConfigLive) {
        QCOMPARE(m_configured, 1);
        return;
    }
    if (ZKRights::Action(action) == ZKRights::DeviceSetTime) {
        // The set reaches the device; its answer is told as a notice, past the rights.
        QTRY_VERIFY_WITH_TIMEOUT(m_bench.emu->paramWrites(0, kTimeParam) > m_clockWritesBefore, kEventWaitMs);
        return;
    }
    if (ZKRights::Action(action) == ZKRights::DeviceTwoWayTalk) {
        // Talk runs, or the machine has no way to run it and said so, past the rights.
        ZKDevice *device = m_bench.fixture->devices().first();
        QVERIFY(device->talk || !m_refusals.isEmpty());
        QCOMPARE(m_page->groupTree()->deviceAction(kTreeTwoWayTalk)->isChecked(), bool(device->talk));
        // Ending a talk needs no right.
        m_page->groupTree()->deviceAction(kTreeTwoWayTalk)->trigger();
        QVERIFY(!device->talk);
        return;
    }
    ZKGroupChannel *channel = m_channels.first();
    PreviewVideoFrame *pane = paneOf(*m_page, channel);
    QVERIFY(pane);
    // Let through: it recorded, or (on a busy machine) the player had no picture time yet and the
    // pane said so, past the rights. A capture's file is the player's to write when it can.
    const bool tooEarly = m_refusals.contains(uiText(kNoPictureTimeText));
    switch (ZKRights::Action(action)) {
    case ZKRights::LiveRecord:
        QVERIFY(tooEarly || pane->previewVideo()->isRecording());
        break;
    case ZKRights::LivePtz:
        // The page's panel steers the selected pane at once; the other ways open the dialog.
        if (!entry.contains(QLatin1String("PTZ panel")))
            QVERIFY(m_page->controlBarManager()->ptzDialog()->isVisible());
        m_page->controlBarManager()->hidePtzDialog();
        break;
    default:
        break;
    }
}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "minimal");
    QApplication app(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    TestRightActionsLive test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_rightactions_live.moc"
