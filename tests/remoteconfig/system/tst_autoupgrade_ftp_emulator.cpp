// End to end: the automatic upgrade page asks two emulated devices for newer firmware, the
// operator answers Yes, the devices join the FTP upgrade list, and each fetches its image from a
// real FTP server on loopback: the good image is installed, the damaged one refused.
#include "device/session/sessiontestsupport.h"
#include "devicemanagement/devicemanagementtestsupport.h"
#include "devicemanagement/loopbackftpserver.h"

#include "common/appconfig.h"
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "db/zkdevicesmodel.h"
#include "db/zkgroupsmodel.h"
#include "device/sdk/qzkadapter.h"
#include "device/session/zkdevice.h"
#include "devicemanagement/deviceinfopages.h"
#include "devicemanagement/widget_ftp_upgrade.h"
#include "emulator.h"
#include "protocol/deviceparams.h"
#include "remoteconfig/changetracking.h"
#include "remoteconfig/network/networkpages.h"
#include "remoteconfig/system/autoupgrade.h"

#include <QCryptographicHash>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>
#include "testwait.h"

using orvadex::emu::Emulator;

namespace {
// The loop index in initTestCase() is at once the emulator's device number and the position in
// m_devices. Index 0 is offered good.sw and every other index damaged.sw, and the test body names
// devices 0 and 1 directly.
constexpr int kDevices = 2;
const QByteArray kHost = "127.0.0.11";
} // namespace

// One fixture serves the single test: initTestCase() builds the chain from firmware files to FTP
// server, emulator, console and devices, each step using what the one before it produced. The test
// then relies on m_devices keeping the emulator's order, 0 for the good image and 1 for the
// damaged one.
class TestAutoUpgradeFtpEmulator : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void yesStartsTheFtpUpgrade();

private:
    int rowOf(ZKDevice *device) const;

    std::unique_ptr<Emulator> m_emu;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<Model_ServiceLocator> m_locator;
    QTemporaryDir m_ftpFolder;
    // Declared after m_ftpFolder, so it is destroyed before the folder whose files it serves.
    LoopbackFtpServer m_ftp;
    QByteArray m_image;
    QList<ZKDevice *> m_devices;
    QStringList m_questions;
};

