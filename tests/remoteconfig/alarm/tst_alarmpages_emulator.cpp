// The motion detection, alarm, events and IP-camera alarm pages against emulated devices: the
// bytes they write and keep as read, the coded lists, copying, the device values they refuse,
// the motion area drawn over the live picture, and settings kept across a restart.
#include "../remoteconfigtestsupport.h"
#include "../remotedevicelogin.h"

#include "common/appconfig.h"
#include "emulator.h"
#include "protocol/alarmparams.h"
#include "protocol/records.h"
#include "remoteconfig/alarm/alarmpage.h"
#include "remoteconfig/alarm/eventspage.h"
#include "remoteconfig/alarm/motionpage.h"
#include "remoteconfig/alarm/newipcalarmpage.h"
#include "remoteconfig/channel/channelparams.h"
#include "device/session/zkdevicemessages.h"
#include "remoteconfig/copywidget.h"
#include "remoteconfig/recschedulebox.h"
#include "remoteconfig/rubberwidget.h"
#include "widgets/zkcombobox.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <memory>
#include "testwait.h"

using orvadex::emu::Emulator;
namespace mo = orvadex::rec::MotionParam;
namespace al = orvadex::rec::AlarmParam;
namespace ev = orvadex::rec::EventParam;

namespace {

// Adds two shortcuts to the shared device fixture: attaching a page with the SD-card page switched
// on or off, and reading back what device 0 holds. Tests compare these device-side records with
// what they seeded, so they check what was really sent and not just what the page shows.
struct Device : EmulatedDevice
{
    // The page stays with the caller, and the tests delete it themselves while the Device still
    // exists. The fixed size gives the layout the same room in each run, which matters to the
    // tests that click and drag at pixel positions.
    template <class Page> Page *attach(Page *page, int sdCard = 1)
    {
        // The hook has to be set before the base attach is called. It takes the flag by value, so
        // it does not depend on this function's argument still being there.
        beforeInit = [sdCard](ParamDlg *p) { p->setSdCardPageShow(sdCard); };
        EmulatedDevice::attach(page);
        page->resize(900, 700);
        return page;
    }
    // Reads the emulator's own store, not the page's copy. An edit shows up here after writeParam,
    // not before.
    QList<QByteArray> records(int type) const { return emu->paramRecords(0, type).items; }
};

// Starts from demo device 0 and makes all its channels analog. The input and output counts are
// stored in one byte each, so keep arguments at 255 or below.
orvadex::emu::DeviceSpec recorder(int channels, int inputs, int outputs)
{
    orvadex::emu::DeviceSpec s = Emulator::demoSpec(0);
    s.channels = channels;
    s.analogChannels = channels;
    s.profile.alarmInputs = uint8_t(inputs);
    s.profile.alarmOutputs = uint8_t(outputs);
    return s;
}

// A recorder with analog and IP channels whose motion records carry their own grid size.
orvadex::emu::DeviceSpec hybridRecorder(uint8_t rows, uint8_t columns)
{
    // Four channels with two analog leave two for IP cameras. The grid size passed here is the one
    // the device announces in its motion records; 200 by 200 puts the page in rectangle mode, and
    // 255 by 255 is a size it refuses to draw.
    orvadex::emu::DeviceSpec s = recorder(4, 2, 1);
    s.analogChannels = 2;
    s.profile.bytes = {{MotionPage::kGridTypeByte, 2}, {ZKDevInfoRecord::kAnalogNibble, 1}};
    s.profile.motionGrid = qMakePair(rows, columns);
    return s;
}

// Builds a record whose bytes after the size word depend on both position and seed: with seed 0,
// byte 4 is 52 and byte 10 is 130 & 0x7F = 2. Neighbouring seeds differ in each of these bytes, so
// a record that lands on the wrong channel, or a byte that is lost, is noticed. Fields that pages
// decode through a list are overwritten by the tests afterwards.
QByteArray patterned(int size, int seed)
{
    QByteArray r(size, '\0');
    for (int i = 4; i < size; ++i)
        r[i] = char((i * 13 + seed) & 0x7F);
    // The first four bytes carry the record's own length, which is why the pattern starts at byte
    // 4. The emulated device refuses an event record whose size word has changed.
    orvadex::rec::setU32At(reinterpret_cast<uint8_t *>(r.data()), 0, uint32_t(size));
    return r;
}

// Reads the byte as unsigned, so values from 128 up do not turn negative where char is signed, and
// QCOMPARE gets the same type on both sides.
uint8_t at(const QByteArray &r, int offset) { return uint8_t(r.at(offset)); }

// Takes a zero-based box index. QVERIFY returns from this helper alone: on a failure the test is
// marked as failed, but the calling function carries on with its next line.
void tick(CopyWidget *copy, int box)
{
    QCheckBox *b = copy->channelBoxes[size_t(box)];
    QVERIFY(b && b->isEnabled());
    b->setChecked(true);
}

} // namespace

// Qt Test runs the private slots in the order they are declared and pairs a slot with its _data
// slot by name, so the two must be renamed together. The init and cleanup slots run around each
// test, and around each row of a data-driven one.
class TestAlarmPagesEmulator : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { initWidgetTestEnvironment(); }
    // pageModified is shared by the pages and outlives a test, so a flag left by one test would
    // make the next one's check for an edit pass by itself.
    void init() { pageModified.fill(false); }
    void cleanup()
    {
        // Two tests set flag 9 to get the variant coding. Clearing it here and not at their end
        // also covers a test that returns early on a failed check, so the standard coding is back
        // for the next one.
        if (AppConfig *c = AppConfig::instance())
            c->setFlag(9, false);
    }
    void motionCopyKeepsTargetsOwn();
    void motionSixteenOutputs();
    void motionRefusedGridKeepsArea();
    void motionClickIsAnEdit();
    void motionEmailAndUploadFollowTheSwitch_data();
    void motionEmailAndUploadFollowTheSwitch();
    void oversizedCountsRefused();
    void hundredChannelsListed();
    void alarmInputsWriteEveryChannel();
    void alarmVariantCodingAndCopy();
    void alarmWriteBeforeRead();
    void alarmRecordTimeFollowsTheRecordBox();
    void eventsReverseAndOutputs();
    void eventsVariantCoding();
    void eventRowsFollowTheirSwitches();
    void cameraAlarmRecord();
    void rectangleOverPictureAndInputKeptAcrossRestart();
    void kindThreeChannelWithoutMotionRefused();
    void deviceChecksWrites_data();
    void deviceChecksWrites();
};

