// Sub-stream and mobile-stream pages of newer recorders and cameras: the frame-rate suggestion
// tables, copy by matching resolution, the emulator's checks of records 571 and 572, and against
// emulated devices: lists built from each channel's record, typed bitrates held to the offered
// range, a change saved and read back after a restart, the mobile stream switch, hybrid channel
// lists, channels without the ability refused, values outside the lists kept, and devices that
// deliver fewer records than they have channels.
#include "../channel/channelpagefixture.h"
#include "testwait.h"

#include "remoteconfig/changetracking.h"
#include "remoteconfig/copywidget.h"
#include "remoteconfig/remoteconfigdialogbase.h"
#include "remoteconfig/remotepagetable.h"
#include "remoteconfig/remotesetwidget.h"
#include "remoteconfig/stream/streampages.h"
#include "remoteconfig/stream/newnvrmainstreampage.h"
#include "remoteconfig/stream/newnvrmobilestreampage.h"
#include "remoteconfig/stream/newnvrsubstreampage.h"

#include "common/appconfig.h"
#include "device/session/zkdevicemessages.h"
#include "mainstreamparams.h"
#include "protocol/streamparams.h"
#include "widgets/zkcombobox.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include <type_traits>

namespace {
namespace ms = orvadex::emu::mainstream;
using Sub = NewNVRSubStreamPage;
using Mobile = NewNVRMobileStreamPage;
namespace NvrStreamParam = orvadex::rec::NvrStreamParam;
namespace NvrSubStreamParam = orvadex::rec::NvrSubStreamParam;
namespace NvrMobileStreamParam = orvadex::rec::NvrMobileStreamParam;

// The parameter type a page of the two writes.
template <class Page>
constexpr int paramTypeOf()
{
    // Compares the type exactly, so a page type other than Mobile gets the sub-stream record type.
    // checkSuggestion() uses it to look up the stored record that matches its template page.
    return std::is_same_v<Page, Mobile> ? NvrMobileStreamParam::kType : NvrSubStreamParam::kType;
}
// The ability bits given to a fully able channel. Bit 0x2 is the one the sub-stream page requires
// and 0x4 the one the mobile page requires; the refusal and dialog tests clear them one at a time.
constexpr uint32_t kAble = 0x1 | 0x2 | 0x4;

// Serves two purposes: the starting point for records a test alters, and the expected value for a
// record that must come back unchanged.
QByteArray subRecord(int channel)
{
    return ms::subRecord(channel, {});
}

QStringList texts(const QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// The item data holds the entry number inside the record, which differs from the row as soon as an
// empty entry is skipped. Rows 0, 1, 2 can stand for entries 0, 2, 3.
QList<int> data(const QComboBox *box)
{
    QList<int> out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemData(i).toInt();
    return out;
}

int byteOf(const QByteArray &r, int offset)
{
    return ChannelParams::byteAt(r, offset);
}

// Joins two bytes, low byte first: 768 is stored as 0x00, 0x03 and read as 0 | 3 << 8. The shift
// binds tighter than the or, so no brackets are needed.
int u16Of(const QByteArray &r, int offset)
{
    return byteOf(r, offset) | byteOf(r, offset + 1) << 8;
}

// The counterpart of u16Of(): 3000 is 0x0BB8, so 0xB8 goes to offset and 0x0B to offset + 1. The
// value must fit 16 bits, since higher bits are cut off by the cast.
void setU16(QByteArray &r, int offset, int v)
{
    r[offset] = char(v & 0xFF);
    r[offset + 1] = char(v >> 8);
}

// Builds one status by hand, so a test can choose connection, abilities and status code
// separately. An unconnected channel still carries its ability bits, which lets a test change the
// connection alone.
ZKChannelStatus status(bool online, uint32_t abilities = kAble, int statusCode = 0)
{
    ZKChannelStatus s;
    s.setState(online ? ZKChannelStatus::kOnline : 0);
    s.setWord(ZKChannelStatus::kAbilityOffset, abilities);
    s.setWord(ZKChannelStatus::kWord40Offset, uint32_t(statusCode));
    return s;
}

// The ability list may be shorter than the channel count; channels past its end get kAble. With
// four channels and two abilities given, channels 2 and 3 are fully able.
QVector<ZKChannelStatus> online(int channels, const QList<uint32_t> &abilities = {}, int statusCode = 0)
{
    QVector<ZKChannelStatus> out;
    for (int i = 0; i < channels; ++i)
        out << status(true, i < abilities.size() ? abilities.at(i) : kAble, statusCode);
    return out;
}

// A camera-side recorder: every channel an IP channel.
orvadex::emu::DeviceSpec camera(int channels)
{
    // Starts from the demo device and overrides its kind and channel counts. One connected, able
    // status is added per channel, because with no analog channels each of them needs its own.
    orvadex::emu::DeviceSpec spec = orvadex::emu::Emulator::demoSpec(0);
    spec.kind = 3;
    spec.channels = channels;
    spec.analogChannels = 0;
    for (int i = 0; i < channels; ++i)
        spec.ipStatus << orvadex::emu::IpChannelStatus{1, 0, kAble};
    return spec;
}

// Binds and waits until the device's own status report names its channels connected.
template <class Page>
bool bindWithStatus(BoundPage<Page> &b, uint16_t port, int channels)
{
    // Unlike tests that hand a status vector to bind(), this one lets the page read what the
    // device really reported. Nothing is waited for when the binding itself fails.
    if (!b.bind(port))
        return false;
    // The report arrives some time after login, so the event loop has to run until it is there.
    // The size is tested first, because at() must not be reached while the vector is still short.
    const bool ok = QTest::qWaitFor(
        [&] {
            const QVector<ZKChannelStatus> &s = b.device.channelStatus();
            return s.size() >= channels && s.at(channels - 1).state() == ZKChannelStatus::kOnline;
        },
        kEventWaitMs);
    // The page gets a pointer to the device's own vector, not a copy, so it sees later reports
    // too. It is set even after a timeout; the caller's QVERIFY on the result ends the test then.
    b.page->channelStates = &b.device.channelStatus();
    return ok;
}

// The number counts from 1, so channel index 1 is passed as 2.
QString channelText(int n)
{
    return uiText(1487) + QString::number(n);
}

// Here the number counts IP channels alone, from 1. On a recorder with four analog channels,
// channel index 6 is IP channel 3.
QString ipChannelText(int n)
{
    return uiText(527) + QLatin1Char(' ') + uiText(1487) + QString::number(n);
}

// Asks whether the widget or a parent below the window was disabled, leaving out the state of the
// window itself. isEnabled() would also report false when just the window is disabled.
bool widgetEnabled(QWidget *w)
{
    return w->isEnabledTo(w->window());
}
} // namespace

// Checks the pages at three depths: the static helpers and the emulator's write check without a
// connection, a page bound to an emulated recorder, and the full dialog after a login. Tests that
// need a device start their own emulator, so stored records do not carry over. The modified flags
// and the config flags are global, which is why init() and cleanup() reset them around each test.
class TestNewNvrSubStreamPages : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        initWidgetTestEnvironment();
        // Both flags start from a known value, so the results do not depend on what the
        // configuration held before.
        for (int flag : {9, 18})
            AppConfig::instance()->setFlag(flag, false);
    }
    // pageModified outlives the pages, so a change made in one test would otherwise make the next
    // one see a modified page.
    void init() { RemoteConfig::resetFlags(); }
    // Runs after a failed test as well. suggestionByFrameRate() turns flag 9 on and may return
    // early from a failed check, so a reset at its own end could be skipped.
    void cleanup() { AppConfig::instance()->setFlag(9, false); }
    void suggestionTables_data();
    void suggestionTables();
    void copyByResolution_data();
    void copyByResolution();
    void emulatorChecksWrites_data();
    void emulatorChecksWrites();
    void subStreamSavedAcrossRestart();
    void mobileStreamSwitchSavedAcrossRestart();
    void storedEnableSevenIsWrittenAsOne();
    void hybridChannelLists_data();
    void hybridChannelLists();
    void channelWithoutTheAbilityIsRefused_data();
    void channelWithoutTheAbilityIsRefused();
    void withoutStatusesEveryChannelIsListed();
    void suggestionByFrameRate_data();
    void suggestionByFrameRate();
    void copyToChannelsWithTheSameResolution();
    void valuesOutsideTheListsAreKept();
    void fewerRecordsThanChannels();
    void failedReadWritesNothing();
    void dialogOpensBothPages_data();
    void dialogOpensBothPages();
};

