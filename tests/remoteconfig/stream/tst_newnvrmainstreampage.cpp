// Main-stream page of newer recorders and cameras: the bitrate list of a mask ("3072" only
// beside "4096"), the recommendation table, the typed-value clamp, copy by matching resolution,
// the emulator's checks of the record, and against emulated devices: lists built from each
// channel's record, a change saved and read back after a restart, a camera channel without the
// ability refused, and the recommendation applied on a frame-rate change.
#include "../channel/channelpagefixture.h"
#include "testwait.h"

#include "remoteconfig/changetracking.h"
#include "remoteconfig/copywidget.h"
#include "remoteconfig/fieldcheck.h"
#include "remoteconfig/pageconventions.h"
#include "remoteconfig/stream/newnvrmainstreampage.h"

#include "common/appconfig.h"
#include "device/session/zkdevicemessages.h"
#include "mainstreamparams.h"
#include "protocol/streamparams.h"
#include "widgets/zkcombobox.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

namespace {
using Page = NewNVRMainStreamPage;
namespace NvrStreamParam = orvadex::rec::NvrStreamParam;
constexpr int kType = orvadex::rec::NvrMainStreamParam::kType;
// Ability bits given to an IP channel by default. Bit 0 is the one
// cameraChannelWithoutTheAbilityIsRefused clears to get a channel refused.
constexpr uint32_t kAble = 0x2 | 0x4 | 0x10 | 0x400 | 0x1;

// Messages shown over the dialog, as "title|text".
QStringList g_messages;

// Builds the emulator's record for a channel counted from 0. The channels differ in their
// resolution tables, and the copy and list tests depend on those differences.
QByteArray record(int channel)
{
    return orvadex::emu::mainstream::newerRecord(channel, {});
}

QStringList texts(const QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

int byteOf(const QByteArray &r, int offset)
{
    return ChannelParams::byteAt(r, offset);
}

int u16Of(const QByteArray &r, int offset)
{
    // Low byte first. The shift binds tighter than the or, so only the second byte moves up: 0x00,
    // 0x10 reads as 4096.
    return byteOf(r, offset) | byteOf(r, offset + 1) << 8;
}

// Counterpart of u16Of: 3072 is 0x0C00 and is stored as 0x00, 0x0C. Both bytes must already exist
// in the record.
void setU16(QByteArray &r, int offset, int v)
{
    r[offset] = char(v & 0xFF);
    r[offset + 1] = char(v >> 8);
}

// A camera-side recorder: every channel an IP channel, all connected.
orvadex::emu::DeviceSpec camera(int channels, const QList<uint32_t> &functions)
{
    orvadex::emu::DeviceSpec spec = orvadex::emu::Emulator::demoSpec(0);
    spec.kind = 3;
    spec.channels = channels;
    spec.analogChannels = 0;
    // The first camera reports 4 and the rest 1, so one device covers both kinds of camera row. A
    // channel beyond the end of functions gets kAble, which lets a test pass {} for a device that
    // refuses nothing.
    for (int i = 0; i < channels; ++i)
        spec.ipStatus << orvadex::emu::IpChannelStatus{uint8_t(i == 0 ? 4 : 1), 0, i < functions.size() ? functions.at(i) : kAble};
    return spec;
}

// Binds and waits until the device's own status report names its IP channels.
bool bindWithStatus(BoundPage<Page> &b, uint16_t port, int channels)
{
    if (!b.bind(port))
        return false;
    // Polls until the last channel is online. The size is tested first because at() needs a valid
    // index, and the list may still be shorter than channels.
    const bool ok = QTest::qWaitFor(
        [&] {
            const QVector<ZKChannelStatus> &s = b.device.channelStatus();
            return s.size() >= channels && s.at(channels - 1).state() == ZKChannelStatus::kOnline;
        },
        kEventWaitMs);
    // The page gets a pointer to the device's own list, not a copy, so it stays valid only as long
    // as b. Tests call this before readParam so that the states are known when the channel list is
    // built.
    b.page->channelStates = &b.device.channelStatus();
    return ok;
}
} // namespace

// The first tests call the page's static functions and the emulator's checks on plain byte arrays,
// with no device. The others start an emulated recorder, bind a page to it, call readParam, change
// widgets, call writeParam, and compare the page's own records with what the emulator stored.
// Messages the page shows are collected in g_messages instead of appearing on screen.
class TestNewNvrMainStreamPage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        initWidgetTestEnvironment();
        // Both flags start off, whatever the configuration held; recommendationOnAFrameRateChange
        // switches 9 on for itself.
        for (int flag : {9, 18})
            AppConfig::instance()->setFlag(flag, false);
        // Stands in for the real message display, so a refusal cannot stop the run waiting for a
        // click. The runner receives text before title, while the list stores the title first.
        RemoteConfig::setMessageRunner([](const QString &text, const QString &title) {
            g_messages << title + QLatin1Char('|') + text;
            return true;
        });
    }
    // Runs before each data row too, so a message from one row cannot be counted in the next.
    void init()
    {
        RemoteConfig::resetFlags();
        g_messages.clear();
    }
    void bitrateListOfAMask_data();
    void bitrateListOfAMask();
    void recommendations_data();
    void recommendations();
    void typedBitrateIsClamped_data();
    void typedBitrateIsClamped();
    void copyTakesTheTargetsOwnEntry_data();
    void copyTakesTheTargetsOwnEntry();
    void emulatorChecksWrites_data();
    void emulatorChecksWrites();
    void listsFollowEachChannelAndSurviveRestart();
    void cameraChannelWithoutTheAbilityIsRefused();
    void copyGoesToChannelsWithTheSameResolution();
    void recommendationOnAFrameRateChange();
    void keyFrameIntervalOutsideItsRangeIsRefused_data();
    void keyFrameIntervalOutsideItsRangeIsRefused();
};

