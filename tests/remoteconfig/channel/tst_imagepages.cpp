// The image settings page and the live display page of newer recorders against an emulated
// device: the three record forms, choices that save at once (once per real change, never on a
// load or a channel switch), rotation values, a device announcing more channels than the page
// holds, the channel lists, label positions, name forms, the date and time byte and copy.
#include "channelpagefixture.h"
#include "../emulatedpagetest.h"

#include "imageparams.h"

#include "remoteconfig/channel/imagecontrol.h"
#include "remoteconfig/channel/newnvrlivepage.h"
#include "remoteconfig/channel/newnvrlivevideowidget.h"
#include "remoteconfig/changetracking.h"
#include "remoteconfig/copywidget.h"
#include "remoteconfig/rubberwidget.h"

#include "common/uitexttable.h"
#include "device/sdk/qzkadapter.h"
#include "protocol/imageparams.h"

#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>

#include <cstring>

using orvadex::emu::image::ImageForm;
using orvadex::emu::image::imageFormSpec;

namespace ImageParam = orvadex::rec::ImageParam;
namespace ImageBasicParam = orvadex::rec::ImageBasicParam;
namespace NvrLiveParam = orvadex::rec::NvrLiveParam;

namespace {
// Ability bits of a camera that can be listed and chosen on the image page. With 0x2 alone a
// channel is listed but refused, as channelListOffersConnectedCamerasWithSettings shows.
constexpr uint32_t kCameraBits = 0x2 | 0x08 | 0x800;

// Channel states as a recorder reports them: bits per channel, 0xFFFFFFFF (and channels past the
// list) not connected.
QVector<ZKChannelStatus> channelStates(int count, const QList<uint32_t> &bits)
{
    QVector<ZKChannelStatus> states(count);
    for (int i = 0; i < count; ++i) {
        // Channels past the end of the list get the same marker as those given as not connected,
        // so a short list describes a partly filled recorder.
        const uint32_t b = i < bits.size() ? bits.at(i) : 0xFFFFFFFFu;
        states[i].setState(b == 0xFFFFFFFFu ? 0 : ZKChannelStatus::kOnline);
        // The marker is replaced by 0 in the ability word. Passed on as it is, it would read as a
        // channel with every ability bit set.
        states[i].setWord(ZKChannelStatus::kAbilityOffset, b == 0xFFFFFFFFu ? 0 : b);
    }
    return states;
}

QVector<ZKChannelStatus> allCameras(int count)
{
    return channelStates(count, QList<uint32_t>(count, kCameraBits));
}

// Reads through memcpy because a field may lie at an address not aligned for 16 bits. The bytes
// are taken in the host's order, and setU16 writes them the same way.
uint16_t u16(const QByteArray &r, int offset)
{
    uint16_t v = 0;
    std::memcpy(&v, r.constData() + offset, 2);
    return v;
}

void setU16(QByteArray &r, int offset, int value)
{
    const uint16_t v = uint16_t(value);
    std::memcpy(r.data() + offset, &v, 2);
}

// The cast through uint8_t keeps bytes from 0x80 up positive; a plain signed char would make 0xA5
// negative in a comparison.
uint8_t byteOf(const QByteArray &r, int offset)
{
    return uint8_t(r.at(offset));
}

// Delivers the event before returning, so the widget has already reacted when the next one is
// built. On a release the held buttons are empty, because Qt reports the state after the event.
void mouse(QWidget *w, QEvent::Type type, QPoint at)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton, held, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &event);
}

// The operator drags a label by an offset, grabbing it at (5, 5): each event's position is
// inside the label as it stands when the event comes.
void dragBy(QWidget *label, QPoint by)
{
    const QPoint grip(5, 5);
    // The label moves under the pointer, so each move is given relative to its new place. For (30,
    // 20) both moves are (15, 10); taking the second as the remainder keeps the sum exact when
    // halving rounds.
    const QPoint first = by / 2;
    mouse(label, QEvent::MouseButtonPress, grip);
    mouse(label, QEvent::MouseMove, grip + first);
    mouse(label, QEvent::MouseMove, grip + (by - first));
    mouse(label, QEvent::MouseButtonRelease, grip);
}

// The emulator's factory records of a type, each changed by the function.
QList<QByteArray> factoryRecords(EmulatedRecorder &emu, int type, const std::function<void(int, QByteArray &)> &edit)
{
    // This is a copy of what the device holds, so the edits reach the emulator only through
    // setParamRecords. The recorder must be started first, as stored() reads from the running
    // emulator.
    QList<QByteArray> items = emu.stored(type).items;
    for (int i = 0; i < items.size(); ++i)
        edit(i, items[i]);
    return items;
}

// A time label's text in the pattern, within a few seconds of now.
bool showsNow(const QString &text, const QString &pattern)
{
    // The C locale parses AM and PM the same way on any machine, whatever the system language is.
    const QDateTime shown = QLocale::c().toDateTime(text, pattern);
    // A label still at 1970, or one whose text does not match the pattern, fails here. The five
    // seconds allow for a slow run.
    return shown.isValid() && qAbs(shown.secsTo(QDateTime::currentDateTime())) <= 5;
}
} // namespace

// Tests that bind a page start their own recorder, so stored records and write counts begin fresh.
// The recorder is declared before the page, which makes the page go first, while its device still
// exists.
class TestImagePages : public EmulatedPageTestCase
{
    Q_OBJECT
private slots:
    void recordFormByDevice_data();
    void recordFormByDevice();
    void immediateChoicesSaveOncePerChange();
    void rotationOfCameras_data();
    void rotationOfCameras();
    void defaultLoadListsChannelsInEveryForm_data();
    void defaultLoadListsChannelsInEveryForm();
    void hundredChannelsFillAtMostSixtyFour();
    void channelListOffersConnectedCamerasWithSettings();
    void hybridRecorderNamesItsIpChannels();

    void labelPositions_data();
    void labelPositions();
    void pressWithoutMoveStillModifies();
    void nameForms_data();
    void nameForms();
    void nameCutOnCharacterBoundary_data();
    void nameCutOnCharacterBoundary();
    void dateTimeByteAndTimeLabel();
    void timeLabelFormats_data();
    void timeLabelFormats();
    void valuesWithoutAChoiceKeepTheirByte();
    void copyNeverCopiesNameOrTransparency();
    void hybridAndModelTwoSwitches();
};

// --- image settings -------------------------------------------------------------------------

