// The alarm kit, lens occlusion and alarm block pages against emulated devices: which clicks
// open a sensor, names zero-filled in their field, numbers above 65535 refused, bytes the page
// does not own sent back as read, the lens level coding and its write to every channel, the
// alarm block's switches, the device's own checks of these records, and every writable page
// loaded, changed, saved and loaded again after the device restarted.
#include "../remoteconfigtestsupport.h"
#include "../remotedevicelogin.h"

#include "alarmkitrecords.h"
#include "emulator.h"
#include "protocol/alarmkitparams.h"
#include "remoteconfig/alarm/alarmblock.h"
#include "remoteconfig/alarm/alarmkit.h"
#include "remoteconfig/alarm/alarmkitpanels.h"
#include "remoteconfig/alarm/alarmkitsub2.h"
#include "remoteconfig/alarm/lensshade.h"
#include "remoteconfig/channel/channelparams.h"
#include "remoteconfig/network/networkpages.h"
#include "remoteconfig/recschedulebox.h"

#include "common/uitexttable.h"
#include "device/sdk/qzkadapter.h"
#include "net/zknet.h"
#include "widgets/zkcombobox.h"

#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <functional>
#include <memory>
#include "testwait.h"

using orvadex::emu::Emulator;
namespace kit = orvadex::rec::AlarmKitParam;
namespace lens = orvadex::rec::LensShadeParam;
namespace blk = orvadex::rec::AlarmBlockParam;
namespace au = orvadex::rec::AudioParam;
namespace emukit = orvadex::emu::alarmkit;

namespace {

// One emulated device with a logged-in session and a shell window to host pages. Members are
// destroyed in reverse order, so the shell and the login go before the emulator they were used
// with.
struct Device
{
    std::unique_ptr<Emulator> emu;
    RemoteLogin login;
    FakeShell shell;

    // Returns false when the emulator does not start, the login fails or the window is not exposed
    // in time, so callers wrap it in QVERIFY. Port 0 leaves the choice of port to the emulator;
    // the real one is read back with emu->port(0).
    bool start(const orvadex::emu::DeviceSpec &spec, const QString &stateDir = QString(), uint16_t port = 0)
    {
        emu = startEmulatedDevice(spec, stateDir, port);
        if (!emu || !login.login(emu->port(0)))
            return false;
        // The shell must be on screen before a page is attached: Qt's isVisible() is true only
        // while the ancestors are visible as well, and many checks below rely on it.
        shell.show();
        return QTest::qWaitForWindowExposed(&shell, kEventWaitMs);
    }
    // Binds the page to the login, builds it and shows it, but reads nothing: the test calls
    // readParam() itself, which lets it look at the state before the first read. The page comes
    // back as the same pointer, and the tests delete it. An sdCard of 0 hides the alarm block's
    // third switch and record switch.
    template <class Page> Page *attach(Page *page, int sdCard = 1)
    {
        login.bind(page);
        page->setSdCardPageShow(sdCard);
        page->initPage();
        page->resize(900, 700);
        page->show();
        return page;
    }
    // Read straight from the emulator's store, not through the page, so a comparison shows what
    // really arrived at the device. Items hold one record per sensor or channel; a device-wide
    // record such as the alarm block's lies in the header instead.
    QList<QByteArray> records(int type) const { return emu->paramRecords(0, type).items; }
    QByteArray header(int type) const { return emu->paramRecords(0, type).header; }
    // Compared before and after a save to prove that a refused or empty save sent nothing.
    int writes(int type) const { return emu->paramWrites(0, type); }
};

// The demo device with another number of channels. Both counts are set to the same value, so the
// channel strip and the lens records can be checked against the one argument.
orvadex::emu::DeviceSpec recorder(int channels = 4)
{
    orvadex::emu::DeviceSpec s = Emulator::demoSpec(0);
    s.channels = channels;
    s.analogChannels = channels;
    return s;
}

// Built anew on each call, so a test may change its copy freely. The untouched list equals what a
// freshly started emulator holds, which is why it can serve as the expected result.
QList<QByteArray> demoKit()
{
    QList<QByteArray> out;
    for (int i = 0; i < emukit::kDemoSensors; ++i)
        out << emukit::sensorRecord(i);
    return out;
}

// Goes through uint8_t because char may be signed: a byte of 0xFF would otherwise compare as -1.
uint8_t at(const QByteArray &r, int offset) { return uint8_t(r.at(offset)); }

// Copied with memcpy because the offset in the record need not be aligned for a 32-bit read. The
// value is taken in the byte order of the host.
uint32_t u32(const QByteArray &r, int offset)
{
    uint32_t v = 0;
    std::memcpy(&v, r.constData() + offset, 4);
    return v;
}

// data() detaches the byte array first, so other copies that shared the same buffer keep their old
// bytes.
void setU32(QByteArray &r, int offset, uint32_t v) { std::memcpy(r.data() + offset, &v, 4); }

// The exact bytes expected in a fixed-width text field: the text, then zeros up to the width. A
// text as long as the width would leave no terminating zero.
QByteArray field(const char *text, int width)
{
    QByteArray f(text);
    f.resize(width, '\0');
    return f;
}

// Calls the page's slot directly, without a mouse event, so the result does not depend on where
// the row is drawn or whether it is scrolled into view.
void clickEdit(AlarmKit *page, int row)
{
    page->OnCellClicked(row, AlarmKitMain::EditColumn);
}

// A raw write through the device layer, as a page would send it.
int sendRecords(QZKFactory *handle, int type, const QList<QByteArray> &records)
{
    // The records go out back to back in one buffer, and the count tells how many there are. The
    // request holds only a pointer into this buffer, so it has to live until the call has
    // returned.
    QByteArray all;
    for (const QByteArray &r : records)
        all += r;
    // Value-initialised, so request fields not set below are zero rather than leftover stack
    // contents.
    ParamSetRequest request{};
    request.type = type;
    request.records = all.constData();
    request.count = int32_t(records.size());
    return QZKAdapterSetParam(handle, &request);
}

} // namespace

