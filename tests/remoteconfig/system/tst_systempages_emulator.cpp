// The system ID, device information and date and time pages against emulated devices: the
// arming rules they share, what they read, write and keep as read, the refusals of the device,
// the PC-time button, and settings kept across a restart of the emulator.
#include "../remoteconfigtestsupport.h"
#include "../remotedevicelogin.h"

#include "common/appconfig.h"
#include "common/uitexttable.h"
#include "device/session/zkdevice.h"
#include "demofleet.h"
#include "emulator.h"
#include "protocol/netparams.h"
#include "protocol/systemparams.h"
#include "remoteconfig/network/networkpages.h"
#include "remoteconfig/remotepagetable.h"
#include "remoteconfig/system/generalpage.h"
#include "remoteconfig/system/infopage.h"
#include "remoteconfig/system/systemid.h"
#include "remoteconfig/system/systempages.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QValidator>

#include <cstring>
#include <memory>
#include "testwait.h"

using orvadex::emu::Emulator;
namespace sid = orvadex::rec::SystemIdParam;
namespace di = orvadex::rec::DeviceInfoParam;
namespace tm_ = orvadex::rec::GeneralParam;

namespace {

QStringList g_messages;

struct Device : EmulatedDevice
{
    Device()
    {
        beforeInit = [this](ParamDlg *page) {
            if (login.block.info.kind() == 4)
                page->setSdCardPageShow(login.device.sdcardPageShow);
        };
    }
    // Writes a record as another client would.
    int seed(int type, const QByteArray &r) { return NetworkPages::setRecord(login.block.handle, type, r); }
};

orvadex::emu::DeviceSpec spec(int demo)
{
    return Emulator::demoSpec(demo);
}

uint8_t *bytes(QByteArray &r) { return reinterpret_cast<uint8_t *>(r.data()); }
const uint8_t *bytes(const QByteArray &r) { return reinterpret_cast<const uint8_t *>(r.constData()); }

// The record without its clock (bytes 8 to 14), which runs.
QByteArray withoutClock(QByteArray r)
{
    if (r.size() >= 15)
        r.replace(8, 7, QByteArray(7, '\0'));
    return r;
}

// The operator picks an entry of a list.
void choose(QComboBox *box, int index)
{
    box->setCurrentIndex(index);
    Q_EMIT box->activated(index);
}

void setEdition(int flag, bool on)
{
    AppConfig::instance()->setFlag(flag, on);
}

} // namespace

class TestSystemPagesEmulator : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        initWidgetTestEnvironment();
        NetworkPages::setMessageRunner([](const QString &text, const QString &) {
            g_messages << text;
            return true;
        });
    }
    void init()
    {
        RemoteConfig::resetFlags();
        g_messages.clear();
        for (int flag : {10, 11, 18, 22})
            setEdition(flag, false);
    }
    void armingRules_data();
    void armingRules();
    void pagesAreInThePageTable();
    void systemIdEmptySavesZero();
    void systemIdField_data();
    void systemIdField();
    void systemIdFailedReadKeepsTheField();
    void deviceInformationRows();
    void deviceInformationValues_data();
    void deviceInformationValues();
    void deviceInformationOfEachFleetDevice_data();
    void deviceInformationOfEachFleetDevice();
    void cameraTakesAddressFromTheNetworkRecord();
    void olderTimeFormWrittenInItsForm();
    void ntpNameCutTo63Bytes();
    void byWeekKeepsTheByDateBytes();
    void byDateKeepsTheByWeekBytes();
    void southernPeriodAcceptedAndReversedRefused();
    void valueWithoutListEntryGoesBackAsRead();
    void operatorTimeEditMarksTheRecord();
    void pcTimeSetsTheDeviceClock();
    void deviceClockRunsOn();
    void emulatorRefusesTimeRecords_data();
    void emulatorRefusesTimeRecords();
    void settingsKeptAcrossRestart();
};

