// The e-mail settings against an emulated recorder: settings and one schedule hour saved and
// found again after a restart of the emulator, the schedule written only once visited, a
// default-server record read, the records the emulator refuses, and an e-mail test left running
// when the dialog closes (its late answer dropped, or shown by the dialog opened again).
#include "../remoteconfigtestsupport.h"
#include "../remotedevicelogin.h"
#include "networkdevice.h"

#include "common/appconfig.h"
#include "common/uitexttable.h"
#include "device/session/zkdevice.h"
#include "emulator.h"
#include "protocol/mailparams.h"
#include "remoteconfig/recschedulebox.h"
#include "remoteconfig/remotepagetable.h"
#include "remoteconfig/remotesetwidget.h"
#include "remoteconfig/network/email_and_emailschedulepage.h"
#include "remoteconfig/network/emailpage.h"
#include "remoteconfig/network/emailschedulepage.h"
#include "remoteconfig/network/networkpages.h"

#include <QLabel>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include "testwait.h"

using orvadex::emu::Emulator;
namespace rec = orvadex::rec;
namespace em = orvadex::rec::EmailParam;
namespace es = orvadex::rec::EmailScheduleParam;
using Command = RemoteCommandPage::Command;

namespace {

uint8_t *bytes(QByteArray &r) { return reinterpret_cast<uint8_t *>(r.data()); }
const uint8_t *bytes(const QByteArray &r) { return reinterpret_cast<const uint8_t *>(r.constData()); }

// A recorder of eight channels that has the e-mail schedule and shows test results by code.
orvadex::emu::DeviceSpec recorder()
{
    orvadex::emu::DeviceSpec s = Emulator::demoSpec(0);
    s.profile.model = 1;
    s.profile.bytes = {{228, 0x80}, {229, 0x01}, {232, 0x01}};
    return s;
}

struct Device : StoppableDevice
{
    bool start(const QString &stateDir = QString(), uint16_t port = 0)
    {
        return StoppableDevice::start(recorder(), stateDir, port);
    }
    Email_And_EmailSchedulePage *open() { return openPage<Email_And_EmailSchedulePage>(); }
};

// The configuration dialog on the logged-in device, showing the e-mail settings.
struct Dialog
{
    std::unique_ptr<RemoteSetWidget> shell;
    explicit Dialog(ZKDevice *device)
    {
        shell = std::make_unique<RemoteSetWidget>();
        shell->setDevice(device);
        shell->openFirstPage();
        shell->show();
        shell->menuButton(EmailPage::kPageIndex)->click();
        drainPostedEvents();
    }
    Email_And_EmailSchedulePage *container() const
    {
        return dynamic_cast<Email_And_EmailSchedulePage *>(shell->page(EmailPage::kPageIndex));
    }
    EmailPage *mail() const { return container() ? container()->emailPage() : nullptr; }
    QString status() const { return shell->statusLabel()->text(); }
    // As the dialog does when it closes.
    void close()
    {
        shell->unbindPendingCommands();
        shell.reset();
    }
};

} // namespace

class TestEmailPagesEmulator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        initWidgetTestEnvironment();
        RemoteConfig::unregisterAllPages();
        registerNetworkPages();
        NetworkPages::setMessageRunner([](const QString &, const QString &) { return true; });
    }

    void settingsAndScheduleHourKeptAcrossRestart();
    void scheduleWrittenOnlyOnceVisited();
    void settingsWrittenAsTyped_data();
    void settingsWrittenAsTyped();
    void defaultServerRecordKeepsItsTexts();
    void defaultsMarkThePageOnlyWhenBothLoaded();
    void emulatorRefusesDamagedRecords_data();
    void emulatorRefusesDamagedRecords();
    void testLeftRunningWhenTheDialogCloses_data();
    void testLeftRunningWhenTheDialogCloses();
    void cleanupTestCase() { m_refusing.reset(); }

private:
    std::unique_ptr<Device> m_refusing;
};