void TestImagePages::recordFormByDevice_data()
{
    // The records column counts the per-channel items of the written type. It is 0 for type 583,
    // which keeps its single record in the header.
    QTest::addColumn<int>("form");
    QTest::addColumn<int>("writtenType");
    QTest::addColumn<int>("records");
    QTest::newRow("IP recorder: 587 per channel") << int(ImageForm::PerChannel) << 587 << 8;
    QTest::newRow("camera: one 587 record") << int(ImageForm::DeviceWideNewer) << 587 << 1;
    QTest::newRow("older camera: one 583 record") << int(ImageForm::DeviceWideOlder) << 583 << 0;
}

// Runs the same load, edit and save in each form and checks which record type is written and where
// the value lands.
void TestImagePages::recordFormByDevice()
{
    QFETCH(int, form);
    QFETCH(int, writtenType);
    QFETCH(int, records);
    EmulatedRecorder emu(imageFormSpec(ImageForm(form)));
    QVERIFY(emu.start());
    BoundPage<ImageControl> b;
    const bool perChannel = ImageForm(form) == ImageForm::PerChannel;
    // Only the per-channel form is given channel states here; the device-wide forms are bound
    // without any.
    QVERIFY(b.bind(emu.port(), perChannel ? allCameras(8) : QVector<ZKChannelStatus>{}));
    QCOMPARE(int(b.page->form()), form);
    QCOMPARE(b.page->readParam(), 0);
    // One of the two stores is filled and the other stays empty, depending on the form.
    QCOMPARE(b.page->channelRecords().size(), perChannel ? 8 : 0);
    QCOMPARE(b.page->deviceRecord().size(), perChannel ? 0 : ImageParam::kSize);
    // Shown: the emulator's factory shutter (1/60) and sharpness (medium).
    QCOMPARE(b.page->shutter()->currentText(), QStringLiteral("1/60"));
    // The shutter field holds the entry's index, so entry 10 is expected as the number 10 in the
    // stored record.
    b.page->shutter()->setCurrentIndex(10);
    QCOMPARE(b.page->writeParam(), 0);
    QCOMPARE(emu.writes(writtenType), 1);
    // The other image type must stay unwritten; a page that saved both forms would still pass the
    // check above.
    QCOMPARE(emu.writes(writtenType == 587 ? 583 : 587), 0);
    const orvadex::emu::ParamRecords stored = emu.stored(writtenType);
    QCOMPARE(stored.items.size(), records);
    // With no items the record is the header, as for type 583.
    const QByteArray written = records ? stored.items.at(0) : stored.header;
    QCOMPARE(ChannelParams::intAt(written, ImageParam::Shutter), 10);
    // The bytes the page does not edit went back as they came (the emulator refuses otherwise).
    QCOMPARE(byteOf(written, 36), uint8_t(0x5A));
    // A load can start a preview, so it is stopped before the page and the emulator go away.
    b.page->stopPreview();
}

// Counts immediateSave through a series of choices. It rises once per real change, and loads,
// repeated picks and channel switches must leave it alone.
void TestImagePages::immediateChoicesSaveOncePerChange()
{
    EmulatedRecorder emu(imageFormSpec(ImageForm::PerChannel));
    QVERIFY(emu.start());
    // Channel 1 holds other modes than channel 0: showing it must not count as a change.
    emu.emu->setParamRecords(0, ImageParam::kType, QByteArray(),
                             factoryRecords(emu, ImageParam::kType, [](int i, QByteArray &r) {
                                 // Each of these modes differs from channel 0, so taking the
                                 // switch to channel 1 for operator input would raise the count.
                                 if (i == 1) {
                                     r[ImageParam::WhiteBalance] = 2;
                                     r[ImageParam::Noise3D] = 2;
                                     r[ImageParam::Wdr] = 1;
                                     r[ImageParam::DefogMode] = 2;
                                     r[ImageParam::AngleTrad] = 3;
                                 }
                             }));
    BoundPage<ImageControl> b;
    QVERIFY(b.bind(emu.port(), allCameras(8)));
    // The spy is in place before the first load, so a save caused by filling the widgets would be
    // seen.
    QSignalSpy saves(b.page, &ImageControl::immediateSave);
    QCOMPARE(b.page->readParam(), 0);
    QCOMPARE(saves.count(), 0);
    QVERIFY(!b.page->gainRows().first()->isVisibleTo(b.page));

    // Entry 1 is the mode that shows the gain rows. They were hidden after the load and must
    // appear at once, without a save or reload.
    choose(b.page->whiteBalance(), 1);
    for (QWidget *row : b.page->gainRows())
        QVERIFY(row->isVisibleTo(b.page));
    QCOMPARE(saves.count(), 1);
    // The list emits activated again for the entry it already shows. The page has to compare with
    // the previous choice, so the count stays at 1.
    choose(b.page->whiteBalance(), 1);
    QCOMPARE(saves.count(), 1);
    // Going back to entry 0 is a real change, so it counts and hides the gain rows again.
    choose(b.page->whiteBalance(), 0);
    QVERIFY(!b.page->gainRows().last()->isVisibleTo(b.page));
    QCOMPARE(saves.count(), 2);
    choose(b.page->noise3D(), 2);
    QVERIFY(b.page->noiseLevelRow()->isVisibleTo(b.page));
    QCOMPARE(saves.count(), 3);
    // The two flips act on a click and count one save each, which brings the total to 5.
    QTest::mouseClick(b.page->lensFlip(), Qt::LeftButton);
    QCOMPARE(saves.count(), 4);
    QTest::mouseClick(b.page->angleFlip(), Qt::LeftButton);
    QCOMPARE(saves.count(), 5);

    // Switching to channel 1 shows its modes and rows, and saves nothing.
    b.page->channelList()->setCurrentIndex(1);
    QCOMPARE(b.page->whiteBalance()->currentIndex(), 2);
    QVERIFY(b.page->wdrLevelRow()->isVisibleTo(b.page));
    QVERIFY(b.page->defogStrengthRow()->isVisibleTo(b.page));
    QCOMPARE(b.page->rotation()->currentIndex(), 3);
    QCOMPARE(saves.count(), 5);
    // The edits of channel 0 were kept when the page moved on.
    QCOMPARE(byteOf(b.page->channelRecords().at(0), ImageParam::Noise3D), uint8_t(2));
    // The click on the lens flip reached channel 0's record as 1, next to the noise mode picked
    // before it.
    QCOMPARE(byteOf(b.page->channelRecords().at(0), ImageParam::LensFlip), uint8_t(1));
    // A rotation picked on the per-channel form is its entry index.
    choose(b.page->rotation(), 2);
    // Channel 1 held rotation 3, so picking entry 2 is a change and the count goes from 5 to 6.
    QCOMPARE(saves.count(), 6);
    QCOMPARE(b.page->writeParam(), 0);
    QCOMPARE(byteOf(emu.stored(ImageParam::kType).items.at(1), ImageParam::AngleTrad), uint8_t(2));
    // Loading again saves nothing either.
    QCOMPARE(b.page->readParam(), 0);
    // A default load replaces the shown values with factory ones, which differ from those just
    // saved, and still must not raise the count.
    QCOMPARE(b.page->loadDefaultParam(), 0);
    QCOMPARE(saves.count(), 6);
    b.page->stopPreview();
}