void TestSystemPagesEmulator::armingRules_data()
{
    QTest::addColumn<int>("page");  // 0 system ID, 1 information, 2 date and time
    QTest::addColumn<int>("step");  // 0 fill, 1 first edit, 2 default load, 3 edit without shell
    QTest::addColumn<bool>("modified");
    QTest::addColumn<int>("reports");
    const char *names[] = {"system ID", "information", "date and time"};
    for (int page = 0; page < 3; ++page) {
        const QByteArray n(names[page]);
        QTest::newRow(n + ": fill") << page << 0 << false << 0;
        if (page != 1) {
            QTest::newRow(n + ": first edit") << page << 1 << true << 1;
            QTest::newRow(n + ": edit, no shell among five ancestors") << page << 3 << true << 0;
        }
        // Only the date and time page has device defaults; the others load nothing.
        QTest::newRow(n + ": default load") << page << 2 << (page == 2) << (page == 2 ? 1 : 0);
    }
}

void TestSystemPagesEmulator::armingRules()
{
    QFETCH(int, page);
    QFETCH(int, step);
    QFETCH(bool, modified);
    QFETCH(int, reports);
    Device d;
    QVERIFY(d.start(spec(0)));
    // Six plain widgets between the page and the shell: the shell is out of the page's reach.
    QWidget *parent = &d.shell;
    if (step == 3)
        for (int i = 0; i < 6; ++i)
            parent = new QWidget(parent);
    ParamDlg *p = nullptr;
    int index = 0;
    switch (page) {
    case 0: p = d.attach(new SystemID(parent)); index = SystemID::kPageIndex; break;
    case 1: p = d.attach(new InFoPage(parent)); index = InFoPage::kPageIndex; break;
    default: p = d.attach(new GeneralPage(parent)); index = GeneralPage::kPageIndex; break;
    }
    editArmed = false;
    QCOMPARE(p->readParam(), 0);
    QVERIFY(editArmed);
    QVERIFY(p->isEnabled());
    const QByteArray written = withoutClock(d.record(page == 0 ? sid::kType : tm_::kType));
    if (step == 1 || step == 3) {
        if (page == 0) {
            auto *id = static_cast<SystemID *>(p)->idEdit();
            id->setFocus();
            QTest::keyClicks(id, "7");
        } else {
            choose(static_cast<GeneralPage *>(p)->timeZoneBox(), 20);
        }
    } else if (step == 2) {
        QCOMPARE(p->loadDefaultParam(), 0);
    }
    drainPostedEvents();
    QCOMPARE(pageModified[size_t(index)], modified);
    QCOMPARE(d.shell.reports, reports);
    // Nothing reaches the device before a save.
    QCOMPARE(withoutClock(d.record(page == 0 ? sid::kType : tm_::kType)), written);
}

void TestSystemPagesEmulator::pagesAreInThePageTable()
{
    RemoteConfig::unregisterAllPages();
    registerSystemPages();
    for (int index : {GeneralPage::kPageIndex, InFoPage::kPageIndex, SystemID::kPageIndex})
        QVERIFY(RemoteConfig::hasPage(index));
    RemoteConfig::unregisterAllPages();
}

void TestSystemPagesEmulator::systemIdEmptySavesZero()
{
    Device d;
    QVERIFY(d.start(spec(0)));
    // Reserved bytes the device keeps for itself.
    QByteArray seeded = d.record(sid::kType);
    orvadex::rec::setU32At(bytes(seeded), sid::Id, 321);
    QCOMPARE(d.seed(sid::kType, seeded), 0);

    auto *page = d.attach<SystemID>();
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(page->idEdit()->text(), QStringLiteral("321"));
    page->idEdit()->clear();
    QCOMPARE(page->writeParam(), 0);
    QByteArray expected = seeded;
    orvadex::rec::setU32At(bytes(expected), sid::Id, 0);
    QCOMPARE(d.record(sid::kType), expected);
    QCOMPARE(d.record(sid::kType).mid(sid::Reserved), seeded.mid(sid::Reserved));

    page->idEdit()->setText(QStringLiteral("999"));
    QCOMPARE(page->writeParam(), 0);
    QCOMPARE(orvadex::rec::u32At(bytes(d.record(sid::kType)), sid::Id), 999u);
    // The device keeps its reserved bytes: a record that changes them is refused.
    QByteArray changed = d.record(sid::kType);
    changed[sid::Reserved] = char(0x77);
    QVERIFY(d.seed(sid::kType, changed) != 0);
}