void TestNewNvrSubStreamPages::suggestionTables_data()
{
    // The frame rate selects the value: 3 gives 194 on the sub stream and 96 on the mobile stream.
    // The rows named "last" check that the final value holds for high rates: 24, 25 and 30 frames
    // all give 1024 on the sub stream.
    QTest::addColumn<bool>("mobile");
    QTest::addColumn<int>("fps");
    QTest::addColumn<int>("kbps");
    QTest::newRow("sub 0") << false << 0 << 48;
    QTest::newRow("sub 3 gives 194") << false << 3 << 194;
    QTest::newRow("sub 24") << false << 24 << 1024;
    QTest::newRow("sub 25: last") << false << 25 << 1024;
    QTest::newRow("sub 30: last") << false << 30 << 1024;
    QTest::newRow("mobile 3 gives 96") << true << 3 << 96;
    QTest::newRow("mobile 15") << true << 15 << 320;
    QTest::newRow("mobile 30: last") << true << 30 << 512;
}

void TestNewNvrSubStreamPages::suggestionTables()
{
    QFETCH(bool, mobile);
    QFETCH(int, fps);
    QFETCH(int, kbps);
    // Both streams share one lookup function and differ in the table passed to it.
    QCOMPARE(Sub::suggestedBitrate(mobile ? Sub::mobileStreamTable() : Sub::subStreamTable(), fps), kbps);
}

void TestNewNvrSubStreamPages::copyByResolution_data()
{
    // The target column is the channel whose default record receives the copy. The columns entry,
    // fps, kbps and option are what the target must hold afterwards; they are not looked at when
    // copied is false.
    QTest::addColumn<int>("target");
    QTest::addColumn<int>("sourceFps");
    QTest::addColumn<int>("sourceMode");
    QTest::addColumn<int>("sourceKbps");
    QTest::addColumn<bool>("copied");
    QTest::addColumn<int>("entry");
    QTest::addColumn<int>("fps");
    QTest::addColumn<int>("kbps");
    QTest::addColumn<int>("option");
    // Source: channel 0 at 640x480 (entry 2), from the list at 768.
    QTest::newRow("same layout, option offered alike") << 4 << 20 << 0 << 768 << true << 2 << 20 << 768 << 1;
    // Channel 2 has 640x480 at the same entry as the source, so the entry stays 2, but the option
    // switch comes out as 0 although the source has it on.
    QTest::newRow("same layout, option not offered alike") << 2 << 20 << 0 << 768 << true << 2 << 20 << 768 << 0;
    // Channel 1 keeps 640x480 at entry 5. Copying the source's number 2 would pick something else,
    // so the entry must be found by the resolution.
    QTest::newRow("own entry 5, option not offered alike") << 1 << 20 << 0 << 768 << true << 5 << 20 << 768 << 0;
    // The target's 640x480 goes up to 25 frames, so 30 becomes 25 and the rest of the copy still
    // takes place.
    QTest::newRow("frame rate held to the target's") << 1 << 30 << 0 << 768 << true << 5 << 25 << 768 << 0;
    // Mode 1 carries a typed bitrate, and 3000 is cut to the 1024 that the target's 640x480
    // allows.
    QTest::newRow("typed bitrate held to the target's") << 1 << 20 << 1 << 3000 << true << 5 << 20 << 1024 << 0;
    QTest::newRow("no 640x480: unchanged") << 3 << 20 << 0 << 768 << false << 0 << 0 << 0 << 0;
}

void TestNewNvrSubStreamPages::copyByResolution()
{
    QFETCH(int, target);
    QFETCH(int, sourceFps);
    QFETCH(int, sourceMode);
    QFETCH(int, sourceKbps);
    QFETCH(bool, copied);
    QFETCH(int, entry);
    QFETCH(int, fps);
    QFETCH(int, kbps);
    QFETCH(int, option);
    // The source gets a distinct value in the fields the copy takes and also in those it must
    // leave alone, from the rate control and option value to the codecs and the stream switch.
    QByteArray source = subRecord(0);
    source[NvrStreamParam::ResolutionIndex] = 2;
    source[NvrStreamParam::FrameRate] = char(sourceFps);
    source[NvrStreamParam::BitrateMode] = char(sourceMode);
    // Position 17 of the bitrate list belongs to 768, the bitrate used in the rows with mode 0.
    source[NvrStreamParam::BitrateIndex] = 17;
    setU16(source, NvrStreamParam::Bitrate, sourceKbps);
    source[NvrStreamParam::RateControlLevel] = 4;
    source[NvrStreamParam::OptionSwitch] = 1;
    source[NvrStreamParam::RateControl] = 1;
    source[NvrStreamParam::OptionValue] = 77;
    source[NvrStreamParam::VideoCodec] = 1;
    source[NvrStreamParam::Profile] = 1;
    source[NvrStreamParam::AudioCodec] = 2;
    source[NvrStreamParam::StreamEnable] = 0;
    QByteArray t = subRecord(target);
    const QByteArray before = t;
    // The 2 is the source entry whose resolution is looked for in the target.
    QCOMPARE(Sub::copyStream(source, 2, t), copied);
    // A refused copy must leave the target identical byte for byte, not half changed. The checks
    // below are skipped, as there are no expected values for them.
    if (!copied) {
        QCOMPARE(t, before);
        return;
    }
    QCOMPARE(byteOf(t, NvrStreamParam::ResolutionIndex), entry);
    QCOMPARE(byteOf(t, NvrStreamParam::FrameRate), fps);
    QCOMPARE(byteOf(t, NvrStreamParam::BitrateMode), sourceMode);
    QCOMPARE(u16Of(t, NvrStreamParam::Bitrate), kbps);
    QCOMPARE(byteOf(t, NvrStreamParam::RateControlLevel), 4);
    QCOMPARE(byteOf(t, NvrStreamParam::OptionSwitch), option);
    // Only the fields the copy names change.
    for (int offset : {int(NvrStreamParam::RateControl), int(NvrStreamParam::OptionValue), int(NvrStreamParam::VideoCodec), int(NvrStreamParam::Profile),
                       int(NvrStreamParam::AudioCodec), int(NvrStreamParam::StreamEnable)})
        QCOMPARE(byteOf(t, offset), byteOf(before, offset));
    // Bytes 20 to 115 are the resolution entries, 8 of 12 bytes each. They describe what the
    // target can do, so a copy must not bring over the source's.
    QCOMPARE(t.mid(20, 96), before.mid(20, 96));
    // A copy that passes the field checks could still be a record the device refuses, for example
    // with a frame rate outside its entry's range.
    QVERIFY(ms::subValid(t));
}

