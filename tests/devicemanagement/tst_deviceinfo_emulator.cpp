// End to end against the device emulator on 127.0.0.10 and a real FTP server on loopback: the
// device information panel asks each logged-in device over HTTP (Digest with the device's
// credentials, refused without them), and devices that offer a firmware upgrade are listed,
// ticked and started; one fetches a good image and installs it, the other gets an image whose
// checksum is wrong and reports the failure. The table shows progress and both results.
#include "device/session/sessiontestsupport.h"
#include "deadport.h"
#include "devicemanagement/devicemanagementtestsupport.h"
#include "devicemanagement/loopbackftpserver.h"
#include "gallerypictures.h"

#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "db/zkdevicesmodel.h"
#include "db/zkgroup.h"
#include "db/zkgroupsmodel.h"
#include "device/sdk/qzkadapter.h"
#include "device/session/zkdevice.h"
#include "devicemanagement/deviceinfoanswer.h"
#include "devicemanagement/deviceinfopages.h"
#include "devicemanagement/widget_devinfo.h"
#include "devicemanagement/widget_ftp_upgrade.h"
#include "emulator.h"
#include "widgets/dialog_base.h"

#include <QAuthenticator>
#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>
#include "testwait.h"

using orvadex::emu::Emulator;

namespace {

// The tests use devices 0 and 1 by index, one for the good image and one for the damaged one, so
// this number cannot change on its own.
constexpr int kDevices = 2;
const QByteArray kHost = "127.0.0.10";

// A status of 0 means that no HTTP answer came, either because the wait ran out or because the
// connection failed.
struct HttpResult
{
    int status = 0;
    QByteArray body;
    int challenges = 0;
};

// One GET of the device-information action, answering the device's challenge with the given
// credentials (none: the challenge is left unanswered).
HttpResult getDeviceInfo(quint16 port, const QString &user, const QString &password, bool answer)
{
    // The manager remembers credentials that worked, so each call gets its own; otherwise a right
    // password from one call could answer for a wrong one in the next.
    QNetworkAccessManager manager;
    HttpResult result;
    QObject::connect(&manager, &QNetworkAccessManager::authenticationRequired,
                     [&](QNetworkReply *, QAuthenticator *auth) {
                         // Credentials are given for the first challenge only. If they are wrong
                         // and Qt asks again, the authenticator is left unchanged, which makes Qt
                         // give up and deliver the 401. Filling it in each time could repeat the
                         // same wrong answer without end.
                         if (++result.challenges == 1 && answer) {
                             auth->setUser(user);
                             auth->setPassword(password);
                         }
                     });
    QNetworkRequest request(QUrl(QStringLiteral("http://%1:%2/action/getDeviceInfo").arg(QString::fromLatin1(kHost)).arg(port)));
    // Shorter than the 30 seconds of the wait below, so a stalled request ends by itself and still
    // emits finished.
    request.setTransferTimeout(20000);
    QNetworkReply *reply = manager.get(request);
    QSignalSpy done(reply, &QNetworkReply::finished);
    if (!done.wait(30000))
        return result;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    delete reply;
    return result;
}

} // namespace

class TestDeviceInfoEmulator : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void deviceRefusesAWrongOrMissingCredential();
    void panelShowsEveryLoggedInDeviceOfEveryGroup();
    void panelDropsRefusedAndFailedAnswers();
    // Has to stay last: Qt Test runs the slots in the order they are declared, and this one logs
    // the second device out, while the tests before it need both online.
    void ftpUpgradeInstallsAGoodImageAndRefusesACorruptOne();

private:
    int rowOf(ZKDevice *device) const;

    std::unique_ptr<Emulator> m_emu;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<Model_ServiceLocator> m_locator;
    QTemporaryDir m_ftpFolder;
    LoopbackFtpServer m_ftp;
    // Kept for the whole run, to compare with the bytes the first device reports as installed.
    QByteArray m_image;
    QList<ZKDevice *> m_devices;
    ZKGroup *m_group = nullptr;
};