// On a camera the byte combines two controls: the box adds 1 and the 180 entry adds 2, so 3 is the
// box with 180.
void TestImagePages::rotationOfCameras_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<bool>("box");
    QTest::addColumn<QString>("angle");
    QTest::newRow("0") << 0 << false << QStringLiteral("0");
    QTest::newRow("1: box and 0") << 1 << true << QStringLiteral("0");
    QTest::newRow("2: 180") << 2 << false << QStringLiteral("180");
    QTest::newRow("3: box and 180") << 3 << true << QStringLiteral("180");
}

// Loads each stored value, saves it untouched, then sets both controls and saves again.
void TestImagePages::rotationOfCameras()
{
    QFETCH(int, stored);
    QFETCH(bool, box);
    QFETCH(QString, angle);
    EmulatedRecorder emu(imageFormSpec(ImageForm::DeviceWideNewer));
    QVERIFY(emu.start());
    // The value is put on the device before the page logs in, so the first load already shows it.
    emu.emu->setParamRecords(0, ImageParam::kType, QByteArray(),
                             factoryRecords(emu, ImageParam::kType,
                                            [&](int, QByteArray &r) { r[ImageParam::AngleTrad] = char(stored); }));
    BoundPage<ImageControl> b;
    QVERIFY(b.bind(emu.port()));
    QSignalSpy saves(b.page, &ImageControl::immediateSave);
    QCOMPARE(b.page->readParam(), 0);
    QVERIFY(b.page->rotationRow()->isVisibleTo(b.page));
    QVERIFY(b.page->box2157()->isVisibleTo(b.page));
    // The camera form offers two angles, 0 and 180, unlike the per-channel form, whose entry index
    // goes into the byte directly.
    QCOMPARE(b.page->rotation()->count(), 2);
    QCOMPARE(b.page->box2157()->isChecked(), box);
    QCOMPARE(b.page->rotation()->currentText(), angle);
    QCOMPARE(saves.count(), 0);
    // Saved as shown, it comes back as it was.
    QCOMPARE(b.page->writeParam(), 0);
    // An untouched save has to rebuild the byte from box and angle without loss, for example 3
    // from box on and entry 1.
    QCOMPARE(int(byteOf(emu.stored(ImageParam::kType).items.at(0), ImageParam::AngleTrad)), stored);
    // Box on and "180" is 3, whatever was stored.
    b.page->box2157()->setChecked(true);
    choose(b.page->rotation(), 1);
    // Entry 1 is already shown when the angle was 180, so picking it is no change. Setting the box
    // by code adds no save either: with stored value 2 the box does change, and the count stays 0.
    QCOMPARE(saves.count(), angle == QStringLiteral("180") ? 0 : 1);
    QCOMPARE(b.page->writeParam(), 0);
    QCOMPARE(int(byteOf(emu.stored(ImageParam::kType).items.at(0), ImageParam::AngleTrad)), 3);
    b.page->stopPreview();
}

void TestImagePages::defaultLoadListsChannelsInEveryForm_data()
{
    QTest::addColumn<int>("form");
    QTest::addColumn<int>("writtenType");
    QTest::newRow("camera: one 587 record") << int(ImageForm::DeviceWideNewer) << 587;
    QTest::newRow("older camera: one 583 record") << int(ImageForm::DeviceWideOlder) << 583;
}

// A default load rebuilds the channel list from the connected channels in the device-wide forms
// too: the channel can be chosen afterwards, its factory values show and the next save sends them
// in the form the device keeps.
void TestImagePages::defaultLoadListsChannelsInEveryForm()
{
    QFETCH(int, form);
    QFETCH(int, writtenType);
    EmulatedRecorder emu(imageFormSpec(ImageForm(form)));
    QVERIFY(emu.start());
    // The channel count comes from the device form itself, so the list is checked against what
    // this device announces.
    const int channels = emu.emu->spec(0).channels;
    QVERIFY(channels >= 1);
    // The device's own values differ from its factory ones.
    if (writtenType == 587) {
        emu.emu->setParamRecords(0, ImageParam::kType, QByteArray(),
                                 factoryRecords(emu, ImageParam::kType,
                                                [](int, QByteArray &r) { ChannelParams::setInt(r, ImageParam::Shutter, 10); }));
    } else {
        orvadex::emu::ParamRecords basic = emu.stored(ImageBasicParam::kType);
        // The 583 values sit in the header, and its size is checked before the shutter is written
        // into it at a fixed offset.
        QVERIFY(basic.header.size() == ImageParam::kSize);
        ChannelParams::setInt(basic.header, ImageParam::Shutter, 10);
        emu.emu->setParamRecords(0, ImageBasicParam::kType, basic.header, basic.items);
    }
    BoundPage<ImageControl> b;
    // Channel states are given although the form is device-wide: the default load needs connected
    // channels to build its list from.
    QVERIFY(b.bind(emu.port(), allCameras(channels)));
    QCOMPARE(int(b.page->form()), form);
    QCOMPARE(b.page->readParam(), 0);
    QCOMPARE(b.page->shutter()->currentIndex(), 10);
    // Read, the device-wide record offers no channel to move to.
    QCOMPARE(b.page->copyTargetMask, uint64_t(0));
    // Row visibility and the number of angles are noted before the default load, since rebuilding
    // the list must not switch the page to another form's layout.
    const bool rotationShown = b.page->rotationRow()->isVisibleTo(b.page);
    const bool boxShown = b.page->box2157()->isVisibleTo(b.page);
    const int rotationEntries = b.page->rotation()->count();

    QCOMPARE(b.page->loadDefaultParam(), 0);
    QComboBox *list = b.page->channelList();
    QCOMPARE(list->count(), channels);
    QCOMPARE(list->currentIndex(), 0);
    // Named as on every page: a camera's channel is an IP channel.
    const QString ip = b.page->isIpChannel(0) ? uiText(ParamDlg::kIpText) + QLatin1Char(' ') : QString();
    QCOMPARE(list->itemText(0), ip + uiText(ParamDlg::kChannelText) + QStringLiteral("1"));
    QCOMPARE(list->itemData(0).toInt(), 0);
    // The mask was 0 after the plain load. Bit 0 now marks the first channel as one that can be
    // chosen.
    QVERIFY(b.page->copyTargetMask & 1u);
    QCOMPARE(b.page->shutter()->currentText(), QStringLiteral("1/60"));
    // The rows stay as the page was built for the device.
    QCOMPARE(b.page->rotationRow()->isVisibleTo(b.page), rotationShown);
    QCOMPARE(b.page->box2157()->isVisibleTo(b.page), boxShown);
    QCOMPARE(b.page->rotation()->count(), rotationEntries);
    QCOMPARE(b.page->writeParam(), 0);
    const orvadex::emu::ParamRecords stored = emu.stored(writtenType);
    // value(0) gives an empty array when nothing was stored, so a missing record fails the size
    // check below instead of stopping the run.
    const QByteArray written = writtenType == 587 ? stored.items.value(0) : stored.header;
    QCOMPARE(written.size(), ImageParam::kSize);
    QCOMPARE(ChannelParams::intAt(written, ImageParam::Shutter), b.page->shutter()->currentIndex());
    // Shows that the factory value replaced the device's own 10, and that the check above did not
    // just compare two old values.
    QVERIFY(ChannelParams::intAt(written, ImageParam::Shutter) != 10);
    QCOMPARE(byteOf(written, 36), uint8_t(0x5A));
    b.page->stopPreview();
}