// Each test starts its own emulator, so changes to a device do not reach the next test. What the
// tests do share is the global pageModified and the two message runners, which init() sets up and
// cleanup() takes away again.
class TestAlarmKitPagesEmulator : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { initWidgetTestEnvironment(); }
    void init()
    {
        // These flags are global: one set by an earlier test would make a later check for
        // "modified" pass without cause.
        pageModified.fill(false);
        m_notices.clear();
        m_questions = 0;
        m_answer = true;
        ChannelParams::setNoticeRunner([this](const QString &, const QString &text) { m_notices << text; });
        // Stands in for the yes/no question, counting the calls and returning m_answer. A test
        // that wants a refusal sets m_answer to false before it saves.
        NetworkPages::setMessageRunner([this](const QString &, const QString &) {
            ++m_questions;
            return m_answer;
        });
    }
    // Qt Test runs this after a failed test too. The runners capture this object, so they are not
    // left installed between tests.
    void cleanup()
    {
        ChannelParams::setNoticeRunner(nullptr);
        NetworkPages::setMessageRunner(nullptr);
    }

    void alarmKitListShowsTheSensors();
    void alarmKitOnlyTheEditColumnOpens_data();
    void alarmKitOnlyTheEditColumnOpens();
    void alarmKitUnknownTypeShowsListAndMarksModified();
    void alarmKitRenameZeroFillsAndSavesInPlace();
    void alarmKitNameCutToItsField();
    void alarmKitNumberAboveLimitRefused();
    void alarmKitUntouchedBytesGoBackAsRead();
    void alarmKitSettingsAndSirenLink();
    void alarmKitSirenScheduleWritten();
    void alarmKitWithoutSensors();
    void alarmKitReadReturnsToListWhenSensorChanged();
    void alarmKitWriteBeforeRead();
    void lensLevelStoredAsSixMinusValue_data();
    void lensLevelStoredAsSixMinusValue();
    void lensDetectionGatesItsRows();
    void lensAsksBeforeOverwritingDifferingChannels();
    void lensFailedReadKeepsFormAndPage();
    void alarmBlockSwitchBytes_data();
    void alarmBlockSwitchBytes();
    void alarmBlockChoiceRowFollowsRecordSwitch();
    void alarmBlockHiddenSwitchesKeepTheirValues();
    void alarmBlockFailedReadDisablesPage();
    void deviceRefusesBadRecords_data();
    void deviceRefusesBadRecords();
    void pagesKeptAcrossRestart_data();
    void pagesKeptAcrossRestart();

private:
    QStringList m_notices;
    int m_questions = 0;
    // The reply to the next question; true lets the save go ahead.
    bool m_answer = true;
};

// A plain read fills the list and must not count as a change by the operator.
void TestAlarmKitPagesEmulator::alarmKitListShowsTheSensors()
{
    Device d;
    QVERIFY(d.start(recorder()));
    auto *page = d.attach(new AlarmKit(&d.shell));
    QCOMPARE(page->readParam(), 0);
    QTableWidget *table = page->listPanel()->table();
    QCOMPARE(table->rowCount(), emukit::kDemoSensors);
    QCOMPARE(table->item(0, AlarmKitMain::NameColumn)->text(), QStringLiteral("Front door"));
    // The id is shown in decimal: 0x00A10005 appears as 10551301.
    QCOMPARE(table->item(4, AlarmKitMain::IdColumn)->text(), QString::number(0x00A10005));
    QVERIFY(!table->item(0, AlarmKitMain::IconColumn)->icon().isNull());
    // The row checks and the kit values are shown as the device holds them, not offered for edit.
    QCOMPARE(table->item(1, AlarmKitMain::CheckColumn)->checkState(), Qt::Checked);
    QVERIFY(!(table->item(1, AlarmKitMain::CheckColumn)->flags() & Qt::ItemIsUserCheckable));
    QCOMPARE(page->listPanel()->statusList()->currentIndex(), 1);
    QCOMPARE(page->listPanel()->delayList()->currentIndex(), 2);
    QVERIFY(!page->listPanel()->statusList()->isEnabled());
    QVERIFY(page->exitButton()->isHidden());
    // Change reports can arrive as posted events, so the queue is emptied first; a count of zero
    // taken earlier would prove nothing.
    drainPostedEvents();
    QCOMPARE(d.shell.reports, 0);
    delete page;
}

// Column 4 is the edit column and the others must leave the list open, as must a click without a
// row (-1). Which panel opens depends on the sensor's type: the first three demo sensors share the
// settings panel, the shock sensor has a name alone, and the siren gets the schedule.
void TestAlarmKitPagesEmulator::alarmKitOnlyTheEditColumnOpens_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("panel");
    QTest::newRow("check column") << 0 << 0 << int(AlarmKit::ListPanel);
    QTest::newRow("icon column") << 0 << 1 << int(AlarmKit::ListPanel);
    QTest::newRow("name column") << 0 << 2 << int(AlarmKit::ListPanel);
    QTest::newRow("id column") << 4 << 3 << int(AlarmKit::ListPanel);
    QTest::newRow("no row") << -1 << 4 << int(AlarmKit::ListPanel);
    QTest::newRow("door contact") << 0 << 4 << int(AlarmKit::SettingsPanel);
    QTest::newRow("PIR detector") << 1 << 4 << int(AlarmKit::SettingsPanel);
    QTest::newRow("remote control") << 2 << 4 << int(AlarmKit::SettingsPanel);
    QTest::newRow("shock sensor") << 3 << 4 << int(AlarmKit::NamePanel);
    QTest::newRow("siren") << 4 << 4 << int(AlarmKit::SchedulePanel);
}

void TestAlarmKitPagesEmulator::alarmKitOnlyTheEditColumnOpens()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(int, panel);
    Device d;
    QVERIFY(d.start(recorder()));
    auto *page = d.attach(new AlarmKit(&d.shell));
    QCOMPARE(page->readParam(), 0);
    page->OnCellClicked(row, column);
    drainPostedEvents();
    QCOMPARE(int(page->openPanel()), panel);
    // Opening a sensor is enough to mark the page modified, even before a value is edited. The
    // exit button is tied to the same condition, since the list itself has nothing to leave.
    const bool opened = panel != AlarmKit::ListPanel;
    QCOMPARE(pageModified[AlarmKit::kPageIndex], opened);
    QCOMPARE(page->exitButton()->isVisible(), opened);
    QCOMPARE(page->listPanel()->isVisible(), !opened);
    QCOMPARE(page->namePanel()->isVisible(), panel == AlarmKit::NamePanel);
    QCOMPARE(page->schedulePanel()->isVisible(), panel == AlarmKit::SchedulePanel);
    QCOMPARE(page->settingsPanel()->isVisible(), panel == AlarmKit::SettingsPanel);
    if (opened) {
        // Leaving works the same from the three panels: the list returns and the exit button hides
        // again.
        page->exitButton()->click();
        QCOMPARE(page->openPanel(), AlarmKit::ListPanel);
        QVERIFY(page->listPanel()->isVisible());
        QVERIFY(page->exitButton()->isHidden());
    }
    delete page;
}

