// A device refused for a wrong password tells why where the operator looks: its row in the live
// page's tree and in the playback tree stands out and its tool tip gives the reason, worded once
// (no doubled colon). Once the password is right the reason goes. A device refused because its
// certificate changed says so the same ways, and the actions it refuses say it too. End to end
// against the emulator on a port it picks.
#include "livetestsupport.h"
#include "net/zknet.h"

#include "device/session/sessiontestsupport.h"

#include "common/model_servicelocator.h"
#include "db/zkdevicesmodel.h"
#include "db/zkgroup.h"
#include "db/zkgroupdevice.h"
#include "db/zkgroupsmodel.h"
#include "device/sdk/qzkadapter.h"
#include "device/session/zksubsystemhooks.h"
#include "emulator.h"
#include "liveview/mainviewtree.h"
#include "liveview/zkvideoscreen.h"
#include "liveview/zkvideoscreenlayout.h"
#include "widgets/zkitemdelegate.h"
#include "widgets/zktreeview.h"

#include <QHelpEvent>
#include <QToolTip>
#include <QtTest>
#include "testwait.h"

using orvadex::emu::Emulator;

class TestTreeLoginResult : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void wrongPasswordReasonReachesTheTreeToolTips();
    void reasonGoesOnceTheLoginSucceeds();
    void changedCertificateReasonReachesTheTreeToastAndRefusals();

private:
    QModelIndex deviceIndex() const;

    std::unique_ptr<Emulator> m_emu;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<Model_ServiceLocator> m_locator;
    ZKDevice *m_device = nullptr;
};

void TestTreeLoginResult::initTestCase()
{
    qputenv("ORVADEX_SILENT_AUDIO", "1");
    loadLiveTexts();
    QCOMPARE(QZKAdapterPreInit(), 0);
    QCOMPARE(QZKAdapterInit(0, 1), 0);
    // A stream request waits for the emulator to make the channel's first pictures: a loaded
    // machine's time, not the usual five seconds (a session takes it at its login).
    ZKNetSetTimeout(kEventWaitMs);
    orvadex::emu::Options options;
    options.devices = 1;
    m_emu = std::make_unique<Emulator>(options);
    QString error;
    QVERIFY2(m_emu->start(&error), qPrintable(error));

    m_db = std::make_unique<TestDatabase>();
    m_locator = startModelsAsSuperUser();
    ZKGroupsModel *groups = Model_ServiceLocator::groupsModel();
    ZKGroup *group = groups->addGroup(QStringLiteral("Gate"));
    m_device = new ZKDevice;
    m_device->Name = QStringLiteral("Front door");
    m_device->Address = QStringLiteral("127.0.0.1");
    m_device->Port = m_emu->port(0);
    m_device->User = QStringLiteral("admin");
    m_device->Password = QStringLiteral("not-the-password");
    m_device->ChannelNum = 4;
    QCOMPARE(Model_ServiceLocator::devicesModel()->addDevice(m_device), 0);
    groups->addDeviceToGroup(m_device, groups->indexOfGroup(group));
    QVERIFY(deviceIndex().isValid());
}

void TestTreeLoginResult::cleanupTestCase()
{
    m_locator.reset();
    m_db.reset();
    m_emu.reset();
    QZKAdapterRelease();
}

QModelIndex TestTreeLoginResult::deviceIndex() const
{
    ZKGroupsModel *groups = Model_ServiceLocator::groupsModel();
    return groups->indexOfGroupDevice(groups->groups().at(0)->devices().at(0));
}

void TestTreeLoginResult::wrongPasswordReasonReachesTheTreeToolTips()
{
    ZKGroupsModel *groups = Model_ServiceLocator::groupsModel();
    MainViewTree live;
    live.setModel(groups);
    live.expandAll();
    live.resize(300, 400);
    live.show();
    QVERIFY(QTest::qWaitForWindowExposed(&live, kEventWaitMs));
    // The device logs in as soon as it is added, so its first failure may already be in.
    const QModelIndex row = deviceIndex();

    m_device->login();
    QTRY_VERIFY_WITH_TIMEOUT(!m_device->loginResultText().isEmpty(), kEventWaitMs);
    const QString reason = uiText(439).mid(2); // the text as it follows a device name, less ": "
    QCOMPARE(m_device->loginResultText(), reason);

    const QString expected = m_device->Name + QLatin1Char('\n') + uiText(165) + reason;
    QCOMPARE(groups->data(row, Qt::ToolTipRole).toString(), expected);
    QVERIFY(!expected.contains(QStringLiteral(": :")));
    QVERIFY(groups->data(row, Qt::ForegroundRole).isValid());

    // The live tree shows it when the pointer rests on the device's row.
    const QRect rect = live.visualRect(row);
    QVERIFY(!rect.isEmpty());
    QHelpEvent help(QEvent::ToolTip, rect.center(), live.viewport()->mapToGlobal(rect.center()));
    QApplication::sendEvent(live.viewport(), &help);
    QTRY_COMPARE_WITH_TIMEOUT(QToolTip::text(), expected, kEventWaitMs);
    QToolTip::hideText();

    // The playback page's tree binds the same model with its own view and delegate.
    ZkTreeView playback;
    playback.setItemDelegate(new ZKGroupsModelDelege(&playback));
    playback.setModel(groups);
    QCOMPARE(playback.model()->data(row, Qt::ToolTipRole).toString(), expected);

    // The device table and the import page word it the same way.
    const QModelIndex tableRow = Model_ServiceLocator::devicesModel()->index(0, 1);
    QCOMPARE(Model_ServiceLocator::devicesModel()->data(tableRow, Qt::ToolTipRole).toString(),
             m_device->Name + QLatin1Char('\n') + uiText(165) + reason);
}