void TestSystemPagesEmulator::systemIdField_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("taken");
    QTest::newRow("three digits") << "123" << true;
    QTest::newRow("zero") << "0" << true;
    QTest::newRow("four digits") << "1234" << false;
    QTest::newRow("sign") << "-1" << false;
    QTest::newRow("plus") << "+5" << false;
    QTest::newRow("letter") << "1a" << false;
}

void TestSystemPagesEmulator::systemIdField()
{
    QFETCH(QString, typed);
    QFETCH(bool, taken);
    SystemID page;
    QString text = typed;
    int pos = 0;
    QCOMPARE(page.idEdit()->validator()->validate(text, pos) != QValidator::Invalid, taken);
    QCOMPARE(page.idEdit()->maxBytes(), 3);
}

void TestSystemPagesEmulator::systemIdFailedReadKeepsTheField()
{
    Device d;
    QVERIFY(d.start(spec(0)));
    auto *page = d.attach<SystemID>();
    d.emu->setParamFault(0, sid::kType, orvadex::emu::ParamFault::Fail);
    QVERIFY(page->readParam() != 0);
    QVERIFY(!page->isEnabled());
    QCOMPARE(page->idEdit()->text(), QString());
    // Nothing was read: nothing to send back.
    QVERIFY(page->writeParam() != 0);
    d.emu->setParamFault(0, sid::kType, orvadex::emu::ParamFault::None);
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(page->idEdit()->text(), QStringLiteral("0"));
    d.emu->setParamFault(0, sid::kType, orvadex::emu::ParamFault::Fail);
    QVERIFY(page->readParam() != 0);
    QCOMPARE(page->idEdit()->text(), QStringLiteral("0"));
    QCOMPARE(page->loadDefaultParam(), 0);
    QCOMPARE(page->idEdit()->text(), QStringLiteral("0"));
}

void TestSystemPagesEmulator::deviceInformationRows()
{
    Device d;
    QVERIFY(d.start(spec(0)));
    setEdition(18, true); // the edition that shows rows 7, 10 to 13 and 15
    auto *page = d.attach<InFoPage>();
    QCOMPARE(page->readParam(), 0);
    QVERIFY(page->isEnabled());
    // The device's own name and model (made of its type and channels), and the port it serves on.
    const QString port = QString::number(d.emu->port(0));
    const QStringList expected{QStringLiteral("000042"), QString::fromUtf8(spec(0).name), QStringLiteral("EMU-DVR8"),
                               QStringLiteral("HW-3.2"), QStringLiteral("V1.0.3"), QStringLiteral("00:11:22:33:44:55"),
                               QStringLiteral("127.0.0.1"), QStringLiteral("V2.4.1 build 260101"), QStringLiteral("Encoder 1.7"),
                               QStringLiteral("2026-01-01 build"), uiText(InFoPage::kTextYes), port,
                               port, QStringLiteral("7"), QStringLiteral("EMU-0042-A7")};
    for (int row = 1; row <= InFoPage::kRows; ++row) {
        QCOMPARE(page->field(row)->text(), expected.at(row - 1));
        QVERIFY(page->field(row)->isReadOnly());
    }
    // Hidden under this edition: rows 1, 9 and 14.
    for (int row = 1; row <= InFoPage::kRows; ++row)
        QCOMPARE(page->rowHidden(row), row == 1 || row == 9 || row == 14);
    // Default changes nothing; a save writes nothing, and the device refuses a write anyway.
    QCOMPARE(page->loadDefaultParam(), 0);
    QCOMPARE(page->writeParam(), 0);
    QCOMPARE(d.emu->paramWrites(0, di::kType), 0);
    QVERIFY(d.seed(di::kType, page->record()) != 0);
    QVERIFY(!pageModified[InFoPage::kPageIndex]);
}