void TestEmailPagesEmulator::settingsAndScheduleHourKeptAcrossRestart()
{
    QTemporaryDir state;
    uint16_t port = 0; // the first start's, which the restarted device takes back
    Device d;
    QVERIFY(d.start(state.path(), port));
    port = d.emu->port(0);
    Email_And_EmailSchedulePage *page = d.open();
    QCOMPARE(page->readParam(), 0);
    EmailPage *mail = page->emailPage();
    QCOMPARE(mail->serverEdit()->text(), QStringLiteral("smtp.example.invalid"));
    auto *schedule = qobject_cast<EmailSchedulePage *>(page->schedulePage());
    QVERIFY(schedule);
    const QByteArray before = d.record(es::kType);

    mail->modeBox()->setCurrentIndex(EmailPage::kModeOn);
    mail->serverEdit()->setText(QStringLiteral("mail.changed.invalid"));
    mail->receiverEdit(0)->setText(QStringLiteral("ops@example.invalid"));
    mail->scheduleButton()->click();
    QVERIFY(schedule->isVisible());
    schedule->channelBox()->setCurrentIndex(2);
    schedule->weekdayBox()->setCurrentIndex(3);
    const uint32_t hours = schedule->row(0)->checkedBits()[0] ^ (1u << 5);
    schedule->row(0)->setCheckedMask(hours);
    QCOMPARE(page->writeParam(), 0);

    const QByteArray settings = d.record(em::kType);
    QCOMPARE(QByteArray(settings.constData() + em::Server), QByteArray("mail.changed.invalid"));
    QCOMPARE(QByteArray(settings.constData() + em::Receiver1), QByteArray("ops@example.invalid"));
    QCOMPARE(int(settings.at(em::Mode)), 1);
    QByteArray expected = before;
    rec::setU32At(bytes(expected), es::rowAAt(8, 2, 3), hours);
    // Only the changed hour differs; the 32-channel arrays go back as the device gave them.
    QCOMPARE(d.record(es::kType), expected);

    d.stop();
    QVERIFY(d.start(state.path(), port));
    Email_And_EmailSchedulePage *again = d.open();
    QCOMPARE(again->readParam(), 0);
    QCOMPARE(again->emailPage()->serverEdit()->text(), QStringLiteral("mail.changed.invalid"));
    QCOMPARE(again->emailPage()->modeBox()->currentIndex(), 1);
    auto *schedule2 = qobject_cast<EmailSchedulePage *>(again->schedulePage());
    QVERIFY(schedule2);
    schedule2->channelBox()->setCurrentIndex(2);
    schedule2->weekdayBox()->setCurrentIndex(3);
    QCOMPARE(schedule2->row(0)->checkedBits()[0], hours);
}

void TestEmailPagesEmulator::scheduleWrittenOnlyOnceVisited()
{
    Device d;
    QVERIFY(d.start());
    Email_And_EmailSchedulePage *page = d.open();
    QCOMPARE(page->readParam(), 0);
    page->emailPage()->modeBox()->setCurrentIndex(EmailPage::kModeOn);
    page->emailPage()->receiverEdit(0)->setText(QStringLiteral("ops@example.invalid"));
    QCOMPARE(page->writeParam(), 0);
    QCOMPARE(d.emu->paramWrites(0, em::kType), 1);
    QCOMPARE(d.emu->paramWrites(0, es::kType), 0);
    // One visit, even switched back at once, makes every later save write the schedule too.
    page->emailPage()->scheduleButton()->click();
    qobject_cast<EmailSchedulePage *>(page->schedulePage())->backButton()->click();
    QVERIFY(page->emailPage()->isVisible());
    QCOMPARE(page->writeParam(), 0);
    QCOMPARE(d.emu->paramWrites(0, em::kType), 2);
    QCOMPARE(d.emu->paramWrites(0, es::kType), 1);
    // A schedule whose load failed is not written over the device's.
    d.emu->setParamFault(0, es::kType, orvadex::emu::ParamFault::Fail);
    QCOMPARE(page->readParam(), 1);
    QVERIFY(page->writeParam() != 0);
    QCOMPARE(d.emu->paramWrites(0, es::kType), 1);
}

void TestEmailPagesEmulator::settingsWrittenAsTyped_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("receiver");
    QTest::addColumn<QString>("port");
    QTest::addColumn<int>("portWritten");
    QTest::addColumn<bool>("deviceTakesIt");
    const QString server = QStringLiteral("smtp.example.invalid");
    const QString receiver = QStringLiteral("ops@example.invalid");
    const int on = EmailPage::kModeOn;
    const int off = EmailPage::kModeOff;
    QTest::newRow("on, server empty") << on << QString() << receiver << "25" << 25 << true;
    QTest::newRow("on, receiver empty") << on << server << QString() << "25" << 25 << true;
    QTest::newRow("on, server and receiver empty") << on << QString() << QString() << "587" << 587 << true;
    QTest::newRow("off, port empty goes as 0") << off << server << receiver << "" << 0 << true;
    QTest::newRow("off, port no number goes as 0") << off << server << receiver << "2x5" << 0 << true;
    // The page sends these too; the device refuses a port 0 for e-mail it is to send.
    QTest::newRow("on, port empty") << on << server << receiver << "" << 0 << false;
    QTest::newRow("on, port 0") << on << server << receiver << "0" << 0 << false;
}