void TestNewNvrMainStreamPage::bitrateListOfAMask_data()
{
    QTest::addColumn<uint>("mask");
    QTest::addColumn<QStringList>("list");
    // Entries are sorted by bitrate, not by bit: 3072 is bit 28 but belongs between 2048 (bit 21)
    // and 4096 (bit 22).
    QTest::newRow("2048, 3072, 4096") << uint(1u << 21 | 1u << 22 | 1u << 28) << QStringList{"2048", "3072", "4096"};
    QTest::newRow("3072 without 4096") << uint(1u << 21 | 1u << 28) << QStringList{"2048"};
    // A higher bitrate does not stand in for 4096: with only 16384 beside it, 3072 is still left
    // out.
    QTest::newRow("3072 beside 16384 only") << uint(1u << 28 | 1u << 29) << QStringList{"16384"};
    QTest::newRow("lowest two") << uint(0x3) << QStringList{"32", "48"};
    QTest::newRow("empty mask") << 0u << QStringList{};
}

void TestNewNvrMainStreamPage::bitrateListOfAMask()
{
    QFETCH(uint, mask);
    QFETCH(QStringList, list);
    QStringList shown;
    // Each entry pairs the shown text with the index that goes into the record. Mapping the index
    // back to kbps catches an entry whose label and index disagree, for example "3072" with
    // anything but 28.
    for (const auto &e : Page::bitrateEntries(mask)) {
        shown << e.first;
        QCOMPARE(Page::bitrateKbps(e.second), e.first.toInt());
    }
    QCOMPARE(shown, list);
}

void TestNewNvrMainStreamPage::recommendations_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("fps");
    QTest::addColumn<int>("kbps");
    QTest::newRow("1080p at 25") << 1920 << 1080 << 25 << 8192;
    QTest::newRow("1080p at 30") << 1920 << 1080 << 30 << 8192;
    QTest::newRow("1080p at 1") << 1920 << 1080 << 1 << 1024;
    // 767 is not a bitrate of the list. The page test further down relies on this value to see the
    // page switch to a typed bitrate.
    QTest::newRow("720p at 2: 767") << 1280 << 720 << 2 << 767;
    QTest::newRow("720p at 3") << 1280 << 720 << 3 << 767;
    QTest::newRow("960p at 14") << 1280 << 960 << 14 << 2048;
    QTest::newRow("960p at 15") << 1280 << 960 << 15 << 2048;
    QTest::newRow("D1 at 22") << 720 << 576 << 22 << 1536;
    // A known size at frame rate 0 gives 0, while a size missing from the table gives -1, so a
    // caller can tell the two apart.
    QTest::newRow("frame rate 0") << 720 << 576 << 0 << 0;
    QTest::newRow("other size") << 640 << 480 << 10 << -1;
}

