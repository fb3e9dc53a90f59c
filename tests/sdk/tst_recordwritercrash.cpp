// MP4 record files cut by a crash: a recorder child process is killed while its file is open,
// and what it wrote before stays readable, by libavformat and by the player's own reader, with
// its start, its end and its key frames to seek to.
#include "play/mediasource.h"
#include "../testframes.h"

#include <media/mediaframe.h>

#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern "C" {
#include <libavformat/avformat.h>
}

using namespace orvadex;
using namespace recordstream;

namespace {
// Writes the frames in a child process, which then waits with its file open until the parent
// kills it. True when the child wrote them all and died of SIGKILL.
bool recordAndKill(const std::string &path, const std::vector<media::Frame> &frames)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return false;
    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        close(pipeFds[0]);
        std::string error;
        auto writer = play::createRecordWriter(path, play::RecordKind::Mp4, &error);
        char ok = writer ? 1 : 0;
        for (const media::Frame &frame : frames)
            if (ok && !writer->write(frame))
                ok = 0;
        if (write(pipeFds[1], &ok, 1) != 1)
            _exit(1);
        for (;;)
            pause();
    }
    close(pipeFds[1]);
    char ok = 0;
    const bool told = read(pipeFds[0], &ok, 1) == 1;
    close(pipeFds[0]);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    return told && ok && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// Video packets libavformat reads from the file; -1 when it cannot open it.
int packetsReadByLibavformat(const std::string &path, QString *error)
{
    AVFormatContext *fmt = nullptr;
    int rc = avformat_open_input(&fmt, path.c_str(), nullptr, nullptr);
    if (rc < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(rc, text, sizeof text);
        *error = QString::fromUtf8(text);
        return -1;
    }
    int packets = -1;
    if (avformat_find_stream_info(fmt, nullptr) >= 0) {
        packets = 0;
        AVPacket *packet = av_packet_alloc();
        while (av_read_frame(fmt, packet) >= 0) {
            if (fmt->streams[packet->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
                ++packets;
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
    }
    avformat_close_input(&fmt);
    return packets;
}
} // namespace

class tst_RecordWriterCrash : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
    }

    // Fragments close at each key frame: the frames before the last key frame written survive.
    void anMp4CutByAKillStillPlays_data()
    {
        QTest::addColumn<int>("written");
        QTest::addColumn<int>("kept");
        QTest::newRow("killed in the second second") << kGop + 5 << kGop;
        QTest::newRow("killed in the fourth second") << 3 * kGop + 10 << 3 * kGop;
        QTest::newRow("killed right after a key frame") << 2 * kGop + 1 << 2 * kGop;
    }

    void anMp4CutByAKillStillPlays()
    {
        QFETCH(int, written);
        QFETCH(int, kept);
        const std::vector<media::Frame> frames = makeFrames(written);
        QCOMPARE(int(frames.size()), written);
        QVERIFY(frames.front().header.isKeyFrame());
        const std::string path = m_dir.filePath(QStringLiteral("cut-%1.mp4").arg(written)).toStdString();
        QVERIFY(recordAndKill(path, frames));

        QString error;
        const int packets = packetsReadByLibavformat(path, &error);
        QVERIFY2(packets >= 0, qPrintable(error));
        QVERIFY2(packets >= kept && packets <= written, qPrintable(QString::number(packets)));

        // The player's reader: the recording's own times, and a seek lands on a key frame.
        std::string openError;
        auto source = play::openMediaSource(path, &openError);
        QVERIFY2(source, openError.c_str());
        QCOMPARE(source->startUs(), kBaseUs);
        const int64_t lastKept = kBaseUs + int64_t(packets - 1) * kFrameUs;
        QVERIFY2(std::llabs(source->endUs() - lastKept) <= kFrameUs,
                 qPrintable(QStringLiteral("%1 vs %2").arg(source->endUs()).arg(lastKept)));
        const int64_t lastKey = kBaseUs + int64_t((kept - 1) / kGop) * kGop * kFrameUs;
        QVERIFY(source->seek(lastKey + kFrameUs * 3));
        media::Frame frame;
        QVERIFY(source->next(frame));
        QCOMPARE(frame.header.timestampUs, lastKey);
        QVERIFY(frame.header.isKeyFrame());
        int count = 1;
        while (source->next(frame))
            ++count;
        QCOMPARE(count, packets - int((lastKey - kBaseUs) / kFrameUs));
    }

    // A file closed normally keeps every frame and its end.
    void anMp4ClosedNormallyKeepsEveryFrame()
    {
        const std::vector<media::Frame> frames = makeFrames(2 * kGop + 7);
        const std::string path = m_dir.filePath(QStringLiteral("whole.mp4")).toStdString();
        std::string error;
        auto writer = play::createRecordWriter(path, play::RecordKind::Mp4, &error);
        QVERIFY2(writer, error.c_str());
        for (const media::Frame &frame : frames)
            QVERIFY(writer->write(frame));
        QVERIFY(writer->close());
        QString openError;
        QCOMPARE(packetsReadByLibavformat(path, &openError), int(frames.size()));
        auto source = play::openMediaSource(path, &error);
        QVERIFY2(source, error.c_str());
        QCOMPARE(source->startUs(), kBaseUs);
        QCOMPARE(source->endUs(), frames.back().header.timestampUs);
    }
};

QTEST_GUILESS_MAIN(tst_RecordWriterCrash)
#include "tst_recordwritercrash.moc"