void TestSystemPagesEmulator::deviceInformationValues_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<bool>("serialShown");
    QTest::newRow("42, letters and hyphen") << 42 << "000042" << "AB-12" << true;
    QTest::newRow("seven digits, underscore") << 1234567 << "1234567" << "AB_12" << false;
    QTest::newRow("zero, empty serial") << 0 << "000000" << "" << false;
    QTest::newRow("38 characters") << 5 << "000005" << QString(38, QLatin1Char('A')) << true;
    QTest::newRow("39 characters") << 5 << "000005" << QString(39, QLatin1Char('A')) << false;
    QTest::newRow("space") << 5 << "000005" << "AB 12" << false;
}

void TestSystemPagesEmulator::deviceInformationValues()
{
    QFETCH(int, number);
    QFETCH(QString, shown);
    QFETCH(QString, serial);
    QFETCH(bool, serialShown);
    Device d;
    QVERIFY(d.start(spec(0)));
    QByteArray r = d.record(di::kType);
    orvadex::rec::setU32At(bytes(r), di::Number, uint32_t(number));
    orvadex::rec::setTextAt(bytes(r), di::Serial, di::SerialWidth, serial.toStdString());
    d.emu->setParamRecords(0, di::kType, r, {});
    auto *page = d.attach<InFoPage>();
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(page->field(1)->text(), shown);
    QCOMPARE(page->rowHidden(15), !serialShown);
    if (serialShown)
        QCOMPARE(page->field(15)->text(), serial);
    // Row 14 is hidden in every edition; a hidden row 15 stays hidden on a later good read.
    QVERIFY(page->rowHidden(14));
    orvadex::rec::setTextAt(bytes(r), di::Serial, di::SerialWidth, "OK-1");
    d.emu->setParamRecords(0, di::kType, r, {});
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(page->rowHidden(15), !serialShown);
}

void TestSystemPagesEmulator::deviceInformationOfEachFleetDevice_data()
{
    QTest::addColumn<QString>("profile");
    for (const orvadex::emu::FleetDevice &f : orvadex::emu::demoFleet())
        QTest::newRow(qPrintable(f.profile)) << f.profile;
}

// Each device of the demo fleet says what it is: its own name and model, no two models alike,
// and the port it really listens on as its media and web port.
void TestSystemPagesEmulator::deviceInformationOfEachFleetDevice()
{
    QFETCH(QString, profile);
    orvadex::emu::DeviceSpec s;
    QVERIFY(orvadex::emu::namedProfile(profile, &s));
    QSet<QByteArray> models;
    for (const orvadex::emu::DeviceSpec &other : orvadex::emu::demoFleetSpecs())
        models.insert(other.model);
    QCOMPARE(models.size(), orvadex::emu::demoFleetSpecs().size());
    Device d;
    QVERIFY(d.start(s));
    auto *page = d.attach<InFoPage>();
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(page->field(2)->text(), QString::fromUtf8(s.name));
    QVERIFY(!s.model.isEmpty());
    QCOMPARE(page->field(3)->text(), QString::fromUtf8(s.model));
    QCOMPARE(page->field(12)->text(), QString::number(d.emu->port(0)));
    QCOMPARE(page->field(13)->text(), QString::number(d.emu->port(0)));
}

void TestSystemPagesEmulator::cameraTakesAddressFromTheNetworkRecord()
{
    Device d;
    QVERIFY(d.start(spec(2)));
    setEdition(18, true);
    auto *page = d.attach<InFoPage>();
    QCOMPARE(page->deviceKind, 4);
    d.emu->setParamFault(0, di::kType, orvadex::emu::ParamFault::Fail);
    QCOMPARE(page->readParam(), 1);
    QVERIFY(!page->isEnabled());
    QCOMPARE(page->field(7)->text(), QStringLiteral("127.0.0.1"));
    QCOMPARE(page->field(12)->text(), QString::number(d.emu->port(0)));
    QCOMPARE(page->field(13)->text(), QString::number(d.emu->port(0)));
    QCOMPARE(page->field(3)->text(), QString());
}