// Copies channel 0 to channels 1 and 2 and leaves channel 3 alone. The sensitivity and the area
// come from the source, while both halves of the record mask stay the target's own.
void TestAlarmPagesEmulator::motionCopyKeepsTargetsOwn()
{
    Device d;
    QVERIFY(d.start(recorder(4, 2, 1)));
    QList<QByteArray> seeded;
    for (int c = 0; c < 4; ++c) {
        QByteArray r = patterned(mo::kSize, c);
        // A zero grid size and a known output time replace the pattern's arbitrary values in these
        // fields.
        r[mo::GridRows] = 0;
        r[mo::GridColumns] = 0;
        r[mo::OutputTime] = 1;
        seeded << r;
    }
    // Seeding has to come before readParam, because the page works on the records it has read and
    // not on the device's store.
    d.emu->setParamRecords(0, mo::kType, QByteArray(), seeded);
    auto *page = d.attach(new MotionPage(&d.shell, MotionPage::WholeMode));
    QCOMPARE(page->readParam(), 0);
    // Posted events are run first, so that a report still in the queue would be counted. Filling
    // the controls from the device must not look like an edit.
    drainPostedEvents();
    QCOMPARE(d.shell.reports, 0);
    page->copyWindows();
    QVERIFY(page->copyWidget());
    // The channel being copied from cannot be ticked as its own target.
    QVERIFY(!page->copyWidget()->channelBoxes[0]->isEnabled());
    tick(page->copyWidget(), 1);
    tick(page->copyWidget(), 2);
    page->copyWidget()->okButton->click();
    drainPostedEvents();
    QVERIFY(pageModified[MotionPage::kPageIndex]);
    // Taken from the page's records before the write, because the copy happens in the page first
    // and reaches the device with writeParam.
    const QByteArray source = page->records().at(0);
    for (int c : {1, 2}) {
        const QByteArray &to = page->records().at(c);
        QCOMPARE(to.mid(mo::RecordMask, 4), seeded.at(c).mid(mo::RecordMask, 4));
        QCOMPARE(to.mid(mo::RecordMaskHigh, 4), seeded.at(c).mid(mo::RecordMaskHigh, 4));
        QCOMPARE(to.mid(mo::DaySensitivity, 4), source.mid(mo::DaySensitivity, 4));
        QCOMPARE(to.mid(mo::Area, mo::AreaWidth), source.mid(mo::Area, mo::AreaWidth));
    }
    QCOMPARE(page->records().at(3), seeded.at(3));
    QCOMPARE(page->writeParam(), 0);
    // The standard list has no entry for code 1 beyond its own; the device's value stays.
    const QList<QByteArray> written = d.records(mo::kType);
    QCOMPARE(written.size(), 4);
    QCOMPARE(at(written.at(3), mo::OutputTime), uint8_t(1));
    // Without a length, mid runs to the end of the record, so the whole tail from the push field
    // on is compared.
    QCOMPARE(written.at(3).mid(mo::Push), seeded.at(3).mid(mo::Push));
    delete page;
}

// With sixteen outputs the page shows a strip of buttons in place of the output list. Each output
// has its own byte, so buttons 0 and 15 must set the first and the last byte of the field and
// leave the byte beside the first at 0.
void TestAlarmPagesEmulator::motionSixteenOutputs()
{
    Device d;
    QVERIFY(d.start(recorder(2, 1, 16)));
    auto *page = d.attach(new MotionPage(&d.shell, MotionPage::WholeMode));
    QCOMPARE(page->alarmOutputs(), 16);
    QVERIFY(page->outputStrip());
    QCOMPARE(page->outputStrip()->count(), 16);
    QVERIFY(page->outputList()->isHidden());
    QCOMPARE(page->readParam(), 0);
    page->outputStrip()->button(0)->setChecked(true);
    page->outputStrip()->button(15)->setChecked(true);
    QCOMPARE(page->writeParam(), 0);
    const QByteArray r = d.records(mo::kType).at(0);
    QCOMPARE(at(r, mo::Outputs), uint8_t(1));
    QCOMPARE(at(r, mo::Outputs + 15), uint8_t(1));
    QCOMPARE(at(r, mo::Outputs + 1), uint8_t(0));
    delete page;
}

// The page still reports 255 rows as read, but it draws no grid and must send back the area and
// small-cell bytes exactly as they came.
void TestAlarmPagesEmulator::motionRefusedGridKeepsArea()
{
    Device d;
    QVERIFY(d.start(hybridRecorder(255, 255)));
    QList<QByteArray> seeded;
    for (int c = 0; c < 4; ++c) {
        QByteArray r = patterned(mo::kSize, c);
        // The records carry the same 255 that the device announces, as a change of grid size is
        // something the device refuses on a write.
        r[mo::GridRows] = char(255);
        r[mo::GridColumns] = char(255);
        r[mo::OutputTime] = 0;
        seeded << r;
    }
    d.emu->setParamRecords(0, mo::kType, QByteArray(), seeded);
    auto *page = d.attach(new MotionPage(&d.shell, MotionPage::WholeMode));
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(page->gridRows(), 255);
    QVERIFY(page->areaRefused());
    QVERIFY(page->videoArea()->isGridless());
    QVERIFY(!page->selectAllButton()->isEnabled());
    // Both methods are called directly, since the button is disabled. They must refuse by
    // themselves, or the write below would send a changed area.
    page->selectAllZone();
    page->clearMaskZone();
    QCOMPARE(page->writeParam(), 0);
    const QByteArray r = d.records(mo::kType).at(0);
    QCOMPARE(r.mid(mo::Area, mo::AreaWidth), seeded.at(0).mid(mo::Area, mo::AreaWidth));
    QCOMPARE(r.mid(mo::SmallCells, mo::SmallCellsWidth), seeded.at(0).mid(mo::SmallCells, mo::SmallCellsWidth));
    page->stopPreview();
    delete page;
}

