// The voice, 3G, zero-channel, vehicle-recorder, record and channel information and video
// diagnosis pages against emulated devices: each writable page loaded, changed, saved, the
// device restarted with its state and the page loaded again; the lists that follow a value;
// what goes back as read; the read-only tables; and the records the device refuses.
#include "../boundemulateddevice.h"

#include "common/uitexttable.h"
#include "emulator.h"
#include "protocol/periphparams.h"
#include "protocol/records.h"
#include "remoteconfig/analytics/avdpage.h"
#include "remoteconfig/channel/channelparams.h"
#include "remoteconfig/copywidget.h"
#include "remoteconfig/network/networkpages.h"
#include "remoteconfig/recschedulebox.h"
#include "remoteconfig/system/channelinfo.h"
#include "remoteconfig/system/mvrpage.h"
#include "remoteconfig/system/netinfo3g.h"
#include "remoteconfig/system/recordinfo.h"
#include "remoteconfig/system/voicecontrol.h"
#include "remoteconfig/system/zerochannelpage.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

using orvadex::emu::Emulator;
namespace rec = orvadex::rec;

namespace {

QStringList g_messages;

using Device = BoundDevice;
using Bound = BoundDevice;

orvadex::emu::DeviceSpec dvr()
{
    return demoRecorder();
}

// Four analog channels, then four IP channels of which the first two hold a camera.
orvadex::emu::DeviceSpec hybrid()
{
    orvadex::emu::DeviceSpec s = dvr();
    s.channels = 8;
    s.analogChannels = 4;
    s.profile.boundCameras = 2;
    return s;
}

void choose(QComboBox *box, int index)
{
    chooseEntry(box, index);
}

// One writable page of the end-to-end table: which page, what the operator changes, and what
// the page shows after the device restarted.
enum PageKind { Voice, ZeroChannel, Vehicle, Diagnosis };

ParamDlg *attachPage(Bound &b, PageKind kind)
{
    switch (kind) {
    case Voice: return b.attach<VoiceControl>();
    case ZeroChannel: return b.attach<ZeroChannelPage>();
    case Vehicle: return b.attach<MvrPage>();
    case Diagnosis: return b.attach<AVDPage>();
    }
    return nullptr;
}

int typeOf(PageKind kind)
{
    switch (kind) {
    case Voice: return rec::AudioParam::kType;
    case ZeroChannel: return rec::ZeroChannelParam::kType;
    case Vehicle: return rec::MvrParam::kType;
    case Diagnosis: return rec::AvdParam::kType;
    }
    return 0;
}

void change(ParamDlg *page, PageKind kind)
{
    switch (kind) {
    case Voice: {
        auto *p = static_cast<VoiceControl *>(page);
        p->enableBox()->click();
        choose(p->primaryLevel(), 9);
        choose(p->codecList(), 2);
        choose(p->rateList(), 3);
        break;
    }
    case ZeroChannel: {
        auto *p = static_cast<ZeroChannelPage *>(page);
        p->onOffBox()->setChecked(true);
        choose(p->frameRateBox(), 2);
        choose(p->bitrateBox(), 2);
        choose(p->splitBox(), 3);
        choose(p->windowBox(0), 8); // channel 8, taken from window 8
        choose(p->switchTimeBox(), 4);
        break;
    }
    case Vehicle: {
        auto *p = static_cast<MvrPage *>(page);
        choose(p->choice(3), 1);
        choose(p->choice(4), 7);
        p->textEdit()->setText(QStringLiteral("AB"));
        p->numberEdit()->setText(QStringLiteral("4000000000"));
        break;
    }
    case Diagnosis: {
        auto *p = static_cast<AVDPage *>(page);
        p->sensitivity()->setValue(5);
        p->kindBox(1)->click();
        choose(p->channelBox(), 1);
        choose(p->choice1477(), 4);
        break;
    }
    }
}

void checkReloaded(ParamDlg *page, PageKind kind)
{
    switch (kind) {
    case Voice: {
        auto *p = static_cast<VoiceControl *>(page);
        QVERIFY(!p->enableBox()->isChecked());
        QCOMPARE(p->primaryLevel()->currentIndex(), 9);
        QCOMPARE(p->codecList()->currentIndex(), 2);
        QCOMPARE(p->rateList()->count(), 4);
        QVERIFY(p->rateList()->isEnabled());
        QCOMPARE(p->rateList()->currentIndex(), 3);
        break;
    }
    case ZeroChannel: {
        auto *p = static_cast<ZeroChannelPage *>(page);
        QVERIFY(p->onOffBox()->isChecked());
        QCOMPARE(p->frameRateBox()->currentIndex(), 2);
        QCOMPARE(p->bitrateBox()->currentText(), QStringLiteral("128"));
        QCOMPARE(p->splitBox()->currentIndex(), 3);
        QCOMPARE(p->windowBox(0)->currentIndex(), 8);
        QCOMPARE(p->windowBox(7)->currentText(), QStringLiteral("X"));
        QCOMPARE(p->windowBox(1)->currentIndex(), 2);
        QCOMPARE(p->switchTimeBox()->currentIndex(), 4);
        break;
    }
    case Vehicle: {
        auto *p = static_cast<MvrPage *>(page);
        QCOMPARE(p->choice(3)->currentText(), QStringLiteral("Sensor"));
        QCOMPARE(p->choice(4)->currentIndex(), 7);
        QCOMPARE(p->textEdit()->text(), QStringLiteral("AB"));
        QCOMPARE(p->numberEdit()->text(), QStringLiteral("4000000000"));
        // The shorter text leaves nothing of the longer one behind.
        QCOMPARE(p->record().mid(rec::MvrParam::Text, rec::MvrParam::TextWidth), QByteArray("AB") + QByteArray(34, '\0'));
        break;
    }
    case Diagnosis: {
        auto *p = static_cast<AVDPage *>(page);
        QCOMPARE(p->sensitivity()->value(), 5);
        QCOMPARE(p->records().at(0).at(rec::AvdParam::Sensitivity), char(5));
        QCOMPARE(byteOf(p->records().at(1), rec::AvdParam::Choice1477), uint8_t(4));
        // Channel 1 of the factory records has kinds 0x35; the operator added bit 1.
        QCOMPARE(wordOf(p->records().at(0), rec::AvdParam::Kinds), 0x37u);
        break;
    }
    }
}

} // namespace