// The page holds 64 channels, the width of its 64-bit channel mask, while this device has 100.
// Loading and saving must work on the first 64 and leave the rest as they are.
void TestImagePages::hundredChannelsFillAtMostSixtyFour()
{
    orvadex::emu::DeviceSpec spec = orvadex::emu::Emulator::demoSpec(1);
    spec.channels = 100;
    EmulatedRecorder emu(spec);
    QVERIFY(emu.start());
    BoundPage<ImageControl> b;
    QVERIFY(b.bind(emu.port(), allCameras(100)));
    QCOMPARE(b.page->readParam(), 0);
    QCOMPARE(b.page->channelRecords().size(), 64);
    QCOMPARE(b.page->channelList()->count(), 64);
    // Entry 63 is the last one the page holds, so the edit tests the upper edge of its range.
    b.page->channelList()->setCurrentIndex(63);
    b.page->shutter()->setCurrentIndex(20);
    QCOMPARE(b.page->writeParam(), 0);
    const QList<QByteArray> stored = emu.stored(ImageParam::kType).items;
    // The save sent fewer records than the device has, and the device still keeps all 100.
    QCOMPARE(stored.size(), 100);
    QCOMPARE(ChannelParams::intAt(stored.at(63), ImageParam::Shutter), 20);
    // Channel 64 is the first one past the page. Its shutter still has the factory index 6.
    QCOMPARE(ChannelParams::intAt(stored.at(64), ImageParam::Shutter), 6);
    b.page->stopPreview();

    // A device that delivers half its records gets exactly those back: the channels it did not
    // deliver keep what they hold.
    emu.emu->setParamFault(0, ImageParam::kType, orvadex::emu::ParamFault::FewerRecords);
    QCOMPARE(b.page->readParam(), 0);
    // Half of 100 records is 50, below the limit of 64, so the number now follows what was
    // delivered and not the page's capacity.
    QCOMPARE(b.page->channelRecords().size(), 50);
    // The fault is lifted before the save, so the save is not affected by it; the page still holds
    // its 50 records.
    emu.emu->setParamFault(0, ImageParam::kType, orvadex::emu::ParamFault::None);
    QCOMPARE(b.page->writeParam(), 0);
    // Each writeParam counts as one write however many records it carries: the first save and this
    // one make 2.
    QCOMPARE(emu.writes(ImageParam::kType), 2);
    // Channel 63 was not among the 50 records sent back, so it keeps the 20 from the first save.
    QCOMPARE(ChannelParams::intAt(emu.stored(ImageParam::kType).items.at(63), ImageParam::Shutter), 20);
    b.page->stopPreview();
}

void TestImagePages::channelListOffersConnectedCamerasWithSettings()
{
    EmulatedRecorder emu(imageFormSpec(ImageForm::PerChannel));
    QVERIFY(emu.start());
    BoundPage<ImageControl> b;
    // 0 and 3 take picture settings; 1 does not; 2 and 4 to 7 are not connected.
    QVERIFY(b.bind(emu.port(), channelStates(8, {kCameraBits, 0x2, 0xFFFFFFFFu, kCameraBits})));
    QCOMPARE(b.page->readParam(), 0);
    QComboBox *list = b.page->channelList();
    // Channels 0, 1 and 3 are connected. Channel 1 is listed although it cannot be chosen, so
    // entry 1 is channel 1 and entry 2 is channel 3.
    QCOMPARE(list->count(), 3);
    QCOMPARE(list->itemData(1).toInt(), 1);
    // The emulated recorder announces its IP channels (no local ones): they are named as such.
    QCOMPARE(list->itemText(2), uiText(ParamDlg::kIpText) + QLatin1Char(' ') + uiText(ParamDlg::kChannelText)
                                    + QStringLiteral("4"));
    QCOMPARE(list->currentIndex(), 0);
    QVERIFY(b.page->isPreviewing());
    // Entry 1 lacks the picture settings, so the page puts the list back to the entry it had, and
    // the preview stays on channel 0.
    list->setCurrentIndex(1);
    QCOMPARE(list->currentIndex(), 0);
    QCOMPARE(b.page->preview().channel(), 0);
    list->setCurrentIndex(2);
    QCOMPARE(b.page->currentEntry(), 2);
    // The preview must follow the channel number in the item data. Using the entry index would
    // open channel 2, which is not connected.
    QCOMPARE(b.page->preview().channel(), 3);
    b.page->stopPreview();

    // No channel with picture settings: nothing is chosen, and a save still sends the records.
    BoundPage<ImageControl> none;
    // Both connected channels carry 0x2 only: they are listed, yet none can be chosen, so the
    // current index is -1 and no preview starts.
    QVERIFY(none.bind(emu.port(), channelStates(8, {0x2, 0x2})));
    QCOMPARE(none.page->readParam(), 0);
    QCOMPARE(none.page->channelList()->count(), 2);
    QCOMPARE(none.page->channelList()->currentIndex(), -1);
    QVERIFY(!none.page->isPreviewing());
    QCOMPARE(none.page->writeParam(), 0);
    // The first page never saved, so this single write comes from the second one.
    QCOMPARE(emu.writes(ImageParam::kType), 1);
}