// Column names and types must match the QFETCH lines of the test. An empty skin leaves the
// application without a style sheet, and the mode travels as an int and is cast back there.
void TestAlarmPagesEmulator::motionEmailAndUploadFollowTheSwitch_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("demo"); // -1: a four-channel recorder
    QTest::addColumn<QString>("skin");
    QTest::newRow("whole page") << int(MotionPage::WholeMode) << -1 << QString();
    QTest::newRow("linkage page") << int(MotionPage::LinkageMode) << -1 << QString();
    QTest::newRow("camera") << int(MotionPage::WholeMode) << 2 << QString();
    QTest::newRow("whole page, smaller skin") << int(MotionPage::WholeMode) << -1
                                              << QStringLiteral(":/qss/res/gray1/Quillmar_gray1.qss");
    QTest::newRow("whole page, larger skin") << int(MotionPage::WholeMode) << -1
                                             << QStringLiteral(":/qss/res/gray/Quillmar_gray.qss");
}

// The e-mail and upload boxes and the sensitivity of a channel whose motion detection is off
// cannot be changed; they open with the switch, close with it again, and follow each channel's
// own switch.
void TestAlarmPagesEmulator::motionEmailAndUploadFollowTheSwitch()
{
    QFETCH(int, mode);
    QFETCH(int, demo);
    QFETCH(QString, skin);
    // The console's skin, so that what is disabled is seen to be.
    struct Sheet
    {
        explicit Sheet(const QString &path)
        {
            // A path starting with ":/" is a Qt resource. If it cannot be opened, no sheet is set,
            // and the check for a non-empty style sheet further down fails the row.
            QFile file(path);
            if (!path.isEmpty() && file.open(QIODevice::ReadOnly))
                qApp->setStyleSheet(QString::fromUtf8(file.readAll()));
        }
        // The style sheet belongs to the whole application. Resetting it in a destructor also
        // covers an early return from a failed check, so the skin does not leak into later tests.
        ~Sheet() { qApp->setStyleSheet(QString()); }
    } sheet(skin);
    Device d;
    QVERIFY(d.start(demo < 0 ? recorder(4, 2, 1) : Emulator::demoSpec(demo)));
    // Asked of the running device because the camera row has its own channel count, and one record
    // is needed per channel.
    const int channels = d.emu->spec(0).channels;
    QList<QByteArray> seeded;
    for (int c = 0; c < channels; ++c) {
        QByteArray r = patterned(mo::kSize, c);
        r[mo::GridRows] = 0;
        r[mo::GridColumns] = 0;
        r[mo::OutputTime] = 1;
        // Channel 1 alone is switched on. Each row therefore starts on channel 0 with detection
        // off, even on a device with a single channel.
        r[mo::Enable] = c == 1 ? 1 : 0;
        seeded << r;
    }
    d.emu->setParamRecords(0, mo::kType, QByteArray(), seeded);
    auto *page = d.attach(new MotionPage(&d.shell, MotionPage::Mode(mode)));
    QCOMPARE(page->readParam(), 0);
    QGroupBox *section = page->enableGroup();
    // True as soon as one of the three controls can be changed. So !open() proves that all three
    // are closed, while the open state needs the separate checks further down.
    auto open = [page] {
        return page->emailBox()->isEnabled() || page->uploadBox()->isEnabled() || page->daySensitivity()->isEnabled();
    };
    QVERIFY(!section->isChecked());
    QVERIFY(!open());
    if (!skin.isEmpty())
        QVERIFY(!qApp->styleSheet().isEmpty());
    // Ticked both times: only whether it can be changed tells the two pictures apart.
    page->emailBox()->setChecked(true);
    page->uploadBox()->setChecked(true);
    // Pictures of the ticked but disabled boxes, compared below with the enabled ones. The two
    // must differ under each skin, or an operator could not see that a box is locked.
    const QImage closedEmail = page->emailBox()->grab().toImage();
    const QImage closedUpload = page->uploadBox()->grab().toImage();
    QVERIFY(!page->outputTimeList()->isEnabled());
    QVERIFY(!page->outputList()->isEnabled());
    // The operator switches detection on, then off again.
    section->setChecked(true);
    // setChecked does not emit clicked, which Qt sends for a user's action, so the test emits it
    // by hand to stand in for the operator.
    emit section->clicked(true);
    QVERIFY(page->emailBox()->isEnabled() && page->uploadBox()->isEnabled());
    QVERIFY(page->daySensitivity()->isEnabled());
    QVERIFY(page->emailBox()->grab().toImage() != closedEmail);
    QVERIFY(page->uploadBox()->grab().toImage() != closedUpload);
    section->setChecked(false);
    emit section->clicked(false);
    QVERIFY(!open());
    // Channel 1 is on, channel 2 off.
    if (channels < 3) {
        // A device with fewer than three channels has no channel 2 to switch to, so the row ends
        // here and deletes its page first.
        delete page;
        return;
    }
    // Changing the channel must set the boxes from that channel's own switch, without any click.
    page->channelList()->setCurrentIndex(1);
    QVERIFY(section->isChecked());
    QVERIFY(page->emailBox()->isEnabled() && page->uploadBox()->isEnabled());
    page->channelList()->setCurrentIndex(2);
    QVERIFY(!section->isChecked());
    QVERIFY(!open());
    // A default load brings each channel's factory switch with its boxes.
    QCOMPARE(page->loadDefaultParam(), 0);
    // The factory value of the switch is not assumed. What is checked is that the boxes agree with
    // it, whichever way it is set.
    QCOMPARE(open(), section->isChecked());
    delete page;
}