void TestAlarmKitPagesEmulator::alarmKitUnknownTypeShowsListAndMarksModified()
{
    Device d;
    QVERIFY(d.start(recorder()));
    QList<QByteArray> sensors = demoKit();
    // 7 is a type the page has no panel for. The row is still listed, but its icon cell stays
    // without an item, so the check is for a null pointer rather than an empty icon.
    sensors[2][kit::SensorType] = 7;
    d.emu->setParamRecords(0, kit::kType, QByteArray(), sensors);
    auto *page = d.attach(new AlarmKit(&d.shell));
    QCOMPARE(page->readParam(), 0);
    QVERIFY(!page->listPanel()->table()->item(2, AlarmKitMain::IconColumn));
    clickEdit(page, 2);
    drainPostedEvents();
    QCOMPARE(page->openPanel(), AlarmKit::ListPanel);
    // The click still counts as a change although no panel opened, so both the flag and a report
    // to the shell are expected.
    QVERIFY(pageModified[AlarmKit::kPageIndex]);
    QVERIFY(d.shell.reports > 0);
    // Saving sends the unknown sensor back as it came.
    QCOMPARE(page->writeParam(), 0);
    QCOMPARE(d.records(kit::kType), sensors);
    delete page;
}

// Renames one sensor through the settings panel and one through the name panel, because each has
// its own name field. The first is saved with its panel still open, the second after leaving it;
// both ways must bring the edit to the device.
void TestAlarmKitPagesEmulator::alarmKitRenameZeroFillsAndSavesInPlace()
{
    Device d;
    QVERIFY(d.start(recorder()));
    QList<QByteArray> sensors = demoKit();
    // The seeded names fill 23 bytes, so bytes left over from them would show up. After renaming
    // to "Door", a field that was not cleared could still hold "ther long door name" behind the
    // new text, and the comparison of the full width below would fail.
    std::memcpy(sensors[0].data() + kit::Name, "A rather long door name", 23);
    std::memcpy(sensors[3].data() + kit::Name, "A rather long shock nam", 23);
    d.emu->setParamRecords(0, kit::kType, QByteArray(), sensors);
    auto *page = d.attach(new AlarmKit(&d.shell));
    QCOMPARE(page->readParam(), 0);
    clickEdit(page, 0);
    QCOMPARE(page->settingsPanel()->name(), QStringLiteral("A rather long door name"));
    page->settingsPanel()->nameEdit()->setText(QStringLiteral("Door"));
    QCOMPARE(page->writeParam(), 0);
    // Written without leaving the panel.
    QCOMPARE(page->openPanel(), AlarmKit::SettingsPanel);
    QCOMPARE(d.records(kit::kType).at(0).mid(kit::Name, kit::NameWidth), field("Door", kit::NameWidth));
    // The list keeps the name of the last read until the next one.
    page->exitButton()->click();
    QCOMPARE(page->listPanel()->table()->item(0, AlarmKitMain::NameColumn)->text(), QStringLiteral("A rather long door name"));
    clickEdit(page, 3);
    page->namePanel()->nameEdit()->setText(QStringLiteral("Pane"));
    // Leaving the panel puts the edited name into the page's records; the save that follows then
    // takes it from there, with no panel open.
    page->exitButton()->click();
    QCOMPARE(page->writeParam(), 0);
    QCOMPARE(d.records(kit::kType).at(3).mid(kit::Name, kit::NameWidth), field("Pane", kit::NameWidth));
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(page->listPanel()->table()->item(0, AlarmKitMain::NameColumn)->text(), QStringLiteral("Door"));
    delete page;
}

// A pasted name is cut by its length in UTF-8 bytes, not by its number of characters.
void TestAlarmKitPagesEmulator::alarmKitNameCutToItsField()
{
    Device d;
    QVERIFY(d.start(recorder()));
    auto *page = d.attach(new AlarmKit(&d.shell));
    QCOMPARE(page->readParam(), 0);
    clickEdit(page, 3);
    // 22 ASCII bytes leave room for one more byte: the two-byte letter after them and the rest
    // are cut, whole characters only, and the field keeps its terminating zero.
    const QString pasted = QStringLiteral("Kitchen window sensor ") + QChar(0x00E9) + QStringLiteral(" and more");
    page->namePanel()->nameEdit()->setText(pasted);
    page->exitButton()->click();
    QCOMPARE(page->writeParam(), 0);
    const QByteArray name = d.records(kit::kType).at(3).mid(kit::Name, kit::NameWidth);
    QCOMPARE(name.left(22), QByteArray("Kitchen window sensor "));
    // A cut by bytes alone would leave the first half of the two-byte letter here. Zero at 22
    // shows that the letter was dropped as a whole, and zero at 23 is the terminator.
    QCOMPARE(at(name, 22), uint8_t(0));
    QCOMPARE(at(name, 23), uint8_t(0));
    delete page;
}

void TestAlarmKitPagesEmulator::alarmKitNumberAboveLimitRefused()
{
    Device d;
    QVERIFY(d.start(recorder()));
    auto *page = d.attach(new AlarmKit(&d.shell));
    QCOMPARE(page->readParam(), 0);
    clickEdit(page, 1);
    const int before = d.writes(kit::kType);
    // Number is a 16-bit field: 70000 stored without a check would wrap to 70000 - 65536 = 4464, a
    // number that looks valid.
    page->settingsPanel()->numberEdit()->setText(QStringLiteral("70000"));
    // -1 means that the page refused to save, as opposed to the 1 returned when nothing has been
    // read or the device failed. The operator gets one notice, and the write count shows that the
    // device was not contacted.
    QCOMPARE(page->writeParam(), -1);
    QCOMPARE(m_notices.size(), 1);
    QCOMPARE(d.writes(kit::kType), before);
    // Leaving the panel keeps the number the sensor had.
    page->exitButton()->click();
    // The rejected text must not reach the page's own records either, or the next save from the
    // list would send it.
    QCOMPARE(page->records().at(1).mid(kit::Number, 2), emukit::sensorRecord(1).mid(kit::Number, 2));
    clickEdit(page, 1);
    QCOMPARE(page->settingsPanel()->numberEdit()->text(), QStringLiteral("60"));
    // The largest value the field can hold is still accepted.
    page->settingsPanel()->numberEdit()->setText(QStringLiteral("65535"));
    QCOMPARE(page->writeParam(), 0);
    uint16_t written = 0;
    std::memcpy(&written, d.records(kit::kType).at(1).constData() + kit::Number, 2);
    QCOMPARE(written, uint16_t(65535));
    delete page;
}

