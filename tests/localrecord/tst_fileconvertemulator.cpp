// Saving a recording under another container end to end: the console's engine records a channel
// of an emulated recorder in the project's own container; the file page's save dialog converts
// it to MP4 and to AVI, files that libavformat opens with the recording's duration, the bar
// reaching 100; a damaged recording and a cancelled conversion end the dialog and leave nothing.
#include "filemanagementtestsupport.h"
#include "net/zknet.h"
#include "recordemulatortestsupport.h"
#include "recordfiledurations.h"

#include "common/appconfig.h"
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "db/zkdevicesmodel.h"
#include "db/zkgroup.h"
#include "db/zkgroupdevice.h"
#include "db/zkgroupsmodel.h"
#include "db/zkuser.h"
#include "device/sdk/qzkadapter.h"
#include "localrecord/zklocalrecordfileinfo.h"
#include "localrecord/zklocalrecordfileinfosmng.h"
#include "localrecord/zklocalrecordrunninginfomodel.h"
#include "localrecord/zklocalrecordschedule.h"
#include "media/recordfile.h"
#include "play/zkplay.h"

#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QScopeGuard>
#include <QtTest>

#include <ctime>
#include "testwait.h"
#include "localrecord/recordenginethread.h"

class tst_FileConvertEmulator : public QObject
{
    Q_OBJECT

    EmulatedRecorder m_recorder;
    std::unique_ptr<RecordConsole> m_console;
    ZKDevice *m_device = nullptr;
    QTemporaryDir m_out;
    QString m_recording;

private slots:
    void initTestCase()
    {
        qputenv("ORVADEX_SILENT_AUDIO", "1");
        QVERIFY(initTestConfig());
        loadEnglishTexts();
        QCOMPARE(QZKAdapterPreInit(), 0);
        QCOMPARE(QZKAdapterInit(0, 1), 0);
        // A stream request waits for the emulator to make the channel's first pictures: a loaded
        // machine's time, not the usual five seconds (a session takes it at its login).
        ZKNetSetTimeout(kEventWaitMs);
        QString error;
        QVERIFY2(m_recorder.start(1, &error), qPrintable(error));

        m_console = std::make_unique<RecordConsole>();
        ZKTreeModel::getInstance()->refreshSavePaths();
        AppConfig::instance()->recordType.setValue(0); // the project's own container

        QVERIFY(m_recorder.addToConsole());
        m_device = m_recorder.device;
        QVERIFY(m_out.isValid());
        record();
        QVERIFY(!m_recording.isEmpty());
    }

    void cleanupTestCase()
    {
        m_console.reset();
        m_recorder.emu.reset();
        QZKAdapterRelease();
    }

    void recordingConvertsWithItsDuration_data();
    void recordingConvertsWithItsDuration();
    void damagedRecordingEndsTheDialogWithAMessage_data();
    void damagedRecordingEndsTheDialogWithAMessage();
    void cancelledConversionLeavesNothing();

private:
    // Records the channel for a few seconds through the engine on its own thread.
    void record()
    {
        QTRY_COMPARE_WITH_TIMEOUT(m_device->status(), int(ZKDevice::Online), kEventWaitMs);
        ZKGroupsModel *groups = Model_ServiceLocator::groupsModel();
        ZKGroupChannel *channel = groups->groups().first()->devices().first()->channels().first();
        armAlwaysRecording({channel});
        if (QTest::currentTestFailed())
            return;
        ZKLocalRecordOperator *engine = ZKLocalRecordOperator::getInstance();

        RecordEngineThread engineThread(engine);
        ZKLocalRecordFileInfosMng *index = Model_ServiceLocator::localRecordFileInfosMng();
        QTRY_VERIFY_WITH_TIMEOUT(index->count() > 0, kEventWaitMs);
        QTest::qWait(6000);
        QVERIFY(engineThread.stop());
        for (ZKLocalRecordFileInfo *f : index->fileInfos())
            if (f->filePath.endsWith(QStringLiteral(".rf")) && playerDurationUs(f->filePath) > 2000000)
                m_recording = f->filePath;
    }
};

void tst_FileConvertEmulator::recordingConvertsWithItsDuration_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::newRow("MP4") << QStringLiteral("mp4");
    QTest::newRow("AVI") << QStringLiteral("avi");
}