// Follows a single click from the picture to the device: the cell flips, the page is marked as
// modified, and the written record differs from the one before.
void TestAlarmPagesEmulator::motionClickIsAnEdit()
{
    Device d;
    QVERIFY(d.start(recorder(4, 2, 1)));
    auto *page = d.attach(new MotionPage(&d.shell, MotionPage::WholeMode));
    QCOMPARE(page->readParam(), 0);
    drainPostedEvents();
    QVERIFY(!pageModified[MotionPage::kPageIndex]);
    page->enableGroup()->setChecked(true);
    page->setAllEnable(true);
    // Nothing has been written yet, so this is the device's record from before the edit.
    const QByteArray before = d.records(mo::kType).at(0);
    RubberWidget *video = page->videoArea();
    // The check below takes a negative result to mean that the point is on no cell, in which case
    // the click would prove nothing.
    const int cell = video->cellAt(30, 30);
    QVERIFY(cell >= 0);
    const bool wasSelected = video->cellSelected(cell);
    // One click, no drag: the cell flips and Save comes on.
    QTest::mouseClick(video, Qt::LeftButton, {}, QPoint(30, 30));
    drainPostedEvents();
    QCOMPARE(video->cellSelected(cell), !wasSelected);
    QVERIFY(pageModified[MotionPage::kPageIndex]);
    QCOMPARE(page->writeParam(), 0);
    // A cell may be stored in the area bytes or in the small-cell bytes, so a change in either one
    // is accepted.
    QVERIFY(d.records(mo::kType).at(0).mid(mo::Area, mo::AreaWidth) != before.mid(mo::Area, mo::AreaWidth)
            || d.records(mo::kType).at(0).mid(mo::SmallCells, mo::SmallCellsWidth)
                   != before.mid(mo::SmallCells, mo::SmallCellsWidth));
    page->stopPreview();
    delete page;
}

// The device claims 40 outputs and 9 inputs. The motion and alarm pages stop at 16 outputs and the
// events page at 32, so a too-large count cannot lead to writes past the flag bytes of a record.
void TestAlarmPagesEmulator::oversizedCountsRefused()
{
    Device d;
    QVERIFY(d.start(recorder(4, 9, 40)));
    auto *motion = d.attach(new MotionPage(&d.shell, MotionPage::WholeMode));
    auto *alarm = d.attach(new AlarmPage(&d.shell));
    auto *events = d.attach(new EventsPage(&d.shell));
    QCOMPARE(motion->alarmOutputs(), 16);
    QCOMPARE(alarm->outputCount(), 16);
    QCOMPARE(events->outputCount(), 32);
    // Nine inputs on four channels: only the inputs with a record are listed.
    QCOMPARE(alarm->inputCount(), 4);
    QCOMPARE(alarm->inputList()->count(), 4);
    QCOMPARE(alarm->readParam(), 0);
    // Button 15 is the last one under the limit of 16, so its flag lands in the last byte of the
    // field, right before the record switch.
    alarm->outputStrip()->button(15)->setChecked(true);
    QCOMPARE(alarm->writeParam(), 0);
    const QByteArray r = d.records(al::kType).at(0);
    QCOMPARE(at(r, al::OutputFlags + 15), uint8_t(1));
    QCOMPARE(at(r, al::RecordEnable), uint8_t(0)); // the byte after the flags untouched
    delete motion;
    delete alarm;
    delete events;
}

void TestAlarmPagesEmulator::hundredChannelsListed()
{
    // A device-information record naming 100 channels, without a device: lists stop at 64.
    RemoteDeviceBlock block;
    block.info.setByte(ZKDevInfoRecord::kTotalChannels, 100);
    block.info.setByte(AlarmPage::kAlarmInputsByte, 100);
    // Declared before the pages that are given its address, as is the block above, so both are
    // destroyed after them.
    FakeShell shell;
    MotionPage motion(&shell, MotionPage::WholeMode);
    motion.setDeviceInfo(&block);
    motion.initPage();
    QCOMPARE(motion.channelList()->count(), 64);
    // Box 63 is the last of the 64. isVisibleTo asks whether it would be seen if the page were
    // shown, which this test never does.
    QVERIFY(motion.channelBox(63)->isVisibleTo(&motion));
    AlarmPage alarm(&shell);
    alarm.setDeviceInfo(&block);
    alarm.initPage();
    QCOMPARE(alarm.inputCount(), 64);
    // Nothing was read: nothing is written.
    QCOMPARE(motion.writeParam(), 1);
    QCOMPARE(alarm.writeParam(), 1);
}