void TestAlarmKitPagesEmulator::alarmKitUntouchedBytesGoBackAsRead()
{
    Device d;
    QVERIFY(d.start(recorder()));
    const QList<QByteArray> sensors = demoKit();
    auto *page = d.attach(new AlarmKit(&d.shell));
    QCOMPARE(page->readParam(), 0);
    // Open and leave every sensor, then save: nothing the operator did not touch changes.
    for (int row = 0; row < sensors.size(); ++row) {
        clickEdit(page, row);
        page->exitButton()->click();
    }
    // Saves with a panel open as well, since an open panel's values are gathered into the record
    // on saving. The whole list is then compared byte for byte.
    clickEdit(page, 4);
    QCOMPARE(page->writeParam(), 0);
    QCOMPARE(d.records(kit::kType), sensors);
    delete page;
}

// Changes one value of each kind in the door contact's settings and checks the bytes they end up
// in, then does the same for a sensor that has no linked siren.
void TestAlarmKitPagesEmulator::alarmKitSettingsAndSirenLink()
{
    Device d;
    QVERIFY(d.start(recorder(4)));
    auto *page = d.attach(new AlarmKit(&d.shell));
    QCOMPARE(page->readParam(), 0);
    clickEdit(page, 0);
    AlarmKitSub3 *settings = page->settingsPanel();
    QCOMPARE(settings->channelStrip()->count(), 4);
    QVERIFY(settings->channelStrip()->button(0)->isChecked());
    QVERIFY(settings->channelStrip()->button(1)->isChecked());
    QVERIFY(!settings->channelStrip()->button(2)->isChecked());
    // The sirens of the kit and "none"; the door's siren is selected.
    QCOMPARE(settings->sirenList()->count(), 3);
    QCOMPARE(settings->sirenList()->currentText(), QStringLiteral("Siren"));
    QCOMPARE(settings->sirenList()->itemText(2), uiText(2000));
    // Index 1 is the kit's second siren, whose id 0x00A10006 is expected in the record. The record
    // stores the siren's id, not its place in the list.
    settings->sirenList()->setCurrentIndex(1);
    settings->channelStrip()->button(3)->setChecked(true);
    settings->choiceList()->setCurrentIndex(3);
    settings->box1476()->setChecked(true);
    settings->recordGroup()->setChecked(false);
    QCOMPARE(page->writeParam(), 0);
    const QByteArray r = d.records(kit::kType).at(0);
    QCOMPARE(u32(r, kit::LinkedSiren), 0x00A10006u);
    // One bit per channel, lowest first: channels 0 and 1 were already on and channel 3 was added,
    // so 1 + 2 + 8 = 0xB.
    QCOMPARE(u32(r, kit::ChannelMask), 0xBu);
    QCOMPARE(at(r, kit::Choice), uint8_t(3));
    QCOMPARE(at(r, kit::Switch1476), uint8_t(1));
    QCOMPARE(at(r, kit::RecordOn), uint8_t(0));
    // From here to the end the record holds bytes the page does not edit; they must come back as
    // they were read.
    QCOMPARE(r.mid(kit::Kept), emukit::sensorRecord(0).mid(kit::Kept));
    // A sensor without a siren shows "none" and keeps none.
    page->exitButton()->click();
    clickEdit(page, 1);
    // A stored siren id of 0 selects "none", and saving "none" writes 0 again.
    QCOMPARE(settings->sirenList()->currentIndex(), 2);
    QCOMPARE(page->writeParam(), 0);
    QCOMPARE(u32(d.records(kit::kType).at(1), kit::LinkedSiren), 0u);
    delete page;
}

// Paints the siren's week grid with real mouse events. A row has 48 cells of half an hour, and the
// block stores one byte per cell, row after row.
void TestAlarmKitPagesEmulator::alarmKitSirenScheduleWritten()
{
    Device d;
    QVERIFY(d.start(recorder()));
    auto *page = d.attach(new AlarmKit(&d.shell));
    QCOMPARE(page->readParam(), 0);
    clickEdit(page, 5);
    AlarmKitSub2 *grid = page->schedulePanel();
    QCOMPARE(grid->size(), QSize(600, 400));
    QVERIFY(QTest::qWaitForWindowExposed(grid, kEventWaitMs));
    // Sunday 00:00 to 01:30 painted with one drag.
    const QPoint from(int(30 + 0.5 * grid->cellWidth()), int(30 + 0.5 * grid->cellHeight()));
    const QPoint to(int(30 + 2.5 * grid->cellWidth()), from.y());
    QTest::mousePress(grid, Qt::LeftButton, {}, from);
    QTest::mouseMove(grid, to);
    QTest::mouseRelease(grid, Qt::LeftButton, {}, to);
    page->exitButton()->click();
    QCOMPARE(page->writeParam(), 0);
    const QByteArray r = d.records(kit::kType).at(5);
    // The drag covers columns 0, 1 and 2, which are 00:00, 00:30 and 01:00, so three bytes are 1
    // and the rest of the row stays 0.
    for (int c = 0; c < 48; ++c)
        QCOMPARE(at(r, kit::Block + c), uint8_t(c < 3 ? 1 : 0));
    // The seven days take 7 * 48 = 336 bytes. What follows them in the record is not shown in the
    // grid and must be unchanged.
    QCOMPARE(r.mid(kit::Block + 7 * 48), emukit::sensorRecord(5).mid(kit::Block + 7 * 48));
    delete page;
}

// A kit with no sensors is a valid answer: the read succeeds and a save reports success without
// sending anything.
void TestAlarmKitPagesEmulator::alarmKitWithoutSensors()
{
    Device d;
    QVERIFY(d.start(recorder()));
    d.emu->setParamRecords(0, kit::kType, QByteArray(), {});
    auto *page = d.attach(new AlarmKit(&d.shell));
    // Rows put in by hand stand for an earlier, longer list. Without them a row count of 0 would
    // not show that the read clears the table.
    page->listPanel()->table()->setRowCount(3);
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(page->listPanel()->table()->rowCount(), 0);
    QCOMPARE(page->listPanel()->statusList()->currentIndex(), 0);
    QCOMPARE(page->listPanel()->delayList()->currentIndex(), 0);
    const int before = d.writes(kit::kType);
    QCOMPARE(page->writeParam(), 0);
    QCOMPARE(d.writes(kit::kType), before);
    delete page;
}

