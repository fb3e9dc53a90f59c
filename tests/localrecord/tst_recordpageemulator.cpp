// The local-record page against the device emulator: a strategy drawn and saved on the page makes
// a channel bound in its tree record at the engine's next pass, and clearing the half hour on
// the day bar and saving again stops it; the running information follows the engine throughout.
#include "recordemulatortestsupport.h"
#include "net/zknet.h"
#include "testwait.h"
#include "localrecord/recordenginethread.h"

#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "db/zkdevicesmodel.h"
#include "db/zkgroup.h"
#include "db/zkgroupdevice.h"
#include "db/zkgroupsmodel.h"
#include "db/zkuser.h"
#include "device/sdk/qzkadapter.h"
#include "device/session/zksubsystemhooks.h"
#include "localrecord/ui/recscheduleboard.h"
#include "localrecord/ui/widget_local_record_runninginfo.h"
#include "localrecord/ui/widget_local_record_schedule.h"
#include "localrecord/ui/widget_recordsche_time.h"
#include "localrecord/ui/widhet_local_record_scheandmng.h"
#include "localrecord/zklocalrecordfileinfo.h"
#include "localrecord/zklocalrecordfileinfosmng.h"
#include "localrecord/zklocalrecordrunninginfomodel.h"
#include "localrecord/zkrecordschemodelmanager.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QPushButton>
#include <QThread>
#include <QScopeGuard>
#include <QtTest>

namespace {
// The engine's clock stands still at 10:10, in the half hour of cell 20.
constexpr int kCell = 20;

void clickCell(Widget_RecordSche_time *bar, int cell)
{
    RecScheduleBoard *board = bar->board();
    QTest::mouseClick(board, Qt::LeftButton, {}, QPoint(int((cell + 0.5) * board->cellWidth()), board->height() / 2));
}
} // namespace

class tst_RecordPageEmulator : public QObject
{
    Q_OBJECT

    EmulatedRecorder m_recorder;
    std::unique_ptr<RecordConsole> m_console;
    ZKDevice *m_device = nullptr;
    QStringList m_toasts;

private slots:
    void initTestCase()
    {
        qputenv("ORVADEX_SILENT_AUDIO", "1");
        QVERIFY(initTestConfig());
        loadEnglishTexts();
        setToastHandler([this](const QString &text) { m_toasts << text; });
        QCOMPARE(QZKAdapterPreInit(), 0);
        QCOMPARE(QZKAdapterInit(0, 1), 0);
        // A stream request waits for the emulator to make the channel's first pictures: a loaded
        // machine's time, not the usual five seconds (a session takes it at its login).
        ZKNetSetTimeout(kEventWaitMs);
        QString error;
        QVERIFY2(m_recorder.start(1, &error), qPrintable(error));

        m_console = std::make_unique<RecordConsole>();
        ZKTreeModel::getInstance()->refreshSavePaths();

        ZKGroupDevice *recorder = m_recorder.addToConsole();
        QVERIFY(recorder);
        m_device = m_recorder.device;
    }

    void cleanupTestCase()
    {
        setToastHandler(nullptr);
        m_console.reset();
        m_recorder.emu.reset();
        QZKAdapterRelease();
    }

    void strategyDrawnOnThePageRecordsAndStops()
    {
        QTRY_COMPARE_WITH_TIMEOUT(m_device->status(), int(ZKDevice::Online), kEventWaitMs);
        ZKGroupsModel *groups = Model_ServiceLocator::groupsModel();
        ZKGroupChannel *channel = groups->groups().first()->devices().first()->channels().first();

        // The console's engine and running information, wired as the main window wires them.
        ZKLocalRecordOperator *engine = ZKLocalRecordOperator::getInstance();
        const QDateTime tenTen(QDate::currentDate(), QTime(10, 10));
        engine->setClock([tenTen] { return tenTen; });
        ZKLocalRecordRunningInfoModel *info = ZKLocalRecordRunningInfoModel::getInstance();
        connect(engine, &ZKLocalRecordOperator::localRecordStatusChanegeReq, info,
                &ZKLocalRecordRunningInfoModel::localRecordStatusChanegeRes);
        RecordEngineThread engineThread(engine);

        QWidget window;
        auto *frame = new Widhet_Local_record_ScheAndMng(&window);
        window.resize(1200, 760);
        frame->resize(1200, 760);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, kEventWaitMs));
        frame->scheduleButton()->click();
        Widget_local_record_schedule *editor = frame->schedulePage();
        ZKLocalRecordStrategy *strategy = editor->strategyOfItem(editor->strategyList()->currentItem());
        QVERIFY(strategy);
        QCOMPARE(engine->registry()->listedStrategies(), QList<ZKLocalRecordStrategy *>{strategy});

        // Draw 10:00-10:30 every day, tick the channel in the tree, save.
        editor->everyDayBox()->click();
        clickCell(editor->dayBars().at(0), kCell);
        QVERIFY(groups->setData(groups->indexOfChannel(channel), 2, ZKGroupsModel::RecordScheduleRole));
        editor->saveButton()->click();
        QCOMPARE(m_toasts.last(), uiText(1288));

        // Check and start it on the running information.
        frame->managementButton()->click();
        Widget_local_record_RunningInfo *running = frame->runningInfoPage();
        QTRY_COMPARE_WITH_TIMEOUT(info->rowCount(), 1, kEventWaitMs);
        running->onHeaderClicked(0);
        running->startButton()->click();
        auto status = [&] { return info->data(info->index(0, 8)).toString(); };
        QTRY_COMPARE_WITH_TIMEOUT(status(), uiText(509), kEventWaitMs);
        ZKLocalRecordFileInfosMng *index = Model_ServiceLocator::localRecordFileInfosMng();
        auto filesOf = [&] {
            QList<ZKLocalRecordFileInfo *> list;
            for (ZKLocalRecordFileInfo *f : index->fileInfos())
                if (f->ChannelId == channel->ID)
                    list.append(f);
            return list;
        };
        QTRY_COMPARE_WITH_TIMEOUT(filesOf().size(), 1, kEventWaitMs);
        // A file closed before any picture came is no recording and leaves the index: pictures
        // must have reached the disk before the schedule ends it.
        const QString recorded = QDir::fromNativeSeparators(filesOf().first()->filePath);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(recorded).size() > 4096, kEventWaitMs);

        // Clear the half hour and save: the next pass stops the file and the stream.
        frame->scheduleButton()->click();
        clickCell(editor->dayBars().at(0), kCell);
        QCOMPARE(editor->dayBars().at(0)->schedule(), QBitArray(48));
        editor->saveButton()->click();
        QCOMPARE(m_toasts.last(), uiText(1288));
        QTRY_COMPARE_WITH_TIMEOUT(status(), uiText(512), kEventWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(filesOf().first()->closed, kEventWaitMs);
        QTest::qWait(3 * ZKLocalRecordOperator::kSchedulingIntervalMs);
        QCOMPARE(filesOf().size(), 1);
        QVERIFY(channel->scheduleStarted); // stopped by the schedule, not by the operator

        QVERIFY(engineThread.stop());
        QCOMPARE(engine->previewCount(), 0);
    }
};

QTEST_MAIN(tst_RecordPageEmulator)
#include "tst_recordpageemulator.moc"