void TestNewNvrSubStreamPages::emulatorChecksWrites_data()
{
    // An offset of -1 leaves the bytes as delivered. Mode and kbps are written in every row, so a
    // row that needs another value there has to use these columns and not the offset.
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("kbps");
    QTest::addColumn<bool>("taken");
    // Channel 0: 704x576 (1..25 fps, 8..1536) at entry 0, entry 1 empty.
    for (int type : {NvrSubStreamParam::kType, NvrMobileStreamParam::kType}) {
        // The same rows run for both record types; the type number in front keeps the row names
        // apart.
        const QByteArray t = QByteArray::number(type) + ": ";
        QTest::newRow(t + "as delivered") << type << -1 << 0 << 0 << 256 << true;
        QTest::newRow(t + "stream on") << type << NvrStreamParam::StreamEnable << 1 << 0 << 256 << true;
        // The emulator takes 0 and 1 for the stream switch. storedEnableSevenIsWrittenAsOne()
        // relies on this: a page that sent a stored 7 back would fail its write.
        QTest::newRow(t + "stream 7 refused") << type << NvrStreamParam::StreamEnable << 7 << 0 << 256 << false;
        QTest::newRow(t + "empty entry 1") << type << NvrStreamParam::ResolutionIndex << 1 << 0 << 256 << false;
        QTest::newRow(t + "frame rate 26") << type << NvrStreamParam::FrameRate << 26 << 0 << 256 << false;
        // Position 19 stands for 1536, the highest bitrate of this entry, so it is still accepted.
        // Position 20 stands for 2048 and is refused in the next row.
        QTest::newRow(t + "list 1536") << type << NvrStreamParam::BitrateIndex << 19 << 0 << 1536 << true;
        QTest::newRow(t + "list 2048 not offered") << type << NvrStreamParam::BitrateIndex << 20 << 0 << 2048 << false;
        // In mode 0 position and bitrate must agree. Position 12 stands for 256, so 300 is refused
        // although it lies inside 8..1536.
        QTest::newRow(t + "list value not the position's") << type << NvrStreamParam::BitrateIndex << 12 << 0 << 300 << false;
        // In modes 1 and 2 the bitrate need not match a list position: 1000 and 194 are taken
        // because they lie in the range, and 2000 is refused because it does not.
        QTest::newRow(t + "typed 1000") << type << -1 << 0 << 1 << 1000 << true;
        QTest::newRow(t + "by frame rate 194") << type << -1 << 0 << 2 << 194 << true;
        QTest::newRow(t + "typed 2000 above") << type << -1 << 0 << 1 << 2000 << false;
        // Offset 24 is byte 4 of entry 0, as the entries start at 20. A write that alters the
        // description of a resolution is refused.
        QTest::newRow(t + "resolutions are the device's") << type << 24 << 0x10 << 0 << 256 << false;
        QTest::newRow(t + "device bytes are the device's") << type << 124 << 0 << 0 << 256 << false;
    }
}

void TestNewNvrSubStreamPages::emulatorChecksWrites()
{
    QFETCH(int, type);
    QFETCH(int, offset);
    QFETCH(int, value);
    QFETCH(int, mode);
    QFETCH(int, kbps);
    QFETCH(bool, taken);
    using namespace orvadex::emu;
    // Factory records and write check are called directly, without a device or a connection, so a
    // failure here points to the emulator and not to a page.
    const ParamTypeInfo *info = paramTypeInfo(type);
    QVERIFY(info);
    ParamDims dims;
    dims.channels = 2;
    ParamRecords stored = paramFactory(*info, dims);
    QCOMPARE(stored.items.size(), 2);
    QCOMPARE(stored.items.at(0).size(), NvrStreamParam::kItemSize);
    // The write starts as a copy of the stored records, so what differs is just the patched byte,
    // the mode and the bitrate. Channel 1 goes along unchanged.
    QList<QByteArray> write = stored.items;
    if (offset >= 0)
        write[0][offset] = char(value);
    // Set after the single byte, so these columns win if a row's offset pointed at the same place.
    write[0][NvrStreamParam::BitrateMode] = char(mode);
    setU16(write[0], NvrStreamParam::Bitrate, kbps);
    QCOMPARE(paramApplyWrite(*info, dims, QByteArray(), write, &stored), taken);
}