// Only four inputs are listed, yet all sixteen records have to be written. Records 4 to 15 must
// come back byte for byte.
void TestAlarmPagesEmulator::alarmInputsWriteEveryChannel()
{
    Device d;
    QVERIFY(d.start(recorder(16, 4, 4)));
    QList<QByteArray> seeded;
    for (int c = 0; c < 16; ++c) {
        QByteArray r = patterned(al::kSize, c);
        for (int k = 0; k < 16; ++k)
            r[al::OutputFlags + k] = 0;
        // The coded fields get fixed values in place of the pattern's, and the output flags are
        // cleared above so that the four bytes compared later come from the buttons alone.
        r[al::OutputTime] = 2;
        r[al::InputMode] = 1;
        r[al::AlertTime] = 1;
        r[al::RecordTime] = 1;
        r[al::ActionC] = 0;
        seeded << r;
    }
    d.emu->setParamRecords(0, al::kType, QByteArray(), seeded);
    auto *page = d.attach(new AlarmPage(&d.shell));
    QCOMPARE(page->inputList()->count(), 4);
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(page->records().size(), 16);
    drainPostedEvents();
    QCOMPARE(d.shell.reports, 0);
    page->outputStrip()->button(0)->setChecked(true);
    page->outputStrip()->button(2)->setChecked(true);
    // Switching inputs keeps the edits of the first.
    page->inputList()->setCurrentIndex(1);
    // Leaving an input stores what is on screen in its record, and coming back loads it again. If
    // either step were lost, button 2 would be unticked here.
    page->inputList()->setCurrentIndex(0);
    QVERIFY(page->outputStrip()->button(2)->isChecked());
    drainPostedEvents();
    QCOMPARE(d.shell.reports, 0);
    QCOMPARE(page->writeParam(), 0);
    const QList<QByteArray> written = d.records(al::kType);
    QCOMPARE(written.size(), 16);
    // Buttons 0 and 2 set bytes 0 and 2 of the flags, which gives 01 00 01 00.
    QCOMPARE(written.at(0).mid(al::OutputFlags, 4), QByteArray::fromHex("01000100"));
    for (int c = 4; c < 16; ++c)
        QCOMPARE(written.at(c), seeded.at(c));
    delete page;
}

// The record time of an input that does not record cannot be changed, as its channels cannot;
// it opens with the record box and follows each input's own box.
void TestAlarmPagesEmulator::alarmRecordTimeFollowsTheRecordBox()
{
    Device d;
    QVERIFY(d.start(recorder(4, 4, 1)));
    QList<QByteArray> seeded = d.records(al::kType);
    // The device's own records are reused here and not built, so their number is checked before
    // entries 0 and 1 are changed.
    QVERIFY(seeded.size() >= 2);
    seeded[0][al::RecordEnable] = 0;
    seeded[1][al::RecordEnable] = 1;
    d.emu->setParamRecords(0, al::kType, QByteArray(), seeded);
    auto *page = d.attach(new AlarmPage(&d.shell));
    QCOMPARE(page->readParam(), 0);
    QVERIFY(!page->recordBox()->isChecked());
    QVERIFY(!page->recordTimeList()->isEnabled());
    QVERIFY(!page->allChannelsBox()->isEnabled());
    page->recordBox()->setChecked(true);
    // As with the motion switch, setChecked alone does not emit clicked, so the operator's click
    // is sent by hand.
    emit page->recordBox()->clicked(true);
    QVERIFY(page->recordTimeList()->isEnabled());
    page->recordBox()->setChecked(false);
    emit page->recordBox()->clicked(false);
    QVERIFY(!page->recordTimeList()->isEnabled());
    page->inputList()->setCurrentIndex(1);
    // Input 1 was seeded with recording on, so its time list opens from the record alone, without
    // a click.
    QVERIFY(page->recordTimeList()->isEnabled());
    page->inputList()->setCurrentIndex(0);
    QVERIFY(!page->recordTimeList()->isEnabled());
    delete page;
}

void TestAlarmPagesEmulator::alarmVariantCodingAndCopy()
{
    // Set before the page is created, so that the page comes up in its variant form; cleanup
    // clears it again.
    AppConfig::instance()->setFlag(9, true);
    Device d;
    QVERIFY(d.start(recorder(4, 4, 1)));
    QList<QByteArray> seeded;
    for (int c = 0; c < 4; ++c) {
        QByteArray r = patterned(al::kSize, c);
        r[al::OutputTime] = 6;
        r[al::InputMode] = 0;
        r[al::AlertTime] = 0;
        r[al::RecordTime] = 0;
        r[al::ActionC] = 0;
        seeded << r;
    }
    d.emu->setParamRecords(0, al::kType, QByteArray(), seeded);
    auto *page = d.attach(new AlarmPage(&d.shell));
    QVERIFY(page->variantForm());
    QCOMPARE(page->readParam(), 0);
    // In the variant coding, code 6 is shown as entry 3, and choosing entry 1 is written as code
    // 4. The events page follows the same step of three: code 5 is entry 2.
    QCOMPARE(page->outputTimeList()->currentIndex(), 3);
    page->outputTimeList()->setCurrentIndex(1);
    // With a single output, this one box stands for both the output switch and the first output
    // flag; both are expected as 1 after the write.
    page->outputBox()->setChecked(true);
    page->OnBnClickedButtonCopy();
    QVERIFY(!page->copyWidget()->channelBoxes[0]->isEnabled());
    tick(page->copyWidget(), 1);
    tick(page->copyWidget(), 2);
    page->copyWidget()->okButton->click();
    drainPostedEvents();
    QVERIFY(pageModified[AlarmPage::kPageIndex]);
    QCOMPARE(page->writeParam(), 0);
    const QList<QByteArray> w = d.records(al::kType);
    QCOMPARE(at(w.at(0), al::OutputTime), uint8_t(4));
    QCOMPARE(at(w.at(0), al::OutputEnable), uint8_t(1));
    QCOMPARE(at(w.at(0), al::OutputFlags), uint8_t(1));
    for (int c : {1, 2}) {
        // Unlike the motion page, this copy keeps only the low four bytes of the target's record
        // channels. The high four come from the source.
        QCOMPARE(w.at(c).mid(al::RecordChannels, 4), seeded.at(c).mid(al::RecordChannels, 4));
        QCOMPARE(w.at(c).mid(al::RecordChannelsHigh, 4), w.at(0).mid(al::RecordChannelsHigh, 4));
        QCOMPARE(at(w.at(c), al::OutputTime), uint8_t(4));
    }
    // Channel 3 was not ticked, so it keeps code 6.
    QCOMPARE(at(w.at(3), al::OutputTime), uint8_t(6));
    delete page;
}