void TestSystemPagesEmulator::olderTimeFormWrittenInItsForm()
{
    orvadex::emu::DeviceSpec s = spec(0);
    s.oldTimeRecord = true;
    Device d;
    QVERIFY(d.start(s));
    auto *page = d.attach<GeneralPage>();
    QCOMPARE(page->readParam(), 0);
    QVERIFY(page->olderForm());
    const QByteArray before = d.record(tm_::kType);
    QCOMPARE(before.size(), tm_::kOldSize);
    choose(page->timeZoneBox(), 27);
    choose(page->dateFormatBox(), 2);
    choose(page->timeFormatBox(), 1);
    QCOMPARE(page->writeParam(), 0);
    const QByteArray after = d.record(tm_::kType);
    QCOMPARE(after.size(), tm_::kOldSize);
    QCOMPARE(orvadex::rec::u32At(bytes(after), tm_::Size), uint32_t(tm_::kOldSize));
    QCOMPARE(orvadex::rec::u32At(bytes(after), tm_::TimeBlock), 44u);
    QCOMPARE(orvadex::rec::u32At(bytes(after), tm_::NtpBlock), 12u);
    QCOMPARE(int(after[tm_::TimeZone]), 27);
    // A kind-0 recorder without the hybrid nibble takes the formats in its time block.
    QCOMPARE(int(after[tm_::DateFormat]), 2);
    QCOMPARE(int(after[tm_::TimeFormat]), 1);
    QByteArray expected = before;
    for (int off : {tm_::TimeBlock, tm_::NtpBlock})
        expected.replace(off, 4, after.mid(off, 4));
    for (int off : {int(tm_::TimeZone), int(tm_::DateFormat), int(tm_::TimeFormat)})
        expected[off] = after[off];
    QCOMPARE(withoutClock(after), withoutClock(expected));
}

void TestSystemPagesEmulator::ntpNameCutTo63Bytes()
{
    orvadex::emu::DeviceSpec s = spec(0);
    // Bit 23 of the word at 416: the device takes a server of the operator's.
    s.profile.bytes << qMakePair(418, uint8_t(0x80));
    Device d;
    QVERIFY(d.start(s));
    auto *page = d.attach<GeneralPage>();
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(page->serverNameEdit()->text(), QStringLiteral("time.example.net"));
    QCOMPARE(page->serverBox()->count(), 4);
    choose(page->serverBox(), 3);
    page->ntpGroup()->setChecked(true);
    page->serverNameEdit()->setText(QString(70, QLatin1Char('n')));
    QCOMPARE(page->writeParam(), 0);
    const QByteArray after = d.record(tm_::kType);
    QCOMPARE(uint8_t(after[tm_::NtpServer]), tm_::kUserNtpServer);
    QCOMPARE(int(after[tm_::NtpEnable]), 1);
    QCOMPARE(after.mid(tm_::NtpName, tm_::NtpNameWidth), QByteArray(63, 'n') + QByteArray(1, '\0'));
    // Read back: the user-defined entry and its field show.
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(page->serverBox()->currentIndex(), 3);
    QVERIFY(page->serverNameEdit()->isVisibleTo(page));
    QCOMPARE(page->serverNameEdit()->text(), QString(63, QLatin1Char('n')));
}

void TestSystemPagesEmulator::byWeekKeepsTheByDateBytes()
{
    Device d;
    QVERIFY(d.start(spec(0)));
    auto *page = d.attach<GeneralPage>();
    QCOMPARE(page->readParam(), 0);
    const QByteArray before = d.record(tm_::kType);
    QCOMPARE(page->dstModeBox()->currentIndex(), 0);
    page->dstGroup()->setChecked(true);
    choose(page->weekMonthBox(0), 2);
    choose(page->weekWeekBox(0), 4);
    choose(page->weekWeekdayBox(1), 6);
    page->weekTimeEdit(0)->setTime(QTime(1, 30, 0));
    // The by-date editors change too, but by-week mode does not send them.
    page->periodDateEdit(0)->setDate(QDate(2030, 1, 1));
    QCOMPARE(page->writeParam(), 0);
    const QByteArray after = d.record(tm_::kType);
    QCOMPARE(int(after[tm_::DstEnable]), 1);
    QCOMPARE(int(after[tm_::DstWeekStartMonth]), 2);
    QCOMPARE(int(after[tm_::DstWeekStartWeek]), 4);
    QCOMPARE(int(after[tm_::DstWeekEndWeekday]), 6);
    QCOMPARE(after.mid(tm_::DstStartHour, 3), QByteArray("\x01\x1e\x00", 3));
    for (int off : {tm_::DstStartYear, tm_::DstStartMonth, tm_::DstStartDay, tm_::DstStartDay + 1, tm_::DstEndYear,
                    tm_::DstEndMonth, tm_::DstEndDay, tm_::DstEndDay + 1})
        QCOMPARE(after[off], before[off]);
}