void TestNewNvrSubStreamPages::subStreamSavedAcrossRestart()
{
    // Changes two channels, saves, restarts the emulator and reads everything back through a new
    // page.
    EmulatedRecorder emu(camera(4));
    QVERIFY(emu.start());
    {
        BoundPage<Sub> b;
        QVERIFY(b.bind(emu.port(), online(4)));
        Sub *page = b.page;
        QCOMPARE(page->readParam(), 0);
        QCOMPARE(page->channelList()->count(), 4);
        // Entry 1 is empty and never listed.
        QCOMPARE(texts(page->resolutionList()), (QStringList{"704x576", "640x480", "352x288"}));
        // The gap at entry 1 makes row and entry differ: row 1 is entry 2. The page has to store
        // the item data and not the row.
        QCOMPARE(data(page->resolutionList()), (QList<int>{0, 2, 3}));
        QCOMPARE(page->frameRateList()->count(), 25);
        QCOMPARE(page->frameRateList()->currentText(), QStringLiteral("15"));
        QCOMPARE(texts(page->bitrateList()).first(), QStringLiteral("8"));
        QCOMPARE(texts(page->bitrateList()).last(), QStringLiteral("1536"));
        QCOMPARE(page->bitrateList()->currentText(), QStringLiteral("256"));
        QVERIFY(page->rowShown(Sub::OptionRow)); // channel 0 offers the option switch

        choose(page->resolutionList(), 1); // 640x480: 1 .. 30 fps, 8 .. 1024
        QCOMPARE(page->frameRateList()->count(), 30);
        QCOMPARE(texts(page->bitrateList()).last(), QStringLiteral("1024"));
        // The chosen bitrate survives the change of resolution because 256 is offered by the new
        // list as well.
        QCOMPARE(page->bitrateList()->currentText(), QStringLiteral("256"));
        // The list starts at 1 frame per second, so row 29 is 30 frames.
        choose(page->frameRateList(), 29);
        choose(page->bitrateList(), page->bitrateList()->findText(QStringLiteral("768")));

        // Channel 2 lists its own resolutions; typed values are held to its range.
        page->channelList()->setCurrentIndex(1);
        QCOMPARE(texts(page->resolutionList()), (QStringList{"1280x720", "640x480"}));
        QCOMPARE(data(page->resolutionList()), (QList<int>{0, 5}));
        // Channel 2 does not offer the option switch, so its row must disappear when the channel
        // changes, not just on the first read.
        QVERIFY(!page->rowShown(Sub::OptionRow));
        choose(page->bitrateModeList(), 1);
        // isHidden() tells whether the widget itself was hidden. isVisible() would also depend on
        // the window being shown.
        QVERIFY(!page->customField()->isHidden());
        QVERIFY(page->bitrateList()->isHidden());
        QCOMPARE(page->customField()->text(), QStringLiteral("256"));
        QCOMPARE(page->rangeLabel()->text(), QStringLiteral("48~3072Kbps"));
        // 20 lies below the range of 48 to 3072. The text is left as typed for now and is
        // corrected when the channel is stored.
        page->customField()->setText(QStringLiteral("20"));
        // Leaving a channel is what stores its widgets in the record, so each typed value is
        // followed by a switch away before items() is checked.
        page->channelList()->setCurrentIndex(2);
        QCOMPARE(byteOf(page->items().at(1), NvrStreamParam::BitrateMode), 1);
        QCOMPARE(u16Of(page->items().at(1), NvrStreamParam::Bitrate), 48);
        page->channelList()->setCurrentIndex(1);
        QCOMPARE(page->customField()->text(), QStringLiteral("48"));
        // The upper end is held in the same way: 5000 is stored as 3072.
        page->customField()->setText(QStringLiteral("5000"));
        page->channelList()->setCurrentIndex(2);
        QCOMPARE(u16Of(page->items().at(1), NvrStreamParam::Bitrate), 3072);
        page->channelList()->setCurrentIndex(1);
        // An empty field stores the value it is then shown with.
        page->customField()->clear();
        // The shown channel has not been left since the field was cleared, so writeParam() has to
        // take over its widgets first. The empty field becomes the lower bound, 48.
        QCOMPARE(page->writeParam(), 0);
        QCOMPARE(page->customField()->text(), QStringLiteral("48"));
        QCOMPARE(u16Of(page->items().at(1), NvrStreamParam::Bitrate), 48);

        // Reads what arrived at the emulator rather than the page's own copy, so a change that
        // never left the page would show up here.
        const QList<QByteArray> stored = emu.stored(NvrSubStreamParam::kType).items;
        // Row 1 was chosen and entry 2 is stored.
        QCOMPARE(byteOf(stored.at(0), NvrStreamParam::ResolutionIndex), 2);
        QCOMPARE(byteOf(stored.at(0), NvrStreamParam::FrameRate), 30);
        QCOMPARE(byteOf(stored.at(0), NvrStreamParam::BitrateIndex), 17);
        QCOMPARE(u16Of(stored.at(0), NvrStreamParam::Bitrate), 768);
        QCOMPARE(byteOf(stored.at(1), NvrStreamParam::BitrateMode), 1);
        QCOMPARE(u16Of(stored.at(1), NvrStreamParam::Bitrate), 48);
        // The device's own bytes went back as they came.
        QCOMPARE(stored.at(0).mid(120), subRecord(0).mid(120));
    }
    // The inner block has already destroyed the page and its connection, so nothing is still
    // talking to the emulator when it stops.
    emu.stop();
    QVERIFY(emu.start());
    BoundPage<Sub> b;
    QVERIFY(b.bind(emu.port(), online(4)));
    Sub *page = b.page;
    // The flag is cleared so that the check further down shows that reading and switching channels
    // do not mark the page as modified.
    RemoteConfig::resetFlags();
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(page->resolutionList()->currentText(), QStringLiteral("640x480"));
    QCOMPARE(page->frameRateList()->currentText(), QStringLiteral("30"));
    QCOMPARE(page->bitrateList()->currentText(), QStringLiteral("768"));
    page->channelList()->setCurrentIndex(1);
    QCOMPARE(page->bitrateModeList()->currentIndex(), 1);
    QCOMPARE(page->customField()->text(), QStringLiteral("48"));
    QVERIFY(!pageModified[Sub::kPageIndex]);
    // Loading the defaults counts as a change of the page. The mark arrives through the event
    // loop, hence the waiting check.
    QCOMPARE(page->loadDefaultParam(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(pageModified[Sub::kPageIndex], kEventWaitMs);
    QCOMPARE(page->bitrateModeList()->currentIndex(), 0);
    // Channel 1 had been saved with 640x480, 30 frames and 768, so equality with the default
    // record shows that all of it was replaced.
    QCOMPARE(page->items().at(0), subRecord(0));
}

void TestNewNvrSubStreamPages::mobileStreamSwitchSavedAcrossRestart()
{
    // Turns the stream of one channel on and of another off, then checks both after a restart. The
    // other stream's record must not change on the way.
    EmulatedRecorder emu(camera(3));
    QVERIFY(emu.start());
    {
        BoundPage<Mobile> b;
        QVERIFY(bindWithStatus(b, emu.port(), 3));
        Mobile *page = b.page;
        QCOMPARE(page->infoLabel()->text(), uiText(315));
        QCOMPARE(page->readParam(), 0);
        QCOMPARE(page->channelList()->count(), 3);
        QVERIFY(page->enableBox()->isChecked());
        QVERIFY(widgetEnabled(page->resolutionList()));

        // Another resolution rebuilds the frame rates but keeps the bitrates of the one shown.
        choose(page->resolutionList(), 2); // 352x288: 1 .. 25, up to 512
        QCOMPARE(page->frameRateList()->count(), 25);
        QCOMPARE(texts(page->bitrateList()).last(), QStringLiteral("1536"));

        // Channel 2 starts off: its stream widgets are disabled, the channel list is not.
        page->channelList()->setCurrentIndex(1);
        // The enable state comes from the record of the channel being shown, so the box changes
        // from ticked to clear here.
        QVERIFY(!page->enableBox()->isChecked());
        for (QWidget *w : {static_cast<QWidget *>(page->resolutionList()), static_cast<QWidget *>(page->frameRateList()),
                           static_cast<QWidget *>(page->bitrateModeList()), static_cast<QWidget *>(page->bitrateList()),
                           static_cast<QWidget *>(page->optionList()), static_cast<QWidget *>(page->customField())})
            QVERIFY(!widgetEnabled(w));
        // If the channel list were disabled along with the rest, the user could not leave a
        // channel whose stream is off.
        QVERIFY(widgetEnabled(page->channelList()));
        // The click goes near the left edge, at half height, where the box and its text are. The
        // middle of a wide check box can lie outside the area that reacts.
        QTest::mouseClick(page->enableBox(), Qt::LeftButton, {}, QPoint(5, page->enableBox()->height() / 2));
        QVERIFY(page->enableBox()->isChecked());
        QVERIFY(widgetEnabled(page->resolutionList()));
        QTRY_VERIFY_WITH_TIMEOUT(pageModified[Mobile::kPageIndex], kEventWaitMs);

        // Stores channel 2 as on and shows channel 1, which must still be on: the switch belongs
        // to a channel, not to the page.
        page->channelList()->setCurrentIndex(0);
        QVERIFY(page->enableBox()->isChecked());
        QTest::mouseClick(page->enableBox(), Qt::LeftButton, {}, QPoint(5, page->enableBox()->height() / 2));
        QVERIFY(!widgetEnabled(page->resolutionList()));
        // Stores channel 1 as off before the write. Channel 3 was not touched and still shows as
        // on.
        page->channelList()->setCurrentIndex(2);
        QVERIFY(page->enableBox()->isChecked());
        QCOMPARE(page->writeParam(), 0);
        const QList<QByteArray> stored = emu.stored(NvrMobileStreamParam::kType).items;
        QCOMPARE(byteOf(stored.at(0), NvrStreamParam::StreamEnable), 0);
        // Turning the stream off disables the widgets but does not drop the resolution chosen
        // before. Row 2 is stored as entry 3.
        QCOMPARE(byteOf(stored.at(0), NvrStreamParam::ResolutionIndex), 3);
        QCOMPARE(byteOf(stored.at(1), NvrStreamParam::StreamEnable), 1);
        // The sub stream is a record of its own.
        QCOMPARE(emu.stored(NvrSubStreamParam::kType).items.at(0), subRecord(0));
    }
    emu.stop();
    QVERIFY(emu.start());
    BoundPage<Mobile> b;
    QVERIFY(bindWithStatus(b, emu.port(), 3));
    QCOMPARE(b.page->readParam(), 0);
    // Channel 1 comes back with the stream off and 352x288 still selected, so both fields were
    // saved independently.
    QVERIFY(!b.page->enableBox()->isChecked());
    QCOMPARE(b.page->resolutionList()->currentText(), QStringLiteral("352x288"));
    b.page->channelList()->setCurrentIndex(1);
    QVERIFY(b.page->enableBox()->isChecked());
}

void TestNewNvrSubStreamPages::storedEnableSevenIsWrittenAsOne()
{
    EmulatedRecorder emu(camera(2));
    QVERIFY(emu.start());
    QByteArray first = subRecord(0);
    // The value is put straight into the emulator's records, because a normal write with 7 is
    // refused.
    first[NvrStreamParam::StreamEnable] = 7;
    emu.emu->setParamRecords(0, NvrMobileStreamParam::kType, QByteArray(), {first, subRecord(1)});
    BoundPage<Mobile> b;
    QVERIFY(b.bind(emu.port(), online(2)));
    QCOMPARE(b.page->readParam(), 0);
    // A stored 7 shows as ticked, with the stream widgets enabled as for 1.
    QVERIFY(b.page->enableBox()->isChecked());
    QVERIFY(widgetEnabled(b.page->resolutionList()));
    // Nothing was changed by hand, yet the record is sent with 1. With the stored 7 the emulator
    // would refuse the write and this would not return 0.
    QCOMPARE(b.page->writeParam(), 0);
    QCOMPARE(byteOf(emu.stored(NvrMobileStreamParam::kType).items.at(0), NvrStreamParam::StreamEnable), 1);
}

void TestNewNvrSubStreamPages::hybridChannelLists_data()
{
    // Channels 0 to 3 are analog and 4 to 7 are IP channels, of which 4 and 6 are connected.
    // Channel 6 appears as IP channel 6 - 4 + 1 = 3, so the item data is needed to get back to the
    // record.
    QTest::addColumn<bool>("mobile");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QList<int>>("channels");
    QTest::newRow("sub stream: local and connected IP channels")
        << false
        << QStringList{channelText(1), channelText(2), channelText(3), channelText(4), ipChannelText(1), ipChannelText(3)}
        << QList<int>{0, 1, 2, 3, 4, 6};
    QTest::newRow("mobile stream: connected IP channels only")
        << true << QStringList{ipChannelText(1), ipChannelText(3)} << QList<int>{4, 6};
}

template <class Page>
void checkHybridList(uint16_t port, const QStringList &items, const QList<int> &channels)
{
    // The analog channels are marked as not connected too. The sub-stream page must list them
    // anyway, while an unconnected IP channel is left out.
    QVector<ZKChannelStatus> states;
    for (int i = 0; i < 8; ++i)
        states << status(i == 4 || i == 6);
    BoundPage<Page> b;
    QVERIFY(b.bind(port, states));
    QCOMPARE(b.page->readParam(), 0);
    QCOMPARE(texts(b.page->channelList()), items);
    QCOMPARE(data(b.page->channelList()), channels);
    QCOMPARE(b.page->channelList()->currentIndex(), 0);
    // The last channel listed shows its own record.
    b.page->channelList()->setCurrentIndex(b.page->channelList()->count() - 1);
    QCOMPARE(texts(b.page->resolutionList()), (QStringList{"704x576", "640x480", "352x288"}));
}

void TestNewNvrSubStreamPages::hybridChannelLists()
{
    QFETCH(bool, mobile);
    QFETCH(QStringList, items);
    QFETCH(QList<int>, channels);
    orvadex::emu::DeviceSpec spec = orvadex::emu::Emulator::demoSpec(0);
    // Unlike camera(), this device has both kinds of channels: four analog ones followed by four
    // IP channels.
    spec.kind = 0;
    spec.channels = 8;
    spec.analogChannels = 4;
    EmulatedRecorder emu(spec);
    QVERIFY(emu.start());
    if (mobile)
        checkHybridList<Mobile>(emu.port(), items, channels);
    else
        checkHybridList<Sub>(emu.port(), items, channels);
}

void TestNewNvrSubStreamPages::channelWithoutTheAbilityIsRefused_data()
{
    // Bit 1 is the mask 0x2 and bit 2 the mask 0x4, passed below as the ability to take away from
    // channel 2.
    QTest::addColumn<bool>("mobile");
    QTest::newRow("sub stream: bit 1") << false;
    QTest::newRow("mobile stream: bit 2") << true;
}

template <class Page>
void checkRefusal(uint16_t port, uint32_t missing)
{
    BoundPage<Page> b;
    // Just channel 2 loses the ability, so the test can move from an able channel to a refused one
    // and on to another able one.
    QVERIFY(b.bind(port, online(4, {kAble, kAble & ~missing, kAble, kAble})));
    Page *page = b.page;
    QCOMPARE(page->readParam(), 0);
    // The channel without the ability stays in the list; it is refused when it is selected.
    QCOMPARE(page->channelList()->count(), 4);
    page->channelList()->setCurrentIndex(1);
    // The list goes back to the channel shown before, and the widgets still hold that channel's
    // record. Otherwise the next store would put its values under the wrong channel.
    QCOMPARE(page->channelList()->currentIndex(), 0);
    QCOMPARE(page->lastRefusal(), channelText(2) + QLatin1Char(' ') + uiText(1754));
    QCOMPARE(page->resolutionList()->currentText(), QStringLiteral("704x576"));
    page->channelList()->setCurrentIndex(3);
    QCOMPARE(page->channelList()->currentIndex(), 3);
    // Channel 4 has one resolution of its own, which proves that its record was really loaded
    // after the refusal.
    QCOMPARE(texts(page->resolutionList()), QStringList{"352x240"});
    // A new read keeps the shown channel while it is connected and able.
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(page->channelList()->currentData().toInt(), 3);
    // The page looks at this vector, so the change takes effect with the next read. Channel 4 is
    // then no longer connected and the page falls back to the first channel.
    b.states[3] = status(false);
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(page->channelList()->currentData().toInt(), 0);
}

void TestNewNvrSubStreamPages::channelWithoutTheAbilityIsRefused()
{
    QFETCH(bool, mobile);
    EmulatedRecorder emu(camera(4));
    QVERIFY(emu.start());
    if (mobile)
        checkRefusal<Mobile>(emu.port(), 0x4);
    else
        checkRefusal<Sub>(emu.port(), 0x2);
}

void TestNewNvrSubStreamPages::withoutStatusesEveryChannelIsListed()
{
    EmulatedRecorder emu(camera(3));
    QVERIFY(emu.start());
    BoundPage<Sub> b;
    QVERIFY(b.bind(emu.port()));
    // With no statuses the page can judge neither connection nor abilities, so it must list and
    // open all channels instead of refusing them.
    b.page->channelStates = nullptr;
    QCOMPARE(b.page->readParam(), 0);
    QCOMPARE(data(b.page->channelList()), (QList<int>{0, 1, 2}));
    b.page->channelList()->setCurrentIndex(2);
    QCOMPARE(b.page->channelList()->currentIndex(), 2);
    QVERIFY(b.page->lastRefusal().isEmpty());
}

void TestNewNvrSubStreamPages::suggestionByFrameRate_data()
{
    // The columns are the suggestions at 15, 3 and 25 frames per second. 15 is the rate in the
    // delivered record, so it is the first one shown.
    QTest::addColumn<bool>("mobile");
    QTest::addColumn<int>("at15");
    QTest::addColumn<int>("at3");
    QTest::addColumn<int>("at25");
    QTest::newRow("sub stream") << false << 640 << 194 << 1024;
    QTest::newRow("mobile stream") << true << 320 << 96 << 512;
}

template <class Page>
void checkSuggestion(uint16_t port, int at15, int at3, int at25, const orvadex::emu::Emulator &emu)
{
    BoundPage<Page> b;
    // Channel 1 offers the third mode (status code 5), channel 2 does not.
    QVector<ZKChannelStatus> states = online(2, {}, 5);
    states[1] = status(true, kAble, 0);
    QVERIFY(b.bind(port, states));
    Page *page = b.page;
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(page->bitrateModeList()->count(), 3);
    QCOMPARE(page->bitrateModeList()->itemText(2), uiText(2005));
    QCOMPARE(page->bitrateModeList()->currentIndex(), 0);
    // Choosing the third mode fills the field from the table at once, for the 15 frames currently
    // shown: 640 on the sub stream, 320 on the mobile stream.
    choose(page->bitrateModeList(), 2);
    QCOMPARE(page->customField()->text(), QString::number(at15));
    QCOMPARE(page->rangeLabel()->text(), QStringLiteral("8~3072Kbps"));
    // From now on each change of the frame rate replaces the suggestion: 3 frames give 194 or 96,
    // 25 frames give 1024 or 512.
    choose(page->frameRateList(), page->frameRateList()->findText(QStringLiteral("3")));
    QCOMPARE(page->customField()->text(), QString::number(at3));
    choose(page->frameRateList(), page->frameRateList()->findText(QStringLiteral("25")));
    QCOMPARE(page->customField()->text(), QString::number(at25));
    // Switching between the typed modes keeps the field and the range.
    choose(page->bitrateModeList(), 1);
    QCOMPARE(page->customField()->text(), QString::number(at25));
    QCOMPARE(page->rangeLabel()->text(), QStringLiteral("8~3072Kbps"));
    choose(page->bitrateModeList(), 2);
    QCOMPARE(page->writeParam(), 0);
    // Read from the emulator by the record type of the page under test, so the same checks serve
    // both streams.
    const QByteArray stored = emu.paramRecords(0, paramTypeOf<Page>()).items.at(0);
    QCOMPARE(byteOf(stored, NvrStreamParam::BitrateMode), 2);
    QCOMPARE(byteOf(stored, NvrStreamParam::FrameRate), 25);
    // The entry allows up to 1536, less than the 3072 in the label. Both suggestions, 1024 and
    // 512, lie below that and are stored unchanged.
    QCOMPARE(u16Of(stored, NvrStreamParam::Bitrate), qMin(at25, 1536));
    // Without the status code only two modes are offered.
    page->channelList()->setCurrentIndex(1);
    QCOMPARE(page->bitrateModeList()->count(), 2);
    // A record at frame rate 3 switched to the third mode gets the table's fourth value.
    page->channelList()->setCurrentIndex(0);
    QCOMPARE(page->readParam(), 0);
    choose(page->frameRateList(), page->frameRateList()->findText(QStringLiteral("3")));
    // The record is put at 3 frames in mode 0, then stored and shown again by going to channel 2
    // and back. The suggestion must come from the frame rate that was loaded, not from one picked
    // by hand since.
    choose(page->bitrateModeList(), 0);
    page->channelList()->setCurrentIndex(1);
    page->channelList()->setCurrentIndex(0);
    QCOMPARE(page->bitrateModeList()->currentIndex(), 0);
    choose(page->bitrateModeList(), 2);
    QCOMPARE(page->customField()->text(), QString::number(at3));
}

void TestNewNvrSubStreamPages::suggestionByFrameRate()
{
    QFETCH(bool, mobile);
    QFETCH(int, at15);
    QFETCH(int, at3);
    QFETCH(int, at25);
    // cleanup() turns this flag off again, also when one of the checks ends the test early.
    AppConfig::instance()->setFlag(9, true);
    EmulatedRecorder emu(camera(2));
    QVERIFY(emu.start());
    if (mobile)
        checkSuggestion<Mobile>(emu.port(), at15, at3, at25, *emu.emu);
    else
        checkSuggestion<Sub>(emu.port(), at15, at3, at25, *emu.emu);
}

void TestNewNvrSubStreamPages::copyToChannelsWithTheSameResolution()
{
    EmulatedRecorder emu(camera(5));
    QVERIFY(emu.start());
    BoundPage<Sub> b;
    QVector<ZKChannelStatus> states = online(5);
    // Channel 5 is not connected, so the copy window must not offer it as a target.
    states[4] = status(false);
    QVERIFY(b.bind(emu.port(), states));
    Sub *page = b.page;
    QCOMPARE(page->readParam(), 0);
    choose(page->resolutionList(), 1); // 640x480
    choose(page->frameRateList(), 29); // 30 fps
    choose(page->bitrateList(), page->bitrateList()->findText(QStringLiteral("768")));
    choose(page->levelList(), 4);
    // Modified marks are delivered as posted events. Those still pending from the choices above
    // must arrive before the reset, or they would set the flag again afterwards.
    QCoreApplication::sendPostedEvents();
    RemoteConfig::resetFlags();

    // No channel ticked: nothing changes and the page stays unmodified.
    QTest::mouseClick(page->copyButton(), Qt::LeftButton);
    QVERIFY(page->copyWidget());
    QVERIFY(page->copyWidget()->isVisible());
    page->copyWidget()->okButton->click();
    QVERIFY(!page->copyWidget()->isVisible());
    // A mark would arrive late, so checking at once would prove nothing. The short wait gives it
    // time to show up.
    QTest::qWait(50);
    QVERIFY(!pageModified[Sub::kPageIndex]);
    QCOMPARE(page->items().at(1), subRecord(1));

    QTest::mouseClick(page->copyButton(), Qt::LeftButton);
    CopyWidget *copy = page->copyWidget();
    // The channel being copied from cannot be its own target.
    QVERIFY(!copy->channelBoxes[0]->isEnabled());
    QVERIFY(!copy->channelBoxes[4]->isEnabled()); // not connected
    for (int k : {1, 2, 3})
        copy->channelBoxes[size_t(k)]->setChecked(true);
    copy->okButton->click();
    QTRY_VERIFY_WITH_TIMEOUT(pageModified[Sub::kPageIndex], kEventWaitMs);
    // Channel 2 has 640x480 at entry 5 and up to 25 frames there, so the chosen 30 becomes 25.
    // Channel 3 has it at entry 2 with 30 frames and takes the rate unchanged.
    QCOMPARE(byteOf(page->items().at(1), NvrStreamParam::ResolutionIndex), 5);
    QCOMPARE(byteOf(page->items().at(1), NvrStreamParam::FrameRate), 25);
    QCOMPARE(byteOf(page->items().at(1), NvrStreamParam::BitrateIndex), 17);
    QCOMPARE(byteOf(page->items().at(2), NvrStreamParam::ResolutionIndex), 2);
    QCOMPARE(byteOf(page->items().at(2), NvrStreamParam::FrameRate), 30);
    QCOMPARE(byteOf(page->items().at(2), NvrStreamParam::RateControlLevel), 4);
    // Channel 4 was ticked but has no 640x480, so its record stays exactly as delivered while the
    // others are changed.
    QCOMPARE(page->items().at(3), subRecord(3));
    QCOMPARE(page->writeParam(), 0);
    // The emulator took the copied record as it was, so the adjusted values fit channel 2's own
    // ranges.
    QCOMPARE(emu.stored(NvrSubStreamParam::kType).items.at(1), page->items().at(1));
}

void TestNewNvrSubStreamPages::valuesOutsideTheListsAreKept()
{
    EmulatedRecorder emu(camera(2));
    QVERIFY(emu.start());
    // Channel 1: entries 0 and 3 in use, entry 3 chosen (1..25 fps, no bitrate offered), a frame
    // rate beyond its range and a rate control no list has.
    QByteArray first = subRecord(0);
    first[NvrStreamParam::ResolutionIndex] = 3;
    first[NvrStreamParam::FrameRate] = 30;
    first[NvrStreamParam::RateControl] = 7;
    // Bytes 4 and 5 of an entry set to zero mark it as unused. Entry 2 starts at 20 + 2 * 12 = 44,
    // so these are bytes 48 and 49.
    first[20 + 2 * 12 + 4] = 0; // entry 2 not in use
    first[20 + 2 * 12 + 5] = 0;
    // Bytes 8 to 11 of entry 3, at 64 to 67, hold its bitrate range. With zeros there the page has
    // no bitrate to offer.
    for (int i = 0; i < 4; ++i)
        first[20 + 3 * 12 + 8 + i] = 0;
    first[NvrStreamParam::BitrateIndex] = 5;
    setU16(first, NvrStreamParam::Bitrate, 64);
    // Channel 2: the third mode, which the page does not offer here.
    QByteArray second = subRecord(1);
    second[NvrStreamParam::BitrateMode] = 2;
    setU16(second, NvrStreamParam::Bitrate, 600);
    emu.emu->setParamRecords(0, NvrSubStreamParam::kType, QByteArray(), {first, second});
    BoundPage<Sub> b;
    QVERIFY(b.bind(emu.port(), online(2)));
    Sub *page = b.page;
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(data(page->resolutionList()), (QList<int>{0, 3}));
    // Entries 1 and 2 are skipped, so the stored entry 3 is found at row 1.
    QCOMPARE(page->resolutionList()->currentIndex(), 1);
    QCOMPARE(page->frameRateList()->count(), 25);
    // 30 is not in the list of 1 to 25, so the first rate is shown. This is the one value that is
    // replaced: the record holds 1 after the switch below.
    QCOMPARE(page->frameRateList()->currentText(), QStringLiteral("1"));
    // An empty bitrate list and a rate control without a selection leave the page nothing to read
    // back for these fields.
    QCOMPARE(page->bitrateList()->count(), 0);
    QCOMPARE(page->rateControlList()->currentIndex(), -1);
    // Leaving the channel stores it. The fields whose lists have no selection must keep what the
    // record had: position 5, bitrate 64 and rate control 7.
    page->channelList()->setCurrentIndex(1);
    QCOMPARE(byteOf(page->items().at(0), NvrStreamParam::ResolutionIndex), 3);
    QCOMPARE(byteOf(page->items().at(0), NvrStreamParam::FrameRate), 1);
    QCOMPARE(byteOf(page->items().at(0), NvrStreamParam::BitrateMode), 0);
    QCOMPARE(byteOf(page->items().at(0), NvrStreamParam::BitrateIndex), 5);
    QCOMPARE(u16Of(page->items().at(0), NvrStreamParam::Bitrate), 64);
    QCOMPARE(byteOf(page->items().at(0), NvrStreamParam::RateControl), 7);

    // Mode 2 is not in the list for this channel, so nothing is selected. Storing the row here
    // would turn the mode into -1.
    QCOMPARE(page->bitrateModeList()->currentIndex(), -1);
    // Stores channel 2 with no mode selected: mode 2, bitrate 600 and position 12 must all
    // survive.
    page->channelList()->setCurrentIndex(0);
    QCOMPARE(byteOf(page->items().at(1), NvrStreamParam::BitrateMode), 2);
    QCOMPARE(u16Of(page->items().at(1), NvrStreamParam::Bitrate), 600);
    QCOMPARE(byteOf(page->items().at(1), NvrStreamParam::BitrateIndex), 12);
}

void TestNewNvrSubStreamPages::fewerRecordsThanChannels()
{
    EmulatedRecorder emu(camera(4));
    QVERIFY(emu.start());
    // The device has four channels but answers with two records, so channel numbers can lie beyond
    // the end of items().
    emu.emu->setParamFault(0, NvrSubStreamParam::kType, orvadex::emu::ParamFault::FewerRecords);
    BoundPage<Sub> b;
    QVERIFY(b.bind(emu.port(), online(4)));
    Sub *page = b.page;
    // A short answer still counts as a successful read; the page works with the records it got.
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(page->items().size(), 2);
    choose(page->resolutionList(), 1); // 640x480, which channel 2 has at entry 5
    choose(page->frameRateList(), 9);
    // A channel without a record shows nothing new and stores nothing.
    page->channelList()->setCurrentIndex(3);
    QCOMPARE(page->channelList()->currentIndex(), 3);
    // Channel 4 has no record, so the widgets still show channel 1's 10 frames. Those values must
    // not be stored anywhere when channel 4 is left.
    QCOMPARE(page->frameRateList()->currentText(), QStringLiteral("10"));
    QCOMPARE(byteOf(page->items().at(0), NvrStreamParam::FrameRate), 10);
    page->channelList()->setCurrentIndex(0);
    QTest::mouseClick(page->copyButton(), Qt::LeftButton);
    // The channel without a record is ticked together with one that has a record. The copy must
    // skip the first without adding a record and still reach the second.
    page->copyWidget()->channelBoxes[3]->setChecked(true);
    page->copyWidget()->channelBoxes[1]->setChecked(true);
    page->copyWidget()->okButton->click();
    QCOMPARE(page->items().size(), 2);
    QCOMPARE(byteOf(page->items().at(1), NvrStreamParam::FrameRate), 10);
    // Writing sends the two records that were read, and the copied frame rate arrives at channel
    // 2.
    QCOMPARE(page->writeParam(), 0);
    QCOMPARE(byteOf(emu.stored(NvrSubStreamParam::kType).items.at(1), NvrStreamParam::FrameRate), 10);
}

void TestNewNvrSubStreamPages::failedReadWritesNothing()
{
    EmulatedRecorder emu(camera(2));
    QVERIFY(emu.start());
    BoundPage<Mobile> b;
    QVERIFY(b.bind(emu.port(), online(2)));
    // A good read comes first, so the page holds records that the failed read has to discard.
    QCOMPARE(b.page->readParam(), 0);
    emu.emu->setParamFault(0, NvrMobileStreamParam::kType, orvadex::emu::ParamFault::Fail);
    QVERIFY(b.page->readParam() != 0);
    // After the failure the page is disabled and emptied, so old values can neither be edited nor
    // saved.
    QVERIFY(!b.page->isEnabled());
    QVERIFY(b.page->items().isEmpty());
    // With no records the page reports 1 itself. The emulator counting no writes shows that
    // nothing was sent.
    QCOMPARE(b.page->writeParam(), 1);
    QCOMPARE(emu.writes(NvrMobileStreamParam::kType), 0);
}

void TestNewNvrSubStreamPages::dialogOpensBothPages_data()
{
    // The abilities are given to both channels, so removing a bit means that no channel supports
    // that stream.
    QTest::addColumn<uint>("abilities");
    QTest::addColumn<bool>("subPage");
    QTest::addColumn<bool>("mobilePage");
    QTest::newRow("both streams") << uint(kAble) << true << true;
    QTest::newRow("no sub stream") << uint(0x1 | 0x4) << false << true;
    QTest::newRow("no mobile stream") << uint(0x1 | 0x2) << true << false;
}

void TestNewNvrSubStreamPages::dialogOpensBothPages()
{
    QFETCH(uint, abilities);
    QFETCH(bool, subPage);
    QFETCH(bool, mobilePage);
    orvadex::emu::DeviceSpec spec = camera(2);
    for (auto &s : spec.ipStatus)
        s.functions = abilities;
    EmulatedRecorder emu(spec);
    QVERIFY(emu.start());
    // A plain login is used instead of a bound page, because here the dialog creates the pages
    // itself.
    RemoteLogin login;
    QVERIFY(login.login(emu.port()));
    // The dialog judges the channels by the device's status report, which arrives after the login.
    // Opened too early, it would not know the abilities yet.
    QVERIFY(QTest::qWaitFor(
        [&] {
            const QVector<ZKChannelStatus> &s = login.device.channelStatus();
            return s.size() >= 2 && s.at(1).state() == ZKChannelStatus::kOnline;
        },
        kEventWaitMs));
    // The page table is global. Clearing it first also removes pages left behind by a row that
    // ended early.
    RemoteConfig::unregisterAllPages();
    registerStreamPages();
    {
        RemoteConfigDialogBase dialog(&login.device, nullptr);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog, kEventWaitMs));
        RemoteSetWidget *shell = dialog.shell();
        // Both menu buttons exist whatever the channels can do; the difference shows when one is
        // clicked.
        QVERIFY(shell->menuButton(Sub::kPageIndex));
        QVERIFY(shell->menuButton(Mobile::kPageIndex));
        shell->menuButton(Sub::kPageIndex)->click();
        auto *sub = qobject_cast<Sub *>(shell->page(Sub::kPageIndex));
        // A stream that no channel supports must leave its page unopened, so the cast gives null
        // in that row.
        QCOMPARE(sub != nullptr, subPage);
        // Checks that the sub-stream entry did not open a mobile page. It holds for null too,
        // since qobject_cast returns null for it.
        QVERIFY(!qobject_cast<Mobile *>(sub));
        if (sub) {
            QVERIFY(sub->isEnabled());
            QCOMPARE(sub->items().size(), 2);
            // Row 9 is 10 frames per second. The change has to reach the shell through the event
            // loop before its save button is enabled.
            choose(sub->frameRateList(), 9);
            QTRY_VERIFY_WITH_TIMEOUT(shell->saveButton()->isEnabled(), kEventWaitMs);
            shell->saveButton()->click();
            // One click must lead to exactly one write, and the stored record is checked after it
            // has arrived.
            QTRY_COMPARE_WITH_TIMEOUT(emu.writes(NvrSubStreamParam::kType), 1, kEventWaitMs);
            QCOMPARE(byteOf(emu.stored(NvrSubStreamParam::kType).items.at(0), NvrStreamParam::FrameRate), 10);
        }
        shell->menuButton(Mobile::kPageIndex)->click();
        auto *mobile = qobject_cast<Mobile *>(shell->page(Mobile::kPageIndex));
        QCOMPARE(mobile != nullptr, mobilePage);
        if (mobile) {
            QVERIFY(mobile->isEnabled());
            QVERIFY(mobile->enableBox()->isChecked());
        }
    }
    // The block above has destroyed the dialog and its pages, so the table can be emptied for the
    // next row.
    RemoteConfig::unregisterAllPages();
}

QTEST_MAIN(TestNewNvrSubStreamPages)
#include "tst_newnvrsubstreampages.moc"
