// Record files whose console was killed while writing them: their index rows have no times, and
// the next start reads the times from the files (cut short as a kill leaves them) so that the
// playback's search by day lists them.
#include "recordconsoletestsupport.h"

#include "common/model_servicelocator.h"
#include "db/zkdevicesmodel.h"
#include "db/zkgroup.h"
#include "db/zkgroupdevice.h"
#include "db/zkgroupsmodel.h"
#include "localrecord/filesearch.h"
#include "localrecord/zklocalrecordfileinfo.h"
#include "localrecord/zklocalrecordfileinfosmng.h"
#include "localrecord/zkrecordfilerepair.h"
#include "localrecord/zktreemodel.h"
#include "play/mediasource.h"

#include <media/mediaframe.h>
#include <media/testpatterngenerator.h>

#include <QThread>
#include <QtTest>

using namespace orvadex;

namespace {
// 2026-03-14 10:00:00 UTC: the first frame of every file.
const QDateTime kFirstFrame(QDate(2026, 3, 14), QTime(10, 0), Qt::UTC);
constexpr int kFps = 25;
constexpr int kGop = kFps; // a key frame every second

std::vector<media::Frame> makeFrames(int count)
{
    media::GeneratorOptions o;
    o.width = 176;
    o.height = 144;
    o.fps = kFps;
    o.label = "CH01";
    o.startTimeUs = kFirstFrame.toMSecsSinceEpoch() * 1000;
    o.keyFrameInterval = kGop;
    std::string error;
    auto generator = media::TestPatternGenerator::create(o, &error);
    std::vector<media::Frame> frames;
    if (!generator)
        return frames;
    media::FrameReader reader;
    for (int i = 0; i < count; ++i) {
        const std::vector<uint8_t> bytes = generator->nextFrame();
        media::Frame frame;
        if (!reader.push(bytes.data(), bytes.size()) || !reader.next(frame))
            return {};
        frames.push_back(std::move(frame));
    }
    return frames;
}

// How a file is left on disk.
enum class Cut {
    InsideLastFrame,    // own container: the last frame's payload is cut
    InsideLastFragment, // MP4: the fragment being written is cut, its index and the file's are lost
    Empty,              // killed before anything reached the disk
    HeaderOnly,         // own container with no frame
    Garbage,            // not a record file at all
};

// Writes the frames as the recorder does and cuts the file as a kill leaves it.
bool writeCutFile(const QString &path, Cut cut, const std::vector<media::Frame> &frames)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    switch (cut) {
    case Cut::Empty:
        return file.open(QIODevice::WriteOnly);
    case Cut::Garbage: {
        if (!file.open(QIODevice::WriteOnly))
            return false;
        QByteArray bytes(20000, '\0');
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char((i * 7919) >> 3);
        return file.write(bytes) == bytes.size();
    }
    default:
        break;
    }
    std::string error;
    auto writer = play::createRecordWriter(path.toStdString(), play::RecordKind::ByName, &error);
    if (!writer)
        return false;
    if (cut != Cut::HeaderOnly)
        for (const media::Frame &frame : frames)
            if (!writer->write(frame))
                return false;
    if (!writer->close())
        return false;
    if (cut == Cut::InsideLastFrame)
        return file.resize(file.size() - qint64(frames.back().payload.size()) / 2);
    if (cut == Cut::InsideLastFragment) {
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QByteArray bytes = file.readAll();
        file.close();
        // Cut in the middle of the last fragment's data.
        const qsizetype lastFragment = bytes.lastIndexOf("moof");
        const qsizetype data = bytes.indexOf("mdat", lastFragment);
        return lastFragment > 0 && data > 0 && file.resize(data + (bytes.size() - data) / 3);
    }
    return true;
}

QString timeText(const QDateTime &time)
{
    return ZKLocalRecordFileInfoTable::timeText(time);
}
} // namespace

Q_DECLARE_METATYPE(Cut)

class tst_RecordFileRepair : public QObject
{
    Q_OBJECT

    std::unique_ptr<RecordConsole> m_console;
    ZKGroup *m_group = nullptr;
    ZKGroupChannel *m_channel = nullptr;
    std::vector<media::Frame> m_frames;