class TestPeripheryPagesEmulator : public QObject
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
    }
    void savedAcrossRestart_data();
    void savedAcrossRestart();
    void fillingDoesNotMarkButAnEditDoes_data();
    void fillingDoesNotMarkButAnEditDoes();
    void saveBeforeAnyReadSendsNothing_data();
    void saveBeforeAnyReadSendsNothing();
    void voiceRateListFollowsCodec_data();
    void voiceRateListFollowsCodec();
    void cameraCodecsCarryTheirRate();
    void vehicleNumber_data();
    void vehicleNumber();
    void vehicleTextCutToItsField();
    void zeroChannelValuesWithoutEntryGoBackAsRead();
    void zeroChannelFailedReadGreysTheForm();
    void net3gShowsTheDeviceValues_data();
    void net3gShowsTheDeviceValues();
    void channelInformationFollowsTheChannels();
    void recordInformationFollowsTheRecordings();
    void absentChannelsLeaveNoRow();
    void failedReadKeepsTheRows();
    void readOnlyPagesSendNothing();
    void deviceRefusesRecords_data();
    void deviceRefusesRecords();
    void zeroChannelRecordSwitchesTheStream();
};

void TestPeripheryPagesEmulator::savedAcrossRestart_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("voice") << int(Voice);
    QTest::newRow("zero channel") << int(ZeroChannel);
    QTest::newRow("vehicle recorder") << int(Vehicle);
    QTest::newRow("video diagnosis") << int(Diagnosis);
}