void TestNewNvrMainStreamPage::recommendations()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, fps);
    QFETCH(int, kbps);
    QCOMPARE(Page::recommendedBitrate(width, height, fps), kbps);
}

void TestNewNvrMainStreamPage::typedBitrateIsClamped_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("stored");
    // Text that holds no number ends at the lower limit, just like a number that is too small.
    QTest::newRow("empty stores the minimum") << QString() << 32;
    QTest::newRow("not a number") << QStringLiteral("abc") << 32;
    QTest::newRow("below") << QStringLiteral("10") << 32;
    QTest::newRow("within") << QStringLiteral("1000") << 1000;
    QTest::newRow("above") << QStringLiteral("99999") << 4096;
}

void TestNewNvrMainStreamPage::typedBitrateIsClamped()
{
    QFETCH(QString, text);
    QFETCH(int, stored);
    // The limits are 32 and 4096, so "10" becomes 32, "1000" stays and "99999" becomes 4096.
    QCOMPARE(Page::clampedBitrate(text, 32, 4096), stored);
}

void TestNewNvrMainStreamPage::copyTakesTheTargetsOwnEntry_data()
{
    // Target is the number passed to record(); mode 0 takes the bitrate from the list, mode 1 is a
    // typed value.
    QTest::addColumn<int>("target");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("kbps");
    QTest::addColumn<bool>("copied");
    QTest::addColumn<int>("entry");
    QTest::addColumn<int>("fps");
    QTest::addColumn<int>("storedIndex");
    QTest::addColumn<int>("storedKbps");
    // Source: 1920x1080 at 25 fps (entry 0).
    QTest::newRow("same layout") << 2 << 0 << 22 << 4096 << true << 0 << 25 << 22 << 4096;
    // Channel 1 has 1920x1080 at its entry 4, limited to 15 fps and 2048 kbps. So 25 fps drops to
    // 15, and 4096 (index 22) to 2048 (index 21).
    QTest::newRow("own entry, rate and bitrate within it") << 1 << 0 << 22 << 4096 << true << 4 << 15 << 21 << 2048;
    QTest::newRow("3072 to an entry without it") << 1 << 0 << 28 << 3072 << true << 4 << 15 << 21 << 2048;
    // In typed mode only the kbps value is held to the target's limit, 4000 to 2048; the list
    // index is copied as it is.
    QTest::newRow("typed value clamped") << 1 << 1 << 22 << 4000 << true << 4 << 15 << 22 << 2048;
    // Channel 3 offers no 1920x1080, so nothing may be copied; the last four columns are not
    // looked at in this row.
    QTest::newRow("no 1080p: unchanged") << 3 << 0 << 22 << 4096 << false << 0 << 15 << 17 << 1024;
}

void TestNewNvrMainStreamPage::copyTakesTheTargetsOwnEntry()
{
    QFETCH(int, target);
    QFETCH(int, mode);
    QFETCH(int, index);
    QFETCH(int, kbps);
    QFETCH(bool, copied);
    QFETCH(int, entry);
    QFETCH(int, fps);
    QFETCH(int, storedIndex);
    QFETCH(int, storedKbps);
    // The resolution index is left as delivered, which is entry 0. The other stream values are set
    // here, so the test does not depend on the emulator's starting values.
    QByteArray source = record(0);
    source[NvrStreamParam::FrameRate] = 25;
    source[NvrStreamParam::BitrateMode] = char(mode);
    source[NvrStreamParam::BitrateIndex] = char(index);
    setU16(source, NvrStreamParam::Bitrate, kbps);
    QByteArray t = record(target);
    const QByteArray before = t;
    QCOMPARE(Page::copyStream(source, t), copied);
    // A refused copy must leave the target untouched byte for byte, not half filled.
    if (!copied) {
        QCOMPARE(t, before);
        return;
    }
    QCOMPARE(byteOf(t, NvrStreamParam::ResolutionIndex), entry);
    QCOMPARE(byteOf(t, NvrStreamParam::FrameRate), fps);
    QCOMPARE(byteOf(t, NvrStreamParam::BitrateIndex), storedIndex);
    QCOMPARE(u16Of(t, NvrStreamParam::Bitrate), storedKbps);
    // The copied record must also pass the emulator's own validity check, which covers fields not
    // compared above.
    QVERIFY(orvadex::emu::mainstream::newerValid(t));
}