void TestAutoUpgradeFtpEmulator::initTestCase()
{
    qputenv("ORVADEX_SILENT_AUDIO", "1");
    if (!LoopbackFtpServer::available())
        QFAIL("python3-pyftpdlib is missing (scripts/setup.sh installs it)");
    loadEnglishTexts();
    QCOMPARE(QZKAdapterPreInit(), 0);
    QCOMPARE(QZKAdapterInit(0, 1), 0);
    // The status report leaves the question to the automatic upgrade page.
    AppConfig::instance()->setFlag(18, true);

    m_image.resize(128 * 1024);
    // The fixed seed gives the same image on each run. The range is filled in 32-bit words, 131072
    // / 4 = 32768 of them, so the image size has to stay a multiple of 4 to be filled to its end.
    QRandomGenerator rng(61);
    rng.fillRange(reinterpret_cast<quint32 *>(m_image.data()), m_image.size() / 4);
    QByteArray damaged = m_image;
    // Writing through the non-const index detaches the copy, so m_image stays intact. XOR with a
    // non-zero value is sure to change the byte, and the length stays equal, so only the content
    // tells the two files apart.
    damaged[500] = char(damaged[500] ^ 0x33);
    for (const auto &[name, bytes] : {std::pair{"good.sw", m_image}, std::pair{"damaged.sw", damaged}}) {
        // The file object ends with each round, which flushes and closes the image before the
        // server starts.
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
    // Both offers carry the digest of the good image, so what the second device downloads cannot
    // match it.
    const QByteArray sha = QCryptographicHash::hash(m_image, QCryptographicHash::Sha256);
    for (int i = 0; i < kDevices; ++i) {
        orvadex::emu::FtpUpgradeOffer offer;
        // The port is read from the running server, which is why the server starts before the
        // offers are made.
        offer.url = "ftp://127.0.0.1:" + QByteArray::number(m_ftp.port()) + (i == 0 ? "/good.sw" : "/damaged.sw");
        offer.user = "firmware";
        offer.password = "fw-secret";
        offer.sha256 = sha;
        m_emu->setFtpUpgrade(i, offer);
        m_emu->setCommandReply(i, orvadex::rec::devcmd::kDetectUpgrade, 1, QByteArray());
    }
    QVERIFY2(m_emu->start(&error), qPrintable(error));

    startConsoleAsSuperUser(m_db, m_locator);
    registerDeviceInfoPages();
    // Any window left from before is dropped, so the test's first check sees only what these
    // devices cause.
    Widget_Ftp_Upgrade::destroy();
    ZKDevicesModel *devices = Model_ServiceLocator::devicesModel();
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
    // All devices are added before the first wait, and each wait has its own full timeout.
    for (ZKDevice *d : std::as_const(m_devices))
        QTRY_COMPARE_WITH_TIMEOUT(d->status(), int(ZKDevice::Online), kEventWaitMs);
    // The runner answers in place of a message box, so no dialog blocks the test. It captures this
    // and therefore has to be removed before the fixture goes.
    NetworkPages::setMessageRunner([this](const QString &text, const QString &) {
        m_questions << text;
        return true; // Yes
    });
}

// The client side is taken down first: the runner and the upgrade hooks and window, then the
// locator and the database. The emulator and the FTP server they talk to follow, and the adapter
// is released last. Resetting an empty pointer does nothing, so those steps also hold after a
// setup that stopped early.
void TestAutoUpgradeFtpEmulator::cleanupTestCase()
{
    NetworkPages::setMessageRunner(nullptr);
    unregisterFtpUpgradeHooks();
    Widget_Ftp_Upgrade::destroy();
    m_locator.reset();
    m_db.reset();
    m_emu.reset();
    m_ftp.stop();
    QZKAdapterRelease();
}

// Finds the row by device ID, so the test does not depend on the order in which the devices joined
// the list. Gives -1 when the device has no entry.
int TestAutoUpgradeFtpEmulator::rowOf(ZKDevice *device) const
{
    for (const FtpUpgradeEntry &e : Widget_Ftp_Upgrade::instance()->entries())
        if (e.deviceId == device->ID)
            return e.row;
    return -1;
}

void TestAutoUpgradeFtpEmulator::yesStartsTheFtpUpgrade()
{
    // That something does not happen cannot be waited for as an event, hence the fixed pause.
    QTest::qWait(1500); // status reports came and went: nothing was offered by them
    QVERIFY(!Widget_Ftp_Upgrade::exists() || Widget_Ftp_Upgrade::instance()->table()->rowCount() == 0);
    QWidget shell;
    shell.setObjectName(QString::fromLatin1(RemoteConfig::kShellObjectName));
    // The vector holds pointers, so its growth moves no block and the address given to each page
    // stays valid after the loop round that made it.
    std::vector<std::unique_ptr<RemoteDeviceBlock>> blocks;
    for (ZKDevice *d : std::as_const(m_devices)) {
        auto block = std::make_unique<RemoteDeviceBlock>();
        block->handle = d->session();
        block->info = d->devInfo;
        block->user = d->User;
        block->password = d->Password;
        auto *page = new AutoUpgrade(&shell);
        page->setDeviceInfo(block.get());
        page->handle = block->handle;
        page->device = d;
        page->initPage();
        // The return value covers only the start of the query; the device's answer shows up later
        // as the page's message.
        QCOMPARE(page->OnDetectBtnClicked(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(page->lastMessage(), QStringLiteral("New firmware update is available ! Do you want to upgrade?"), kEventWaitMs);
        blocks.push_back(std::move(block));
    }
    QTRY_VERIFY_WITH_TIMEOUT(Widget_Ftp_Upgrade::exists(), kEventWaitMs);
    Widget_Ftp_Upgrade *window = Widget_Ftp_Upgrade::instance();
    QTRY_COMPARE_WITH_TIMEOUT(window->table()->rowCount(), kDevices, kEventWaitMs);
    const int good = rowOf(m_devices.at(0));
    const int bad = rowOf(m_devices.at(1));
    // A row of -1 would make item() return null, and the next lines dereference it.
    QVERIFY(good >= 0 && bad >= 0);
    window->table()->item(good, 0)->setCheckState(Qt::Checked);
    window->table()->item(bad, 0)->setCheckState(Qt::Checked);
    window->startButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(m_emu->ftpUpgradeStarts(0), 1, kEventWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_emu->ftpUpgradeStarts(1), 1, kEventWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_emu->ftpFirmwareInstalled(0), m_image, kEventWaitMs);
    // The refusal is awaited before the installed image is checked. Without this wait the image
    // could be empty just because the download had not finished.
    QTRY_COMPARE_WITH_TIMEOUT(window->table()->item(bad, 4)->text(), uiText(650), kEventWaitMs);
    QVERIFY(m_emu->ftpFirmwareInstalled(1).isEmpty());
}

QTEST_MAIN(TestAutoUpgradeFtpEmulator)
#include "tst_autoupgrade_ftp_emulator.moc"