void TestImagePages::hybridRecorderNamesItsIpChannels()
{
    orvadex::emu::DeviceSpec spec = orvadex::emu::Emulator::demoSpec(0);
    spec.channels = 8;
    spec.analogChannels = 4;
    EmulatedRecorder emu(spec);
    QVERIFY(emu.start());
    BoundPage<ImageControl> b;
    // The four local channels are online with no ability bits, and channel 6 is not connected.
    // That leaves channels 4, 5 and 7 for the list.
    QVERIFY(b.bind(emu.port(), channelStates(8, {0, 0, 0, 0, kCameraBits, kCameraBits, 0xFFFFFFFFu, kCameraBits})));
    QCOMPARE(b.page->form(), ImageControl::Form::PerChannel);
    QCOMPARE(b.page->readParam(), 0);
    QComboBox *list = b.page->channelList();
    QCOMPARE(list->count(), 3);
    const QString channel = uiText(ParamDlg::kChannelText);
    // The name counts from the first IP channel, so channel index 4 is shown as number 1, while
    // the item data keeps the 4.
    QCOMPARE(list->itemText(0), uiText(ParamDlg::kIpText) + QLatin1Char(' ') + channel + QStringLiteral("1"));
    QCOMPARE(list->itemData(0).toInt(), 4);
    QCOMPARE(list->itemData(2).toInt(), 7);
    // A default load keeps the channel's name.
    QCOMPARE(b.page->loadDefaultParam(), 0);
    // The entry is looked up by channel number because a rebuilt list need not have it in the same
    // place.
    QCOMPARE(list->itemText(ChannelParams::entryOf(list, 4)), uiText(ParamDlg::kIpText) + QLatin1Char(' ') + channel + QStringLiteral("1"));
    b.page->stopPreview();
}

// --- live display of newer recorders ---------------------------------------------------------

void TestImagePages::labelPositions_data()
{
    // Device coordinates run over 704 by 576 and the picture over 375 by 300, with fractions cut
    // off: x 100 becomes 100 * 375 / 704 = 53, and y 3 becomes 1.
    QTest::addColumn<QPoint>("device");
    QTest::addColumn<QPoint>("pixels");
    QTest::addColumn<QPoint>("saved");
    // Left alone, a label keeps its device coordinates exactly.
    QTest::newRow("inside") << QPoint(100, 3) << QPoint(53, 1) << QPoint(100, 3);
    // Converting 186 back would give 349 and not 351, so an untouched label has to be saved from
    // its original coordinates and not from its pixels.
    QTest::newRow("middle") << QPoint(351, 287) << QPoint(186, 149) << QPoint(351, 287);
    QTest::newRow("origin") << QPoint(0, 0) << QPoint(0, 0) << QPoint(0, 0);
    // Partly outside the picture: shown clamped, saved where it shows.
    QTest::newRow("far corner") << QPoint(704, 576) << QPoint(255, 280) << QPoint(478, 537);
    // The two axes are treated separately. x would be 319 and is clamped to 255, saved as 255 *
    // 704 / 375 = 478, while y was not clamped and keeps its exact 100.
    QTest::newRow("right edge") << QPoint(600, 100) << QPoint(255, 52) << QPoint(478, 100);
}

void TestImagePages::labelPositions()
{
    QFETCH(QPoint, device);
    QFETCH(QPoint, pixels);
    QFETCH(QPoint, saved);
    EmulatedRecorder emu(imageFormSpec(ImageForm::PerChannel));
    QVERIFY(emu.start());
    emu.emu->setParamRecords(0, NvrLiveParam::kType, QByteArray(),
                             factoryRecords(emu, NvrLiveParam::kType, [&](int, QByteArray &r) {
                                 // Only the time label takes the row's position. The name label
                                 // always gets (100, 3), a place that does not survive a
                                 // conversion there and back, as a control.
                                 setU16(r, NvrLiveParam::TimeX, device.x());
                                 setU16(r, NvrLiveParam::TimeY, device.y());
                                 setU16(r, NvrLiveParam::NameX, 100);
                                 setU16(r, NvrLiveParam::NameY, 3);
                             }));
    BoundPage<NewNVRLivePage> b;
    QVERIFY(b.bind(emu.port(), allCameras(8)));
    QCOMPARE(b.page->readParam(), 0);
    // Both the widget's own position and the label's real place are checked, since the save
    // depends on the first and the operator sees the second.
    QCOMPARE(b.page->videoWidget()->timePos(), pixels);
    QCOMPARE(b.page->videoWidget()->timeLabel()->pos(), pixels);
    QCOMPARE(b.page->writeParam(), 0);
    const QByteArray r = emu.stored(NvrLiveParam::kType).items.at(0);
    QCOMPARE(QPoint(u16(r, NvrLiveParam::TimeX), u16(r, NvrLiveParam::TimeY)), saved);
    QCOMPARE(QPoint(u16(r, NvrLiveParam::NameX), u16(r, NvrLiveParam::NameY)), QPoint(100, 3));
    // A second load and save moves nothing.
    QCOMPARE(b.page->readParam(), 0);
    QCOMPARE(b.page->writeParam(), 0);
    // The whole record is compared, so a position that drifts a little with each load and save
    // would show here.
    QCOMPARE(emu.stored(NvrLiveParam::kType).items.at(0), r);
    b.page->stopPreview();
}