// The order follows what each part needs from the one before. The FTP server comes first because
// the offers contain its port; the offers are set before the emulator starts because devices
// announce them at login; and the emulator runs before the console adds the devices, which then
// log in.
void TestDeviceInfoEmulator::initTestCase()
{
    qputenv("ORVADEX_SILENT_AUDIO", "1");
    QDir().mkpath(galleryFolder());
    if (!LoopbackFtpServer::available())
        QFAIL("python3-pyftpdlib is missing (scripts/setup.sh installs it)");
    loadEnglishTexts();
    QCOMPARE(QZKAdapterPreInit(), 0);
    QCOMPARE(QZKAdapterInit(0, 1), 0);

    // The firmware images on the FTP server: a good one and a copy damaged in transit.
    m_image.resize(192 * 1024);
    // A fixed seed gives the same image in every run.
    QRandomGenerator rng(42);
    // fillRange counts 32-bit words, not bytes: 196608 bytes are 49152 words. The image size must
    // therefore stay a multiple of 4, or the last bytes are not filled.
    rng.fillRange(reinterpret_cast<quint32 *>(m_image.data()), m_image.size() / 4);
    QByteArray damaged = m_image;
    // XOR with a nonzero value is certain to change the byte, and the length stays the same, so
    // only the checksum can tell the two images apart. Writing to the copy leaves m_image as it
    // was.
    damaged[1000] = char(damaged[1000] ^ 0x5A);
    for (const auto &[name, bytes] : {std::pair{"good.bin", m_image}, std::pair{"damaged.bin", damaged}}) {
        // The file is closed at the end of each pass, so both images are complete on disk before
        // the FTP server starts.
        QFile f(m_ftpFolder.filePath(QLatin1String(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QString error;
    QVERIFY2(m_ftp.start(m_ftpFolder.path(), QStringLiteral("firmware"), QStringLiteral("fw-secret"), &error), qPrintable(error));

    orvadex::emu::Options options;
    options.host = kHost;
    options.devices = kDevices;
    m_emu = std::make_unique<Emulator>(options);
    const QByteArray sha = QCryptographicHash::hash(m_image, QCryptographicHash::Sha256);
    for (int i = 0; i < kDevices; ++i) {
        orvadex::emu::FtpUpgradeOffer offer;
        offer.url = "ftp://127.0.0.1:" + QByteArray::number(m_ftp.port()) + (i == 0 ? "/good.bin" : "/damaged.bin");
        offer.user = "firmware";
        offer.password = "fw-secret";
        // Both offers carry the checksum of the good image; the device that fetches the damaged
        // file must therefore find a difference.
        offer.sha256 = sha;
        // 192 KiB at 160 KiB per second takes at least 1.2 seconds, so the picture taken after 300
        // ms in the upgrade test still falls within the transfer.
        offer.bytesPerSecond = 160 * 1024; // about a second and a half: the table shows progress
        m_emu->setFtpUpgrade(i, offer);
    }
    QVERIFY2(m_emu->start(&error), qPrintable(error));

    startConsoleAsSuperUser(m_db, m_locator);
    registerDeviceInfoPages();
    // Starts without an upgrade window, so that its existence in the last test shows the devices'
    // offers created it.
    Widget_Ftp_Upgrade::destroy();
    ZKDevicesModel *devices = Model_ServiceLocator::devicesModel();
    ZKGroupsModel *groups = Model_ServiceLocator::groupsModel();
    m_group = groups->addGroup(QStringLiteral("Hall"));
    QVERIFY(m_group);
    for (int i = 0; i < kDevices; ++i) {
        auto *d = new ZKDevice;
        d->Name = QString::fromUtf8(m_emu->spec(i).name);
        d->Address = QString::fromLatin1(kHost);
        d->Port = m_emu->port(i);
        d->User = QStringLiteral("admin");
        d->Password = QStringLiteral("admin123");
        d->ChannelNum = unsigned(m_emu->spec(i).channels);
        QCOMPARE(devices->addDevice(d), 0);
        m_devices << d;
    }
    // A second loop, so that both logins run side by side instead of one waiting for the other.
    for (ZKDevice *d : std::as_const(m_devices)) {
        QTRY_COMPARE_WITH_TIMEOUT(d->status(), int(ZKDevice::Online), kEventWaitMs);
        groups->addDeviceToGroup(d, groups->indexOfGroup(m_group));
    }
    QCOMPARE(m_group->devices().size(), kDevices);
}

// The upgrade hooks and window go first, while the models they work with still exist. The emulator
// stops after the console's models are gone, and the adapter is released last.
void TestDeviceInfoEmulator::cleanupTestCase()
{
    unregisterFtpUpgradeHooks();
    Widget_Ftp_Upgrade::destroy();
    m_locator.reset();
    m_db.reset();
    m_emu.reset();
    m_ftp.stop();
    QZKAdapterRelease();
}

// Finds a device's table row by its ID, or gives -1 when it has none. Rows depend on which offer
// arrived first, so a device's index in m_devices cannot be used as its row.
int TestDeviceInfoEmulator::rowOf(ZKDevice *device) const
{
    for (const FtpUpgradeEntry &e : Widget_Ftp_Upgrade::instance()->entries())
        if (e.deviceId == device->ID)
            return e.row;
    return -1;
}

// Asks the device directly, without the panel, so a refusal here is the device's own. The wrong
// password differs from the right one in its last character only, and the wrong user comes with
// the right password, so both parts must be checked.
void TestDeviceInfoEmulator::deviceRefusesAWrongOrMissingCredential()
{
    const quint16 port = m_emu->port(0);
    const HttpResult none = getDeviceInfo(port, {}, {}, false);
    QCOMPARE(none.status, 401);
    QCOMPARE(none.challenges, 1);
    const HttpResult wrong = getDeviceInfo(port, QStringLiteral("admin"), QStringLiteral("admin124"), true);
    QCOMPARE(wrong.status, 401);
    // Qt may ask a second time after a refused answer, so the exact count is left open.
    QVERIFY(wrong.challenges >= 1);
    const HttpResult otherUser = getDeviceInfo(port, QStringLiteral("guest"), QStringLiteral("admin123"), true);
    QCOMPARE(otherUser.status, 401);
    const HttpResult right = getDeviceInfo(port, QStringLiteral("admin"), QStringLiteral("admin123"), true);
    QCOMPARE(right.status, 200);
    DeviceInfoAnswer a;
    QVERIFY(DeviceInfoAnswer::parse(right.body, &a));
    QCOMPARE(a.deviceIp, QString::fromLatin1(kHost));
    QCOMPARE(a.deviceName, QString::fromUtf8(m_emu->spec(0).name));
    QCOMPARE(a.httpPort, QString::number(port));
    QCOMPARE(a.channels.size(), m_emu->spec(0).channels);
}

void TestDeviceInfoEmulator::panelShowsEveryLoggedInDeviceOfEveryGroup()
{
    ZKGroupsModel *groups = Model_ServiceLocator::groupsModel();
    ZKGroup *empty = groups->addGroup(QStringLiteral("Empty"));
    QVERIFY(empty);
    // A device that is not logged in gets no request.
    auto *away = new ZKDevice;
    away->Name = QStringLiteral("Away");
    away->Address = QString::fromLatin1(kHost);
    away->Port = deadPort(kHost);
    away->ChannelNum = 1;
    QCOMPARE(Model_ServiceLocator::devicesModel()->addDevice(away), 0);
    groups->addDeviceToGroup(away, groups->indexOfGroup(m_group));

    Widget_DevInfo panel;
    panel.resize(900, 560);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel, kEventWaitMs));
    // The test above already sent requests to the first device, so only the difference between two
    // readings counts.
    const int before0 = m_emu->deviceInfoRequests(0);
    const int before1 = m_emu->deviceInfoRequests(1);
    panel.searchButton()->click();
    QCOMPARE(panel.lastNotice(), QStringLiteral("No Device in Group!"));
    // The empty group causes a notice but does not stop the search. The group Hall now has three
    // devices, and only the two online ones have a request pending.
    QCOMPARE(panel.pendingRequests(), kDevices);
    QTRY_COMPARE_WITH_TIMEOUT(panel.tree()->topLevelItemCount(), kDevices, kEventWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(panel.pendingRequests(), 0, kEventWaitMs);
    // Each device was challenged once and then answered: two requests each, on its own port.
    QCOMPARE(m_emu->deviceInfoRequests(0) - before0, 2);
    QCOMPARE(m_emu->deviceInfoRequests(1) - before1, 2);
    QSet<QString> names;
    for (int i = 0; i < panel.tree()->topLevelItemCount(); ++i) {
        QTreeWidgetItem *entry = panel.tree()->topLevelItem(i);
        QCOMPARE(entry->text(0), QString::fromLatin1(kHost));
        names << entry->child(1)->text(1);
        const QTreeWidgetItem *channels = entry->child(6);
        // The answers can arrive in either order, so the expected channel count is chosen by the
        // device name in the entry and not by its position.
        const int expected = entry->child(1)->text(1) == QString::fromUtf8(m_emu->spec(0).name) ? m_emu->spec(0).channels
                                                                                                : m_emu->spec(1).channels;
        // One child more than there are channels: a device with 4 channels gives 5.
        QCOMPARE(channels->childCount(), 1 + expected);
    }
    // Being a set, this also catches one device listed twice, which the item count alone would let
    // through.
    QCOMPARE(names, (QSet<QString>{QString::fromUtf8(m_emu->spec(0).name), QString::fromUtf8(m_emu->spec(1).name)}));
    panel.tree()->topLevelItem(0)->setExpanded(true);
    for (int i = 5; i < 7; ++i)
        panel.tree()->topLevelItem(0)->child(i)->setExpanded(true);
    QTest::qWait(100);
    QVERIFY(panel.grab().toImage().save(galleryFolder() + QStringLiteral("/device_info_emulator.png")));

    // Puts the models back to one group with two devices for the next test.
    groups->deleteItem(groups->indexOfGroup(empty));
    Model_ServiceLocator::devicesModel()->deleteDevices({away}, true);
}

void TestDeviceInfoEmulator::panelDropsRefusedAndFailedAnswers()
{
    Widget_DevInfo panel;
    // The device refuses the console's (now wrong) credential; the other answers with an HTTP
    // error whose body is JSON: neither becomes an entry.
    const QString password = m_devices.at(0)->Password;
    // Changes only what the console holds; the session stays up, so the panel still asks this
    // device and gets refused.
    m_devices.at(0)->Password = QStringLiteral("not-the-password");
    m_emu->setDeviceInfoAnswer(1, 500, R"({"deviceIp":"10.9.9.9","deviceName":"error page"})");
    panel.searchButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(panel.pendingRequests(), 0, kEventWaitMs);
    QCOMPARE(panel.tree()->topLevelItemCount(), 0);
    // Restored because the second half of this test expects an answer from this device again.
    m_devices.at(0)->Password = password;
    m_emu->setDeviceInfoAnswer(1, 0, {});

    // Answers of an earlier search that come after a new search are dropped.
    m_emu->setDeviceInfoAnswer(1, 200, R"({"deviceIp":"127.0.0.10","deviceName":"second"})");
    panel.searchButton()->click();
    // Clicked again with no wait between, so the answers of the first search are still
    // outstanding. If they were kept, the tree would have up to four entries instead of two.
    panel.searchButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(panel.pendingRequests(), 0, kEventWaitMs);
    QCOMPARE(panel.tree()->topLevelItemCount(), kDevices);
    m_emu->setDeviceInfoAnswer(1, 0, {});
}

void TestDeviceInfoEmulator::ftpUpgradeInstallsAGoodImageAndRefusesACorruptOne()
{
    // Both devices said at login that they offer an upgrade.
    QTRY_VERIFY_WITH_TIMEOUT(Widget_Ftp_Upgrade::exists(), kEventWaitMs);
    Widget_Ftp_Upgrade *window = Widget_Ftp_Upgrade::instance();
    QTRY_COMPARE_WITH_TIMEOUT(window->table()->rowCount(), kDevices, kEventWaitMs);
    Widget_Ftp_Upgrade::setAutoShow(true); // as the main window does once it is up
    QVERIFY(Widget_Ftp_Upgrade::dialog()->isVisible());
    const int good = rowOf(m_devices.at(0));
    const int bad = rowOf(m_devices.at(1));
    QVERIFY(good >= 0 && bad >= 0);
    // Column 4 holds the status; this is its text before a start. Column 0 holds the tick and
    // column 1 the device name.
    QCOMPARE(window->table()->item(good, 4)->text(), uiText(1479));

    // Every status text the rows show on the way (each change of a status cell is reported).
    QSet<QString> seen;
    // The transfer passes through its states while the test waits elsewhere, so the texts are
    // collected as they change. The lambda refers to local variables, which is why the connection
    // is cut once the results are in.
    const auto watch = QObject::connect(window->table(), &QTableWidget::cellChanged, [&](int r, int c) {
        if (c == 4 && window->table()->item(r, c))
            seen << window->table()->item(r, c)->text();
    });

    window->table()->item(good, 0)->setCheckState(Qt::Checked);
    window->table()->item(bad, 0)->setCheckState(Qt::Checked);
    window->startButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(m_emu->ftpUpgradeStarts(0), 1, kEventWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_emu->ftpUpgradeStarts(1), 1, kEventWaitMs);
    // Lets part of the image arrive, so that the picture shows a transfer under way.
    QTest::qWait(300);
    QVERIFY(Widget_Ftp_Upgrade::dialog()->grab().toImage().save(galleryFolder() + QStringLiteral("/ftp_upgrade_progress.png")));
    QTRY_COMPARE_WITH_TIMEOUT(window->table()->item(good, 4)->text(), uiText(649), kEventWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(window->table()->item(bad, 4)->text(), uiText(650), kEventWaitMs);
    QObject::disconnect(watch);
    // At least one value below the end must have been shown: 37% would count, 100% alone would
    // not.
    bool progress = false;
    for (const QString &s : std::as_const(seen))
        progress = progress || (s.endsWith(QLatin1Char('%')) && s != QStringLiteral("100%"));
    QVERIFY2(progress, qPrintable(QStringList(seen.values()).join(QStringLiteral(", "))));
    // The good image must arrive byte for byte, and the device with the damaged one must install
    // nothing at all, not even a part.
    QCOMPARE(m_emu->ftpFirmwareInstalled(0), m_image);
    QVERIFY(m_emu->ftpFirmwareInstalled(1).isEmpty());
    QVERIFY(Widget_Ftp_Upgrade::dialog()->grab().toImage().save(galleryFolder() + QStringLiteral("/ftp_upgrade_results.png")));

    // Start took both devices: another Start sends nothing, and their ticks stay.
    window->startButton()->click();
    // There is no signal for something that does not happen, so the test gives a second request
    // half a second to show up before it reads the counters.
    QTest::qWait(500);
    QCOMPARE(m_emu->ftpUpgradeStarts(0), 1);
    QCOMPARE(m_emu->ftpUpgradeStarts(1), 1);
    window->table()->item(good, 0)->setCheckState(Qt::Unchecked);
    // The window puts the tick back as soon as it is removed, while it keeps the device as
    // started.
    QCOMPARE(window->table()->item(good, 0)->checkState(), Qt::Checked);

    // A device that logs out leaves the table.
    m_devices.at(1)->logout(0);
    // The row goes during the logout call itself, with no waiting. The good device moves to row 0
    // if it was below, so the row numbers found earlier no longer hold.
    QCOMPARE(window->table()->rowCount(), 1);
    QCOMPARE(window->table()->item(0, 1)->text(), m_devices.at(0)->Name);
}

QTEST_MAIN(TestDeviceInfoEmulator)
#include "tst_deviceinfo_emulator.moc"
