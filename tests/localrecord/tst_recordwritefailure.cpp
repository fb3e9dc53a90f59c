// Scheduled recording from the device emulator into a folder that stops taking writes while a
// file grows. The process's file size limit refuses the next write even to root, as a full disk
// would: the channel's row leaves "Recording" for the reason, the operator gets a message naming
// it, the alarm log gets an entry, and what the file holds up to its last whole frame stays,
// indexed with that span, where the playback finds it.
#include "recordemulatortestsupport.h"
#include "net/zknet.h"
#include "testwait.h"
#include "recordnotices.h"
#include "localrecord/recordenginethread.h"

#include "common/appconfig.h"
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "db/zkgroup.h"
#include "db/zkgroupdevice.h"
#include "db/zkgroupsmodel.h"
#include "device/sdk/qzkadapter.h"
#include "device/session/zksubsystemhooks.h"
#include "localrecord/zklocalrecordfileinfo.h"
#include "localrecord/zklocalrecordfileinfosmng.h"
#include "localrecord/zklocalrecordrunninginfomodel.h"
#include "log/zklog.h"
#include "log/zklogstruct.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QThread>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <sys/resource.h>

namespace {
// The file grows past this before the limit falls on it: well beyond the database and the
// settings, which the limit must leave alone while it holds.
constexpr qint64 kGrownBytes = 1 << 20;
constexpr int kStatusColumn = 8;
constexpr int kTextRecording = 509;
constexpr int kTextFileCannotBeMade = 516;
constexpr int kAlarmHddError = 6;

bool setFileSizeLimit(rlim_t bytes)
{
    struct rlimit limit {};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0)
        return false;
    limit.rlim_cur = bytes;
    return setrlimit(RLIMIT_FSIZE, &limit) == 0;
}
} // namespace

class tst_RecordWriteFailure : public QObject
{
    Q_OBJECT

    EmulatedRecorder m_recorder;
    std::unique_ptr<RecordConsole> m_console;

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
        AppConfig::instance()->recordType.setValue(0); // the console's own format
        QVERIFY(m_recorder.addToConsole());
        // A write past the limit fails with EFBIG instead of ending the process.
        std::signal(SIGXFSZ, SIG_IGN);
    }

    void cleanupTestCase()
    {
        setFileSizeLimit(RLIM_INFINITY);
        setToastHandler({});
        m_console.reset();
        m_recorder.emu.reset();
        QZKAdapterRelease();
    }

    void aFileTheFolderRefusesStopsBeingRecordingAndKeepsWhatPlays()
    {
        QTRY_COMPARE_WITH_TIMEOUT(m_recorder.device->status(), int(ZKDevice::Online), kEventWaitMs);
        RecordNotices notices;
        QStringList &toasts = notices.toasts;
        QList<int> &alarms = notices.alarms;
        const auto release = qScopeGuard([] {
            setFileSizeLimit(RLIM_INFINITY);
        });

        const QList<ZKGroupChannel *> channels =
            Model_ServiceLocator::groupsModel()->groups().first()->devices().first()->channels();
        armAlwaysRecording(channels);
        ZKLocalRecordOperator *engine = ZKLocalRecordOperator::getInstance();
        ZKLocalRecordRunningInfoModel *info = ZKLocalRecordRunningInfoModel::getInstance();
        RecordEngineThread engineThread(engine);
        const auto status = [info] { return info->data(info->index(0, kStatusColumn)).toString(); };
        QTRY_COMPARE_WITH_TIMEOUT(status(), uiText(kTextRecording), kEventWaitMs);

        ZKLocalRecordFileInfosMng *index = Model_ServiceLocator::localRecordFileInfosMng();
        QString recording;
        QTRY_VERIFY_WITH_TIMEOUT(index->count() == 1
                                     && QFileInfo((recording = QDir::fromNativeSeparators(index->entries().first().filePath)))
                                                .size() > kGrownBytes,
                                 kEventWaitMs);
        // From here on the file cannot grow.
        QVERIFY(setFileSizeLimit(rlim_t(QFileInfo(recording).size())));
        QTRY_COMPARE_WITH_TIMEOUT(status(), uiText(kTextFileCannotBeMade), kEventWaitMs);
        QVERIFY(setFileSizeLimit(RLIM_INFINITY));

        const QString reason = QString::fromLocal8Bit(std::strerror(EFBIG));
        QTRY_COMPARE_WITH_TIMEOUT(toasts.size(), 1, kEventWaitMs);
        QVERIFY2(toasts.first().contains(reason) && toasts.first().contains(channels.first()->Name),
                 qPrintable(toasts.first()));
        QVERIFY(alarms.contains(kAlarmHddError));
        QVERIFY2(toasts.first().contains(uiText(ZKLocalRecordOperator::kTextRecordingKept)), qPrintable(toasts.first()));
        QVERIFY2(FileSearch::recordingPlays(recording), qPrintable(recording));
        bool listed = false;
        for (const ZKLocalRecordFileEntry &entry : index->entries())
            if (QDir::fromNativeSeparators(entry.filePath) == recording) {
                listed = true;
                QVERIFY2(entry.closed && entry.StartTime.isValid() && entry.StartTime < entry.EndTime, qPrintable(recording));
            }
        QVERIFY2(listed, qPrintable(recording));

        QVERIFY(engineThread.stop());
        // Whatever stayed indexed is a file on the disk with pictures in it.
        for (const ZKLocalRecordFileEntry &entry : index->entries())
            QVERIFY2(QFileInfo(QDir::fromNativeSeparators(entry.filePath)).size() > 0, qPrintable(entry.filePath));
    }
};

QTEST_MAIN(tst_RecordWriteFailure)
#include "tst_recordwritefailure.moc"