void tst_FileConvertEmulator::recordingConvertsWithItsDuration()
{
    QFETCH(QString, suffix);
    const QString target = m_out.filePath(QStringLiteral("converted.") + suffix);
    QVERIFY(ProgressDialog::convertsFile({m_recording}, target));
    auto *progress = new ProgressDialog({m_recording}, target);
    int highest = 0;
    connect(progress->progressBar(), &QProgressBar::valueChanged, this, [&](int v) { highest = std::max(highest, v); });
    QString outcome;
    connect(progress, &ProgressDialog::doneRequest, this, [&] { outcome = progress->outcome(); });
    progress->start();
    QVERIFY(progress->isConverting());
    QCOMPARE(runProgress(progress, 120000), int(ResultCancel));
    QVERIFY2(outcome.isEmpty(), qPrintable(outcome));
    QCOMPARE(highest, 100);
    const qint64 source = playerDurationUs(m_recording);
    const qint64 converted = libavDurationUs(target);
    QVERIFY2(converted > 0, qPrintable(target));
    QVERIFY2(qAbs(converted - source) <= 1000000, qPrintable(QStringLiteral("%1 us from %2 us").arg(converted).arg(source)));
    // Only the target: the name written under while converting is gone.
    QCOMPARE(QDir(m_out.path()).entryList({QStringLiteral("*.converting.*")}, QDir::Files | QDir::Hidden).size(), 0);
}

void tst_FileConvertEmulator::damagedRecordingEndsTheDialogWithAMessage_data()
{
    QTest::addColumn<bool>("framesKept");
    QTest::addColumn<int>("message");
    // The frames after the file header overwritten: nothing to convert, the conversion cannot start.
    QTest::newRow("frame headers damaged") << false << 3965;
    // Every frame there but its picture data zeroed: the conversion starts and fails on the way.
    QTest::newRow("picture data damaged") << true << 3966;
}

void tst_FileConvertEmulator::damagedRecordingEndsTheDialogWithAMessage()
{
    QFETCH(bool, framesKept);
    QFETCH(int, message);
    QByteArray bytes = readFile(m_recording);
    QVERIFY(bytes.size() > 1000);
    if (framesKept) {
        orvadex::media::RecordFileReader reader;
        QVERIFY(reader.open(m_recording.toStdString()));
        for (const orvadex::media::RecordIndexEntry &entry : reader.index())
            if (entry.header.kind == orvadex::media::StreamKind::Video)
                std::memset(bytes.data() + entry.offset + orvadex::media::kFrameHeaderSize, 0, entry.header.payloadSize);
    } else {
        std::memset(bytes.data() + orvadex::media::kRecordFileHeaderSize, 0xff, bytes.size() / 3);
    }
    const QString damaged = m_out.filePath(QStringLiteral("damaged.rf"));
    QVERIFY(writeFile(damaged, bytes));
    const QString target = m_out.filePath(QStringLiteral("damaged.mp4"));
    auto *progress = new ProgressDialog({damaged}, target);
    QString outcome;
    connect(progress, &ProgressDialog::doneRequest, this, [&] { outcome = progress->outcome(); });
    progress->start();
    QCOMPARE(runProgress(progress, 120000), int(ResultCancel));
    QCOMPARE(outcome, uiText(message));
    QVERIFY(!QFileInfo::exists(target));
    QCOMPARE(QDir(m_out.path()).entryList({QStringLiteral("*damaged*")}, QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("damaged.rf")});
}

void tst_FileConvertEmulator::cancelledConversionLeavesNothing()
{
    const QString target = m_out.filePath(QStringLiteral("cancelled.avi"));
    auto *progress = new ProgressDialog({m_recording}, target);
    progress->start();
    QVERIFY(progress->isConverting());
    progress->cancelButton()->click();
    QCOMPARE(runProgress(progress, 30000), int(ResultCancel));
    QVERIFY(!QFileInfo::exists(target));
    QCOMPARE(QDir(m_out.path()).entryList({QStringLiteral("*cancelled*")}, QDir::Files | QDir::Hidden).size(), 0);
}

QTEST_MAIN(tst_FileConvertEmulator)
#include "tst_fileconvertemulator.moc"
