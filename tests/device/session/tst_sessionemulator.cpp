// Device sessions against the device emulator on loopback ports: sixteen stored devices log in
// at start, one loses its connection and comes back, and all come back after the emulator
// restarts.
#include "sessiontestsupport.h"

#include "common/appconfig.h"
#include "device/sdk/qzkadapter.h"
#include "device/sdk/zkevents.h"
#include "device/session/zkdevice.h"
#include "device/session/zkloginstore.h"
#include "db/zkdevicetable.h"
#include "db/zkdevicesmodel.h"
#include "emulator.h"
#include "jsondevice.h"
#include "json/napi.h"
#include "net/zknet.h"
#include "testwait.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTcpSocket>
#include <QtTest>

#include <atomic>
#include <functional>

using orvadex::emu::Emulator;

namespace {

constexpr int kDevices = 16;

int countStatus(const ZKDevicesModel &stored, int status)
{
    int n = 0;
    for (const ZKDevice *d : stored.devices())
        n += d->status() == status ? 1 : 0;
    return n;
}

// Counts the warnings of a device whose information could not be read, and their category; every
// message still goes on to Qt Test's own handler.
struct UnreadableInfoWarnings
{
    static inline std::atomic<int> count{0};
    static inline QByteArray category;
    static inline QtMessageHandler previous = nullptr;

    UnreadableInfoWarnings()
    {
        count = 0;
        previous = qInstallMessageHandler(&handle);
    }
    ~UnreadableInfoWarnings() { qInstallMessageHandler(previous); }

    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (type == QtWarningMsg && message.contains(QLatin1String("its information could not be read"))) {
            category = context.category;
            ++count;
        }
        if (previous)
            previous(type, context, message);
    }
};

// A device whose GUI thread work on its login report can be watched: just before the report is
// handled, the device's fault is lifted.
class LoginWatchedDevice : public ZKDevice
{
public:
    std::function<void()> beforeLoginReport;
    int loginReports = 0;

protected:
    void customEvent(QEvent *event) override
    {
        if (event->type() == QEvent::Type(ZKEvent::Connect) && static_cast<QConnectEvent *>(event)->code() == ZKNET_LOGGED_IN) {
            ++loginReports;
            if (beforeLoginReport)
                beforeLoginReport();
        }
        ZKDevice::customEvent(event);
    }
};

// The device as the console adds one of the emulator's devices: its address, port, demo login
// and channels.
void pointAt(ZKDevice &d, const QString &name, const Emulator &emu, int index)
{
    d.Name = name;
    d.Address = QStringLiteral("127.0.0.1");
    d.Port = emu.port(index);
    d.User = QStringLiteral("admin");
    d.Password = QStringLiteral("admin123");
    d.ChannelNum = unsigned(emu.spec(index).channels);
}

} // namespace

class TestSessionEmulator : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void storedDevicesLogInAndComeBack();
    void wrongPasswordIsToldOnce();
    void faultyDevicesNeverCrashTheSession();
    void deviceLogsInOnceItsEmulatorStarts();
    void factoryPasswordAsksForAChange_data();
    void factoryPasswordAsksForAChange();
    void secondFamilyDeviceComesOnline();
    void changedCertificateIsRefusedUntilConfirmed_data();
    void changedCertificateIsRefusedUntilConfirmed();
    void loginResultsAreStoredTogetherAfterTheBurst();
    void cameraLoginLeavesTheGuiThreadFree();
    void unreadableInformationIsWarnedOncePerFailure();
    void informationFailureNamesItsKind_data();
    void informationFailureNamesItsKind();
    void unansweredInformationIsNotAskedAgainOnTheGuiThread();

private:
    // Port 0: each device on a port of its own that the system hands out; else the devices take
    // that port and the ones above it.
    std::unique_ptr<Emulator> startEmulator(uint16_t port = 0, int devices = kDevices);

    std::unique_ptr<TestDatabase> m_db;
    RecordingHooks *m_hooks = nullptr;
    QTemporaryDir m_state;
};

std::unique_ptr<Emulator> TestSessionEmulator::startEmulator(uint16_t port, int devices)
{
    orvadex::emu::Options options;
    options.port = port;
    options.devices = devices;
    options.stateDir = m_state.path();
    auto emu = std::make_unique<Emulator>(options);
    QString error;
    if (!emu->start(&error)) {
        qWarning() << "emulator:" << error;
        return nullptr;
    }
    return emu;
}