void TestAlarmPagesEmulator::alarmWriteBeforeRead()
{
    Device d;
    QVERIFY(d.start(recorder(4, 2, 0)));
    auto *page = d.attach(new AlarmPage(&d.shell));
    QVERIFY(page->outputBox()->isVisibleTo(page)); // no outputs: the single box still shows
    // Without a read there are no records to send. The page answers 1, and the emulator's write
    // counter shows that nothing went out.
    QCOMPARE(page->writeParam(), 1);
    QCOMPARE(d.emu->paramWrites(0, al::kType), 0);
    delete page;
}

// The list shows the events in reverse: entry 0 is event 2 and entry 2 is event 0. Records keep
// the device's order, so edits made at entry 0 must end up in record 2.
void TestAlarmPagesEmulator::eventsReverseAndOutputs()
{
    Device d;
    QVERIFY(d.start(recorder(4, 2, 4)));
    QList<QByteArray> seeded;
    for (int e = 0; e < 3; ++e) {
        QByteArray r = patterned(ev::kSize, e);
        r[ev::Enable] = char(e == 2);
        // Each event gets its own number as its alert time, so the shown entry tells which record
        // was loaded.
        r[ev::AlertTime] = char(e);
        r[ev::OutputTime] = 0;
        // Event 2 starts with 5 as its output switch. Any non-zero value counts as on, and the
        // page writes it back as 1.
        r[ev::OutputEnable] = char(e == 2 ? 5 : 0);
        for (int k = 0; k < 4; ++k)
            r[ev::OutputFlags + k] = 0;
        seeded << r;
    }
    d.emu->setParamRecords(0, ev::kType, QByteArray(), seeded);
    auto *page = d.attach(new EventsPage(&d.shell));
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(page->eventList()->currentIndex(), 0);
    QCOMPARE(page->shownEvent(), 2);
    QCOMPARE(page->alertTimeList()->currentIndex(), 2);
    QVERIFY(page->eventGroup()->isChecked());
    page->outputStrip()->button(1)->setChecked(true);
    page->outputStrip()->button(3)->setChecked(true);
    // Moving to another event stores the two ticked outputs in event 2 before event 0 is loaded.
    page->eventList()->setCurrentIndex(2);
    QCOMPARE(page->shownEvent(), 0);
    QCOMPARE(page->alertTimeList()->currentIndex(), 0);
    drainPostedEvents();
    QCOMPARE(d.shell.reports, 0);
    QCOMPARE(page->writeParam(), 0);
    const QList<QByteArray> w = d.records(ev::kType);
    QCOMPARE(w.size(), 3);
    // Buttons 1 and 3 set the second and the fourth flag byte: 00 01 00 01.
    QCOMPARE(w.at(2).mid(ev::OutputFlags, 4), QByteArray::fromHex("00010001"));
    QCOMPARE(at(w.at(2), ev::OutputEnable), uint8_t(1));
    for (int e = 0; e < 3; ++e) {
        QCOMPARE(w.at(e).left(4), seeded.at(e).left(4));
        QCOMPARE(w.at(e).mid(ev::OutputFlags + 4), seeded.at(e).mid(ev::OutputFlags + 4));
    }
    delete page;
}

void TestAlarmPagesEmulator::eventsVariantCoding()
{
    AppConfig::instance()->setFlag(9, true);
    Device d;
    QVERIFY(d.start(recorder(4, 2, 1)));
    QList<QByteArray> seeded;
    for (int e = 0; e < 3; ++e) {
        QByteArray r = patterned(ev::kSize, e);
        r[ev::OutputTime] = 5;
        r[ev::AlertTime] = 0;
        r[ev::OutputEnable] = 0;
        seeded << r;
    }
    d.emu->setParamRecords(0, ev::kType, QByteArray(), seeded);
    auto *page = d.attach(new EventsPage(&d.shell));
    QVERIFY(page->variantForm());
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(page->outputTimeList()->currentIndex(), 2);
    page->outputTimeList()->setCurrentIndex(1);
    page->outputChoice()->setCurrentIndex(1);
    QCOMPARE(page->writeParam(), 0);
    // Record 2, because the page opens on the first list entry, which is the last event.
    const QByteArray r = d.records(ev::kType).at(2);
    QCOMPARE(at(r, ev::OutputTime), uint8_t(4));
    QCOMPARE(at(r, ev::OutputEnable), uint8_t(1));
    QCOMPARE(at(r, ev::OutputFlags), uint8_t(1));
    delete page;
}

// An event switched off leaves none of its rows open, whatever its output shows; on, the output
// time follows the output.
void TestAlarmPagesEmulator::eventRowsFollowTheirSwitches()
{
    Device d;
    QVERIFY(d.start(recorder(4, 2, 1)));
    QList<QByteArray> seeded;
    for (int e = 0; e < 3; ++e) {
        QByteArray r = patterned(ev::kSize, e);
        r[ev::Enable] = 0;
        r[ev::AlertTime] = 0;
        r[ev::OutputTime] = 0;
        // The output is on while the event itself is off, the one combination in which the
        // output's own setting could wrongly open the time list.
        r[ev::OutputEnable] = 1;
        seeded << r;
    }
    d.emu->setParamRecords(0, ev::kType, QByteArray(), seeded);
    auto *page = d.attach(new EventsPage(&d.shell));
    QCOMPARE(page->readParam(), 0);
    QVERIFY(!page->eventGroup()->isChecked());
    QCOMPARE(page->outputChoice()->currentIndex(), 1);
    QVERIFY(!page->outputTimeList()->isEnabled());
    // Going to entry 0 and back makes the output choice really change. While the event is off,
    // that must not open the time list.
    page->outputChoice()->setCurrentIndex(0);
    page->outputChoice()->setCurrentIndex(1);
    QVERIFY(!page->outputTimeList()->isEnabled());
    // The operator ticks the group's box.
    page->eventGroup()->setChecked(true);
    emit page->eventGroup()->clicked(true);
    QVERIFY(page->outputTimeList()->isEnabled());
    page->outputChoice()->setCurrentIndex(0);
    QVERIFY(!page->outputTimeList()->isEnabled());
    delete page;
}