void TestSystemPagesEmulator::byDateKeepsTheByWeekBytes()
{
    Device d;
    QVERIFY(d.start(spec(0)));
    auto *page = d.attach<GeneralPage>();
    QCOMPARE(page->readParam(), 0);
    const QByteArray before = d.record(tm_::kType);
    page->dstGroup()->setChecked(true);
    choose(page->dstModeBox(), 1);
    QVERIFY(page->byDateGroup()->isEnabled());
    QVERIFY(!page->byWeekGroup()->isEnabled());
    choose(page->weekMonthBox(0), 7);
    page->periodDateEdit(0)->setDate(QDate(2027, 4, 2));
    page->periodDateEdit(1)->setDate(QDate(2027, 9, 3));
    QCOMPARE(page->writeParam(), 0);
    const QByteArray after = d.record(tm_::kType);
    QCOMPARE(int(after[tm_::DstMode]), 1);
    QCOMPARE(after.mid(tm_::DstStartYear, 3), QByteArray("\x1b\x04\x02", 3));
    QCOMPARE(after.mid(tm_::DstEndYear, 3), QByteArray("\x1b\x09\x03", 3));
    QCOMPARE(after.mid(tm_::DstWeekStartMonth, 6), before.mid(tm_::DstWeekStartMonth, 6));
}

void TestSystemPagesEmulator::southernPeriodAcceptedAndReversedRefused()
{
    Device d;
    QVERIFY(d.start(spec(0)));
    auto *page = d.attach<GeneralPage>();
    QCOMPARE(page->readParam(), 0);
    page->dstGroup()->setChecked(true);
    choose(page->dstModeBox(), 1);
    page->periodDateEdit(0)->setDate(QDate(2026, 10, 1));
    page->periodTimeEdit(0)->setTime(QTime(2, 0, 0));
    page->periodDateEdit(1)->setDate(QDate(2027, 3, 31));
    page->periodTimeEdit(1)->setTime(QTime(3, 0, 0));
    QCOMPARE(page->writeParam(), 0);
    QVERIFY(g_messages.isEmpty());
    QCOMPARE(d.record(tm_::kType).mid(tm_::DstStartYear, 3), QByteArray("\x1a\x0a\x01", 3));
    QCOMPARE(d.record(tm_::kType).mid(tm_::DstEndYear, 3), QByteArray("\x1b\x03\x1f", 3));

    // The same months within one year: the end comes first. The operator is told, nothing is
    // sent and the editors keep what the operator typed.
    const QByteArray before = withoutClock(d.record(tm_::kType));
    page->periodDateEdit(1)->setDate(QDate(2026, 3, 31));
    QCOMPARE(page->writeParam(), -1);
    QCOMPARE(g_messages, QStringList{uiText(GeneralPage::kTextDstRefused)});
    QCOMPARE(withoutClock(d.record(tm_::kType)), before);
    QCOMPARE(page->periodDateEdit(1)->date(), QDate(2026, 3, 31));
    QCOMPARE(page->periodTimeEdit(1)->time(), QTime(3, 0, 0));
}