// A second read while a sensor is open: the panel may stay only if the sensor is still there and
// still of a kind that panel can show. Otherwise its edits could end up in another sensor's
// record.
void TestAlarmKitPagesEmulator::alarmKitReadReturnsToListWhenSensorChanged()
{
    Device d;
    QVERIFY(d.start(recorder()));
    auto *page = d.attach(new AlarmKit(&d.shell));
    QCOMPARE(page->readParam(), 0);
    clickEdit(page, 3);
    page->namePanel()->nameEdit()->setText(QStringLiteral("unsaved"));
    // Refresh with the sensor still there: the panel stays and shows the device's name again.
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(page->openPanel(), AlarmKit::NamePanel);
    QCOMPARE(page->namePanel()->name(), QStringLiteral("Window"));
    // Sensor 3 is a siren now: the list comes back.
    QList<QByteArray> sensors = demoKit();
    sensors[3] = emukit::sensorRecord(5);
    // The copied siren record carries the id of the sixth sensor, so it gets an id of its own to
    // keep the ids in the kit distinct.
    setU32(sensors[3], kit::SensorId, 0x00A10009);
    d.emu->setParamRecords(0, kit::kType, QByteArray(), sensors);
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(page->openPanel(), AlarmKit::ListPanel);
    QVERIFY(page->exitButton()->isHidden());
    // Two sensors left: an open sixth sensor is gone.
    clickEdit(page, 5);
    // Only the second and third sensors remain, so row 5 no longer exists in the list that was
    // read.
    const QList<QByteArray> two = sensors.mid(1, 2);
    d.emu->setParamRecords(0, kit::kType, QByteArray(), two);
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(page->openPanel(), AlarmKit::ListPanel);
    // With the panel closed, the save sends back the two records as read; nothing of the vanished
    // siren is written into them.
    QCOMPARE(page->writeParam(), 0);
    QCOMPARE(d.records(kit::kType), two);
    delete page;
}

// After a failed first read the page is disabled, and a save returns 1 without sending, as there
// are no records to build on.
void TestAlarmKitPagesEmulator::alarmKitWriteBeforeRead()
{
    Device d;
    QVERIFY(d.start(recorder()));
    d.emu->setParamFault(0, kit::kType, orvadex::emu::ParamFault::Fail);
    auto *page = d.attach(new AlarmKit(&d.shell));
    QCOMPARE(page->readParam(), 1);
    QVERIFY(!page->isEnabled());
    QCOMPARE(page->writeParam(), 1);
    QCOMPARE(d.writes(kit::kType), 0);
    delete page;
}

// The list shows 1 to 6 and the device stores 6 minus that, so 1 becomes 5 and 6 becomes 0. The
// stored range is 0 to 5.
void TestAlarmKitPagesEmulator::lensLevelStoredAsSixMinusValue_data()
{
    QTest::addColumn<QString>("level");
    QTest::addColumn<int>("stored");
    QTest::newRow("1") << QStringLiteral("1") << 5;
    QTest::newRow("6") << QStringLiteral("6") << 0;
    QTest::newRow("4") << QStringLiteral("4") << 2;
}

void TestAlarmKitPagesEmulator::lensLevelStoredAsSixMinusValue()
{
    QFETCH(QString, level);
    QFETCH(int, stored);
    Device d;
    QVERIFY(d.start(recorder(3)));
    auto *page = d.attach(new LensShade(&d.shell));
    QCOMPARE(page->readParam(), 0);
    page->switchList()->setCurrentIndex(1);
    page->levelList()->setCurrentText(level);
    QCOMPARE(page->writeParam(), 0);
    // The demo channels hold equal settings, so the save overwrites nothing that differs and no
    // question is asked.
    QCOMPARE(m_questions, 0);
    // One record went out for every channel; each channel keeps its own channel word.
    const QList<QByteArray> records = d.records(lens::kType);
    QCOMPARE(records.size(), 3);
    for (int c = 0; c < 3; ++c) {
        QCOMPARE(at(records.at(c), lens::Level), uint8_t(stored));
        QCOMPARE(at(records.at(c), lens::Detection), uint8_t(1));
        QCOMPARE(int32_t(u32(records.at(c), lens::Channel)), c);
        QCOMPARE(records.at(c).mid(lens::Reserved), emukit::lensShadeRecord(c).mid(lens::Reserved));
    }
    // The page's own record carries channel -1, which addresses the channels together. The device
    // must not store that value: above, its records still have 0, 1 and 2.
    QCOMPARE(int32_t(u32(page->record(), lens::Channel)), -1);
    delete page;
}

// The second list and the level can be used only while detection is on. They start disabled,
// before any read, and stay so after reading a device that has detection off.
void TestAlarmKitPagesEmulator::lensDetectionGatesItsRows()
{
    Device d;
    QVERIFY(d.start(recorder()));
    auto *page = d.attach(new LensShade(&d.shell));
    QVERIFY(!page->secondList()->isEnabled());
    QVERIFY(!page->levelList()->isEnabled());
    QCOMPARE(page->readParam(), 0);
    QVERIFY(!page->levelList()->isEnabled());
    // Shown although the list is disabled: the value is filled in from the record either way.
    QCOMPARE(page->levelList()->currentText(), QStringLiteral("4"));
    page->switchList()->setCurrentIndex(1);
    QVERIFY(page->secondList()->isEnabled());
    QVERIFY(page->levelList()->isEnabled());
    // Default changes nothing and reports success.
    QCOMPARE(page->loadDefaultParam(), 0);
    QCOMPARE(page->switchList()->currentIndex(), 1);
    drainPostedEvents();
    // Neither the index set from code nor the default call has marked the page as modified.
    QVERIFY(!pageModified[LensShade::kPageIndex]);
    delete page;
}