// A press on a label counts as an edit even without movement, but must not alter the stored
// position.
void TestImagePages::pressWithoutMoveStillModifies()
{
    EmulatedRecorder emu(imageFormSpec(ImageForm::PerChannel));
    QVERIFY(emu.start());
    BoundPage<NewNVRLivePage> b;
    QVERIFY(b.bind(emu.port(), allCameras(8)));
    QCOMPARE(b.page->readParam(), 0);
    const QByteArray before = emu.stored(NvrLiveParam::kType).items.at(0);
    QLabel *time = b.page->videoWidget()->timeLabel();
    const QPoint at = time->pos();
    mouse(time, QEvent::MouseButtonPress, QPoint(5, 5));
    mouse(time, QEvent::MouseButtonRelease, QPoint(5, 5));
    // The page's report arrives through posted events, so they are delivered before the flag and
    // the count are read.
    drainPostedEvents();
    QVERIFY(pageModified[NewNVRLivePage::kPageIndex]);
    // Press and release together give one report, not one each.
    QCOMPARE(b.shell.reports, 1);
    QCOMPARE(time->pos(), at);
    QCOMPARE(b.page->writeParam(), 0);
    // The record must be identical: a press that converted the pixels back would change
    // coordinates by rounding.
    QCOMPARE(emu.stored(NvrLiveParam::kType).items.at(0), before);

    // A drag moves the label inside the picture and converts it to device coordinates.
    dragBy(time, QPoint(30, 20));
    QCOMPARE(time->pos(), at + QPoint(30, 20));
    QCOMPARE(b.page->writeParam(), 0);
    const QByteArray r = emu.stored(NvrLiveParam::kType).items.at(0);
    const QPoint moved = at + QPoint(30, 20);
    // After a real move the pixels do decide. The expected value is scaled by 704 / 375 and cut to
    // a whole number, as the save does.
    QCOMPARE(int(u16(r, NvrLiveParam::TimeX)), int(moved.x() * 704.0 / 375));
    QCOMPARE(int(u16(r, NvrLiveParam::TimeY)), int(moved.y() * 576.0 / 300));
    // Dragged far off, it stops at the edge.
    dragBy(time, QPoint(1000, 1000));
    // (255, 280) is the farthest place allowed, which leaves 120 by 20 pixels of the 375 by 300
    // picture for the label.
    QCOMPARE(time->pos(), QPoint(255, 280));
    b.page->stopPreview();
}

void TestImagePages::nameForms_data()
{
    QTest::addColumn<int>("form");
    QTest::addColumn<int>("usedField");
    QTest::addColumn<int>("clearedField");
    QTest::addColumn<int>("clearedWidth");
    // Form byte 0xA5 selects the long name field and 0 the short one. The last column is the width
    // of the field that is not in use, which a save must blank completely.
    QTest::newRow("long form") << 0xA5 << int(NvrLiveParam::LongName) << int(NvrLiveParam::Name) << 40;
    QTest::newRow("short form") << 0 << int(NvrLiveParam::Name) << int(NvrLiveParam::LongName) << 128;
}

// Checks that the form byte decides which name field is read and written, and that the other one
// is emptied on a save.
void TestImagePages::nameForms()
{
    QFETCH(int, form);
    QFETCH(int, usedField);
    QFETCH(int, clearedField);
    QFETCH(int, clearedWidth);
    EmulatedRecorder emu(imageFormSpec(ImageForm::PerChannel));
    QVERIFY(emu.start());
    emu.emu->setParamRecords(0, NvrLiveParam::kType, QByteArray(),
                             factoryRecords(emu, NvrLiveParam::kType, [&](int, QByteArray &r) {
                                 r[NvrLiveParam::NameForm] = char(form);
                                 // The factory name is cleared first. "Door" copied over a name
                                 // such as "CAM 3" would leave its fifth character and read
                                 // "Door3".
                                 std::memset(r.data() + NvrLiveParam::Name, 0, NvrLiveParam::NameWidth);
                                 std::memcpy(r.data() + usedField, "Door", 4);
                                 // The unused field gets a text of its own, so reading the wrong
                                 // field shows "Stale" and a save that leaves it alone fails
                                 // below.
                                 std::memcpy(r.data() + clearedField, "Stale", 5);
                             }));
    BoundPage<NewNVRLivePage> b;
    QVERIFY(b.bind(emu.port(), allCameras(8)));
    QCOMPARE(b.page->readParam(), 0);
    QCOMPARE(b.page->nameEdit()->text(), QStringLiteral("Door"));
    QCOMPARE(b.page->videoWidget()->nameLabel()->text(), QStringLiteral("Door"));
    b.page->nameEdit()->setText(QStringLiteral("Gate"));
    QCOMPARE(b.page->writeParam(), 0);
    const QByteArray r = emu.stored(NvrLiveParam::kType).items.at(0);
    // Five bytes are compared to include the terminator. The length is given because the text
    // would otherwise end at its own zero byte.
    QCOMPARE(r.mid(usedField, 5), QByteArray("Gate\0", 5));
    QCOMPARE(r.mid(clearedField, clearedWidth), QByteArray(clearedWidth, '\0'));
    b.page->stopPreview();
}

void TestImagePages::nameCutOnCharacterBoundary_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("fits") << QStringLiteral("Hall") << 32 << QByteArray("Hall");
    // 32 characters fill the field with no room for a terminator, so a name of full width is kept
    // and not shortened by one.
    QTest::newRow("exactly the field") << QString(32, QLatin1Char('a')) << 32 << QByteArray(32, 'a');
    QTest::newRow("ascii cut") << QString(40, QLatin1Char('b')) << 32 << QByteArray(32, 'b');
    // 16 two-byte characters fill 32 bytes; a 17th is dropped whole.
    QTest::newRow("two-byte characters") << QString(17, QChar(0xE9)) << 32 << QString(16, QChar(0xE9)).toUtf8();
    // "a" then three-byte characters: 1 + 10 * 3 = 31 bytes, the 11th would split.
    QTest::newRow("three-byte characters") << QStringLiteral("a") + QString(11, QChar(0x20AC)) << 32
                                           << (QStringLiteral("a") + QString(10, QChar(0x20AC))).toUtf8();
}

void TestImagePages::nameCutOnCharacterBoundary()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(QByteArray, bytes);
    // The width is counted in UTF-8 bytes, not characters, and a character that does not fit whole
    // is left out. The function is static, so no device is needed.
    QCOMPARE(NewNVRLivePage::fieldText(text, width), bytes);
}