// The camera form has a single alarm record of its own type. The page is attached with the SD-card
// page off, which hides the record box, but its value is still read and kept.
void TestAlarmPagesEmulator::cameraAlarmRecord()
{
    Device d;
    QVERIFY(d.start(Emulator::demoSpec(2)));
    QByteArray seeded = patterned(al::kSize, 9);
    seeded[al::InputMode] = 1;
    seeded[al::CameraChoice] = 1;
    seeded[al::OutputTime] = 2;
    seeded[al::CameraRecordTime] = 3;
    seeded[al::CameraRecordEnable] = 1;
    d.emu->setParamRecords(0, al::kCameraType, QByteArray(), {seeded});
    auto *page = d.attach(new NewIPCAlarmPage(&d.shell), 0);
    QVERIFY(page->recordBox()->isHidden());
    // Factory values are loaded first, so the checks after readParam also show that the device's
    // values replace them.
    QCOMPARE(page->loadDefaultParam(), 0);
    QCOMPARE(page->readParam(), 0);
    QVERIFY(page->recordBox()->isChecked());
    QVERIFY(page->recordTimeLabel()->isVisibleTo(page));
    QCOMPARE(page->recordTimeList()->currentIndex(), 3);
    page->modeList()->setCurrentIndex(2);
    page->actionBBox()->setChecked(true);
    QCOMPARE(page->writeParam(), 0);
    const QList<QByteArray> w = d.records(al::kCameraType);
    QCOMPARE(w.size(), 1);
    // The whole record is compared: the mode, action B and the output switch may differ from the
    // seed, and no other byte. The switch is brought to 0 or 1, whatever non-zero value was
    // seeded.
    QByteArray expected = seeded;
    expected[al::InputMode] = 2;
    expected[al::CameraActionB] = 1;
    expected[al::OutputEnable] = char(seeded.at(al::OutputEnable) != 0);
    QCOMPARE(w.at(0), expected);
    delete page;
}

// Draws a rectangle and changes an input's mode, stops the device, then starts it again with the
// same folder and port. Fresh pages must read back the same rectangle and mode.
void TestAlarmPagesEmulator::rectangleOverPictureAndInputKeptAcrossRestart()
{
    QTemporaryDir state;
    QVERIFY(state.isValid());
    uint16_t port = 0; // the first start's, which the restarted device takes back
    const orvadex::emu::DeviceSpec spec = hybridRecorder(200, 200);
    // Lives outside the inner block because it is compared after the first device and its pages
    // are gone.
    MotionArea::Rect drawn;
    {
        Device d;
        QVERIFY(d.start(spec, state.path(), port));
        port = d.emu->port(0);
        auto *motion = d.attach(new MotionPage(&d.shell, MotionPage::WholeMode));
        auto *alarm = d.attach(new AlarmPage(&d.shell));
        QCOMPARE(motion->readParam(), 0);
        // The 200 by 200 size is what selects rectangles here, in place of a grid of cells.
        QVERIFY(motion->area().rectangleMode());
        QTRY_VERIFY_WITH_TIMEOUT(!motion->preview().surface()->picture().isNull(), kEventWaitMs);
        // The overlay runs with the pictures.
        const int before = motion->area().drawCount();
        QTRY_VERIFY_WITH_TIMEOUT(motion->area().drawCount() > before + 3, kEventWaitMs);
        motion->enableGroup()->setChecked(true);
        motion->setAllEnable(true);
        QWidget *video = motion->videoArea();
        // The drag goes from (40, 30) to (200, 150), so the rectangle is 160 wide and 120 high.
        // The expected value is converted with a picture size of 375 by 300; if the layout changes
        // that size, this comparison fails.
        QTest::mousePress(video, Qt::LeftButton, {}, QPoint(40, 30));
        QTest::mouseMove(video, QPoint(120, 90));
        QTest::mouseMove(video, QPoint(200, 150));
        QTest::mouseRelease(video, Qt::LeftButton, {}, QPoint(200, 150));
        // Bit 0 alone is set: the first slot is in use and the others are empty.
        QCOMPARE(motion->area().mask(), uint8_t(1));
        drawn = motion->area().rect(0);
        QCOMPARE(drawn, MotionArea::toDevice(QRect(40, 30, 160, 120), QSize(375, 300)));
        drainPostedEvents();
        QVERIFY(pageModified[MotionPage::kPageIndex]);
        QCOMPARE(motion->writeParam(), 0);
        motion->stopPreview();
        // Counted after the stop. If the overlay were still being drawn, the count would rise
        // during the wait below.
        const int stopped = motion->area().drawCount();
        QTest::qWait(600);
        QCOMPARE(motion->area().drawCount(), stopped);

        QCOMPARE(alarm->readParam(), 0);
        alarm->modeList()->setCurrentIndex(1);
        QCOMPARE(alarm->writeParam(), 0);
        delete motion;
        delete alarm;
        // Stopped before the second start, which needs the same port and reads the state left in
        // the folder.
        d.emu->stop();
    }
    Device again;
    QVERIFY(again.start(spec, state.path(), port));
    auto *motion = again.attach(new MotionPage(&again.shell, MotionPage::WholeMode));
    auto *alarm = again.attach(new AlarmPage(&again.shell));
    QCOMPARE(motion->readParam(), 0);
    QCOMPARE(motion->area().mask(), uint8_t(1));
    QCOMPARE(motion->area().rect(0), drawn);
    QCOMPARE(alarm->readParam(), 0);
    QCOMPARE(alarm->modeList()->currentIndex(), 1);
    motion->stopPreview();
    delete motion;
    delete alarm;
}