void TestAlarmKitPagesEmulator::lensAsksBeforeOverwritingDifferingChannels()
{
    Device d;
    QVERIFY(d.start(recorder(4)));
    QList<QByteArray> seeded;
    for (int c = 0; c < 4; ++c) {
        QByteArray r = emukit::lensShadeRecord(c);
        r[lens::Detection] = 1;
        // Channels 0 to 3 get stored levels 0 to 3, which the page would show as 6, 5, 4 and 3.
        // The last one is on screen after the read: 6 - 3 = 3.
        r[lens::Level] = char(c);
        seeded << r;
    }
    d.emu->setParamRecords(0, lens::kType, QByteArray(), seeded);
    auto *page = d.attach(new LensShade(&d.shell));
    QCOMPARE(page->readParam(), 0);
    // The last channel's values are shown.
    QCOMPARE(page->levelList()->currentText(), QStringLiteral("3"));
    QVERIFY(page->channelsDiffer());
    m_answer = false;
    // Answering no returns -1 and leaves the four channels as they were, with no write at all.
    QCOMPARE(page->writeParam(), -1);
    QCOMPARE(m_questions, 1);
    QCOMPARE(d.writes(lens::kType), 0);
    QCOMPARE(d.records(lens::kType), seeded);
    m_answer = true;
    QCOMPARE(page->writeParam(), 0);
    QCOMPARE(m_questions, 2);
    // After a yes, the values on screen replace those of the four channels.
    for (const QByteArray &r : d.records(lens::kType))
        QCOMPARE(at(r, lens::Level), uint8_t(3));
    // The channels agree now: the next save asks nothing.
    QCOMPARE(page->writeParam(), 0);
    QCOMPARE(m_questions, 2);
    delete page;
}

// A failed read after a good one leaves the page enabled and the operator's unsaved choice in
// place. The alarm kit and alarm block pages differ here: their failed reads disable the page.
void TestAlarmKitPagesEmulator::lensFailedReadKeepsFormAndPage()
{
    Device d;
    QVERIFY(d.start(recorder()));
    auto *page = d.attach(new LensShade(&d.shell));
    QCOMPARE(page->writeParam(), 1); // nothing read yet
    QCOMPARE(page->readParam(), 0);
    page->switchList()->setCurrentIndex(1);
    d.emu->setParamFault(0, lens::kType, orvadex::emu::ParamFault::Fail);
    QCOMPARE(page->readParam(), 1);
    QVERIFY(page->isEnabled());
    QCOMPARE(page->switchList()->currentIndex(), 1);
    delete page;
}

void TestAlarmKitPagesEmulator::alarmBlockSwitchBytes_data()
{
    // The form's switches (1, 2, 3, record) and the record choice, and the bytes 9, 10, 18, 17
    // and 16 they are written to.
    QTest::addColumn<QList<bool>>("switches");
    QTest::addColumn<int>("choice");
    QTest::addColumn<QByteArray>("bytes");
    // Bytes are listed in the order switch 1, 2, 3, record, choice. The length is given explicitly
    // because the text contains zero bytes, at the first of which a plain conversion would stop.
    QTest::newRow("only switch 2") << QList<bool>{false, true, false, false} << 0 << QByteArray("\0\1\0\0\0", 5);
    QTest::newRow("only switch 3") << QList<bool>{false, false, true, false} << 0 << QByteArray("\0\0\1\0\0", 5);
    QTest::newRow("all on, 5 s") << QList<bool>{true, true, true, true} << 0 << QByteArray("\1\1\1\1\0", 5);
    QTest::newRow("record, 30 s") << QList<bool>{false, false, false, true} << 3 << QByteArray("\0\0\0\1\3", 5);
    // Turning recording off must not reset the choice: the byte keeps its index even though its
    // row is hidden.
    QTest::newRow("all off, 15 s kept") << QList<bool>{false, false, false, false} << 1 << QByteArray("\0\0\0\0\1", 5);
}

// Loads a record, sets the form to the row's values, and checks both the bytes the form owns and
// the ones around them.
void TestAlarmKitPagesEmulator::alarmBlockSwitchBytes()
{
    QFETCH(QList<bool>, switches);
    QFETCH(int, choice);
    QFETCH(QByteArray, bytes);
    Device d;
    QVERIFY(d.start(Emulator::demoSpec(2)));
    QByteArray stored = emukit::alarmBlockRecord(-1);
    stored[blk::Switch1] = 2; // a device value other than 1 means on
    d.emu->setParamRecords(0, blk::kType, stored, {});
    auto *page = d.attach(new AlarmBlock(&d.shell));
    QCOMPARE(page->writeParam(), 1); // nothing read yet
    QCOMPARE(page->readParam(), 0);
    // The stored 2 shows as checked; when the switch stays on, the save writes it back as 1.
    QVERIFY(page->switch1()->isChecked());
    QVERIFY(page->recordSwitch()->isChecked());
    QCOMPARE(page->choiceList()->currentIndex(), 1);
    page->switch1()->setChecked(switches.at(0));
    page->switch2()->setChecked(switches.at(1));
    page->switch3()->setChecked(switches.at(2));
    page->recordSwitch()->setChecked(switches.at(3));
    page->choiceList()->setCurrentIndex(choice);
    QCOMPARE(page->writeParam(), 0);
    const QByteArray r = d.header(blk::kType);
    QByteArray written;
    // Read in the form's order rather than by rising offset: the third switch lies at 18, behind
    // the record switch at 17 and the choice at 16.
    for (int offset : {9, 10, 18, 17, 16})
        written += r.at(offset);
    QCOMPARE(written, bytes);
    // The remaining bytes, 0 to 8, 11 to 15 and from 19 on, do not belong to the form and must
    // equal the stored record.
    QCOMPARE(r.left(9), stored.left(9));
    QCOMPARE(r.mid(11, 5), stored.mid(11, 5));
    QCOMPARE(r.mid(19), stored.mid(19));
    // Loading defaults reports success but leaves the form as it is.
    QCOMPARE(page->loadDefaultParam(), 0);
    QCOMPARE(page->switch2()->isChecked(), switches.at(1));
    delete page;
}

// Checks isHidden() for the hidden state because it reports the widget's own state, and
// isVisible() for the shown state because it also requires the page to be on screen.
void TestAlarmKitPagesEmulator::alarmBlockChoiceRowFollowsRecordSwitch()
{
    Device d;
    QVERIFY(d.start(Emulator::demoSpec(2)));
    QByteArray off = emukit::alarmBlockRecord(-1);
    off[blk::RecordSwitch] = 0;
    d.emu->setParamRecords(0, blk::kType, off, {});
    auto *page = d.attach(new AlarmBlock(&d.shell));
    QVERIFY(page->choiceList()->isHidden());
    QVERIFY(page->choiceLabel()->isHidden());
    QCOMPARE(page->readParam(), 0);
    QVERIFY(page->choiceList()->isHidden());
    // click() acts like the operator, so it both shows the row and marks the page modified.
    page->recordSwitch()->click();
    QVERIFY(page->choiceList()->isVisible());
    QVERIFY(page->choiceLabel()->isVisible());
    drainPostedEvents();
    QVERIFY(pageModified[AlarmBlock::kPageIndex]);
    page->recordSwitch()->click();
    QVERIFY(page->choiceList()->isHidden());
    delete page;
}