void TestPeripheryPagesEmulator::savedAcrossRestart()
{
    QFETCH(int, kind);
    const auto k = PageKind(kind);
    QTemporaryDir state;
    QVERIFY(state.isValid());
    uint16_t port = 0; // the first start's, which the restarted device takes back
    QByteArray saved;
    {
        Device d;
        QVERIFY(d.start(dvr(), state.path(), port));
        port = d.emu->port(0);
        ParamDlg *page = attachPage(d, k);
        QCOMPARE(page->readParam(), 0);
        change(page, k);
        QCOMPARE(page->writeParam(), 0);
        saved = k == Diagnosis ? d.records(typeOf(k)).join() : d.record(typeOf(k));
        d.emu->stop();
    }
    Device again;
    QVERIFY(again.start(dvr(), state.path(), port));
    QCOMPARE(k == Diagnosis ? again.records(typeOf(k)).join() : again.record(typeOf(k)), saved);
    ParamDlg *page = attachPage(again, k);
    QCOMPARE(page->readParam(), 0);
    checkReloaded(page, k);
    // Saved again unchanged, the device keeps the same bytes: nothing drifts on the way.
    QCOMPARE(page->writeParam(), 0);
    QCOMPARE(k == Diagnosis ? again.records(typeOf(k)).join() : again.record(typeOf(k)), saved);
}

void TestPeripheryPagesEmulator::fillingDoesNotMarkButAnEditDoes_data()
{
    savedAcrossRestart_data();
}

void TestPeripheryPagesEmulator::fillingDoesNotMarkButAnEditDoes()
{
    QFETCH(int, kind);
    const auto k = PageKind(kind);
    const int index[] = {VoiceControl::kPageIndex, ZeroChannelPage::kPageIndex, MvrPage::kPageIndex, AVDPage::kPageIndex};
    Device d;
    QVERIFY(d.start(dvr()));
    ParamDlg *page = attachPage(d, k);
    editArmed = false;
    QCOMPARE(page->readParam(), 0);
    QVERIFY(editArmed);
    drainPostedEvents();
    QVERIFY(!pageModified[size_t(index[kind])]);
    QCOMPARE(d.shell.reports, 0);
    change(page, k);
    drainPostedEvents();
    QVERIFY(pageModified[size_t(index[kind])]);
    QVERIFY(d.shell.reports > 0);
}

void TestPeripheryPagesEmulator::saveBeforeAnyReadSendsNothing_data()
{
    savedAcrossRestart_data();
}

void TestPeripheryPagesEmulator::saveBeforeAnyReadSendsNothing()
{
    QFETCH(int, kind);
    const auto k = PageKind(kind);
    Device d;
    QVERIFY(d.start(dvr()));
    const QByteArray before = d.record(typeOf(k));
    ParamDlg *page = attachPage(d, k);
    QCOMPARE(page->writeParam(), 1);
    QCOMPARE(d.emu->paramWrites(0, typeOf(k)), 0);
    QCOMPARE(d.record(typeOf(k)), before);
}

void TestPeripheryPagesEmulator::voiceRateListFollowsCodec_data()
{
    QTest::addColumn<int>("codec");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("rates");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("G.711U") << 0 << 4 << 5 << false;
    QTest::newRow("G.711A") << 1 << 2 << 5 << false;
    QTest::newRow("G726") << 2 << 1 << 4 << true;
}

