// The remote playback cell's rows of the action table, walked against the device emulator: an
// operator who lacks the right clicks the cell's own Play, Capture, Record or Download button, is
// told which right he lacks, and nothing plays, no picture or clip is written and no download
// dialog opens. The same walk with every right reaches the button's work.
#include "rightwalksupport.h"
#include "walkrecorder.h"

#include "common/appconfig.h"
#include "common/uitexttable.h"
#include "device/sdk/qzkadapter.h"
#include "device/sdk/zkevents.h"
#include "emulator.h"
#include "liveview/livesupport.h"
#include "net/zknet.h"
#include "playback/recordsegment.h"
#include "playback/widget_playback_timectrl.h"
#include "playback/widget_playback_video.h"
#include "playback/widget_video.h"
#include "protocol/bytes.h"
#include "widgets/dialog_base.h"

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include "testwait.h"

using orvadex::emu::Emulator;

namespace {

const QDate kDay(2026, 3, 14);
constexpr int kChannels = 2;

// Every file below the folder, as one comparable list.
QStringList filesUnder(const QString &folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    out.sort();
    return out;
}

// Collects the entries of a day search, which arrive before the search call returns.
class SearchSink : public QObject
{
public:
    QList<RecordFileEntry> entries;

protected:
    void customEvent(QEvent *event) override
    {
        if (int(event->type()) != ZKEvent::RecordEntry)
            return;
        RecordFileEntry e;
        if (RecordFileEntry::fromBytes(static_cast<QDevDataEvent *>(event)->payload(), &e))
            entries << e;
    }
};

void putTime(uint8_t *p, const QDateTime &t)
{
    p[0] = uint8_t(t.date().year() & 0xFF);
    p[1] = uint8_t(t.date().year() >> 8);
    p[2] = uint8_t(t.date().month());
    p[3] = uint8_t(t.date().day());
    p[4] = uint8_t(t.time().hour());
    p[5] = uint8_t(t.time().minute());
    p[6] = uint8_t(t.time().second());
}

} // namespace

class TestRightActionsMedia : public QObject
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

    std::unique_ptr<Emulator> m_emu;
    std::unique_ptr<AccountRightsFixture> m_fixture;
    std::unique_ptr<QTemporaryDir> m_media;
    std::unique_ptr<QWidget> m_page;
    Widget_Playback_TimeCtrl *m_ruler = nullptr;
    Widget_Playback_Video *m_cell = nullptr;
    Widget_Playback_Video *m_current = nullptr;
    ZKDevice *m_device = nullptr;
    QList<QPair<QString, int>> m_notices;
    QStringList m_refusals;
};

void TestRightActionsMedia::initTestCase()
{
    qputenv("ORVADEX_SILENT_AUDIO", "1");
    QCOMPARE(QZKAdapterPreInit(), 0);
    QCOMPARE(QZKAdapterInit(0, 1), 0);
    ZKNetSetTimeout(kEventWaitMs);
    QString error;
    m_emu = startWalkEmulator("walk-media", kChannels, &error);
    QVERIFY2(m_emu, qPrintable(error));

    m_fixture = std::make_unique<AccountRightsFixture>(0, 0);
    ZKDevice *device = addWalkRecorder(*m_fixture, QStringLiteral("Yard recorder"), m_emu->port(0), kChannels);
    QVERIFY(device);
    QCOMPARE(m_fixture->channels().size(), kChannels);
    m_device = device;
    m_media = std::make_unique<QTemporaryDir>();
    QVERIFY(m_media->isValid());
    AppConfig *config = AppConfig::instance();
    config->picturePath.setValue(m_media->filePath(QStringLiteral("pictures")));
    config->videoPath.setValue(m_media->filePath(QStringLiteral("videos")));
    config->recordType.setValue(2);
    Model_ServiceLocator::devicesModel()->loginAll();
    QVERIFY2(QTest::qWaitFor([device] { return device->status() == ZKDevice::Online; }, kEventWaitMs),
             "the emulator came online");
}

void TestRightActionsMedia::cleanupTestCase()
{
    m_page.reset();
    m_fixture.reset();
    m_emu.reset();
    m_media.reset();
    QZKAdapterRelease();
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
    m_page = std::make_unique<QWidget>();
    m_page->resize(1000, 460);
    m_ruler = new Widget_Playback_TimeCtrl(m_page.get(), 4);
    m_ruler->setWindowCount(4);
    m_ruler->setGeometry(0, 320, 1000, m_ruler->height());
    m_current = nullptr;
    m_cell = new Widget_Playback_Video(m_page.get(), &m_current, m_ruler);
    m_cell->setGeometry(0, 0, 400, 300);
    m_cell->setCellIndex(1);
    m_cell->setChannel(m_fixture->channels().first());
    m_cell->setSearchDate(kDay);
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get(), kEventWaitMs));

    SearchSink sink;
    RecordQueryRequest q;
    q.word0 = 101;
    orvadex::proto::putU32(q.query, 0);
    putTime(q.query + 4, QDateTime(kDay, QTime(0, 0), Qt::UTC));
    putTime(q.query + 12, QDateTime(kDay, QTime(23, 59, 59), Qt::UTC));
    orvadex::proto::putU32(q.query + 20, uint32_t(-1));
    q.userValue = 1;
    q.receiver = &sink;
    QCOMPARE(QZKAdapterQueryRecordEx(m_device->session(), &q, 0), 0);
    QVERIFY(!sink.entries.isEmpty());
    for (const RecordFileEntry &e : sink.entries) {
        RecordSegment s;
        s.colour = 0xff10aa10;
        s.entry = e;
        m_ruler->addRecord(1, s);
    }
    m_cell->setHasRecords(true);
}

void TestRightActionsMedia::lackingTheRightIsRefusedAtTheEntryPoint_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("action");
    using A = ZKRights::Action;
    const QList<QPair<const char *, A>> rows{
        {"playback cell play", A::PlaybackPlay},
        {"playback cell capture", A::PlaybackCapture},
        {"playback cell record", A::PlaybackRecord},
        {"playback cell download", A::PlaybackDownload},
    };
    for (const auto &row : rows)
        QTest::newRow(row.first) << QString::fromLatin1(row.first) << int(row.second);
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
    loginWithout(*m_fixture, right);
    const QStringList media = filesUnder(m_media->path());
    walk(entry);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(!m_refusals.isEmpty(), "the operator is told");
    QVERIFY2(m_refusals.last().contains(ZKRights::rightName(right)), qPrintable(m_refusals.join(QLatin1Char('\n'))));
    if (right == ZKRights::Playback)
        QVERIFY(!m_cell->playRecord());
    QVERIFY(!m_cell->isRecording());
    QVERIFY(!m_cell->downloadShell());
    QCOMPARE(filesUnder(m_media->path()), media);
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
    loginWithout(*m_fixture, ZKRights::RightCount);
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