void TestSystemPagesEmulator::valueWithoutListEntryGoesBackAsRead()
{
    Device d;
    QVERIFY(d.start(spec(0)));
    // Values a device may hold outside the page's lists.
    QByteArray seeded = d.record(tm_::kType);
    seeded[tm_::DstOption] = char(5);
    seeded[tm_::Choice135] = char(9);
    seeded[tm_::NtpServer] = char(7);
    seeded[tm_::DateFormat] = char(4);
    QCOMPARE(d.seed(tm_::kType, seeded), 0);
    auto *page = d.attach<GeneralPage>();
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(page->dstOptionBox()->currentIndex(), -1);
    QCOMPARE(page->choice135Box()->currentIndex(), -1);
    QCOMPARE(page->serverBox()->currentIndex(), -1);
    QCOMPARE(page->dateFormatBox()->currentIndex(), -1);
    choose(page->timeZoneBox(), 3);
    QCOMPARE(page->writeParam(), 0);
    const QByteArray after = d.record(tm_::kType);
    QCOMPARE(int(after[tm_::DstOption]), 5);
    QCOMPARE(int(after[tm_::Choice135]), 9);
    QCOMPARE(int(after[tm_::NtpServer]), 7);
    QCOMPARE(int(after[tm_::DateFormat]), 4);
    QCOMPARE(int(after[tm_::TimeZone]), 3);
}

void TestSystemPagesEmulator::operatorTimeEditMarksTheRecord()
{
    Device d;
    QVERIFY(d.start(spec(0)));
    auto *page = d.attach<GeneralPage>();
    // Reads and default loads fill the clock without telling the device the time changed.
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(page->loadDefaultParam(), 0);
    QCOMPARE(page->writeParam(), 0);
    QCOMPARE(int(d.record(tm_::kType)[tm_::ChangedByOperator]), 0);
    // The operator sets the time.
    page->timeEdit()->setTime(QTime(4, 5, 6));
    QCOMPARE(page->writeParam(), 0);
    QCOMPARE(int(d.record(tm_::kType)[tm_::ChangedByOperator]), 1);
}

void TestSystemPagesEmulator::pcTimeSetsTheDeviceClock()
{
    Device d;
    QVERIFY(d.start(spec(0)));
    auto *page = d.attach<GeneralPage>();
    QCOMPARE(page->readParam(), 0);
    const QDateTime pc(QDate(2031, 7, 4), QTime(5, 6, 7));
    page->setClock([pc] { return pc; });
    QSignalSpy written(page, &GeneralPage::pcTimeWritten);
    QTest::mouseClick(page->pcTimeButton(), Qt::LeftButton);
    QCOMPARE(written.size(), 1);
    QCOMPARE(written.first().first().toInt(), 0);
    const qint64 drift = pc.secsTo(d.emu->deviceClock(0));
    QVERIFY2(drift >= 0 && drift <= 5, qPrintable(QString::number(drift)));
    QCOMPARE(int(d.record(tm_::kType)[tm_::ChangedByOperator]), 1);

    // A device that refuses: the result is reported, not lost.
    page->setClock([] { return QDateTime(QDate(2031, 2, 3), QTime(1, 1, 1)); });
    QByteArray odd = d.record(tm_::kType);
    odd[tm_::TimeZone] = char(40); // a zone the device refuses
    d.emu->setParamRecords(0, tm_::kType, odd, {});
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(page->timeZoneBox()->currentIndex(), -1);
    QTest::mouseClick(page->pcTimeButton(), Qt::LeftButton);
    QCOMPARE(written.size(), 2);
    QVERIFY(written.last().first().toInt() != 0);
    QVERIFY(d.emu->deviceClock(0).date() != QDate(2031, 2, 3));
}