// The settings go to the device as typed, whatever is missing: the page shows no message and
// writes the schedule visited meanwhile too; only what the device refuses stays as it was.
void TestEmailPagesEmulator::settingsWrittenAsTyped()
{
    QFETCH(int, mode);
    QFETCH(QString, server);
    QFETCH(QString, receiver);
    QFETCH(QString, port);
    QFETCH(int, portWritten);
    QFETCH(bool, deviceTakesIt);
    Device d;
    QVERIFY(d.start());
    Email_And_EmailSchedulePage *page = d.open();
    QCOMPARE(page->readParam(), 0);
    const QByteArray before = d.record(em::kType);
    EmailPage *mail = page->emailPage();
    mail->scheduleButton()->click();
    qobject_cast<EmailSchedulePage *>(page->schedulePage())->backButton()->click();
    mail->modeBox()->setCurrentIndex(mode);
    mail->serverEdit()->setText(server);
    mail->receiverEdit(0)->setText(receiver);
    mail->portEdit()->setText(port);
    const int rc = page->writeParam();
    QVERIFY(mail->lastMessage().isEmpty());
    QCOMPARE(d.emu->paramWrites(0, em::kType), 1);
    QCOMPARE(d.emu->paramWrites(0, es::kType), 1);
    if (!deviceTakesIt) {
        QVERIFY(rc != 0);
        QCOMPARE(d.record(em::kType), before);
        return;
    }
    QCOMPARE(rc, 0);
    const QByteArray written = d.record(em::kType);
    QCOMPARE(int(written.at(em::Mode)), mode);
    QCOMPARE(QByteArray(written.constData() + em::Server), server.toUtf8());
    QCOMPARE(QByteArray(written.constData() + em::Receiver1), receiver.toUtf8());
    QCOMPARE(int32_t(rec::u32At(bytes(written), em::Port)), portWritten);
    // What the form does not hold goes back as read.
    QCOMPARE(QByteArray(written.constData() + em::Sender), QByteArray(before.constData() + em::Sender));
    QCOMPARE(written.mid(em::Reserved), before.mid(em::Reserved));
}

void TestEmailPagesEmulator::defaultServerRecordKeepsItsTexts()
{
    Device d;
    QVERIFY(d.start());
    QByteArray r = d.record(em::kType);
    r[em::Mode] = 2;
    rec::setTextAt(bytes(r), em::Sender, em::TextWidth, "stored@example.invalid");
    rec::setTextAt(bytes(r), em::Password, em::TextWidth, "kept");
    d.emu->setParamRecords(0, em::kType, r, {});
    AppConfig::instance()->setFlag(10, true); // the edition that offers the default server
    Email_And_EmailSchedulePage *page = d.open();
    const int rc = page->readParam();
    AppConfig::instance()->setFlag(10, false);
    QCOMPARE(rc, 0);
    EmailPage *mail = page->emailPage();
    QCOMPARE(mail->modeBox()->currentIndex(), 2);
    QCOMPARE(mail->senderEdit()->text(), QStringLiteral("stored@example.invalid"));
    QCOMPARE(mail->serverEdit()->text(), EmailPage::defaultServer());
    QCOMPARE(mail->portEdit()->text(), QStringLiteral("2525"));
    QVERIFY(!mail->passwordEdit()->isVisible());
    QCOMPARE(page->writeParam(), 0);
    const QByteArray written = d.record(em::kType);
    QCOMPARE(int(written.at(em::Mode)), 2);
    QCOMPARE(int(rec::u32At(bytes(written), em::Port)), 2525);
    QCOMPARE(QByteArray(written.constData() + em::Sender), QByteArray("stored@example.invalid"));
}

void TestEmailPagesEmulator::defaultsMarkThePageOnlyWhenBothLoaded()
{
    Device d;
    QVERIFY(d.start());
    Email_And_EmailSchedulePage *page = d.open();
    QCOMPARE(page->readParam(), 0);
    RemoteConfig::resetFlags();
    d.emu->setParamFault(0, es::kType, orvadex::emu::ParamFault::Fail);
    QCOMPARE(page->loadDefaultParam(), 1);
    drainPostedEvents();
    // Nothing arrived to save: the page is not marked, and its schedule is not written.
    QVERIFY(!pageModified[EmailPage::kPageIndex]);
    d.emu->setParamFault(0, es::kType, orvadex::emu::ParamFault::None);
    QCOMPARE(page->loadDefaultParam(), 0);
    drainPostedEvents();
    QVERIFY(pageModified[EmailPage::kPageIndex]);
    QCOMPARE(QByteArray(d.record(em::kType).constData() + em::Server), QByteArray("smtp.example.invalid"));
    QCOMPARE(page->emailPage()->serverEdit()->text(), QStringLiteral("smtp.example.invalid"));
}

