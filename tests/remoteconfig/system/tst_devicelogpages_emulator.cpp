// Both device log pages against emulated devices: a recorder of kind 0 answers the camera-form
// query, a camera of kind 4 the recorder-form search. The test logs in, saves a record and
// reboots each device, then finds those entries by type and range, also after the emulator
// restarts from its state folder.
#include "../remoteconfigtestsupport.h"
#include "../remotedevicelogin.h"

#include "common/appconfig.h"
#include "common/uitexttable.h"
#include "device/sdk/qzkadapter.h"
#include "device/sdk/zkrequests.h"
#include "emulator.h"
#include "protocol/systemparams.h"
#include "remoteconfig/network/networkpages.h"
#include "remoteconfig/remotepagetable.h"
#include "remoteconfig/system/devlog.h"
#include "remoteconfig/system/newipcdevlog.h"
#include "remoteconfig/system/systempages.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>

#include <memory>

using orvadex::emu::Emulator;

namespace {

constexpr int kWaitMs = 60000;
constexpr int kRecorder = 0; // demo kind 0: the camera-form log
constexpr int kCamera = 2;   // demo kind 4: the recorder-form log

template <class Edits> void setRange(Edits *page, const QDateTime &from, const QDateTime &to)
{
    page->startDate()->setDate(from.date());
    page->startTime()->setTime(from.time());
    page->endDate()->setDate(to.date());
    page->endTime()->setTime(to.time());
}

QStringList column(QTableWidget *table, int c)
{
    QStringList texts;
    for (int r = 0; r < table->rowCount(); ++r)
        texts << (table->item(r, c) ? table->item(r, c)->text() : QString());
    return texts;
}

// Saves the device's own system ID record back, as a save of its page does.
bool saveRecord(RemoteLogin &login)
{
    QByteArray record(orvadex::rec::SystemIdParam::kSize, '\0');
    return NetworkPages::queryRecord(login.block.handle, orvadex::rec::SystemIdParam::kType, &record, false) == 0
           && NetworkPages::setRecord(login.block.handle, orvadex::rec::SystemIdParam::kType, record) == 0;
}

bool reboot(RemoteLogin &login)
{
    RemoteTestRequest request;
    request.commandId = 303;
    request.length = 0;
    request.timeoutMs = 10000;
    return QZKAdapterRemoteTest(login.block.handle, &request) == 0; // 0: sent
}

} // namespace

class TestDeviceLogPagesEmulator : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        initWidgetTestEnvironment();
        AppConfig::instance()->reportPath.setValue(m_reports.path());
    }
    void logPageFollowsTheDeviceKind();
    void entriesAreFoundByTypeAndRange();
    void reversedRangesAreRefused();

private:
    std::unique_ptr<Emulator> start()
    {
        orvadex::emu::Options options;
        options.devices = 3;
        options.stateDir = m_state.path();
        auto emu = std::make_unique<Emulator>(options);
        QString error;
        if (!emu->start(&error)) {
            qWarning("%s", qPrintable(error));
            return nullptr;
        }
        return emu;
    }
    // Asks the recorder's camera-form log for one main type and waits for the answer.
    bool askCameraForm(NewIPCDevLog &page, int mainType)
    {
        page.mainTypeBox()->setCurrentIndex(mainType);
        const QString before = page.lastReport();
        if (page.OnBtnSearchClicked() != 1)
            return false;
        // Every answer leaves a report file of its own.
        return QTest::qWaitFor([&] { return page.lastReport() != before; }, kWaitMs)
               && page.statusText() == QStringLiteral("Query Log Success");
    }
    void checkFound(Emulator &emu, const QDateTime &from, const QDateTime &to, bool afterRestart);

    QTemporaryDir m_state;
    QTemporaryDir m_reports;
};

void TestDeviceLogPagesEmulator::logPageFollowsTheDeviceKind()
{
    RemoteConfig::unregisterAllPages();
    registerSystemPages();
    RemoteConfig::PageContext c;
    c.index = DevLog::kPageIndex;
    for (auto [kind, typeCode, camera] : {std::tuple{0, 0u, true}, {4, 0u, false}, {3, 0u, false},
                                          {4, 0x5A4B0406u, true}}) {
        c.kind = kind;
        c.typeCode = typeCode;
        std::unique_ptr<ParamDlg> page(RemoteConfig::createPage(c));
        QVERIFY(page);
        QCOMPARE(qobject_cast<NewIPCDevLog *>(page.get()) != nullptr, camera);
        QCOMPARE(qobject_cast<DevLog *>(page.get()) != nullptr, !camera);
    }
    RemoteConfig::unregisterAllPages();
}