void TestNewNvrMainStreamPage::emulatorChecksWrites_data()
{
    // An offset of -1 changes no single byte; mode and bitrate are written in each row.
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("kbps");
    QTest::addColumn<bool>("taken");
    // Channel 0: 1920x1080 (1..25 fps, 128..4096 with 3072) at entry 0; entry 1 is empty.
    QTest::newRow("as delivered") << -1 << 0 << 0 << 1024 << true;
    QTest::newRow("entry 2") << NvrStreamParam::ResolutionIndex << 2 << 0 << 1024 << true;
    QTest::newRow("empty entry 1") << NvrStreamParam::ResolutionIndex << 1 << 0 << 1024 << false;
    QTest::newRow("frame rate 25") << NvrStreamParam::FrameRate << 25 << 0 << 1024 << true;
    QTest::newRow("frame rate 26") << NvrStreamParam::FrameRate << 26 << 0 << 1024 << false;
    // In list mode the index and the kbps value are set to match, 28 with 3072, so the row tests
    // the entry itself and not a mismatch.
    QTest::newRow("list 3072") << NvrStreamParam::BitrateIndex << 28 << 0 << 3072 << true;
    QTest::newRow("list 16384 forbidden") << NvrStreamParam::BitrateIndex << 29 << 0 << 16384 << false;
    QTest::newRow("list 32 forbidden") << NvrStreamParam::BitrateIndex << 0 << 0 << 32 << false;
    QTest::newRow("typed 4000") << -1 << 0 << 1 << 4000 << true;
    QTest::newRow("typed 5000 above") << -1 << 0 << 1 << 5000 << false;
    QTest::newRow("typed 100 below") << -1 << 0 << 1 << 100 << false;
    // The byte changed here belongs to the resolution table, which the device owns; a write that
    // alters it is turned down.
    QTest::newRow("resolutions are the device's") << 24 << 0x10 << 0 << 1024 << false;
}

void TestNewNvrMainStreamPage::emulatorChecksWrites()
{
    QFETCH(int, offset);
    QFETCH(int, value);
    QFETCH(int, mode);
    QFETCH(int, kbps);
    QFETCH(bool, taken);
    using namespace orvadex::emu;
    const ParamTypeInfo *info = paramTypeInfo(kType);
    QVERIFY(info);
    const ParamDims dims{2, 0, 0};
    ParamRecords stored = paramFactory(*info, dims);
    // Works on a copy: changing write detaches it, so stored keeps the delivered records for the
    // check to compare against.
    QList<QByteArray> write = stored.items;
    if (offset >= 0)
        write[0][offset] = char(value);
    // Written after the single byte, so the mode and kbps columns win if an offset ever points at
    // the same fields.
    write[0][NvrStreamParam::BitrateMode] = char(mode);
    setU16(write[0], NvrStreamParam::Bitrate, kbps);
    QCOMPARE(paramApplyWrite(*info, dims, QByteArray(), write, &stored), taken);
}