    ZKGroupsModel *groups() const { return Model_ServiceLocator::groupsModel(); }
    ZKLocalRecordFileInfosMng *index() const { return Model_ServiceLocator::localRecordFileInfosMng(); }
    ZKTreeModel *tree() const { return ZKTreeModel::getInstance(); }

    ZKGroupChannel *channelCopy(qint64 id) const
    {
        for (ZKGroup *g : tree()->groups())
            for (ZKGroupDevice *d : std::as_const(g->devices()))
                for (ZKGroupChannel *c : std::as_const(d->channels()))
                    if (c->ID == id)
                        return c;
        return nullptr;
    }

    // The start-up step as the console runs it: on a thread of its own.
    static ZKRecordFileRepair::Outcome repairAsAtStart()
    {
        ZKRecordFileRepair::Outcome outcome;
        std::unique_ptr<QThread> thread(QThread::create([&] { outcome = ZKRecordFileRepair::completeOpenRows(); }));
        thread->start();
        thread->wait();
        return outcome;
    }

    // A file entered by the recording engine and never closed, in the save path's day folder.
    ZKLocalRecordFileInfo *enterOpenFile(const QString &suffix)
    {
        // The name's stamp is the stream time when the file began, a second before its first frame.
        const QString folder = FileSearch::localRecordDayFolder(kFirstFrame);
        const QString base = FileSearch::localRecordBaseName(kFirstFrame.addSecs(-1), m_channel,
                                                             FileSearch::KindScheduledRecord);
        if (folder.isEmpty() || base.isEmpty())
            return nullptr;
        return index()->createFileInfo(m_channel, QDir::toNativeSeparators(base + suffix));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(initTestConfig());
        loadEnglishTexts();
        m_console = std::make_unique<RecordConsole>();
        m_group = groups()->addGroup(QStringLiteral("Gate"));
        QVERIFY(m_group);
        auto *device = new ZKDevice;
        device->Name = QStringLiteral("Door");
        device->Address = QStringLiteral("127.0.0.1");
        device->Port = 1; // nothing answers: the session stays offline
        device->User = QStringLiteral("admin");
        device->ChannelNum = 1;
        device->devInfo.setByte(ZKDevInfoRecord::kAnalogChannels, 1);
        QCOMPARE(Model_ServiceLocator::devicesModel()->addDevice(device), 0);
        groups()->addDeviceToGroup(device, groups()->indexOfGroup(m_group));
        m_channel = m_group->devices().last()->channels().first();
        // Three whole seconds and a cut-off part of the fourth.
        m_frames = makeFrames(3 * kGop + 10);
        QCOMPARE(int(m_frames.size()), 3 * kGop + 10);
    }

    void cleanupTestCase()
    {
        m_console.reset();
    }

    void init()
    {
        for (ZKLocalRecordFileInfo *info : index()->fileInfos())
            index()->removeFileInfo(info);
    }