void TestSystemPagesEmulator::deviceClockRunsOn()
{
    Device d;
    QVERIFY(d.start(spec(0)));
    auto *page = d.attach<GeneralPage>();
    QCOMPARE(page->readParam(), 0);
    page->timeEdit()->setTime(QTime(23, 59, 58));
    page->dateEdit()->setDate(QDate(2030, 12, 31));
    QCOMPARE(page->writeParam(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(d.emu->deviceClock(0) >= QDateTime(QDate(2031, 1, 1), QTime(0, 0, 0)), kEventWaitMs);
    // A read shows the running clock.
    QCOMPARE(page->readParam(), 0);
    QVERIFY(page->deviceTime() >= QDateTime(QDate(2031, 1, 1), QTime(0, 0, 0)));
}

void TestSystemPagesEmulator::emulatorRefusesTimeRecords_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("byDate");
    QTest::addColumn<bool>("taken");
    QTest::newRow("time zone 33") << int(tm_::TimeZone) << 33 << false << true;
    QTest::newRow("time zone 34") << int(tm_::TimeZone) << 34 << false << false;
    QTest::newRow("DST month 12") << int(tm_::DstWeekStartMonth) << 12 << false << false;
    QTest::newRow("DST week 5") << int(tm_::DstWeekEndWeek) << 5 << false << false;
    QTest::newRow("DST weekday 7") << int(tm_::DstWeekStartWeekday) << 7 << false << false;
    QTest::newRow("DST weekday 7, by date") << int(tm_::DstWeekStartWeekday) << 7 << true << true;
    QTest::newRow("by date, 30 February") << int(tm_::DstStartDay) << 30 << true << false;
    QTest::newRow("by date, end month before start") << int(tm_::DstEndMonth) << 2 << true << false;
    QTest::newRow("by date, minute 60") << int(tm_::DstEndMinute) << 60 << true << false;
    QTest::newRow("clock second 60") << int(tm_::ClockSecond) << 60 << false << false;
    QTest::newRow("clock month 13") << int(tm_::ClockMonth) << 13 << false << false;
    QTest::newRow("DST mode 2") << int(tm_::DstMode) << 2 << false << false;
    QTest::newRow("NTP name without end") << -1 << 0 << false << false;
}

void TestSystemPagesEmulator::emulatorRefusesTimeRecords()
{
    QFETCH(int, offset);
    QFETCH(int, value);
    QFETCH(bool, byDate);
    QFETCH(bool, taken);
    Device d;
    QVERIFY(d.start(spec(0)));
    QByteArray r = d.record(tm_::kType);
    auto *b = bytes(r);
    b[tm_::DstMode] = byDate ? 1 : 0;
    // A valid by-date period: 2 March to 10 October 2027.
    const uint8_t period[] = {27, 3, 2, 0, 1, 0, 0, 0, 27, 10, 10, 0, 1, 0, 0};
    for (int i = 0; i < int(sizeof period); ++i)
        if (i % 4 != 3)
            b[tm_::DstStartYear + i] = period[i];
    if (offset == tm_::DstStartDay)
        b[tm_::DstStartMonth] = 2;
    if (offset >= 0)
        b[offset] = uint8_t(value);
    else
        std::memset(b + tm_::NtpName, 'x', tm_::NtpNameWidth);
    const QByteArray before = d.record(tm_::kType);
    QCOMPARE(d.seed(tm_::kType, r) == 0, taken);
    if (!taken)
        QCOMPARE(withoutClock(d.record(tm_::kType)), withoutClock(before));
}

void TestSystemPagesEmulator::settingsKeptAcrossRestart()
{
    QTemporaryDir state;
    QVERIFY(state.isValid());
    uint16_t port = 0; // the first start's, which the restarted device takes back
    orvadex::emu::DeviceSpec s = spec(0);
    {
        Device d;
        QVERIFY(d.start(s, state.path(), port));
        port = d.emu->port(0);
        auto *general = d.attach<GeneralPage>();
        auto *id = d.attach<SystemID>();
        QCOMPARE(general->readParam(), 0);
        choose(general->timeZoneBox(), 30);
        choose(general->serverBox(), 2);
        general->ntpGroup()->setChecked(true);
        QCOMPARE(general->writeParam(), 0);
        QCOMPARE(id->readParam(), 0);
        id->idEdit()->setText(QStringLiteral("517"));
        QCOMPARE(id->writeParam(), 0);
        d.emu->stop();
    }
    Device again;
    QVERIFY(again.start(s, state.path(), port));
    auto *general = again.attach<GeneralPage>();
    auto *id = again.attach<SystemID>();
    QCOMPARE(general->readParam(), 0);
    QCOMPARE(general->timeZoneBox()->currentIndex(), 30);
    QCOMPARE(general->serverBox()->currentIndex(), 2);
    QVERIFY(general->ntpGroup()->isChecked());
    QCOMPARE(id->readParam(), 0);
    QCOMPARE(id->idEdit()->text(), QStringLiteral("517"));
}

QTEST_MAIN(TestSystemPagesEmulator)
#include "tst_systempages_emulator.moc"
