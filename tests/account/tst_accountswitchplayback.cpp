// A switch of user through the lock dialog leaves the next user nothing of the previous one's
// remote playback, end to end against the device emulator: playing cells count as open channels
// (the switch asks first) and stop; the cells' channels, their time lines, the calendar's marks
// and the kept download dialogs go at every switch, whether anything played or not.
#include "accounttestsupport.h"
#include "lockdriver.h"

#include "common/uitexttable.h"
#include "device/sdk/qzkadapter.h"
#include "device/session/sessiontestsupport.h"
#include "emulator.h"
#include "mainwindow/mainwindow_featurepages.h"
#include "net/zknet.h"
#include "playback/playbackpages.h"
#include "playback/widget_playback.h"
#include "playback/widget_playback_timectrl.h"
#include "playback/widget_playback_video.h"
#include "widgets/zkcalendar.h"

#include <QPushButton>
#include <QtTest>

#include <memory>
#include "testwait.h"

using orvadex::emu::Emulator;

namespace {

// This one number goes into the emulator's spec and the device record alike, and initTestCase
// checks that the fixture then lists exactly as many channels.
constexpr int kChannels = 4;

// Counts the marks over the whole grid of day buttons, so 0 means that no button is marked at all,
// whichever month is shown.
int markedDays(Widget_Playback &page)
{
    int n = 0;
    for (int i = 0; i < ZkCalendar::kDayButtons; ++i)
        n += page.calendar()->dayButton(i)->isMarked() ? 1 : 0;
    return n;
}

} // namespace

// One emulator and one logged-in device serve both data rows. Each row builds its own playback
// page, but the user and the groups model carry over from one row to the next.
class TestAccountSwitchPlayback : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void switchThroughTheLockForgetsThePlayback_data();
    void switchThroughTheLockForgetsThePlayback();

private:
    std::unique_ptr<Emulator> m_emu;
    std::unique_ptr<AccountRightsFixture> m_fixture;
    // Plain pointers read once from the fixture after the device has joined its group; they are
    // not deleted here.
    QList<ZKGroupChannel *> m_channels;
};

void TestAccountSwitchPlayback::initTestCase()
{
    qputenv("ORVADEX_SILENT_AUDIO", "1");
    QCOMPARE(QZKAdapterPreInit(), 0);
    QCOMPARE(QZKAdapterInit(0, 1), 0);
    ZKNetSetTimeout(10000); // a loaded machine with sanitizers answers slowly
    orvadex::emu::Options options;
    options.devices = 1;
    m_emu = std::make_unique<Emulator>(options);
    orvadex::emu::DeviceSpec spec = Emulator::demoSpec(0);
    spec.name = "switch-playback-0";
    spec.channels = spec.analogChannels = kChannels;
    spec.zeroChannel = false;
    spec.speedControl = 0;
    m_emu->setSpec(0, spec);
    QString error;
    QVERIFY2(m_emu->start(&error), qPrintable(error));

    m_fixture = std::make_unique<AccountRightsFixture>(0, 0);
    auto *device = new ZKDevice;
    device->Name = QStringLiteral("Recorder");
    device->Address = QStringLiteral("127.0.0.1");
    // The port is read from the running emulator, so start() has to come before this.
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
    Model_ServiceLocator::devicesModel()->loginAll();
    // The login is not taken as finished when loginAll() returns: the wait keeps events running
    // until the device reports Online, since the searches below need its answers.
    QTRY_VERIFY_WITH_TIMEOUT(device->status() == ZKDevice::Online, kEventWaitMs);
    registerPlaybackPages();
}

void TestAccountSwitchPlayback::cleanupTestCase()
{
    // Taken down in the reverse of the set-up: the device logs out while the emulator still runs
    // to answer, the fixture goes before the emulator, and the adapter is released last.
    FeaturePages::clear();
    Model_ServiceLocator::devicesModel()->logoutAll();
    m_fixture.reset();
    m_emu.reset();
    QZKAdapterRelease();
}