void TestDeviceLogPagesEmulator::checkFound(Emulator &emu, const QDateTime &from, const QDateTime &to,
                                            bool afterRestart)
{
    // The recorder answers the camera-form query.
    RemoteLogin recorder;
    QVERIFY(recorder.login(emu.port(kRecorder), kWaitMs));
    NewIPCDevLog cameraForm;
    recorder.bind(&cameraForm);
    cameraForm.initPage();
    setRange(&cameraForm, from, to);
    QVERIFY(askCameraForm(cameraForm, 2)); // operations
    const QStringList operations = column(cameraForm.table(), 2);
    QVERIFY2(operations.count(uiText(2028)) >= (afterRestart ? 3 : 2), qPrintable(operations.join(u',')));
    QVERIFY(operations.contains(uiText(2033)));
    QVERIFY(operations.contains(uiText(2030)));
    for (const QString &text : operations)
        QVERIFY(text == uiText(2028) || text == uiText(2033) || text == uiText(2030));
    // Each answer leaves its report, one line per row.
    QFile report(cameraForm.lastReport());
    QVERIFY(report.open(QIODevice::ReadOnly));
    QCOMPARE(report.readAll().count("\r\n"), qsizetype(operations.size()));
    // Another type finds none of them.
    QVERIFY(askCameraForm(cameraForm, 1)); // exceptions
    QVERIFY(!column(cameraForm.table(), 2).contains(uiText(2028)));
    // A range before all of it finds nothing.
    setRange(&cameraForm, from.addDays(-3), from.addDays(-2));
    QVERIFY(askCameraForm(cameraForm, 6)); // every type
    QCOMPARE(cameraForm.table()->rowCount(), 0);

    // The camera answers the recorder-form search.
    RemoteLogin camera;
    QVERIFY(camera.login(emu.port(kCamera), kWaitMs));
    DevLog recorderForm;
    camera.bind(&recorderForm);
    recorderForm.initPage();
    setRange(&recorderForm, from, to);
    recorderForm.typeBox()->setCurrentIndex(2);
    QCOMPARE(recorderForm.writeParam(), 0);
    const QStringList found = column(recorderForm.table(), 1);
    QVERIFY2(found.contains(QStringLiteral("Remote configuration admin")), qPrintable(found.join(u',')));
    QVERIFY(found.contains(QStringLiteral("Reboot admin")));
    QVERIFY(found.count(QStringLiteral("Remote login admin")) >= (afterRestart ? 3 : 2));
    for (const QString &time : column(recorderForm.table(), 2)) {
        const QDateTime t = QDateTime::fromString(time, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        QVERIFY(t >= from.addSecs(-1) && t <= to);
    }
    recorderForm.typeBox()->setCurrentIndex(0); // alarms
    QCOMPARE(recorderForm.writeParam(), 0);
    QVERIFY(!column(recorderForm.table(), 1).contains(QStringLiteral("Reboot admin")));
    // The page's first read shows what the device's last search left.
    DevLog later;
    camera.bind(&later);
    later.initPage();
    QCOMPARE(later.readParam(), 0);
    QCOMPARE(later.table()->rowCount(), recorderForm.table()->rowCount());
}

void TestDeviceLogPagesEmulator::entriesAreFoundByTypeAndRange()
{
    const QDateTime from = QDateTime::currentDateTime().addSecs(-60);
    {
        std::unique_ptr<Emulator> emu = start();
        QVERIFY(emu);
        for (int device : {kRecorder, kCamera}) {
            RemoteLogin login;
            QVERIFY(login.login(emu->port(device), kWaitMs));
            QVERIFY(saveRecord(login));
            QVERIFY(reboot(login));
            QTRY_VERIFY_WITH_TIMEOUT(emu->rebooting(device), kWaitMs);
            QTRY_VERIFY_WITH_TIMEOUT(!emu->rebooting(device), kWaitMs);
        }
        checkFound(*emu, from, QDateTime::currentDateTime().addSecs(60), false);
    }
    // The log is kept with the device's state.
    std::unique_ptr<Emulator> emu = start();
    QVERIFY(emu);
    checkFound(*emu, from, QDateTime::currentDateTime().addSecs(60), true);
}

void TestDeviceLogPagesEmulator::reversedRangesAreRefused()
{
    std::unique_ptr<Emulator> emu = start();
    QVERIFY(emu);
    RemoteLogin camera;
    QVERIFY(camera.login(emu->port(kCamera), kWaitMs));
    DevLog page;
    camera.bind(&page);
    page.initPage();
    page.typeBox()->setCurrentIndex(4); // every type: the login at least
    QCOMPARE(page.writeParam(), 0);
    const int rows = page.table()->rowCount();
    QVERIFY(rows > 0);
    // The page sends a reversed range as it stands; the device refuses it and the table stays.
    setRange(&page, QDateTime::currentDateTime(), QDateTime::currentDateTime().addDays(-1));
    QCOMPARE(page.writeParam(), 1);
    QCOMPARE(page.table()->rowCount(), rows);

    // The camera-form query of a reversed range is refused by the device too.
    RemoteLogin recorder;
    QVERIFY(recorder.login(emu->port(kRecorder), kWaitMs));
    LogQueryCondition condition{};
    const QByteArray reversed = IpcLog::condition(QDate::currentDate(), QTime(10, 0, 0), QDate::currentDate(),
                                                  QTime(9, 0, 0), 255, 255);
    std::memcpy(condition.bytes, reversed.constData(), 24);
    NewIPCDevLog sink;
    sink.initPage();
    LogQueryRequest request;
    request.query = &condition;
    request.receiver = &sink;
    QCOMPARE(QZKAdapterQueryLog(recorder.block.handle, &request), 1);
    QTRY_COMPARE_WITH_TIMEOUT(sink.statusText(), uiText(4341), kWaitMs);
}

QTEST_MAIN(TestDeviceLogPagesEmulator)
#include "tst_devicelogpages_emulator.moc"