// Without a card the third switch and the record switch are hidden, but their values still belong
// to the device. Saving must send them as read, not as the state of widgets nobody can see.
void TestAlarmKitPagesEmulator::alarmBlockHiddenSwitchesKeepTheirValues()
{
    Device d;
    QVERIFY(d.start(Emulator::demoSpec(2)));
    QByteArray stored = emukit::alarmBlockRecord(-1);
    stored[blk::Switch3] = 1;
    stored[blk::RecordSwitch] = 1;
    // Values other than 0 in the three hidden places, so that a save which cleared them would be
    // noticed.
    stored[blk::RecordChoice] = 3;
    d.emu->setParamRecords(0, blk::kType, stored, {});
    auto *page = d.attach(new AlarmBlock(&d.shell), 0);
    QCOMPARE(page->deviceKind, 4);
    QVERIFY(page->switch3()->isHidden());
    QVERIFY(page->recordSwitch()->isHidden());
    QCOMPARE(page->readParam(), 0);
    page->switch2()->setChecked(true);
    QCOMPARE(page->writeParam(), 0);
    const QByteArray r = d.header(blk::kType);
    QCOMPARE(at(r, blk::Switch3), uint8_t(1));
    QCOMPARE(at(r, blk::RecordSwitch), uint8_t(1));
    QCOMPARE(at(r, blk::RecordChoice), uint8_t(3));
    QCOMPARE(at(r, blk::Switch2), uint8_t(1));
    delete page;
}

void TestAlarmKitPagesEmulator::alarmBlockFailedReadDisablesPage()
{
    Device d;
    QVERIFY(d.start(Emulator::demoSpec(2)));
    d.emu->setParamFault(0, blk::kType, orvadex::emu::ParamFault::Fail);
    auto *page = d.attach(new AlarmBlock(&d.shell));
    QCOMPARE(page->readParam(), 1);
    QVERIFY(!page->isEnabled());
    delete page;
}

// Each row changes one thing in a record the device holds and says whether the device takes it.
// Two codes stand beside real positions: item -3 drops the last sensor, and offset -2 fills the
// name field so that no terminating zero is left. Accepted rows mark the edge of a range, such as
// choice 3 beside 4 or level 10 beside 11.
void TestAlarmKitPagesEmulator::deviceRefusesBadRecords_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("item"); // -1: the device-wide record
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("kit: sensor id changed") << kit::kType << 1 << kit::SensorId << 9 << false;
    QTest::newRow("kit: sensor type changed") << kit::kType << 3 << kit::SensorType << 4 << false;
    QTest::newRow("kit: name without terminator") << kit::kType << 0 << -2 << 0 << false;
    QTest::newRow("kit: choice 4") << kit::kType << 0 << kit::Choice << 4 << false;
    QTest::newRow("kit: choice 3") << kit::kType << 0 << kit::Choice << 3 << true;
    QTest::newRow("kit: switch 2") << kit::kType << 1 << kit::Switch1998 << 2 << false;
    QTest::newRow("kit: unknown siren") << kit::kType << 1 << kit::LinkedSiren << 0x1234 << false;
    QTest::newRow("kit: kept byte changed") << kit::kType << 0 << kit::Kept << 1 << false;
    QTest::newRow("kit: siren cell 2") << kit::kType << 4 << kit::Block << 2 << false;
    // Writing 0 tests something only if the demo siren holds another value in this row; the same
    // goes for the reserved bytes of the alarm block and audio rows.
    QTest::newRow("kit: siren eighth row") << kit::kType << 4 << kit::Block + 7 * 48 << 0 << false;
    QTest::newRow("kit: wrong size word") << kit::kType << 2 << 0 << 400 << false;
    QTest::newRow("kit: one sensor missing") << kit::kType << -3 << 0 << 0 << false;
    QTest::newRow("lens: level 6") << lens::kType << 0 << lens::Level << 6 << false;
    QTest::newRow("lens: channel 9") << lens::kType << 0 << lens::Channel << 9 << false;
    QTest::newRow("lens: channel 1") << lens::kType << 0 << lens::Channel << 1 << true;
    QTest::newRow("block: choice 4") << blk::kType << -1 << blk::RecordChoice << 4 << false;
    QTest::newRow("block: switch 2") << blk::kType << -1 << blk::Switch3 << 2 << false;
    QTest::newRow("block: reserved changed") << blk::kType << -1 << 20 << 0 << false;
    QTest::newRow("block: switches on") << blk::kType << -1 << blk::Switch2 << 1 << true;
    QTest::newRow("audio: codec 3") << au::kType << -1 << au::Codec << 3 << false;
    QTest::newRow("audio: level 11") << au::kType << -1 << au::PrimaryLevel << 11 << false;
    QTest::newRow("audio: G.711 rate 5") << au::kType << -1 << au::CodecRate << 5 << false;
    QTest::newRow("audio: reserved changed") << au::kType << -1 << 12 << 0 << false;
    QTest::newRow("audio: level 10") << au::kType << -1 << au::SecondaryLevel << 10 << true;
}

// Sends the records below the page level, so the page's own checks cannot step in and the answer
// is the device's.
void TestAlarmKitPagesEmulator::deviceRefusesBadRecords()
{
    QFETCH(int, type);
    QFETCH(int, item);
    QFETCH(int, offset);
    QFETCH(int, value);
    QFETCH(bool, accepted);
    Device d;
    QVERIFY(d.start(recorder(2)));
    const orvadex::emu::ParamRecords before = d.emu->paramRecords(0, type);
    // A device-wide record is turned into a list of one, so the changes below work the same way
    // for both kinds.
    QList<QByteArray> records = item == -1 ? QList<QByteArray>{before.header} : before.items;
    if (item == -3) {
        records.removeLast();
    } else {
        // The device-wide record, item -1, is at index 0 of the list made above.
        QByteArray &r = records[item < 0 ? 0 : item];
        if (offset == -2)
            r.replace(kit::Name, kit::NameWidth, QByteArray(kit::NameWidth, 'x'));
        else if (offset == kit::SensorId || offset == kit::LinkedSiren || offset == lens::Channel || offset == 0)
            setU32(r, offset, uint32_t(value));
        else
            r[offset] = char(value);
    }
    // The lens page sends one record that names its channel, so a single record is sent here too.
    if (type == lens::kType)
        records = records.mid(0, 1);
    QCOMPARE(sendRecords(d.login.block.handle, type, records) == 0, accepted);
    // A refusal must be complete: no part of the request may have been stored, not even records
    // that were valid by themselves.
    if (!accepted) {
        const orvadex::emu::ParamRecords after = d.emu->paramRecords(0, type);
        QCOMPARE(after.header, before.header);
        QCOMPARE(after.items, before.items);
    }
}