void TestTreeLoginResult::reasonGoesOnceTheLoginSucceeds()
{
    m_device->logout(0);
    m_device->Password = QStringLiteral("admin123");
    m_device->login();
    QTRY_COMPARE_WITH_TIMEOUT(m_device->status(), int(ZKDevice::Online), kEventWaitMs);
    ZKGroupsModel *groups = Model_ServiceLocator::groupsModel();
    // The reason line goes; the pinned certificate's fingerprint may follow the name.
    const QString tip = groups->data(deviceIndex(), Qt::ToolTipRole).toString();
    QCOMPARE(tip.split(QLatin1Char('\n')).first(), m_device->Name);
    QVERIFY2(!tip.contains(uiText(165)), qPrintable(tip));
    QVERIFY(!groups->data(deviceIndex(), Qt::ForegroundRole).isValid());
    m_device->logout(0);
}

void TestTreeLoginResult::changedCertificateReasonReachesTheTreeToastAndRefusals()
{
    // The login of the test before pinned the device's certificate.
    QVERIFY(!m_device->certificate.isEmpty());
    QStringList toasts;
    setToastHandler([&toasts](const QString &text) { toasts << text; });
    m_emu->replaceCertificate(0);
    const QString renewed = QString::fromLatin1(m_emu->certificateFingerprint(0));
    QVERIFY(renewed != m_device->certificate);
    m_device->login();
    QTRY_COMPARE_WITH_TIMEOUT(m_device->pendingCertificate, renewed, kEventWaitMs);
    QVERIFY(m_device->status() != ZKDevice::Online);

    // Told once in a toast, in the tree's tool tip with the certificate shown, and in the row's colour.
    const QString reason = uiText(3870).mid(2);
    // (A notice of the case before, gathered with those of other devices, may come meanwhile.)
    QTRY_COMPARE_WITH_TIMEOUT(toasts.count(m_device->Name + uiText(3870)), 1, kEventWaitMs);
    QCOMPARE(toasts.filter(uiText(3870)).size(), 1);
    ZKGroupsModel *groups = Model_ServiceLocator::groupsModel();
    const QModelIndex row = deviceIndex();
    QCOMPARE(groups->data(row, Qt::ToolTipRole).toString(),
             m_device->Name + QLatin1Char('\n') + uiText(165) + reason + QLatin1Char('\n') + uiText(3872).arg(renewed));
    QVERIFY(groups->data(row, Qt::ForegroundRole).isValid());

    // Opening the device on the live page is refused with the reason, not only "offline".
    {
        NoticeCatcher notices;
        ZKVideoScreen grid;
        grid.setLayout(*ZKVideoScreenLayoutManager::instance()->layout(1));
        grid.openDeviceRequest(groups->groups().at(0)->devices().at(0), QModelIndex());
        QCOMPARE(grid.getOpenedVideoCount(), 0);
        QCOMPARE(notices.texts(), QStringList{uiText(579) + QLatin1Char(' ') + m_device->Name + QStringLiteral(": ") + reason});
    }

    // Saved unchanged in its modify dialog, the device trusts the new certificate and logs in.
    ZKDevice edited;
    edited = *m_device;
    QCOMPARE(Model_ServiceLocator::devicesModel()->modifyDevice(&edited), int(ZKDevicesModel::Modified));
    QTRY_COMPARE_WITH_TIMEOUT(m_device->status(), int(ZKDevice::Online), kEventWaitMs);
    QCOMPARE(m_device->certificate, renewed);
    QVERIFY(!groups->data(row, Qt::ForegroundRole).isValid());
    QCOMPARE(groups->data(row, Qt::ToolTipRole).toString(), m_device->Name + QLatin1Char('\n') + uiText(3871).arg(renewed));
    m_device->logout(0);
    setToastHandler(nullptr);
}

QTEST_MAIN(TestTreeLoginResult)
#include "tst_treeloginresult.moc"