void TestImagePages::dateTimeByteAndTimeLabel()
{
    EmulatedRecorder emu(imageFormSpec(ImageForm::PerChannel));
    QVERIFY(emu.start());
    BoundPage<NewNVRLivePage> b;
    QVERIFY(b.bind(emu.port(), allCameras(8)));
    QCOMPARE(b.page->readParam(), 0);
    // The factory record: year first, 24-hour clock.
    QCOMPARE(b.page->dateFormat()->currentIndex(), 1);
    QCOMPARE(b.page->timeFormat()->currentIndex(), 0);
    choose(b.page->dateFormat(), 2);
    choose(b.page->timeFormat(), 1);
    QCOMPARE(b.page->writeParam(), 0);
    // The date entry goes into the high four bits and the time entry into the low four: 2 and 1
    // give 0x21, where the factory record has 1 and 0.
    QCOMPARE(byteOf(emu.stored(NvrLiveParam::kType).items.at(0), NvrLiveParam::DateTimeFormat), uint8_t(0x21));
    // Without a picture the label shows the time now in the chosen formats, not 1970.
    b.page->stopPreview();
    // The preview is stopped first, so the label cannot take its time from a picture and has to
    // use the clock.
    b.page->videoWidget()->RefreshTime();
    QVERIFY2(showsNow(b.page->videoWidget()->timeLabel()->text(), QStringLiteral("dd/MM/yyyy hh:mm:ss AP")),
             qPrintable(b.page->videoWidget()->timeLabel()->text()));
    // Each date form is drawn with the separator its name carries.
    QCOMPARE(b.page->dateFormat()->count(), 3);
    for (int i = 0; i < b.page->dateFormat()->count(); ++i)
        QCOMPARE(NewNVRLiveVideoWidget::timePattern(0, i).section(QLatin1Char(' '), 0, 0).toUpper(),
                 b.page->dateFormat()->itemText(i));
}

void TestImagePages::timeLabelFormats_data()
{
    QTest::addColumn<int>("timeIndex");
    QTest::addColumn<int>("dateIndex");
    QTest::addColumn<QString>("pattern");
    QTest::newRow("24 h, month first") << 0 << 0 << QStringLiteral("MM/dd/yyyy HH:mm:ss");
    QTest::newRow("24 h, year first") << 0 << 1 << QStringLiteral("yyyy-MM-dd HH:mm:ss");
    QTest::newRow("24 h, day first") << 0 << 2 << QStringLiteral("dd/MM/yyyy HH:mm:ss");
    QTest::newRow("12 h, month first") << 1 << 0 << QStringLiteral("MM/dd/yyyy hh:mm:ss AP");
    QTest::newRow("12 h, year first") << 1 << 1 << QStringLiteral("yyyy-MM-dd hh:mm:ss AP");
    QTest::newRow("12 h, day first") << 1 << 2 << QStringLiteral("dd/MM/yyyy hh:mm:ss AP");
    // An index outside either list gives an empty pattern, also when the other index is valid. -1
    // is what a list without a current entry reports.
    QTest::newRow("time outside") << 2 << 0 << QString();
    QTest::newRow("date outside") << 0 << 3 << QString();
    QTest::newRow("no choice") << -1 << -1 << QString();
}

void TestImagePages::timeLabelFormats()
{
    QFETCH(int, timeIndex);
    QFETCH(int, dateIndex);
    QFETCH(QString, pattern);
    QCOMPARE(NewNVRLiveVideoWidget::timePattern(timeIndex, dateIndex), pattern);
    // Outside the table the label keeps its text.
    NewNVRLiveVideoWidget widget(nullptr);
    // At the right edge there is no room to grow, so a label that widens for its text has to move
    // left as well.
    widget.setTimePos(QPoint(NewNVRLiveVideoWidget::kWidth, 0)); // at the picture's right edge
    // A marker text that no format produces, so the rows with an empty pattern can tell that the
    // label was left alone.
    widget.timeLabel()->setText(QStringLiteral("kept"));
    widget.setTimeFormat(timeIndex, dateIndex);
    QLabel *label = widget.timeLabel();
    if (pattern.isEmpty()) {
        QCOMPARE(label->text(), QStringLiteral("kept"));
        return;
    }
    QVERIFY2(showsNow(label->text(), pattern), qPrintable(label->text()));
    // The whole text shows (AM or PM too), and the label stays inside the picture.
    QVERIFY2(label->width() >= label->sizeHint().width(),
             qPrintable(QStringLiteral("%1 for %2").arg(label->width()).arg(label->sizeHint().width())));
    QVERIFY(label->x() >= 0 && label->x() + label->width() <= NewNVRLiveVideoWidget::kWidth);
    // The reported position has to follow the label when it is moved to fit; otherwise it would
    // name a place where the label no longer is.
    QCOMPARE(widget.timePos(), label->pos());
}

void TestImagePages::valuesWithoutAChoiceKeepTheirByte()
{
    EmulatedRecorder emu(imageFormSpec(ImageForm::PerChannel));
    QVERIFY(emu.start());
    // Channel 0: the week choice does not apply. Channel 1: a date format the list lacks.
    emu.emu->setParamRecords(0, NvrLiveParam::kType, QByteArray(),
                             factoryRecords(emu, NvrLiveParam::kType, [](int i, QByteArray &r) {
                                 if (i == 0)
                                     r[NvrLiveParam::Choice1439] = 2;
                                 // 0x71 is date entry 7 with time entry 1. The list has three
                                 // dates, so it shows no current entry, while the time is still
                                 // shown.
                                 if (i == 1)
                                     r[NvrLiveParam::DateTimeFormat] = char(0x71);
                             }));
    BoundPage<NewNVRLivePage> b;
    QVERIFY(b.bind(emu.port(), allCameras(8)));
    QCOMPARE(b.page->readParam(), 0);
    // The pick is made on a channel whose byte 2 says that the choice does not apply, so it must
    // not get into the record.
    choose(b.page->choice1439(), 1);
    // Leaving a channel puts its widget values into its record, which is the step that could
    // overwrite a byte the widgets cannot show.
    b.page->channelList()->setCurrentIndex(1);
    QCOMPARE(b.page->dateFormat()->currentIndex(), -1);
    QCOMPARE(b.page->timeFormat()->currentIndex(), 1);
    choose(b.page->timeFormat(), 0);
    // Moving back does the same for channel 1, so its record can be checked too.
    b.page->channelList()->setCurrentIndex(0);
    // Kept: "does not apply" on channel 0; the unknown date format on channel 1, beside the
    // time format the operator chose.
    QCOMPARE(byteOf(b.page->records().at(0), NvrLiveParam::Choice1439), uint8_t(2));
    // Only the low four bits changed: 0x71 with time entry 0 is 0x70, and the unknown 7 stays.
    QCOMPARE(byteOf(b.page->records().at(1), NvrLiveParam::DateTimeFormat), uint8_t(0x70));
    b.page->stopPreview();
}