namespace {
// Passed through the test data as an int, which needs no metatype registration, and cast back in
// the test.
enum class Page { AlarmKitPage, LensPage, AlarmBlockPage };

// Changes a page after its first read, checks it after a read from the restarted device.
struct RoundTrip
{
    std::function<ParamDlg *(QWidget *)> make;
    std::function<void(ParamDlg *)> change;
    // The check macros return from the function they stand in, here the lambda. A failed check
    // therefore marks the test as failed but control goes back to the test, which still deletes
    // the page.
    std::function<void(ParamDlg *)> check;
};

// The functions for one page belong together: change and check cast the dialog to the type that
// make created, so they must not be mixed between pages.
RoundTrip roundTrip(Page page)
{
    switch (page) {
    case Page::AlarmKitPage:
        return {[](QWidget *shell) { return new AlarmKit(shell); },
                [](ParamDlg *p) {
                    auto *kitPage = static_cast<AlarmKit *>(p);
                    clickEdit(kitPage, 2);
                    kitPage->settingsPanel()->nameEdit()->setText(QStringLiteral("Gate fob"));
                    kitPage->settingsPanel()->numberEdit()->setText(QStringLiteral("1234"));
                    // Leaving the first sensor stores its edits in the page's records before the
                    // second one is opened.
                    kitPage->exitButton()->click();
                    clickEdit(kitPage, 4);
                    // The grid's cells begin at 30 pixels, so (31, 31) is inside the first cell;
                    // with both corners equal, that cell alone is inverted.
                    kitPage->schedulePanel()->invertCovered(QPoint(31, 31), QPoint(31, 31));
                },
                [](ParamDlg *p) {
                    auto *kitPage = static_cast<AlarmKit *>(p);
                    QCOMPARE(kitPage->listPanel()->table()->item(2, AlarmKitMain::NameColumn)->text(),
                             QStringLiteral("Gate fob"));
                    clickEdit(kitPage, 2);
                    QCOMPARE(kitPage->settingsPanel()->numberEdit()->text(), QStringLiteral("1234"));
                    kitPage->exitButton()->click();
                    clickEdit(kitPage, 4);
                    QVERIFY(kitPage->schedulePanel()->cell(0, 0));
                    // Not touched by the change: row 1, column 16, the half hour from 08:00, was
                    // already set and must survive the save and the restart.
                    QVERIFY(kitPage->schedulePanel()->cell(1, 16));
                }};
    case Page::LensPage:
        return {[](QWidget *shell) { return new LensShade(shell); },
                [](ParamDlg *p) {
                    auto *lensPage = static_cast<LensShade *>(p);
                    lensPage->switchList()->setCurrentIndex(1);
                    lensPage->secondList()->setCurrentIndex(1);
                    // Stored as 6 - 2 = 4 and turned back into 2 on the next read.
                    lensPage->levelList()->setCurrentText(QStringLiteral("2"));
                },
                [](ParamDlg *p) {
                    auto *lensPage = static_cast<LensShade *>(p);
                    QCOMPARE(lensPage->switchList()->currentIndex(), 1);
                    QCOMPARE(lensPage->secondList()->currentIndex(), 1);
                    QCOMPARE(lensPage->levelList()->currentText(), QStringLiteral("2"));
                    QVERIFY(lensPage->levelList()->isEnabled());
                }};
    case Page::AlarmBlockPage:
        return {[](QWidget *shell) { return new AlarmBlock(shell); },
                [](ParamDlg *p) {
                    auto *blockPage = static_cast<AlarmBlock *>(p);
                    blockPage->switch1()->setChecked(false);
                    blockPage->switch3()->setChecked(true);
                    // The record switch is left as the device has it. The check below expects the
                    // choice to be visible, so the demo device must have recording on.
                    blockPage->choiceList()->setCurrentIndex(3);
                },
                [](ParamDlg *p) {
                    auto *blockPage = static_cast<AlarmBlock *>(p);
                    QVERIFY(!blockPage->switch1()->isChecked());
                    QVERIFY(blockPage->switch3()->isChecked());
                    QVERIFY(blockPage->choiceList()->isVisible());
                    QCOMPARE(blockPage->choiceList()->currentIndex(), 3);
                }};
    }
    // Reached only with a value outside the enum; the returned functions would be empty, and
    // calling an empty std::function throws.
    return {};
}
} // namespace

void TestAlarmKitPagesEmulator::pagesKeptAcrossRestart_data()
{
    QTest::addColumn<int>("page");
    QTest::newRow("alarm kit") << int(Page::AlarmKitPage);
    QTest::newRow("lens occlusion") << int(Page::LensPage);
    QTest::newRow("alarm block") << int(Page::AlarmBlockPage);
}

// The state folder and the spec are the same for both starts, so the records saved there are what
// the second device comes up with.
void TestAlarmKitPagesEmulator::pagesKeptAcrossRestart()
{
    QFETCH(int, page);
    const RoundTrip trip = roundTrip(Page(page));
    QTemporaryDir state;
    QVERIFY(state.isValid());
    uint16_t port = 0; // the first start's, which the restarted device takes back
    const orvadex::emu::DeviceSpec spec = Emulator::demoSpec(2);
    {
        // The inner block ends the first session entirely, with login, shell and emulator gone,
        // before the second device asks for the same port and folder.
        Device d;
        QVERIFY(d.start(spec, state.path(), port));
        port = d.emu->port(0);
        ParamDlg *p = d.attach(trip.make(&d.shell));
        QCOMPARE(p->readParam(), 0);
        trip.change(p);
        QCOMPARE(p->writeParam(), 0);
        delete p;
        d.emu->stop();
    }
    Device again;
    QVERIFY(again.start(spec, state.path(), port));
    // A new page on a new login: what the check sees can come only from the device, not from
    // widgets that still hold the edits.
    ParamDlg *p = again.attach(trip.make(&again.shell));
    QCOMPARE(p->readParam(), 0);
    trip.check(p);
    delete p;
}

// Provides main() with the application object the widgets need. The .moc include after it is
// required because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestAlarmKitPagesEmulator)
#include "tst_alarmkitpages_emulator.moc"