void TestSessionEmulator::initTestCase()
{
    loadEnglishTexts();
    QCOMPARE(QZKAdapterInit(0, 1), 0);
    ZKDevice::setReconnectInterval(300);
    m_db = std::make_unique<TestDatabase>();
    m_hooks = new RecordingHooks;
}

void TestSessionEmulator::cleanupTestCase()
{
    delete m_hooks;
    m_db.reset();
    QZKAdapterRelease();
}

void TestSessionEmulator::storedDevicesLogInAndComeBack()
{
    std::unique_ptr<Emulator> emu = startEmulator();
    QVERIFY(emu);
    {
        ZKDeviceTable table;
        for (int i = 0; i < kDevices; ++i) {
            ZKDevice d;
            d.Name = QStringLiteral("Demo %1").arg(i + 1);
            d.Address = QStringLiteral("127.0.0.1");
            d.Port = emu->port(i);
            d.User = QStringLiteral("admin");
            d.Password = QStringLiteral("admin123");
            d.ChannelNum = 1;
            QCOMPARE(table.addDevice(&d), 0);
        }
    }
    ZKDevicesModel::prepareDeviceTable();

    ZKDevicesModel stored;
    QCOMPARE(stored.devices().size(), kDevices);
    QCOMPARE(countStatus(stored, ZKDevice::NotConnected), kDevices);
    stored.loginAll();
    QTRY_COMPARE_WITH_TIMEOUT(countStatus(stored, ZKDevice::Online), kDevices, kEventWaitMs);

    // Channel counts follow the devices and are stored; NVRs report their channels' states.
    for (int i = 0; i < kDevices; ++i) {
        ZKDevice *d = stored.devices().at(i);
        QCOMPARE(int(d->ChannelNum), emu->spec(i).channels + (emu->spec(i).zeroChannel ? 1 : 0));
        QCOMPARE(d->kind, emu->spec(i).kind);
    }
    ZKDevice *nvr = nullptr;
    for (ZKDevice *d : stored.devices())
        nvr = (!nvr && d->kind == 3) ? d : nvr;
    QVERIFY(nvr);
    QTRY_VERIFY_WITH_TIMEOUT(nvr->hasChannelStatus(), kEventWaitMs);
    // Kind-4 devices answer their media-port page after login.
    for (ZKDevice *d : stored.devices()) {
        if (d->kind != 4)
            continue;
        QTRY_COMPARE_WITH_TIMEOUT(d->sdcardPageShow, 1, kEventWaitMs);
        QVERIFY(d->chineseUi);
    }
    // The counts are stored together once the burst of login results is handled.
    QTRY_COMPARE_WITH_TIMEOUT(ZKLoginStore::pendingCount(), 0, kEventWaitMs);
    {
        ZKDeviceTable table;
        const QList<ZKDevice *> rows = table.loadDevices();
        for (int i = 0; i < kDevices; ++i)
            QCOMPARE(rows[i]->ChannelNum, stored.devices().at(i)->ChannelNum);
        QCOMPARE(rows[0]->Password, QStringLiteral("admin123"));
        qDeleteAll(rows);
    }

    // One device loses its network and comes back by itself.
    ZKDevice *lost = stored.devices().at(5);
    emu->dropConnections(5);
    QTRY_COMPARE_WITH_TIMEOUT(lost->status(), int(ZKDevice::Offline), kEventWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(lost->status(), int(ZKDevice::Online), kEventWaitMs);
    QCOMPARE(countStatus(stored, ZKDevice::Online), kDevices);

    // Every device is switched off: all are offline until they are back.
    for (int i = 0; i < kDevices; ++i)
        emu->setAway(i, true);
    QTRY_COMPARE_WITH_TIMEOUT(countStatus(stored, ZKDevice::Offline), kDevices, kEventWaitMs);
    QTest::qWait(1000);
    QCOMPARE(countStatus(stored, ZKDevice::Offline), kDevices);
    for (int i = 0; i < kDevices; ++i)
        emu->setAway(i, false);
    QTRY_COMPARE_WITH_TIMEOUT(countStatus(stored, ZKDevice::Online), kDevices, kEventWaitMs);

    stored.logoutAll();
    QCOMPARE(countStatus(stored, ZKDevice::NotConnected), kDevices);
    for (int i = 0; i < kDevices; ++i)
        QTRY_COMPARE_WITH_TIMEOUT(emu->sessionCount(i), 0, kEventWaitMs);
}

void TestSessionEmulator::wrongPasswordIsToldOnce()
{
    std::unique_ptr<Emulator> emu = startEmulator();
    QVERIFY(emu);
    m_hooks->toasts.clear();
    ZKDevice d;
    d.Name = QStringLiteral("Locked");
    d.Address = QStringLiteral("127.0.0.1");
    d.Port = emu->port(0);
    d.User = QStringLiteral("admin");
    d.Password = QStringLiteral("wrong!");
    d.login();
    QCOMPARE(d.status(), int(ZKDevice::Offline));
    // The refusal is awaited as the state it leaves: a first try that a loaded machine could not
    // finish in time is told as such, and the retry meets the refusal. The refusal is told once,
    // the last word.
    QTRY_COMPARE_WITH_TIMEOUT(d.lastMessage, uiText(439), kEventWaitMs);
    QCOMPARE(m_hooks->toasts.count(d.Name + uiText(439)), 1);
    QCOMPARE(m_hooks->toasts.constLast(), d.Name + uiText(439));
    QCOMPARE(d.status(), int(ZKDevice::Offline));
    d.logout(0);
    QCOMPARE(d.status(), int(ZKDevice::NotConnected));
}

void TestSessionEmulator::faultyDevicesNeverCrashTheSession()
{
    std::unique_ptr<Emulator> emu = startEmulator();
    QVERIFY(emu);
    int nvrIndex = -1;
    for (int i = 0; i < kDevices && nvrIndex < 0; ++i)
        nvrIndex = emu->spec(i).kind == 3 ? i : -1;
    QVERIFY(nvrIndex >= 0);
    emu->setFault(0, orvadex::emu::Fault::ShortDevInfo);
    emu->setFault(nvrIndex, orvadex::emu::Fault::BadMessages);

    auto makeDevice = [&](int index) {
        auto d = std::make_unique<ZKDevice>();
        pointAt(*d, QStringLiteral("Faulty %1").arg(index), *emu, index);
        return d;
    };
    // A device-information answer cut short is no login; the session keeps trying, and the
    // device comes online once its answer is whole.
    auto shortInfo = makeDevice(0);
    const int reconnectMs = ZKDevice::reconnectInterval();
    ZKDevice::setReconnectInterval(100);
    shortInfo->login();
    QTest::qWait(1500);
    QCOMPARE(shortInfo->status(), int(ZKDevice::Offline));
    emu->setFault(0, orvadex::emu::Fault::None);
    QTRY_COMPARE_WITH_TIMEOUT(shortInfo->status(), int(ZKDevice::Online), kEventWaitMs);
    ZKDevice::setReconnectInterval(reconnectMs);
    shortInfo->logout(0);
    QVERIFY(!shortInfo->session());

    // Channel-status items of size 0 and short status reports are refused; the session stays.
    auto nvr = makeDevice(nvrIndex);
    const int masksBefore = int(m_hooks->onlineMasks.size());
    nvr->login();
    QTRY_COMPARE_WITH_TIMEOUT(nvr->status(), int(ZKDevice::Online), kEventWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(nvr->hasChannelStatus(), kEventWaitMs);
    QTest::qWait(300);
    QCOMPARE(int(m_hooks->onlineMasks.size()), masksBefore);
    for (int ch = 0; ch < int(nvr->ChannelNum); ++ch)
        QCOMPARE(nvr->channelStatusState(ch), 0);
    nvr->logout(0);
    QCOMPARE(nvr->status(), int(ZKDevice::NotConnected));
}

void TestSessionEmulator::deviceLogsInOnceItsEmulatorStarts()
{
    // Bound but not listening: connections are refused, and no other program takes the port
    // while the console tries it. The emulator shares the port with the holder (both may reuse
    // it, neither listens yet) and listens before the holder goes: the port is never free.
    QTcpSocket holder;
    QVERIFY(holder.bind(QHostAddress::LocalHost, 0, QAbstractSocket::ShareAddress));
    const uint16_t port = holder.localPort();
    m_hooks->toasts.clear();
    ZKDevice d;
    d.Name = QStringLiteral("Late");
    d.Address = QStringLiteral("127.0.0.1");
    d.Port = port;
    d.User = QStringLiteral("admin");
    d.Password = QStringLiteral("admin123");
    d.login();
    QTRY_COMPARE_WITH_TIMEOUT(m_hooks->toasts.size(), 1, kEventWaitMs);
    QCOMPARE(m_hooks->toasts.first(), d.Name + uiText(441));
    // Retries go on quietly while nothing answers.
    QTest::qWait(5 * ZKDevice::reconnectInterval());
    QCOMPARE(m_hooks->toasts.size(), 1);
    QCOMPARE(d.status(), int(ZKDevice::Offline));

    std::unique_ptr<Emulator> emu = startEmulator(port, 1);
    holder.close();
    QVERIFY2(emu, qPrintable(QStringLiteral("port %1").arg(port)));
    QTRY_COMPARE_WITH_TIMEOUT(d.status(), int(ZKDevice::Online), kEventWaitMs);
    QVERIFY(d.lastMessage.isEmpty());
    d.logout(0);
    QCOMPARE(d.status(), int(ZKDevice::NotConnected));
}

void TestSessionEmulator::factoryPasswordAsksForAChange_data()
{
    QTest::addColumn<bool>("edition");
    QTest::addColumn<bool>("deviceAsks");
    QTest::addColumn<int>("expected");
    QTest::newRow("edition with the check, device asks") << true << true << 1;
    QTest::newRow("edition with the check, device content") << true << false << 0;
    QTest::newRow("edition without the check") << false << true << 0;
}

void TestSessionEmulator::factoryPasswordAsksForAChange()
{
    QFETCH(bool, edition);
    QFETCH(bool, deviceAsks);
    QFETCH(int, expected);
    orvadex::emu::Options options;
    options.devices = 1;
    options.password = ZKDevice::kFactoryDevicePassword;
    Emulator emu(options);
    orvadex::emu::DeviceSpec spec = Emulator::demoSpec(0);
    spec.factoryPassword = deviceAsks;
    emu.setSpec(0, spec);
    QString error;
    QVERIFY2(emu.start(&error), qPrintable(error));
    AppConfig::instance()->setFlag(10, edition);

    ZKDevice d;
    d.Name = QStringLiteral("Fresh");
    d.Address = QStringLiteral("127.0.0.1");
    d.Port = emu.port(0);
    d.User = QStringLiteral("admin");
    d.Password = QString::fromLatin1(ZKDevice::kFactoryDevicePassword);
    d.login();
    QTRY_COMPARE_WITH_TIMEOUT(d.status(), int(ZKDevice::Online), kEventWaitMs);
    QCOMPARE(d.needsPasswordChange, expected);
    d.logout(0);
    AppConfig::instance()->setFlag(10, false);
}

// A device of the JSON-command family logs in synchronously; it goes online on the SDK's
// connected callback and reads its channel count like any other device.
void TestSessionEmulator::secondFamilyDeviceComesOnline()
{
    orvadex::emu::JsonDeviceOptions options;
    options.channels = 8;
    orvadex::emu::JsonDevices devices(options);
    QString error;
    QVERIFY2(devices.start(&error), qPrintable(error));
    QCOMPARE(QZKAdapterInit(1, 1), 0);
    ZKDevice d;
    d.Name = QStringLiteral("Json");
    d.Address = QStringLiteral("127.0.0.1");
    d.Port = devices.port(0);
    d.User = QStringLiteral("admin");
    d.Password = QStringLiteral("admin123");
    d.FactoryType = 1;
    NAPI_SetTimeout(300); // short probes, so that a silent device is noticed quickly
    d.login();
    QTRY_COMPARE_WITH_TIMEOUT(d.status(), int(ZKDevice::Online), kEventWaitMs);
    QCOMPARE(d.devInfo.totalChannels(), 8);
    // It stops answering on its open connection: offline, and back once it answers again.
    devices.setSilent(0, true);
    QTRY_COMPARE_WITH_TIMEOUT(d.status(), int(ZKDevice::Offline), kEventWaitMs);
    devices.setSilent(0, false);
    QTRY_COMPARE_WITH_TIMEOUT(d.status(), int(ZKDevice::Online), kEventWaitMs);
    NAPI_SetTimeout(5000);
    d.logout(0);
    QCOMPARE(d.status(), int(ZKDevice::NotConnected));
}

// The console pins a device's certificate at its first login (also a device stored before pins
// existed) and keeps it with the device; another certificate is refused with a clear message and
// no retries until the operator saves the device again in its modify dialog.
void TestSessionEmulator::changedCertificateIsRefusedUntilConfirmed_data()
{
    QTest::addColumn<int>("family");
    QTest::newRow("network family") << 0;
    QTest::newRow("JSON family") << 1;
}

void TestSessionEmulator::changedCertificateIsRefusedUntilConfirmed()
{
    QFETCH(int, family);
    // One device of either family behind the same few calls.
    std::unique_ptr<Emulator> emu;
    std::unique_ptr<orvadex::emu::JsonDevices> json;
    quint16 port = 0;
    if (family == 0) {
        emu = startEmulator();
        QVERIFY(emu);
        port = emu->port(5);
    } else {
        orvadex::emu::JsonDeviceOptions options;
        options.channels = 4;
        options.stateDir = m_state.path();
        json = std::make_unique<orvadex::emu::JsonDevices>(options);
        QString error;
        QVERIFY2(json->start(&error), qPrintable(error));
        QCOMPARE(QZKAdapterInit(1, 1), 0);
        port = json->port(0);
    }
    const auto fingerprint = [&] {
        return QString::fromLatin1(emu ? emu->certificateFingerprint(5) : json->certificateFingerprint(0));
    };
    const auto sessions = [&] { return emu ? emu->sessionCount(5) : json->sessionCount(0); };

    ZKDevice added;
    added.Name = QStringLiteral("Pinned %1").arg(family);
    added.Address = QStringLiteral("127.0.0.1");
    added.Port = port;
    added.User = QStringLiteral("admin");
    added.Password = QStringLiteral("admin123");
    added.ChannelNum = 4;
    added.FactoryType = family;
    QCOMPARE(ZKDeviceTable().addDevice(&added), 0);
    ZKDevicesModel stored;
    ZKDevice *d = stored.deviceById(added.ID);
    QVERIFY(d);
    QVERIFY(d->certificate.isEmpty()); // never logged in: nothing pinned yet
    const QModelIndex row = stored.index(int(stored.devices().indexOf(d)), 1);

    // The first login pins the certificate, in the device and with the stored device.
    d->login();
    QTRY_COMPARE_WITH_TIMEOUT(d->status(), int(ZKDevice::Online), kEventWaitMs);
    const QString first = fingerprint();
    QVERIFY(first.startsWith(QLatin1String("SHA256:")));
    QCOMPARE(d->certificate, first);
    // Stored with the login results of the burst, right after the login event.
    QTRY_COMPARE_WITH_TIMEOUT(ZKDeviceTable().pinnedCertificate(d->ID), first, kEventWaitMs);
    QVERIFY(stored.data(row, Qt::ToolTipRole).toString().contains(first));
    d->logout(0);
    {
        ZKDevicesModel reloaded;
        QCOMPARE(reloaded.deviceById(added.ID)->certificate, first);
    }

    // Another key on the device: refused with a clear message, no retries, nothing re-pinned.
    emu ? emu->replaceCertificate(5) : json->replaceCertificate(0);
    const QString renewed = fingerprint();
    QVERIFY(renewed != first);
    m_hooks->toasts.clear();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("shows certificate.*%1.*instead of the pinned.*%2")
                                                              .arg(renewed.mid(7, 16), first.mid(7, 16))));
    d->login();
    QTRY_COMPARE_WITH_TIMEOUT(d->pendingCertificate, renewed, kEventWaitMs);
    QCOMPARE(d->lastMessage, uiText(3870));
    QCOMPARE(m_hooks->toasts, QStringList{d->Name + uiText(3870)});
    QTest::qWait(1500); // several reconnect intervals
    QVERIFY(d->status() != ZKDevice::Online);
    QCOMPARE(m_hooks->toasts.size(), 1);
    QCOMPARE(sessions(), 0);
    QCOMPARE(d->certificate, first);
    QCOMPARE(ZKDeviceTable().pinnedCertificate(d->ID), first);
    QVERIFY(stored.data(row, Qt::ToolTipRole).toString().contains(renewed));
    // Logging in again is refused the same way: only the operator can trust the new key.
    d->pendingCertificate.clear();
    d->login();
    QTRY_COMPARE_WITH_TIMEOUT(d->pendingCertificate, renewed, kEventWaitMs);
    QVERIFY(d->status() != ZKDevice::Online);

    // The operator saves the device unchanged in its modify dialog: the new certificate is pinned
    // and the device logs in.
    ZKDevice edited;
    edited = *d;
    QCOMPARE(stored.modifyDevice(&edited), int(ZKDevicesModel::Modified));
    QCOMPARE(ZKDeviceTable().pinnedCertificate(d->ID), renewed);
    QTRY_COMPARE_WITH_TIMEOUT(d->status(), int(ZKDevice::Online), kEventWaitMs);
    QCOMPARE(d->certificate, renewed);
    QVERIFY(d->pendingCertificate.isEmpty());
    QVERIFY(d->lastMessage.isEmpty());
    QVERIFY(stored.data(row, Qt::ToolTipRole).toString().contains(renewed));
    d->logout(0);

    // A device whose pin went missing (stored before pins existed) is pinned at its next login.
    QVERIFY(ZKDeviceTable().exec(QStringLiteral("DELETE FROM TDeviceCertificate WHERE DeviceID = ?"), {d->ID}, "test"));
    {
        ZKDevicesModel reloaded;
        ZKDevice *old = reloaded.deviceById(added.ID);
        QVERIFY(old->certificate.isEmpty());
        old->login();
        QTRY_COMPARE_WITH_TIMEOUT(old->status(), int(ZKDevice::Online), kEventWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(ZKDeviceTable().pinnedCertificate(old->ID), renewed, kEventWaitMs);
        old->logout(0);
    }
    QVERIFY(ZKDeviceTable().deleteDevice(d));
    QCOMPARE(ZKDeviceTable().pinnedCertificate(added.ID), QString());
}

void TestSessionEmulator::loginResultsAreStoredTogetherAfterTheBurst()
{
    QList<qint64> ids;
    for (int i = 0; i < 3; ++i) {
        ZKDevice d;
        d.Name = QStringLiteral("Batch %1").arg(i);
        d.Address = QStringLiteral("127.0.0.%1").arg(i + 20);
        d.Port = 9000;
        d.User = QStringLiteral("admin");
        d.Password = QStringLiteral("admin123");
        d.ChannelNum = 1;
        QCOMPARE(ZKDeviceTable().addDevice(&d), 0);
        ids << d.ID;
    }
    const auto storedCount = [](qint64 id) {
        ZKDeviceTable table;
        QSqlQuery q = table.freshQuery();
        q.prepare(QStringLiteral("SELECT ChannelNum FROM TDevice WHERE ID = ?"));
        q.addBindValue(id);
        return q.exec() && q.next() ? q.value(0).toInt() : -1;
    };
    ZKLoginStore::storeChannelCount(ids[0], 8);
    ZKLoginStore::storeChannelCount(ids[1], 16);
    ZKLoginStore::storeChannelCount(ids[0], 9); // a newer report of the same device wins
    ZKLoginStore::pinCertificate(ids[2], QStringLiteral("SHA256:ab"));
    ZKLoginStore::storeChannelCount(999999, 4); // deleted meanwhile: nothing to store
    QCOMPARE(ZKLoginStore::pendingCount(), 4);
    // Nothing is written while the burst is being handled ...
    QCOMPARE(storedCount(ids[0]), 1);
    // ... and all of it right after.
    QTRY_COMPARE_WITH_TIMEOUT(ZKLoginStore::pendingCount(), 0, kEventWaitMs);
    QCOMPARE(storedCount(ids[0]), 9);
    QCOMPARE(storedCount(ids[1]), 16);
    QCOMPARE(storedCount(ids[2]), 1);
    QCOMPARE(ZKDeviceTable().pinnedCertificate(ids[2]), QStringLiteral("SHA256:ab"));
    // The passwords stay as they were: only the counts are written.
    ZKDeviceTable table;
    const QList<ZKDevice *> rows = table.loadDevices();
    for (ZKDevice *row : rows)
        if (ids.contains(row->ID))
            QCOMPARE(row->Password, QStringLiteral("admin123"));
    qDeleteAll(rows);
    // More than one batch's worth is written in several transactions, none lost.
    for (int i = 0; i < ZKLoginStore::kBatchSize + 10; ++i)
        ZKLoginStore::pinCertificate(ids[1], QStringLiteral("SHA256:%1").arg(i));
    QVERIFY(ZKLoginStore::flush());
    QCOMPARE(ZKLoginStore::pendingCount(), 0);
    QCOMPARE(ZKDeviceTable().pinnedCertificate(ids[1]), QStringLiteral("SHA256:%1").arg(ZKLoginStore::kBatchSize + 9));
}

QTEST_MAIN(TestSessionEmulator)

// An IP camera's network parameters, asked at its login, come late: the GUI thread goes on
// meanwhile (its timer never waits long), and the media-port page is read once they are in.
void TestSessionEmulator::cameraLoginLeavesTheGuiThreadFree()
{
    // The camera answers a long time late, still within the session's request time-out: a GUI
    // thread that waited for it would stand still far longer than a loaded machine ever holds it.
    constexpr int kLateMs = 20000;
    constexpr int kUsualNetTimeoutMs = 5000; // the network SDK's own
    std::unique_ptr<Emulator> emu = startEmulator();
    QVERIFY(emu);
    int camera = -1;
    for (int i = 0; i < kDevices && camera < 0; ++i)
        camera = emu->spec(i).kind == 4 ? i : -1;
    QVERIFY(camera >= 0);
    emu->setParamFault(camera, 511, orvadex::emu::ParamFault::Late);
    emu->setFaultHoldMs(kLateMs);
    ZKNetSetTimeout(3 * kLateMs);
    const auto usualTimeout = qScopeGuard([] { ZKNetSetTimeout(kUsualNetTimeoutMs); });

    ZKDevice d;
    d.Name = QStringLiteral("Camera");
    d.Address = QStringLiteral("127.0.0.1");
    d.Port = emu->port(camera);
    d.User = QStringLiteral("admin");
    d.Password = QStringLiteral("admin123");

    QElapsedTimer sinceTick;
    qint64 longestPause = 0;
    QTimer ticker;
    ticker.setInterval(20);
    connect(&ticker, &QTimer::timeout, this, [&] { longestPause = qMax(longestPause, sinceTick.restart()); });
    QElapsedTimer sinceLogin;
    sinceLogin.start();
    sinceTick.start();
    ticker.start();
    d.login();
    QTRY_COMPARE_WITH_TIMEOUT(d.status(), int(ZKDevice::Online), kEventWaitMs);
    QCOMPARE(d.kind, 4);
    QTRY_COMPARE_WITH_TIMEOUT(d.sdcardPageShow, 1, kLateMs + kEventWaitMs);
    ticker.stop();
    QVERIFY(d.chineseUi);
    // The answer did come late, and the GUI thread never waited for it: waiting would have held
    // it for the whole delay, while a loaded machine may hold it back for a moment.
    QVERIFY2(sinceLogin.elapsed() >= kLateMs, qPrintable(QString::number(sinceLogin.elapsed())));
    QVERIFY2(longestPause < kLateMs / 2, qPrintable(QString::number(longestPause)));
    d.logout(0);
}

// A device that logs in but whose information cannot be read is retried without end: its warning
// is said once, and again only after the information was read and then failed once more.
void TestSessionEmulator::unreadableInformationIsWarnedOncePerFailure()
{
    std::unique_ptr<Emulator> emu = startEmulator();
    QVERIFY(emu);
    emu->setFault(0, orvadex::emu::Fault::ShortDevInfo);
    const int reconnectMs = ZKDevice::reconnectInterval();
    ZKDevice::setReconnectInterval(100);
    UnreadableInfoWarnings warnings;
    ZKDevice d;
    pointAt(d, QStringLiteral("Unreadable"), *emu, 0);
    // Also when a check fails: a session left running outlives the device it reports to.
    const auto stop = qScopeGuard([&] {
        ZKDevice::setReconnectInterval(reconnectMs);
        d.logout(0);
    });
    // Every failed round logs the session out before the next try.
    const auto rounds = [&] { return m_hooks->count(QStringLiteral("closeDeviceChannels")); };
    const int roundsBefore = rounds();
    d.login();
    QTRY_VERIFY_WITH_TIMEOUT(rounds() >= roundsBefore + 4, kEventWaitMs);
    QCOMPARE(warnings.count.load(), 1);
    QCOMPARE(warnings.category, QByteArray("orvadex.device"));

    emu->setFault(0, orvadex::emu::Fault::None);
    QTRY_COMPARE_WITH_TIMEOUT(d.status(), int(ZKDevice::Online), kEventWaitMs);
    QCOMPARE(warnings.count.load(), 1);

    emu->setFault(0, orvadex::emu::Fault::ShortDevInfo);
    emu->dropConnections(0);
    QTRY_COMPARE_WITH_TIMEOUT(warnings.count.load(), 2, kEventWaitMs);
    const int roundsAgain = rounds();
    QTRY_VERIFY_WITH_TIMEOUT(rounds() >= roundsAgain + 4, kEventWaitMs);
    QCOMPARE(warnings.count.load(), 2);
}

// A device that does not answer the request for its information within the time-out is told
// apart from one whose answer came but cannot be read.
void TestSessionEmulator::informationFailureNamesItsKind_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("reason");
    QTest::addColumn<bool>("online");
    QTest::addColumn<int>("probe");
    // What the console does with a device online that shows the fault: refresh the channel
    // states, or send a remote command as a settings page does.
    constexpr int kNoProbe = 0;
    constexpr int kChannelStatus = 1;
    constexpr int kRemoteCommand = 2;
    static_assert(kRemoteCommand != kChannelStatus);
    using orvadex::emu::Fault;
    // The emulator and the network library as the console runs them: a stalled answer is held
    // for the emulator's usual time, shorter than the library's time-out, then dropped.
    QTest::newRow("short-devinfo") << int(Fault::ShortDevInfo) << 8423 << false << kNoProbe;
    QTest::newRow("oversized-devinfo") << int(Fault::OversizedDevInfo) << 8424 << false << kNoProbe;
    QTest::newRow("malformed") << int(Fault::MalformedFrame) << 8425 << false << kNoProbe;
    QTest::newRow("stall") << int(Fault::StallMidReply) << 7722 << false << kNoProbe;
    QTest::newRow("silent") << int(Fault::Silent) << 7722 << false << kNoProbe;
    QTest::newRow("bad-messages") << int(Fault::BadMessages) << 8426 << true << kChannelStatus;
    QTest::newRow("refuse-remote-test") << int(Fault::RefuseRemoteTest) << 8427 << true << kRemoteCommand;
}