void TestEmailPagesEmulator::emulatorRefusesDamagedRecords_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("damage");
    // 0 a record shorter than the type's, 2 port 0 with e-mail on, 3 port 70000, 4 encryption 4, 5 mode 3, 6 text not
    // ended
    QTest::newRow("settings: short") << em::kType << 0;
    QTest::newRow("settings: port 0 while on") << em::kType << 2;
    QTest::newRow("settings: port 70000") << em::kType << 3;
    QTest::newRow("settings: encryption") << em::kType << 4;
    QTest::newRow("settings: mode") << em::kType << 5;
    QTest::newRow("settings: server not ended") << em::kType << 6;
    QTest::newRow("schedule: short") << es::kType << 0;
}

void TestEmailPagesEmulator::emulatorRefusesDamagedRecords()
{
    QFETCH(int, type);
    QFETCH(int, damage);
    if (!m_refusing) {
        m_refusing = std::make_unique<Device>();
        QVERIFY(m_refusing->start());
    }
    Device *d = m_refusing.get();
    const QByteArray before = d->record(type);
    QByteArray r = before;
    switch (damage) {
    // The SDK sends as many bytes as the size word says.
    case 0: rec::setU32At(bytes(r), 0, uint32_t(r.size() - 4)); break;
    case 2:
        r[em::Mode] = 1;
        rec::setU32At(bytes(r), em::Port, 0);
        break;
    case 3: rec::setU32At(bytes(r), em::Port, 70000); break;
    case 4: r[em::Encryption] = 4; break;
    case 5: r[em::Mode] = 3; break;
    case 6: r.replace(em::Server, em::TextWidth, QByteArray(em::TextWidth, 'x')); break;
    }
    QVERIFY(NetworkPages::setRecord(d->login->block.handle, type, r) != 0);
    QCOMPARE(d->record(type), before);
}

void TestEmailPagesEmulator::testLeftRunningWhenTheDialogCloses_data()
{
    QTest::addColumn<bool>("reopen");
    QTest::newRow("answer dropped") << false;
    QTest::newRow("shown after reopening") << true;
}

void TestEmailPagesEmulator::testLeftRunningWhenTheDialogCloses()
{
    QFETCH(bool, reopen);
    Device d;
    QVERIFY(d.start());
    // The answer waits until the dialog has closed (and opened again).
    d.emu->setCommandReply(0, rec::EmailTestParam::kCommand, 2, "login refused");
    d.emu->holdLaterAnswers(0, true);
    auto dialog = std::make_unique<Dialog>(&d.login->device);
    EmailPage *mail = dialog->mail();
    QVERIFY(mail);
    QVERIFY(mail->isEnabled());
    mail->modeBox()->setCurrentIndex(EmailPage::kModeOn);
    mail->testButton()->click();
    QCOMPARE(dialog->status(), uiText(657));
    QVERIFY(dialog->container()->pending[Command::EmailTest]);
    dialog->close();
    if (!reopen) {
        // The answer comes with no page to take it: nothing is shown, nothing breaks. It has
        // been read once a query on the same connection is answered.
        d.emu->holdLaterAnswers(0, false);
        QTRY_COMPARE_WITH_TIMEOUT(d.emu->laterAnswersSent(0), 1, kEventWaitMs);
        QVERIFY(d.login->refreshInfo());
        drainPostedEvents();
        return;
    }
    auto again = std::make_unique<Dialog>(&d.login->device);
    Email_And_EmailSchedulePage *container = again->container();
    QVERIFY(container);
    // The first read attached the new page to the running test.
    QVERIFY(!again->mail()->isEnabled());
    QVERIFY(container->pending[Command::EmailTest]);
    QCOMPARE(container->readParam(), 1);
    d.emu->holdLaterAnswers(0, false);
    QTRY_COMPARE_WITH_TIMEOUT(again->status(), uiText(2249), kEventWaitMs);
    QVERIFY(again->mail()->isEnabled());
    QVERIFY(!container->pending[Command::EmailTest]);
    QCOMPARE(container->readParam(), 0);
}

QTEST_MAIN(TestEmailPagesEmulator)
#include "tst_emailpages_emulator.moc"