void TestPeripheryPagesEmulator::voiceRateListFollowsCodec()
{
    QFETCH(int, codec);
    QFETCH(int, rate);
    QFETCH(int, rates);
    QFETCH(bool, enabled);
    Device d;
    QVERIFY(d.start(dvr()));
    QByteArray r = d.record(rec::AudioParam::kType);
    r[rec::AudioParam::Codec] = char(codec);
    r[rec::AudioParam::CodecRate] = char(rate);
    d.emu->setParamRecords(0, rec::AudioParam::kType, r, {});
    auto *page = d.attach<VoiceControl>();
    QVERIFY(!page->cameraCodecs());
    QCOMPARE(page->codecList()->count(), 3);
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(page->rateList()->count(), rates);
    QCOMPARE(page->rateList()->isEnabled(), enabled);
    QCOMPARE(page->rateList()->currentIndex(), rate);
    // A codec change picks the rate the codec starts with.
    choose(page->codecList(), codec == 2 ? 0 : 2);
    QCOMPARE(page->rateList()->currentIndex(), codec == 2 ? 4 : 0);
}

void TestPeripheryPagesEmulator::cameraCodecsCarryTheirRate()
{
    Device d;
    QVERIFY(d.start(Emulator::demoSpec(2)));
    QByteArray r = d.record(rec::AudioParam::kType);
    r[rec::AudioParam::CodecRate] = 3;
    d.emu->setParamRecords(0, rec::AudioParam::kType, r, {});
    auto *page = d.attach<VoiceControl>();
    QVERIFY(page->cameraCodecs());
    QCOMPARE(page->codecList()->count(), 7);
    QCOMPARE(page->codecList()->itemText(6), QStringLiteral("G726 40k"));
    QVERIFY(page->rateList()->isHidden());
    QVERIFY(page->rateLabel()->isHidden());
    QCOMPARE(page->readParam(), 0);
    choose(page->codecList(), 5);
    QCOMPARE(page->writeParam(), 0);
    QCOMPARE(byteOf(d.record(rec::AudioParam::kType), rec::AudioParam::Codec), uint8_t(5));
    // The hidden rate list still gives its byte: the one it read.
    QCOMPARE(byteOf(d.record(rec::AudioParam::kType), rec::AudioParam::CodecRate), uint8_t(3));
}

void TestPeripheryPagesEmulator::vehicleNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("result");
    QTest::addColumn<quint32>("stored");
    QTest::newRow("empty") << QString() << 0 << 0u;
    QTest::newRow("letters") << QStringLiteral("abc") << 0 << 0u;
    QTest::newRow("largest") << QStringLiteral("4294967295") << 0 << 4294967295u;
    QTest::newRow("too large") << QStringLiteral("4294967296") << -1 << 120u;
}

void TestPeripheryPagesEmulator::vehicleNumber()
{
    QFETCH(QString, text);
    QFETCH(int, result);
    QFETCH(quint32, stored);
    Device d;
    QVERIFY(d.start(dvr()));
    auto *page = d.attach<MvrPage>();
    QCOMPARE(page->readParam(), 0);
    page->numberEdit()->setValidator(nullptr); // as if pasted past the validator
    page->numberEdit()->setText(text);
    QCOMPARE(page->writeParam(), result);
    QCOMPARE(g_messages.size(), result == -1 ? 1 : 0);
    QCOMPARE(wordOf(d.record(rec::MvrParam::kType), rec::MvrParam::Number), stored);
}

void TestPeripheryPagesEmulator::vehicleTextCutToItsField()
{
    Device d;
    QVERIFY(d.start(dvr()));
    auto *page = d.attach<MvrPage>();
    QCOMPARE(page->readParam(), 0);
    page->textEdit()->setFocus();
    page->textEdit()->selectAll();
    QTest::keyClicks(page->textEdit(), QString(40, QLatin1Char('K')));
    QCOMPARE(page->textEdit()->text().size(), rec::MvrParam::TextWidth - 1);
    QCOMPARE(page->writeParam(), 0);
    const QByteArray r = d.record(rec::MvrParam::kType);
    QCOMPARE(r.mid(rec::MvrParam::Text, rec::MvrParam::TextWidth), QByteArray(35, 'K') + QByteArray(1, '\0'));
    QCOMPARE(wordOf(r, rec::MvrParam::Number), 120u); // the field behind the text is untouched
}