// Each fault a device can show is told in the device's tool tip with a reason of its own.
void TestSessionEmulator::informationFailureNamesItsKind()
{
    QFETCH(int, fault);
    QFETCH(int, reason);
    QFETCH(bool, online);
    QFETCH(int, probe);
    constexpr int kTextLoginResult = 165; // "Login result: " before a failure
    std::unique_ptr<Emulator> emu = startEmulator(0, 1);
    QVERIFY(emu);
    emu->setFault(0, orvadex::emu::Fault(fault));
    ZKDevice d;
    pointAt(d, QStringLiteral("Hall"), *emu, 0);
    const auto stop = qScopeGuard([&] { d.logout(0); });
    d.login();
    const QString told = uiText(reason);
    const QString expected = online ? told : uiText(kTextLoginResult) + told.mid(2);
    // The tool tip's lines after the name (a certificate line may stand among them).
    const auto toolTipLines = [&] { return d.toolTipText(d.Name).split(QLatin1Char('\n')).mid(1); };
    if (!online) {
        QTRY_VERIFY_WITH_TIMEOUT(!d.lastMessage.isEmpty(), 2 * kEventWaitMs);
        QCOMPARE(d.lastMessage, told);
        QVERIFY(d.status() != ZKDevice::Online);
        QCOMPARE(toolTipLines().first(), expected);
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(d.status(), int(ZKDevice::Online), kEventWaitMs);
    QVERIFY(!toolTipLines().contains(expected)); // nothing known against it yet
    if (probe == 1) {
        QZKAdapterSimpleCmd(d.session(), 611, 890, 0, 0);
    } else {
        const QByteArray data(40, '\0');
        RemoteTestRequest request;
        request.commandId = 336;
        request.data = data.constData();
        request.length = int(data.size());
        request.timeoutMs = kEventWaitMs;
        QCOMPARE(QZKAdapterRemoteTest(d.session(), &request), 1);
    }
    QTRY_VERIFY_WITH_TIMEOUT(toolTipLines().contains(expected), kEventWaitMs);
    QCOMPARE(d.status(), int(ZKDevice::Online));
}

// A device that logs in but leaves the request for its information unanswered is not asked again
// when its login is handled: that ask would wait on the GUI thread for the network's time-out,
// and the console stood still for it at every retry. Here the device wakes up just as the login
// is handled, so an ask there would be answered and the device taken online; the login's own
// read is the answer instead, and the device is retried.
void TestSessionEmulator::unansweredInformationIsNotAskedAgainOnTheGuiThread()
{
    constexpr int kTextTimedOut = 7722; // ": the device did not answer in time."
    std::unique_ptr<Emulator> emu = startEmulator(0, 1);
    QVERIFY(emu);
    emu->setFault(0, orvadex::emu::Fault::Silent); // from its login on
    LoginWatchedDevice d;
    pointAt(d, QStringLiteral("Hall"), *emu, 0);
    d.beforeLoginReport = [&] { emu->setFault(0, orvadex::emu::Fault::None); };
    const auto stop = qScopeGuard([&] { d.logout(0); });
    d.login();
    QTRY_VERIFY_WITH_TIMEOUT(d.loginReports >= 1, 2 * kEventWaitMs);
    // The first login report was handled without waiting for the device.
    QCOMPARE(d.lastMessage, uiText(kTextTimedOut));
    QVERIFY(d.status() != ZKDevice::Online);
    // Awake now, the device comes online at the retry.
    d.beforeLoginReport = nullptr;
    QTRY_COMPARE_WITH_TIMEOUT(d.status(), int(ZKDevice::Online), 2 * kEventWaitMs);
}

#include "tst_sessionemulator.moc"