void TestAlarmPagesEmulator::kindThreeChannelWithoutMotionRefused()
{
    orvadex::emu::DeviceSpec spec = Emulator::demoSpec(1);
    spec.channels = 4;
    spec.analogChannels = 0;
    Device d;
    QVERIFY(d.start(spec));
    // Channel 1 detects motion and previews it, channel 2 is online without motion detection,
    // channel 3 detects motion but cannot be previewed, channel 4 is offline.
    QVector<ZKChannelStatus> states(4);
    // One entry per channel, in the order described above. The comment there counts channels from
    // 1, the list and this array from 0.
    const uint32_t abilities[] = {MotionPage::kMotionAbility | MotionPage::kMotionPreviewAbility, 0,
                                  MotionPage::kMotionAbility, MotionPage::kMotionAbility};
    for (int i = 0; i < 4; ++i) {
        states[i].setState(i == 3 ? 0 : ZKChannelStatus::kOnline);
        states[i].setWord(ZKChannelStatus::kAbilityOffset, abilities[i]);
    }
    // Set up by hand and not through attach, because the device kind and the channel states must
    // be in place before initPage builds the channel list.
    auto *page = new MotionPage(&d.shell, MotionPage::WholeMode);
    d.login.bind(page);
    page->deviceKind = 3;
    // The page is given a pointer to this local vector, so it is deleted before the function ends.
    page->channelStates = &states;
    page->initPage();
    page->show();
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(page->channelList()->count(), 3); // the offline channel is not listed
    QCOMPARE(page->channelList()->currentIndex(), 0);
    const QList<QByteArray> before = page->records();
    // Entry 1 is online but has no motion detection. The page goes back to the entry it had, and
    // its records stay as they were.
    page->channelList()->setCurrentIndex(1);
    QCOMPARE(page->channelList()->currentIndex(), 0);
    QCOMPARE(page->currentListIndex(), 0);
    QCOMPARE(page->records(), before);
    // A channel without a preview is edited without its picture.
    page->channelList()->setCurrentIndex(2);
    QCOMPARE(page->currentListIndex(), 2);
    QVERIFY(!page->videoArea()->isVisibleTo(page));
    page->channelList()->setCurrentIndex(0);
    QVERIFY(page->videoArea()->isVisibleTo(page));
    page->stopPreview();
    delete page;
}

// Each row changes one field of an otherwise accepted record. The offset is in bytes from the
// start of the record, and the last column says whether the device takes the write.
void TestAlarmPagesEmulator::deviceChecksWrites_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("taken");
    const int rect = mo::Rects;
    QTest::newRow("rectangle inside") << mo::kType << rect + 4 << 704 << true;
    // The starting rectangle is 704 wide at x = 0. Moving x to 1 puts its right edge at 705, one
    // past the limit, while the row above writes the width it already has.
    QTest::newRow("rectangle past the right edge") << mo::kType << rect << 1 << false;
    QTest::newRow("rectangle above the top") << mo::kType << rect + 2 << -1 << false;
    // The device was started with 200 rows, so 201 is a change of grid size and not a setting.
    QTest::newRow("grid size changed") << mo::kType << mo::GridRows << 201 << false;
    QTest::newRow("motion output time unlisted") << mo::kType << mo::OutputTime << 7 << false;
    QTest::newRow("motion output time listed") << mo::kType << mo::OutputTime << 6 << true;
    QTest::newRow("alarm output time unlisted") << al::kType << al::OutputTime << 9 << false;
    QTest::newRow("event size word changed") << ev::kType << 0 << 100 << false;
    QTest::newRow("event output time listed") << ev::kType << ev::OutputTime << 5 << true;
}

// Sends records through ChannelParams without a page, so a refusal here comes from the emulated
// device and not from a page's own checks.
void TestAlarmPagesEmulator::deviceChecksWrites()
{
    QFETCH(int, type);
    QFETCH(int, offset);
    QFETCH(int, value);
    QFETCH(bool, taken);
    Device d;
    QVERIFY(d.start(hybridRecorder(200, 200)));
    const int size = type == mo::kType ? mo::kSize : type == al::kType ? al::kSize : ev::kSize;
    const int count = type == ev::kType ? ev::kCount : 4;
    QList<QByteArray> records;
    QCOMPARE(ChannelParams::queryList(d.login.block.handle, type, size, count, false, &records), 0);
    QCOMPARE(records.size(), count);
    // A reference into the list, so the edits below go straight into what is sent. Nothing may be
    // added to the list while it is in use.
    QByteArray &r = records[0];
    if (type == mo::kType) {
        // One full-width rectangle in slot 0, then the change under test.
        r[mo::RectPresent] = 1;
        // Left, top, width and height as 16-bit numbers, eight bytes in all. This fills the
        // picture exactly, so a shift by one is already outside.
        const int16_t whole[4] = {0, 0, 704, 576};
        std::memcpy(r.data() + mo::Rects, whole, sizeof whole);
    }
    // The field's width follows from its place: the size word takes four bytes, rectangle values
    // two and the rest one. The record type is checked too, because the same offset in an alarm or
    // event record is a different field.
    if (offset == 0)
        orvadex::rec::setU32At(reinterpret_cast<uint8_t *>(r.data()), 0, uint32_t(value));
    else if (offset >= mo::Rects && offset < mo::Rects + 32 && type == mo::kType) {
        const int16_t v = int16_t(value);
        std::memcpy(r.data() + offset, &v, 2);
    } else
        r[offset] = char(value);
    // Taken from the device just before the write. A refused write must leave all its records as
    // they were, not just the changed one.
    const QList<QByteArray> before = d.records(type);
    QCOMPARE(ChannelParams::send(d.login.block.handle, type, ChannelParams::Records{QByteArray(), records}) == 0, taken);
    if (!taken)
        QCOMPARE(d.records(type), before);
}

// The test class is declared in this source file and uses Q_OBJECT, so its generated moc code has
// to be included at the end.
QTEST_MAIN(TestAlarmPagesEmulator)
#include "tst_alarmpages_emulator.moc"
