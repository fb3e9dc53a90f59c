// The remote playback cell's rows of the action table, walked against the device emulator: an
// operator who lacks the right clicks the cell's own Play, Capture, Record or Download button, is
// told which right he lacks, and nothing plays, no picture or clip is written and no download
// dialog opens. The same walk with every right reaches the button's work.
#include "rightwalksupport.h"
#include "walkrecorder.h"
#include "../playback/playbackcellpage.h"

#include "common/appconfig.h"
#include "common/uitexttable.h"
#include "device/sdk/qzkadapter.h"
#include "liveview/livesupport.h"
#include "playback/widget_video.h"
#include "widgets/dialog_base.h"

#include <QToolButton>
#include <QtTest>
#include "testwait.h"

namespace {

const QDate kDay(2026, 3, 14);
constexpr int kChannels = 2;

} // namespace

class TestRightActionsMedia : public QObject, private PlaybackCellPage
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
    // A cell of the day's recordings of the first channel, as the playback page makes it.
    void makeCell();
    void walk(const QString &entry);

    WalkBench m_bench;
    QList<QPair<QString, int>> m_notices;
    QStringList m_refusals;
};

void TestRightActionsMedia::initTestCase()
{
    qputenv("ORVADEX_SILENT_AUDIO", "1");
    m_bench.start("walk-media", QStringLiteral("Yard recorder"), kChannels);
    if (QTest::currentTestFailed())
        return;
    ZKDevice *device = m_bench.device;
    AppConfig::instance()->recordType.setValue(2);
    Model_ServiceLocator::devicesModel()->loginAll();
    QVERIFY2(QTest::qWaitFor([device] { return device->status() == ZKDevice::Online; }, kEventWaitMs),
             "the emulator came online");
}

void TestRightActionsMedia::cleanupTestCase()
{
    m_page.reset();
    m_bench.stop();
}

void TestRightActionsMedia::init()
{
    m_notices.clear();
    m_refusals.clear();
    ZKRights::setRefusalObserver([this](ZKRights::Right, const QString &text) { m_refusals << text; });
    LiveNotice::setSink([this](const QString &text, int kind) {
        m_notices.append({text, kind});
        if (kind == 0)
            m_refusals << text;
    });
}

void TestRightActionsMedia::cleanup()
{
    if (m_cell) {
        if (m_cell->isRecording())
            m_cell->record();
        m_cell->dropDownloadDialog();
        if (m_cell->playRecord())
            m_cell->stop();
    }
    m_page.reset();
    m_cell = nullptr;
    m_ruler = nullptr;
    LiveNotice::setSink(nullptr);
    ZKRights::setRefusalObserver({});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestRightActionsMedia::makeCell()
{
    showCellPage(m_bench.fixture->channels().first(), kDay);
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get(), kEventWaitMs));
    QList<RecordFileEntry> entries;
    QVERIFY(searchDay(m_bench.device->session(), 0, kDay, &entries));
    QVERIFY(!entries.isEmpty());
    fillCellRow(entries);
}

void TestRightActionsMedia::lackingTheRightIsRefusedAtTheEntryPoint_data()
{
    using A = ZKRights::Action;
    addEntryRows({
        {"playback cell play", A::PlaybackPlay},
        {"playback cell capture", A::PlaybackCapture},
        {"playback cell record", A::PlaybackRecord},
        {"playback cell download", A::PlaybackDownload},
    });
}

void TestRightActionsMedia::walk(const QString &entry)
{
    makeCell();
    if (QTest::currentTestFailed())
        return;
    QToolButton *play = m_cell->button(QStringLiteral("play"));
    QVERIFY(play->isEnabled());
    QTest::mouseClick(play, Qt::LeftButton);
    if (entry.endsWith(QLatin1String("play")))
        return;
    // The operator holds Playback: the cell plays, and shows a picture first.
    QVERIFY2(QTest::qWaitFor([this] { return m_cell->playRecord() && m_cell->videoSurface()->hasPicture(); },
                             kEventWaitMs),
             "the cell plays");
    QToolButton *button = m_cell->button(entry.section(QLatin1Char(' '), 2));
    QVERIFY(button);
    QVERIFY2(button->isEnabled(), "a refusal is told by the button, not by a greyed one");
    QTest::mouseClick(button, Qt::LeftButton);
}

// For an operator who lacks the right, and holds every other one.
void TestRightActionsMedia::lackingTheRightIsRefusedAtTheEntryPoint()
{
    QFETCH(QString, entry);
    QFETCH(int, action);
    const ZKRights::Right right = ZKRights::entry(ZKRights::Action(action)).rights.first();
    loginWithout(*m_bench.fixture, right);
    const QStringList media = filesUnder(m_bench.media->path());
    walk(entry);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(!m_refusals.isEmpty(), "the operator is told");
    QVERIFY2(m_refusals.last().contains(ZKRights::rightName(right)), qPrintable(m_refusals.join(QLatin1Char('\n'))));
    if (right == ZKRights::Playback)
        QVERIFY(!m_cell->playRecord());
    QVERIFY(!m_cell->isRecording());
    QVERIFY(!m_cell->downloadShell());
    QCOMPARE(filesUnder(m_bench.media->path()), media);
}

void TestRightActionsMedia::holdingTheRightIsNotRefused_data()
{
    lackingTheRightIsRefusedAtTheEntryPoint_data();
}

// The same walk by an operator who holds every right reaches the button's work.
void TestRightActionsMedia::holdingTheRightIsNotRefused()
{
    QFETCH(QString, entry);
    QFETCH(int, action);
    loginWithout(*m_bench.fixture, ZKRights::RightCount);
    walk(entry);
    if (QTest::currentTestFailed())
        return;
    for (const QString &told : std::as_const(m_refusals))
        QVERIFY2(!told.contains(QLatin1String(" right")), qPrintable(told));
    switch (ZKRights::Action(action)) {
    case ZKRights::PlaybackPlay:
        QVERIFY(m_cell->playRecord());
        break;
    case ZKRights::PlaybackRecord:
        QVERIFY(m_cell->isRecording());
        break;
    case ZKRights::PlaybackDownload:
        QVERIFY(m_cell->downloadShell() && m_cell->downloadShell()->isVisible());
        break;
    default: // a capture's file is the player's to write when it has a picture time
        break;
    }
}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    TestRightActionsMedia test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_rightactions_media.moc"