void TestNewNvrMainStreamPage::listsFollowEachChannelAndSurviveRestart()
{
    // A recorder with two local channels and four IP channels.
    orvadex::emu::DeviceSpec spec = orvadex::emu::Emulator::demoSpec(0);
    spec.kind = 0;
    spec.channels = 6;
    spec.analogChannels = 2;
    for (int i = 0; i < 4; ++i)
        spec.ipStatus << orvadex::emu::IpChannelStatus{1, 0, kAble};
    EmulatedRecorder emu(spec);
    QVERIFY(emu.start());
    {
        // Lives in an inner block so that the first page and its connection are gone before the
        // emulator is stopped.
        BoundPage<Page> b;
        QVERIFY(bindWithStatus(b, emu.port(), 6));
        Page *page = b.page;
        QCOMPARE(page->readParam(), 0);
        QCOMPARE(page->channelList()->count(), 6);
        // IP channels are numbered from 1 again after the two local ones, so the third item ends
        // in "1".
        QCOMPARE(page->channelList()->itemText(2), uiText(527) + QLatin1Char(' ') + uiText(1487) + QLatin1Char('1'));
        // Channel 1: entry 1 is empty and never listed.
        QCOMPARE(texts(page->resolutionList()), (QStringList{"1920x1080", "1280x720", "720x576"}));
        // The item data holds the entry number in the record, not the position in the list. They
        // differ as soon as an empty entry is skipped: 1280x720 is at position 1 but is entry 2.
        QCOMPARE(page->resolutionList()->currentData().toInt(), 0);
        QCOMPARE(page->frameRateList()->count(), 25);
        QCOMPARE(page->frameRateList()->currentText(), QStringLiteral("15"));
        const QStringList bitrates = texts(page->bitrateList());
        QCOMPARE(bitrates.last(), QStringLiteral("4096"));
        QCOMPARE(bitrates.at(bitrates.size() - 2), QStringLiteral("3072"));
        QCOMPARE(page->bitrateList()->currentText(), QStringLiteral("1024"));
        QVERIFY(!page->rowShown(10)); // a local channel has no camera type

        // Choosing a resolution rebuilds the frame rates and bitrates from that entry's limits, so
        // it has to come before the other two choices.
        choose(page->resolutionList(), 1); // 1280x720: 1 .. 30 fps, 32 .. 2048
        QCOMPARE(page->frameRateList()->count(), 30);
        QCOMPARE(texts(page->bitrateList()).first(), QStringLiteral("32"));
        // The list starts at 1 fps, so position 29 is 30 fps.
        choose(page->frameRateList(), 29);
        choose(page->bitrateList(), page->bitrateList()->findText(QStringLiteral("2048")));

        // Channel 2 has other resolutions; typed values are held to its list's range.
        page->channelList()->setCurrentIndex(1);
        QCOMPARE(texts(page->resolutionList()), (QStringList{"2560x1440", "1280x720", "1920x1080"}));
        page->channelList()->setCurrentIndex(2);
        QVERIFY(page->rowShown(10)); // rate control on a camera of type 1
        page->channelList()->setCurrentIndex(1);
        choose(page->bitrateModeList(), 1);
        QVERIFY(!page->customField()->isHidden());
        QCOMPARE(page->rangeLabel()->text(), QStringLiteral("320~16384Kbps"));
        // Leaving the channel with an empty field stores the lower limit of its range, 320, which
        // the next lines read from the page's records and then from the field itself.
        page->customField()->clear();
        page->channelList()->setCurrentIndex(0);
        QCOMPARE(u16Of(page->items().at(1), NvrStreamParam::Bitrate), 320);
        QCOMPARE(byteOf(page->items().at(1), NvrStreamParam::BitrateMode), 1);
        page->channelList()->setCurrentIndex(1);
        QCOMPARE(page->customField()->text(), QStringLiteral("320"));
        page->customField()->setText(QStringLiteral("20000"));
        // Saving takes in the field of the open channel first: 20000 is cut to 16384, and the
        // field then shows the stored value.
        QCOMPARE(page->writeParam(), 0);
        QCOMPARE(page->customField()->text(), QStringLiteral("16384"));
        // Channel 1 is no longer the open one, yet its changes must be in the same write.
        const QByteArray first = emu.stored(kType).items.at(0);
        // Entry 2, although 1280x720 was picked at list position 1.
        QCOMPARE(byteOf(first, NvrStreamParam::ResolutionIndex), 2);
        QCOMPARE(byteOf(first, NvrStreamParam::FrameRate), 30);
        QCOMPARE(byteOf(first, NvrStreamParam::BitrateIndex), 21);
        QCOMPARE(u16Of(first, NvrStreamParam::Bitrate), 2048);
    }
    emu.stop();
    // The same emulator object starts again, so what it shows now is what it kept across the stop.
    // The port is asked for anew below.
    QVERIFY(emu.start());
    BoundPage<Page> b;
    QVERIFY(bindWithStatus(b, emu.port(), 6));
    QCOMPARE(b.page->readParam(), 0);
    QCOMPARE(b.page->resolutionList()->currentText(), QStringLiteral("1280x720"));
    QCOMPARE(b.page->frameRateList()->currentText(), QStringLiteral("30"));
    QCOMPARE(b.page->bitrateList()->currentText(), QStringLiteral("2048"));
    b.page->channelList()->setCurrentIndex(1);
    QCOMPARE(b.page->bitrateModeList()->currentIndex(), 1);
    QCOMPARE(b.page->customField()->text(), QStringLiteral("16384"));
    // Reading the record and switching channels fill the widgets, and that must not count as a
    // change by the operator.
    QVERIFY(!pageModified[Page::kPageIndex]);
    // Loading defaults does count as a change. The flag may be set only after the call returns, so
    // the check waits for it.
    QCOMPARE(b.page->loadDefaultParam(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(pageModified[Page::kPageIndex], kEventWaitMs);
}

void TestNewNvrMainStreamPage::cameraChannelWithoutTheAbilityIsRefused()
{
    // The second camera lacks bit 0 and is otherwise the same as the rest.
    EmulatedRecorder emu(camera(4, {kAble, kAble & ~1u, kAble, kAble}));
    QVERIFY(emu.start());
    BoundPage<Page> b;
    QVERIFY(bindWithStatus(b, emu.port(), 4));
    Page *page = b.page;
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(page->channelList()->count(), 4);
    QVERIFY(page->rowShown(2)); // the codec row of a camera of type 4
    page->channelList()->setCurrentIndex(1);
    // The selection jumps back to the channel that was open before.
    QCOMPARE(page->channelList()->currentIndex(), 0);
    // The message counts channels from 1, so list index 1 is named "2".
    QCOMPARE(page->lastRefusal(), uiText(1487) + QStringLiteral("2 ") + uiText(1754));
    // One refusal must not block later changes: a channel that has the ability still opens.
    page->channelList()->setCurrentIndex(2);
    QCOMPARE(page->channelList()->currentIndex(), 2);
}

void TestNewNvrMainStreamPage::copyGoesToChannelsWithTheSameResolution()
{
    EmulatedRecorder emu(camera(4, {}));
    QVERIFY(emu.start());
    BoundPage<Page> b;
    QVERIFY(bindWithStatus(b, emu.port(), 4));
    Page *page = b.page;
    QCOMPARE(page->readParam(), 0);
    // Position 24 is 25 fps. Channel 1 is at 1920x1080, so this is the same source as in
    // copyTakesTheTargetsOwnEntry.
    choose(page->frameRateList(), 24);
    choose(page->bitrateList(), page->bitrateList()->findText(QStringLiteral("4096")));
    QTest::mouseClick(page->copyButton(), Qt::LeftButton);
    QVERIFY(page->copyWidget());
    // The source channel cannot be chosen as its own target.
    QVERIFY(!page->copyWidget()->channelBoxes[0]->isEnabled());
    for (int k : {1, 2, 3})
        page->copyWidget()->channelBoxes[size_t(k)]->setChecked(true);
    page->copyWidget()->okButton->click();
    // Channel 3 has the same layout as the source and takes 4096 as it is.
    QCOMPARE(byteOf(page->items().at(2), NvrStreamParam::BitrateIndex), 22);
    // Channel 2 finds 1920x1080 at its own entry 4, where the limits bring the copy down to 15 fps
    // and 2048 kbps.
    QCOMPARE(byteOf(page->items().at(1), NvrStreamParam::ResolutionIndex), 4);
    QCOMPARE(byteOf(page->items().at(1), NvrStreamParam::FrameRate), 15);
    QCOMPARE(u16Of(page->items().at(1), NvrStreamParam::Bitrate), 2048);
    // Channel 4 was ticked too, but has no such resolution and must still equal the record as
    // delivered.
    QCOMPARE(page->items().at(3), record(3));
    QCOMPARE(page->writeParam(), 0);
    // Copied channels are saved without ever having been opened on the page.
    QCOMPARE(emu.stored(kType).items.at(1), page->items().at(1));
}

void TestNewNvrMainStreamPage::recommendationOnAFrameRateChange()
{
    // The recommendation is expected with this flag on. It has to be set before the frame rate is
    // changed below.
    AppConfig::instance()->setFlag(9, true);
    EmulatedRecorder emu(camera(2, {}));
    QVERIFY(emu.start());
    BoundPage<Page> b;
    QVERIFY(bindWithStatus(b, emu.port(), 2));
    Page *page = b.page;
    QCOMPARE(page->readParam(), 0);
    choose(page->resolutionList(), 1); // 1280x720, 32 .. 2048
    choose(page->frameRateList(), 1);  // 2 fps
    // 767 is no entry of the bitrate list, so the page changes to the typed mode and puts the
    // number in the field.
    QCOMPARE(page->bitrateModeList()->currentIndex(), 1);
    QCOMPARE(page->customField()->text(), QStringLiteral("767"));
    // Position 24 is 25 fps. The recommendation now exceeds the largest bitrate of this
    // resolution, so the page goes back to the list and takes 2048.
    choose(page->frameRateList(), 24); // 6144 and more: the list's last entry
    QCOMPARE(page->bitrateList()->currentText(), QStringLiteral("2048"));
    // initTestCase clears the flag only once for the whole run, so it is put back here for the
    // tests that follow.
    AppConfig::instance()->setFlag(9, false);
}

void TestNewNvrMainStreamPage::keyFrameIntervalOutsideItsRangeIsRefused_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("saved");
    // With 0 refused and 1 saved, the lower limit is exactly 1; 100 is still accepted and 500 is
    // not.
    QTest::newRow("500") << "500" << false;
    QTest::newRow("0") << "0" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("100") << "100" << true;
    QTest::newRow("1") << "1" << true;
}

// The validator lets "500" stand while typing: a save refuses it, naming the field, instead of
// reporting success and keeping the old value.
void TestNewNvrMainStreamPage::keyFrameIntervalOutsideItsRangeIsRefused()
{
    QFETCH(QString, typed);
    QFETCH(bool, saved);
    EmulatedRecorder emu(orvadex::emu::Emulator::demoSpec(2));
    QVERIFY(emu.start());
    BoundPage<Page> b;
    QVERIFY(b.bind(emu.port()));
    Page *page = b.page;
    QCOMPARE(page->readParam(), 0);
    // The field is shown only in some cases, so this first makes sure the chosen demo device has
    // it.
    QVERIFY(page->keyFrameField()->isVisibleTo(page));
    // Taken from the emulator, not the page, so the later comparison shows whether anything
    // reached the device.
    const QByteArray before = emu.emu->paramRecords(0, kType).items.value(0);
    page->keyFrameField()->setText(typed);
    if (!saved) {
        QCOMPARE(page->writeParam(), -1);
        QCOMPARE(page->lastRefusal(), RemoteConfig::namedMessage(uiText(1956), uiText(4743)));
        // Over the dialog, where the operator is looking, once, under the page's title.
        const QString title = page->infoLabel()->text().split(QLatin1Char(':')).value(0);
        // Comparing the whole list also proves that the message came once and that no other was
        // shown.
        QCOMPARE(g_messages, QStringList{title + QLatin1Char('|') + page->lastRefusal()});
        // The cursor is put into the field at fault. Asking the window for its focus widget works
        // even when the window is not the active one.
        QCOMPARE(page->keyFrameField()->window()->focusWidget(), static_cast<QWidget *>(page->keyFrameField()));
        QCOMPARE(emu.emu->paramRecords(0, kType).items.value(0), before);
        return;
    }
    QCOMPARE(page->writeParam(), 0);
    // The accepted number is stored unchanged as one byte.
    QCOMPARE(byteOf(emu.emu->paramRecords(0, kType).items.value(0), NvrStreamParam::OptionValue), typed.toInt());
}

QTEST_MAIN(TestNewNvrMainStreamPage)
#include "tst_newnvrmainstreampage.moc"