void TestAccountSwitchPlayback::switchThroughTheLockForgetsThePlayback_data()
{
    QTest::addColumn<bool>("playing");
    QTest::newRow("cells playing") << true;
    QTest::newRow("search results only") << false;
}

void TestAccountSwitchPlayback::switchThroughTheLockForgetsThePlayback()
{
    QFETCH(bool, playing);
    // The row before this one ended with op1 logged in, so each row starts by making the super
    // user current again.
    QVERIFY(AccountRightsFixture::login(QStringLiteral("super")));
    Widget_Playback page;
    page.resize(1100, 760);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page, kEventWaitMs));
    page.calendar()->setSelectedDate(QDate::currentDate().addDays(-1));

    // The super user searches two channels (the ticks mark the month) and keeps a download
    // dialog of the first cell.
    ZKGroupsModel *groups = Model_ServiceLocator::groupsModel();
    // Ticking alone has to mark the calendar: the marks are checked before Search is clicked.
    for (int i : {0, 1})
        QVERIFY(groups->setData(groups->indexOfChannel(m_channels[i]), 2, ZKGroupsModel::PlaybackCheckRole));
    QVERIFY(markedDays(page) > 0);
    page.searchButton()->click();
    // The ticked channels fill the cells in order: channel 0 in cell 0, channel 1 in cell 1, each
    // with records on its time line.
    for (int i : {0, 1}) {
        QCOMPARE(page.videos().at(i)->channel(), m_channels[i]);
        QVERIFY(page.timeCtrl()->recordCount(i) > 0);
    }
    page.videos().at(0)->fileDownload();
    QVERIFY(page.videos().at(0)->downloadDialog());
    // Hidden, not closed: the dialog stays with the cell, so the null check after the switch shows
    // that the switch dropped it.
    page.videos().at(0)->downloadShell()->hide();
    if (playing) {
        page.play();
        QVERIFY(page.videos().at(0)->playRecord());
        QVERIFY(page.isPlaying());
    }

    // The driver is armed before runConsoleLock(), because the lock has to be answered while that
    // call runs; op1 is already the current user when it returns. The one prepared answer is for
    // the question about open channels, and with nothing playing it stays unused.
    LockDriver driver;
    driver.user = QStringLiteral("op1");
    driver.answers = {ResultDone};
    driver.arm();
    runConsoleLock();
    QCOMPARE(Model_ServiceLocator::curUser()->Name, QStringLiteral("op1"));
    // Only cells that play are open channels the switch asks about.
    QCOMPARE(driver.questions.size(), playing ? 1 : 0);
    QVERIFY(!page.isPlaying());
    // Goes over all cells, not just the two that were filled, so nothing may turn up in another
    // cell either.
    for (int i = 0; i < page.videos().size(); ++i) {
        Widget_Playback_Video *cell = page.videos().at(i);
        QVERIFY2(!cell->playRecord(), qPrintable(QString::number(i)));
        QCOMPARE(cell->channel(), nullptr);
        QVERIFY(!cell->hasRecords());
        QCOMPARE(cell->downloadDialog(), nullptr);
        QCOMPARE(page.timeCtrl()->recordCount(i), 0);
    }
    QCOMPARE(markedDays(page), 0);
    // Asks the channels themselves as well: a cell that has let go of its channel does not prove
    // that the stream has ended.
    for (ZKGroupChannel *channel : std::as_const(m_channels))
        QVERIFY(channel->playbackState() != ZKGroupChannel::StateStreaming);
    // The ticks sit in the shared groups model and outlast this page; cleared here, they leave the
    // next row to tick the same two channels afresh.
    groups->clearCheckedChannels();
}

QTEST_MAIN(TestAccountSwitchPlayback)
#include "tst_accountswitchplayback.moc"