    void cutFilesAreFoundByTheirDayAfterTheNextStart_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<Cut>("cut");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("end");
        const QDateTime nameStamp = kFirstFrame.addSecs(-1);
        // The last frame kept is 3.32 s (own file) or 2.96 s (MP4, whole fragments) after the first:
        // 3 s, as a close rounds it.
        QTest::newRow("own file, last frame cut") << ".rf" << Cut::InsideLastFrame << true << kFirstFrame
                                                  << kFirstFrame.addSecs(3);
        QTest::newRow("MP4, last fragment cut") << ".mp4" << Cut::InsideLastFragment << true << kFirstFrame
                                                << kFirstFrame.addSecs(3);
        QTest::newRow("own file without a frame: kept at its name's time")
            << ".rf" << Cut::HeaderOnly << true << nameStamp << nameStamp;
        QTest::newRow("not a record file: kept at its name's time") << ".mp4" << Cut::Garbage << true << nameStamp
                                                                   << nameStamp;
        QTest::newRow("empty file: no longer indexed") << ".mp4" << Cut::Empty << false << QDateTime() << QDateTime();
    }

    void cutFilesAreFoundByTheirDayAfterTheNextStart()
    {
        QFETCH(QString, suffix);
        QFETCH(Cut, cut);
        QFETCH(bool, listed);
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, end);
        ZKLocalRecordFileInfo *entered = enterOpenFile(suffix);
        QVERIFY(entered);
        const qint64 id = entered->ID;
        const QString path = QDir::fromNativeSeparators(entered->filePath);
        QVERIFY(writeCutFile(path, cut, m_frames));

        // The console is killed here; the next start completes the rows, then loads the index.
        const ZKRecordFileRepair::Outcome outcome = repairAsAtStart();
        QCOMPARE(outcome.removed, listed ? 0 : 1);
        index()->load();
        tree()->loadRecordFiles();

        const QList<ZKLocalRecordFileEntry> entries = index()->entries();
        if (!listed) {
            QVERIFY(entries.isEmpty());
            QVERIFY2(QFileInfo::exists(path), "the file itself stays");
        } else {
            QCOMPARE(entries.size(), 1);
            QCOMPARE(entries.first().ID, id);
            QVERIFY(entries.first().closed);
            QCOMPARE(timeText(entries.first().StartTime), timeText(start));
            QCOMPARE(timeText(entries.first().EndTime), timeText(end));
        }

        // The local playback's search of the day; a channel without files is not in its tree.
        ZKGroupChannel *copy = channelCopy(m_channel->ID);
        if (listed) {
            QVERIFY(copy);
            QCOMPARE(tree()->recordDaysOfChannel(copy), QList<QDate>{kFirstFrame.date()});
            tree()->loadWindowFiles(copy, kFirstFrame.date(), 0);
            const QList<RecordFileItem *> *files = tree()->windowFiles(0);
            QVERIFY(files);
            QCOMPARE(files->size(), 1);
            QCOMPARE(QDir::fromNativeSeparators(files->first()->path), path);
            QCOMPARE(timeText(files->first()->start), timeText(start));
            QCOMPARE(timeText(files->first()->end), timeText(end));
            tree()->clearWindowFiles();
        } else {
            QVERIFY(!copy || tree()->recordDaysOfChannel(copy).isEmpty());
        }
        QFile::remove(path);
    }

    // Rows the step cannot judge now stay as they are: the index's own load decides about them.
    void rowsOfAbsentOrClosedFilesAreLeftAlone()
    {
        ZKLocalRecordFileInfo *closed = enterOpenFile(QStringLiteral(".rf"));
        QVERIFY(closed);
        const QString closedPath = QDir::fromNativeSeparators(closed->filePath);
        QVERIFY(writeCutFile(closedPath, Cut::InsideLastFrame, m_frames));
        // Closed by its recording with other times than the file's.
        index()->finishFileInfo(m_channel, 5000000, 6000000);
        QVERIFY(closed->closed);
        ZKLocalRecordFileInfo *absent = enterOpenFile(QStringLiteral(".mp4"));
        QVERIFY(absent);
        QVERIFY(!QFileInfo::exists(QDir::fromNativeSeparators(absent->filePath)));
        const ZKRecordFileRepair::Outcome outcome = repairAsAtStart();
        QCOMPARE(outcome.completed + outcome.unreadable + outcome.removed, 0);
        QCOMPARE(outcome.absent, 1);
        // Read back from the table: the row of the absent file stays open, the closed one keeps its times.
        const QList<ZKLocalRecordFileInfo *> rows = ZKLocalRecordFileInfoTable().selectAll();
        QCOMPARE(rows.size(), 2);
        for (const ZKLocalRecordFileInfo *row : rows) {
            if (row->ID == absent->ID) {
                QVERIFY(!row->closed);
            } else {
                QCOMPARE(row->ID, closed->ID);
                QCOMPARE(timeText(row->StartTime), QStringLiteral("19700101 00:00:05"));
                QCOMPARE(timeText(row->EndTime), QStringLiteral("19700101 00:00:06"));
            }
        }
        qDeleteAll(rows);
        QFile::remove(closedPath);
    }
};

QTEST_MAIN(tst_RecordFileRepair)
#include "tst_recordfilerepair.moc"
