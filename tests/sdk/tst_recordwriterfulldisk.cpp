// Record files on a disk that fills while they grow, in every record type: the file ends at a
// whole frame, is completed so that it plays with every frame it took, and gives the room it held
// ahead back. A folder that refuses a write midway (the process's file size limit) leaves a file
// that ends at its last whole frame or fragment.
#include "play/mediasource.h"

#include "../smalldisk.h"
#include "../testframes.h"

#include <media/mediaframe.h>
#include <media/recordfile.h>

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace orvadex;
using namespace recordstream;

namespace {
// Rounds of the generated stream written at most before the disk must have filled.
constexpr int kMaxRounds = 400;

struct Written
{
    int frames = 0;     // taken by the writer
    int64_t lastUs = 0; // time of the last one taken
    bool refused = false;
};

// The frames again and again on one time line until the writer refuses one.
Written writeUntilRefused(play::RecordWriter &writer, const std::vector<media::Frame> &frames)
{
    Written w;
    for (int round = 0; round < kMaxRounds && !w.refused; ++round) {
        for (size_t i = 0; i < frames.size(); ++i) {
            media::Frame frame = frames[i];
            frame.header.timestampUs = kBaseUs + (int64_t(round) * int64_t(frames.size()) + int64_t(i)) * kFrameUs;
            if (!writer.write(frame)) {
                w.refused = true;
                break;
            }
            ++w.frames;
            w.lastUs = frame.header.timestampUs;
        }
    }
    return w;
}

struct Read
{
    int frames = 0;
    int64_t firstUs = -1;
    int64_t lastUs = 0;
    bool firstIsKey = false;
    std::string error;
};

Read readBack(const std::string &path)
{
    Read r;
    auto source = play::openMediaSource(path, &r.error);
    if (!source)
        return r;
    media::Frame frame;
    while (source->next(frame)) {
        if (r.frames == 0)
            r.firstIsKey = frame.header.isKeyFrame();
        ++r.frames;
        if (r.firstUs < 0)
            r.firstUs = frame.header.timestampUs;
        r.lastUs = std::max(r.lastUs, frame.header.timestampUs);
    }
    r.error = source->error();
    return r;
}

// Bytes the file holds on the disk beyond its own length, rounded to pages.
qint64 heldBeyondEnd(const std::string &path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return -1;
    const qint64 pages = (qint64(st.st_size) + 4095) / 4096 * 4096;
    return qint64(st.st_blocks) * 512 - pages;
}
} // namespace

class tst_RecordWriterFullDisk : public QObject
{
    Q_OBJECT

    std::vector<media::Frame> m_frames;

private slots:
    void initTestCase()
    {
        m_frames = makeFrames(2 * kGop);
        QCOMPARE(int(m_frames.size()), 2 * kGop);
        QVERIFY(m_frames.front().header.isKeyFrame());
    }