void TestImagePages::copyNeverCopiesNameOrTransparency()
{
    EmulatedRecorder emu(imageFormSpec(ImageForm::PerChannel));
    QVERIFY(emu.start());
    emu.emu->setParamRecords(0, NvrLiveParam::kType, QByteArray(),
                             factoryRecords(emu, NvrLiveParam::kType, [](int i, QByteArray &r) {
                                 // Each channel gets its own values, so a copied byte would be
                                 // noticed: channel 2 must end with 12 and 22, not with channel
                                 // 0's 10 and 20.
                                 r[NvrLiveParam::Transparency] = char(10 + i);
                                 r[NvrLiveParam::Transparency2] = char(20 + i);
                             }));
    BoundPage<NewNVRLivePage> b;
    QVERIFY(b.bind(emu.port(), allCameras(8)));
    QCOMPARE(b.page->readParam(), 0);
    // These edits are made on the shown channel, 0, and are not saved first. The copy has to take
    // them from the widgets.
    b.page->switch1435()->setChecked(false);
    choose(b.page->dateFormat(), 2);
    choose(b.page->choice1439(), 1);
    b.page->nameEdit()->setText(QStringLiteral("Front"));
    dragBy(b.page->videoWidget()->timeLabel(), QPoint(40, 40));
    // Opens the copy choice, which has to exist before a target can be ticked in it.
    b.page->copyWindows();
    QVERIFY(b.page->copyWidget());
    // Box 2 stands for the third channel, whose record is at index 2. It is the only target ticked
    // here.
    b.page->copyWidget()->channelBoxes[2]->setChecked(true);
    b.page->clickCopyButtonOk();
    const QByteArray from = b.page->records().at(0);
    const QByteArray to = b.page->records().at(2);
    // Eight bytes from NameX on are four 16-bit values, so label positions are compared as one
    // block.
    QCOMPARE(to.mid(NvrLiveParam::NameX, 8), from.mid(NvrLiveParam::NameX, 8));
    for (int offset : {NvrLiveParam::Switch1435, NvrLiveParam::Switch1436, NvrLiveParam::DateTimeFormat,
                       NvrLiveParam::Choice1439, NvrLiveParam::Choice234, NvrLiveParam::Choice2132})
        QCOMPARE(byteOf(to, offset), byteOf(from, offset));
    // The factory name of the third channel is still there, although "Front" was typed on the
    // source channel.
    QCOMPARE(ChannelParams::textAt(to, NvrLiveParam::Name, 32), QStringLiteral("CAM 3"));
    QCOMPARE(byteOf(to, NvrLiveParam::Transparency), uint8_t(12));
    QCOMPARE(byteOf(to, NvrLiveParam::Transparency2), uint8_t(22));
    // Channel 1 was not ticked.
    QCOMPARE(byteOf(b.page->records().at(1), NvrLiveParam::Switch1435), uint8_t(1));
    QCOMPARE(b.page->writeParam(), 0);
    // The copy works on the page's records; only the save brings it to the device, which then
    // holds the target record byte for byte.
    QCOMPARE(emu.stored(NvrLiveParam::kType).items.at(2), to);
    b.page->stopPreview();
}

void TestImagePages::hybridAndModelTwoSwitches()
{
    // A recorder with 4 local and 4 IP channels: the time switch is the device's, every record
    // takes it.
    orvadex::emu::DeviceSpec spec = orvadex::emu::Emulator::demoSpec(0);
    spec.channels = 8;
    spec.analogChannels = 4;
    {
        // The block ends this recorder and its page before the second device of the test is
        // started.
        EmulatedRecorder emu(spec);
        QVERIFY(emu.start());
        BoundPage<NewNVRLivePage> b;
        QVERIFY(b.bind(emu.port(), channelStates(8, {0, 0, 0, 0, kCameraBits, kCameraBits, kCameraBits, kCameraBits})));
        QCOMPARE(b.page->readParam(), 0);
        // All eight channels are listed, local ones included, although the local ones carry no
        // ability bits. The image page lists only the IP channels of such a recorder.
        QCOMPARE(b.page->channelList()->count(), 8);
        QVERIFY(!b.page->row5Hidden());
        // A local channel hides the format rows.
        QVERIFY(b.page->dateRowsHidden());
        b.page->switch1436()->setChecked(false);
        QCOMPARE(b.page->writeParam(), 0);
        // The switch was changed while channel 0 was shown, yet each stored record must carry the
        // new value.
        for (const QByteArray &r : emu.stored(NvrLiveParam::kType).items)
            QCOMPARE(byteOf(r, NvrLiveParam::Switch1436), uint8_t(0));
        b.page->channelList()->setCurrentIndex(4);
        // Index 4 is the first IP channel, so the format rows come back when the page moves to it.
        QVERIFY(!b.page->dateRowsHidden());
        b.page->stopPreview();
    }
    // Model 2: the switch shows byte 63 and is written to 57 and 63; row 5 is hidden.
    orvadex::emu::DeviceSpec model = imageFormSpec(ImageForm::PerChannel);
    model.profile.model = 2;
    EmulatedRecorder emu(model);
    QVERIFY(emu.start());
    emu.emu->setParamRecords(0, NvrLiveParam::kType, QByteArray(),
                             factoryRecords(emu, NvrLiveParam::kType, [](int, QByteArray &r) {
                                 // The two bytes are set to disagree. The switch can only be
                                 // checked after the load if it was read from Choice2132.
                                 r[NvrLiveParam::Switch1436] = 0;
                                 r[NvrLiveParam::Choice2132] = 1;
                             }));
    BoundPage<NewNVRLivePage> b;
    QVERIFY(b.bind(emu.port(), allCameras(8)));
    QCOMPARE(b.page->readParam(), 0);
    QVERIFY(b.page->row5Hidden());
    QVERIFY(b.page->switch1436()->isChecked());
    QCOMPARE(b.page->writeParam(), 0);
    const QByteArray r = emu.stored(NvrLiveParam::kType).items.at(0);
    // This byte was 0 on the device. An untouched save makes it equal to the shown state, so
    // afterwards both bytes agree.
    QCOMPARE(byteOf(r, NvrLiveParam::Switch1436), uint8_t(1));
    QCOMPARE(byteOf(r, NvrLiveParam::Choice2132), uint8_t(1));
    b.page->stopPreview();
}

QTEST_MAIN(TestImagePages)
#include "tst_imagepages.moc"