void TestPeripheryPagesEmulator::zeroChannelValuesWithoutEntryGoBackAsRead()
{
    Device d;
    QVERIFY(d.start(dvr()));
    QByteArray r = d.record(rec::ZeroChannelParam::kType);
    // A frame rate outside 1 to 6 (no bit-rate range), a split mode and a channel beyond their
    // lists: shown without an entry, written back as they came.
    r[rec::ZeroChannelParam::FrameRate] = 9;
    r[rec::ZeroChannelParam::SplitMode] = 7;
    r[rec::ZeroChannelParam::Windows + 2] = 20;
    d.emu->setParamRecords(0, rec::ZeroChannelParam::kType, r, {});
    auto *page = d.attach<ZeroChannelPage>();
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(page->frameRateBox()->currentIndex(), -1);
    QCOMPARE(page->bitrateBox()->count(), 0);
    QCOMPARE(page->splitBox()->currentIndex(), -1);
    QCOMPARE(page->currentMode(), 1); // the windows keep their layout
    QCOMPARE(page->windowBox(2)->currentIndex(), -1);
    choose(page->switchTimeBox(), 2);
    // The device refuses the record (frame rate 9), but the page sent the bytes as read.
    QVERIFY(page->writeParam() != 0);
    const QByteArray sent = page->record();
    QCOMPARE(byteOf(sent, rec::ZeroChannelParam::FrameRate), uint8_t(9));
    QCOMPARE(byteOf(sent, rec::ZeroChannelParam::Bitrate), byteOf(r, rec::ZeroChannelParam::Bitrate));
    QCOMPARE(byteOf(sent, rec::ZeroChannelParam::SplitMode), uint8_t(7));
    QCOMPARE(byteOf(sent, rec::ZeroChannelParam::Windows + 2), uint8_t(20));
    QCOMPARE(byteOf(sent, rec::ZeroChannelParam::SwitchTime), uint8_t(2));
}

void TestPeripheryPagesEmulator::zeroChannelFailedReadGreysTheForm()
{
    Device d;
    QVERIFY(d.start(dvr()));
    auto *page = d.attach<ZeroChannelPage>();
    QCOMPARE(page->readParam(), 0);
    QVERIFY(page->onOffBox()->isEnabled());
    d.emu->setParamFault(0, rec::ZeroChannelParam::kType, orvadex::emu::ParamFault::Fail);
    QCOMPARE(page->readParam(), 1);
    QVERIFY(!page->onOffBox()->isEnabled());
    QVERIFY(page->isEnabled());
    QCOMPARE(page->frameRateBox()->currentIndex(), 5); // the form keeps what it showed
}

void TestPeripheryPagesEmulator::net3gShowsTheDeviceValues_data()
{
    QTest::addColumn<quint32>("value");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("shownValue");
    QTest::addColumn<QString>("shownName");
    QTest::newRow("largest value unsigned") << 4294967295u << QByteArray("LTE") << "4294967295" << "LTE";
    // A name that fills its 32 bytes ends there, not in the address behind it.
    QTest::newRow("name filling its field") << 7u << QByteArray(32, 'N') << "7" << QString(32, QLatin1Char('N'));
}