    void aFileTheDiskFillsIsCompletedAndPlaysEveryFrameItTook_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("own format") << int(play::RecordKind::Own);
        QTest::newRow("AVI") << int(play::RecordKind::Avi);
        QTest::newRow("MP4") << int(play::RecordKind::Mp4);
    }

    void aFileTheDiskFillsIsCompletedAndPlaysEveryFrameItTook()
    {
        QFETCH(int, kind);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        SmallDisk disk(folder.path(), "512k");
        if (!disk.mounted())
            QSKIP(qPrintable(QStringLiteral("no tmpfs can be mounted here (%1); aFileRefusedMidwayEndsAtItsLastWholeFrame "
                                            "covers a write refused midway").arg(disk.error())));
        const std::string path = folder.filePath(QStringLiteral("full.rec")).toStdString();
        std::string error;
        auto writer = play::createRecordWriter(path, play::RecordKind(kind), &error);
        QVERIFY2(writer, error.c_str());
        const Written written = writeUntilRefused(*writer, m_frames);
        QVERIFY(written.refused);
        QVERIFY(written.frames > kGop);
        QCOMPARE(writer->systemError(), ENOSPC);
        const QString noSpace = QString::fromLocal8Bit(std::strerror(ENOSPC));
        QVERIFY2(QString::fromStdString(writer->error()).contains(noSpace), writer->error().c_str());

        // Completed: every frame taken plays, on its own time line, to its end.
        QVERIFY2(writer->close(), writer->error().c_str());
        writer.reset();
        const Read read = readBack(path);
        QVERIFY2(read.error.empty(), read.error.c_str());
        QCOMPARE(read.frames, written.frames);
        QVERIFY(read.firstIsKey);
        QCOMPARE(read.firstUs, kBaseUs);
        QCOMPARE(read.lastUs, written.lastUs);
        int64_t start = 0, end = 0;
        QVERIFY(play::playableSpan(path, &start, &end));
        QCOMPARE(start, kBaseUs);
        QCOMPARE(end, written.lastUs);
        // The room held ahead for the file is the disk's again.
        QCOMPARE(heldBeyondEnd(path), qint64(0));
    }

    // The process's file size limit refuses a write in the middle of a frame, even to root, and
    // the writer cannot know ahead: the file ends at its last whole frame (the own format) or
    // fragment (MP4), and what is left plays.
    void aFileRefusedMidwayEndsAtItsLastWholeFrame_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("own format") << int(play::RecordKind::Own);
        QTest::newRow("MP4") << int(play::RecordKind::Mp4);
    }

    void aFileRefusedMidwayEndsAtItsLastWholeFrame()
    {
        QFETCH(int, kind);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const std::string path = folder.filePath(QStringLiteral("cut.rec")).toStdString();
        std::string error;
        auto writer = play::createRecordWriter(path, play::RecordKind(kind), &error);
        QVERIFY2(writer, error.c_str());
        // Three seconds, then a limit that cuts the file within the next ones.
        for (int i = 0; i < 3 * kGop; ++i) {
            media::Frame frame = m_frames[size_t(i) % m_frames.size()];
            frame.header.timestampUs = kBaseUs + int64_t(i) * kFrameUs;
            QVERIFY(writer->write(frame));
        }
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit {};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &limit), 0);
        const rlim_t unlimited = limit.rlim_cur;
        limit.rlim_cur = rlim_t(QFileInfo(QString::fromStdString(path)).size() + 20000);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
        bool refused = false;
        for (int i = 3 * kGop; i < 40 * kGop && !refused; ++i) {
            media::Frame frame = m_frames[size_t(i) % m_frames.size()];
            frame.header.timestampUs = kBaseUs + int64_t(i) * kFrameUs;
            refused = !writer->write(frame);
        }
        writer->close();
        limit.rlim_cur = unlimited;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
        QVERIFY(refused);
        QCOMPARE(writer->systemError(), EFBIG);
        writer.reset();

        const Read read = readBack(path);
        QVERIFY2(read.error.empty(), read.error.c_str());
        // What reached the disk before the limit: every frame of the own format, the fragments
        // before the last key frame of an MP4 (its frames wait in the fragment until the next).
        QVERIFY(read.frames >= (kind == int(play::RecordKind::Own) ? 3 : 2) * kGop);
        QVERIFY(read.firstIsKey);
        QVERIFY(play::playableSpan(path, nullptr, nullptr));
        const qint64 size = QFileInfo(QString::fromStdString(path)).size();
        if (kind == int(play::RecordKind::Own)) {
            // Nothing of a frame cut short stays behind.
            qint64 whole = qint64(media::kRecordFileHeaderSize);
            media::RecordFileReader reader;
            QVERIFY(reader.open(path));
            for (const media::RecordIndexEntry &entry : reader.index())
                whole += qint64(media::kFrameHeaderSize) + entry.header.payloadSize;
            QCOMPARE(size, whole);
        } else {
            // Whole fragments only: a fragment begins at each key frame.
            QCOMPARE(read.frames % kGop, 0);
        }
    }
};

QTEST_GUILESS_MAIN(tst_RecordWriterFullDisk)
#include "tst_recordwriterfulldisk.moc"