void TestPeripheryPagesEmulator::net3gShowsTheDeviceValues()
{
    QFETCH(quint32, value);
    QFETCH(QByteArray, name);
    QFETCH(QString, shownValue);
    QFETCH(QString, shownName);
    Device d;
    QVERIFY(d.start(dvr()));
    QByteArray r = d.record(rec::NetInfo3GParam::kType);
    setWordOf(r, rec::NetInfo3GParam::Value, value);
    r.replace(rec::NetInfo3GParam::Text8, rec::NetInfo3GParam::Text8Width, name.leftJustified(rec::NetInfo3GParam::Text8Width, '\0', true));
    d.emu->setParamRecords(0, rec::NetInfo3GParam::kType, r, {});
    auto *page = d.attach<NetInfo3G>();
    QVERIFY(page->valueField()->text().isEmpty());
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(page->valueField()->text(), shownValue);
    QCOMPARE(page->nameField()->text(), shownName);
    QCOMPARE(page->addressField()->text(), QStringLiteral("10.64.0.2"));
    // A failed read keeps what the fields show.
    d.emu->setParamFault(0, rec::NetInfo3GParam::kType, orvadex::emu::ParamFault::Fail);
    QCOMPARE(page->readParam(), 1);
    QCOMPARE(page->valueField()->text(), shownValue);
    QVERIFY(page->isEnabled());
}

void TestPeripheryPagesEmulator::channelInformationFollowsTheChannels()
{
    Device d;
    QVERIFY(d.start(hybrid()));
    auto *page = d.attach<ChannelInfo>();
    QCOMPARE(page->readParam(), 0);
    QTableWidget *t = page->table();
    QCOMPARE(t->columnCount(), 8);
    QCOMPARE(t->rowCount(), 8);
    const QString ch = uiText(1487);
    QCOMPARE(t->item(0, 0)->text(), ch + QStringLiteral("1"));
    QCOMPARE(t->item(3, 0)->text(), ch + QStringLiteral("4"));
    QCOMPARE(t->item(5, 0)->text(), uiText(527) + QLatin1Char(' ') + ch + QStringLiteral("2"));
    QCOMPARE(t->item(0, 1)->text(), QStringLiteral("Demo DVR 1 CH1"));
    QCOMPARE(t->item(0, 2)->text(), uiText(1494));        // local channel on
    QCOMPARE(t->item(4, 2)->text(), uiText(179));         // IP channel with a camera
    QCOMPARE(t->item(6, 2)->text(), uiText(178));         // IP channel without one
    QCOMPARE(t->item(0, 3)->text(), QStringLiteral("704 x 576, 25Fps, 2048Kbps"));
    QCOMPARE(t->item(0, 4)->text(), QStringLiteral("352 x 288, 25Fps, 512Kbps"));
    QCOMPARE(t->item(6, 3)->text(), uiText(2130));        // no stream without a camera
    QCOMPARE(t->item(0, 6)->text(), uiText(2130));
    QVERIFY(!(t->item(0, 0)->flags() & Qt::ItemIsSelectable));
    QVERIFY(t->item(0, 1)->flags() & Qt::ItemIsSelectable);
    QVERIFY(page->isEnabled());
}

void TestPeripheryPagesEmulator::recordInformationFollowsTheRecordings()
{
    Device d;
    QVERIFY(d.start(hybrid()));
    auto *page = d.attach<RecordInfo>();
    QCOMPARE(page->readParam(), 0);
    QTableWidget *t = page->table();
    QCOMPARE(t->columnCount(), 6);
    QCOMPARE(t->rowCount(), 8);
    QVERIFY(!t->horizontalHeaderItem(2)->text().contains(QLatin1Char(':')));
    QCOMPARE(t->item(1, 1)->text(), uiText(1494));
    QCOMPARE(t->item(1, 2)->text(), uiText(623));
    QCOMPARE(t->item(1, 3)->text(), QStringLiteral("25"));
    QCOMPARE(t->item(1, 4)->text(), QStringLiteral("512"));
    QCOMPARE(t->item(1, 5)->text(), QStringLiteral("352 x 288"));
    QCOMPARE(t->item(7, 1)->text(), uiText(1493)); // nothing to record without a camera
}

void TestPeripheryPagesEmulator::absentChannelsLeaveNoRow()
{
    Device d;
    QVERIFY(d.start(hybrid()));
    QList<QByteArray> items;
    for (int j = 0; j < 4; ++j) {
        QByteArray r(rec::ChannelInfoParam::kSize, '\0');
        setWordOf(r, 0, rec::ChannelInfoParam::kSize);
        setWordOf(r, rec::ChannelInfoParam::Present, j == 1 ? 0 : 1);
        // A name filling its 36 bytes stops at its field; the stream widths behind it are not text.
        r.replace(rec::ChannelInfoParam::Name, 36, QByteArray(36, char('a' + j)));
        r[rec::ChannelInfoParam::Streams] = 0;
        r[rec::ChannelInfoParam::Widths] = 'Z';
        items << r;
    }
    d.emu->setParamRecords(0, rec::ChannelInfoParam::kType, QByteArray(), items);
    auto *page = d.attach<ChannelInfo>();
    QCOMPARE(page->readParam(), 0);
    QTableWidget *t = page->table();
    QCOMPARE(t->rowCount(), 3);
    const QString ch = uiText(1487);
    QCOMPARE(t->item(0, 0)->text(), ch + QStringLiteral("1"));
    QCOMPARE(t->item(1, 0)->text(), ch + QStringLiteral("3"));
    QCOMPARE(t->item(2, 0)->text(), ch + QStringLiteral("4"));
    QCOMPARE(t->item(1, 1)->text(), QString(36, QLatin1Char('c')));
    // A repeated read rebuilds the table from the new records only.
    d.emu->setParamRecords(0, rec::ChannelInfoParam::kType, QByteArray(), items.mid(0, 1));
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(t->rowCount(), 1);
}

void TestPeripheryPagesEmulator::failedReadKeepsTheRows()
{
    Device d;
    QVERIFY(d.start(hybrid()));
    auto *page = d.attach<RecordInfo>();
    QCOMPARE(page->readParam(), 0);
    d.emu->setParamFault(0, rec::RecordInfoParam::kType, orvadex::emu::ParamFault::Fail);
    QCOMPARE(page->readParam(), 1);
    QVERIFY(!page->isEnabled());
    QCOMPARE(page->table()->rowCount(), 8);
}

void TestPeripheryPagesEmulator::readOnlyPagesSendNothing()
{
    Device d;
    QVERIFY(d.start(hybrid()));
    auto *net = d.attach<NetInfo3G>();
    auto *records = d.attach<RecordInfo>();
    auto *channels = d.attach<ChannelInfo>();
    for (ParamDlg *p : std::initializer_list<ParamDlg *>{net, records, channels}) {
        QCOMPARE(p->readParam(), 0);
        QCOMPARE(p->loadDefaultParam(), 0);
        QCOMPARE(p->writeParam(), 0);
    }
    drainPostedEvents();
    for (int type : {rec::NetInfo3GParam::kType, rec::RecordInfoParam::kType, rec::ChannelInfoParam::kType})
        QCOMPARE(d.emu->paramWrites(0, type), 0);
    QCOMPARE(d.shell.reports, 0);
}

void TestPeripheryPagesEmulator::deviceRefusesRecords_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("itemSize"); // 0: one device-wide record
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("value");
    namespace z = rec::ZeroChannelParam;
    const int ci = rec::ChannelInfoParam::kSize, ri = rec::RecordInfoParam::kSize, av = rec::AvdParam::kSize;
    QTest::newRow("3G information") << int(rec::NetInfo3GParam::kType) << 0 << 4 << 1;
    QTest::newRow("channel information") << int(rec::ChannelInfoParam::kType) << ci << 8 << 0;
    QTest::newRow("record information") << int(rec::RecordInfoParam::kType) << ri << 8 << 0;
    QTest::newRow("zero channel: frame rate 7") << int(z::kType) << 0 << int(z::FrameRate) << 7;
    QTest::newRow("zero channel: bit rate below the frame rate's") << int(z::kType) << 0 << int(z::Bitrate) << 2;
    QTest::newRow("zero channel: a channel it has not") << int(z::kType) << 0 << z::Windows + 4 << 8;
    QTest::newRow("zero channel: one channel twice") << int(z::kType) << 0 << z::Windows + 4 << 0;
    QTest::newRow("zero channel: split mode 6") << int(z::kType) << 0 << int(z::SplitMode) << 6;
    QTest::newRow("zero channel: reserved byte") << int(z::kType) << 0 << 200 << 0;
    QTest::newRow("voice: codec 7") << int(rec::AudioParam::kType) << 0 << int(rec::AudioParam::Codec) << 7;
    QTest::newRow("voice: level 11") << int(rec::AudioParam::kType) << 0 << int(rec::AudioParam::PrimaryLevel) << 11;
    QTest::newRow("voice: reserved byte") << int(rec::AudioParam::kType) << 0 << 12 << 0;
    QTest::newRow("vehicle: choice 9") << int(rec::MvrParam::kType) << 0 << int(rec::MvrParam::Choice) << 9;
    QTest::newRow("vehicle: reserved byte") << int(rec::MvrParam::kType) << 0 << 55 << 0;
    QTest::newRow("diagnosis: sensitivity 0") << int(rec::AvdParam::kType) << av << int(rec::AvdParam::Sensitivity) << 0;
    QTest::newRow("diagnosis: a kind bit beyond 7") << int(rec::AvdParam::kType) << av << rec::AvdParam::Kinds + 1 << 1;
    QTest::newRow("diagnosis: the device's head") << int(rec::AvdParam::kType) << av << 5 << 9;
}

void TestPeripheryPagesEmulator::deviceRefusesRecords()
{
    QFETCH(int, type);
    QFETCH(int, itemSize);
    QFETCH(int, offset);
    QFETCH(int, value);
    Device d;
    QVERIFY(d.start(dvr()));
    QZKFactory *h = d.login.block.handle;
    if (itemSize == 0) {
        const QByteArray header = d.record(type);
        QByteArray r = header;
        r[offset] = char(value);
        QVERIFY(NetworkPages::setRecord(h, type, r) != 0);
        QCOMPARE(d.record(type), header);
        return;
    }
    // Every channel's record as the device answers it, the first one changed.
    ChannelParams::Records before;
    QCOMPARE(ChannelParams::query(h, type, 0, itemSize, 64, false, &before), 0);
    QCOMPARE(before.items.size(), 8);
    ChannelParams::Records changed = before;
    changed.items[0][offset] = char(value);
    QVERIFY(ChannelParams::send(h, type, changed) != 0);
    ChannelParams::Records after;
    QCOMPARE(ChannelParams::query(h, type, 0, itemSize, 64, false, &after), 0);
    QCOMPARE(after.items, before.items);
}

void TestPeripheryPagesEmulator::zeroChannelRecordSwitchesTheStream()
{
    Device d;
    QVERIFY(d.start(dvr()));
    QVERIFY(!d.emu->spec(0).zeroChannel);
    QByteArray r = d.record(rec::ZeroChannelParam::kType);
    QCOMPARE(byteOf(r, rec::ZeroChannelParam::Enable), uint8_t(0));
    r[rec::ZeroChannelParam::Enable] = 1;
    QCOMPARE(NetworkPages::setRecord(d.login.block.handle, rec::ZeroChannelParam::kType, r), 0);
    QVERIFY(d.emu->spec(0).zeroChannel);
    ZKDevInfoRecord info;
    QCOMPARE(d.login.device.queryDeviceInfo(d.login.block.handle, info), 0);
    QVERIFY(info.bit(ZKDevInfoRecord::kChannelFlags247, 1));
    r[rec::ZeroChannelParam::Enable] = 0;
    QCOMPARE(NetworkPages::setRecord(d.login.block.handle, rec::ZeroChannelParam::kType, r), 0);
    QVERIFY(!d.emu->spec(0).zeroChannel);
}

QTEST_MAIN(TestPeripheryPagesEmulator)
#include "tst_peripherypages_emulator.moc"
