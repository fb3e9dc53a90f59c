// End to end: a page on the page base against an emulated recorder, kept across a restart of
// the emulator on its state folder.
#include "colourtestpage.h"
#include "testwait.h"
#include "remotedevicelogin.h"
#include "remoteconfigtestsupport.h"

#include "device/session/zkdevice.h"
#include "emulator.h"

#include "device/sdk/qzkadapter.h"
#include "net/zknet.h"

#include <QCheckBox>
#include <QComboBox>
#include <cstring>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using orvadex::emu::Emulator;

namespace {

// A logged-in session with a visible ColourTestPage on it. The destructor deletes the page in its
// body, before the shell and the RemoteLogin base are torn down, so the page never outlives what
// it is bound to.
struct Bound : RemoteLogin
{
    FakeShell shell;
    ColourTestPage *page = nullptr;

    // The order matters: log in, bind the page to the session, let it initialise, then show it. If
    // the login fails, page stays null, which the destructor's delete accepts.
    bool bind(uint16_t port)
    {
        if (!login(port))
            return false;
        page = new ColourTestPage(&shell);
        // The qualified name is needed, because the bind() declared here hides the one in the
        // base.
        RemoteLogin::bind(page);
        page->initPage();
        shell.show();
        page->show();
        return QTest::qWaitForWindowExposed(&shell, kEventWaitMs);
    }
    ~Bound() { delete page; }
};

} // namespace

class TestRemoteConfigEmulator : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { initWidgetTestEnvironment(); }
    void init() { RemoteConfig::resetFlags(); }
    void colourChangeCopiedSavedAndKeptAcrossRestart();
    void channelFunctionsComeOnePerChannel();
    void channelFunctionFaults_data();
    void channelFunctionFaults();
    void tableTypeWritesFollowTheShape();
    void profilesSetTheBytesPagesRead();
};

// Two emulators run one after the other on the same state folder. The inner block ends the first
// one and its client before the second starts, so the values read at the end can only have come
// from the folder.
void TestRemoteConfigEmulator::colourChangeCopiedSavedAndKeptAcrossRestart()
{
    QTemporaryDir state;
    QVERIFY(state.isValid());
    orvadex::emu::Options options;
    options.devices = 1;
    options.stateDir = state.path();

    // Declared outside the block, because the values read after the restart are compared with it.
    int before = -1;
    {
        Emulator emu(options);
        QString error;
        QVERIFY2(emu.start(&error), qPrintable(error));
        Bound b;
        QVERIFY(b.bind(emu.port(0)));
        ColourTestPage *page = b.page;
        QVERIFY(page->channels->count() >= 4);
        QCOMPARE(page->readParam(), 0);
        QVERIFY(editArmed);
        QCOMPARE(page->records.size(), page->channels->count());
        before = page->brightnessOf(0);
        // Leaves room for the one step up: before + 1 is then at most 63.
        QVERIFY(before >= 0 && before < 63);
        // Filling the form from the device must not count as an edit, although editing is already
        // armed.
        QVERIFY(!pageModified[ColourTestPage::kPageIndex]);

        // The user moves the slider of channel 1 one step with the keyboard.
        page->channels->setCurrentIndex(0);
        QTest::keyClick(page->brightness, Qt::Key_Right);
        QCOMPARE(page->brightnessOf(0), before + 1);
        // The flag and the shell's report may arrive through the event loop, so both are polled
        // rather than checked at once.
        QTRY_VERIFY_WITH_TIMEOUT(pageModified[ColourTestPage::kPageIndex], kEventWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(b.shell.reports > 0, kEventWaitMs);

        // Copy to channels 3 and 4.
        QTest::mouseClick(page->copyButton, Qt::LeftButton);
        QVERIFY(page->copyWidget);
        // The channel copied from cannot be chosen as a target. Box indices start at 0, so boxes 2
        // and 3 below are channels 3 and 4.
        QVERIFY(!page->copyWidget->channelBoxes[0]->isEnabled());
        page->copyWidget->channelBoxes[2]->setChecked(true);
        page->copyWidget->channelBoxes[3]->setChecked(true);
        page->copyWidget->okButton->click();
        QCOMPARE(page->brightnessOf(2), before + 1);
        QCOMPARE(page->brightnessOf(3), before + 1);
        // Channel 2 was not ticked and has to keep its old value.
        QCOMPARE(page->brightnessOf(1), before);
        QVERIFY(RemoteConfig::maskTest(page->copyWidget->resultMask, 2));

        QCOMPARE(page->writeParam(), 0);
        // Stopped while b is still logged in. b was declared after emu, so it is also destroyed
        // first.
        emu.stop();
    }

    Emulator again(options);
    QString error;
    QVERIFY2(again.start(&error), qPrintable(error));
    Bound b;
    QVERIFY(b.bind(again.port(0)));
    QCOMPARE(b.page->readParam(), 0);
    QCOMPARE(b.page->brightnessOf(0), before + 1);
    QCOMPARE(b.page->brightnessOf(1), before);
    QCOMPARE(b.page->brightnessOf(2), before + 1);
    QCOMPARE(b.page->brightnessOf(3), before + 1);
    // The slider has to follow the records after a read, with no channel picked by hand.
    QCOMPARE(b.page->brightness->value(), before + 1);
}

namespace {

// The smallest page that can be created: the three overrides report success without touching the
// device, so what the tests see is the work of the ParamDlg base.
class PlainPage : public ParamDlg
{
public:
    using ParamDlg::ParamDlg;
    int readParam() override { return 0; }
    int loadDefaultParam() override { return 0; }
    int writeParam() override { return 0; }
};

// The page is a member, so it is destroyed before the RemoteLogin base it is bound to.
struct Logged : RemoteLogin
{
    PlainPage page;
    bool login(uint16_t port)
    {
        // Without the qualifier this would call itself without end.
        if (!RemoteLogin::login(port))
            return false;
        bind(&page);
        return true;
    }
};

// Builds a record whose first four bytes hold sizeWord in host byte order and whose other bytes
// are fill. The size word is separate from the real size so a test can make them disagree, such as
// 280 in a 288-byte record. The size must be at least 4.
QByteArray functionRecord(uint32_t sizeWord, int size, char fill)
{
    QByteArray r(size, fill);
    std::memcpy(r.data(), &sizeWord, 4);
    return r;
}

// Lays the records end to end in one block and returns the adapter's result, 0 on success. The
// request only points into that block and at the condition, so both must live until the call
// returns. A null condition addresses all channels.
int writeFunctions(QZKFactory *handle, const QList<QByteArray> &records, const ParamCondition *condition)
{
    QByteArray all;
    for (const QByteArray &r : records)
        all += r;
    ParamSetRequest set{};
    set.type = ParamDlg::kChannelFunctionParam;
    set.condition = condition;
    set.records = all.constData();
    set.count = int(records.size());
    return QZKAdapterSetParam(handle, &set);
}

} // namespace

void TestRemoteConfigEmulator::channelFunctionsComeOnePerChannel()
{
    orvadex::emu::Options options;
    options.devices = 1;
    Emulator emu(options);
    QString error;
    QVERIFY2(emu.start(&error), qPrintable(error));
    Logged l;
    QVERIFY(l.login(emu.port(0)));
    const int channels = emu.spec(0).channels;
    QVERIFY(l.page.queryChannelFunctionInfo());
    QVERIFY(l.page.queryChannelFunctionInfo()); // twice: still one record per channel
    QCOMPARE(l.page.channelFunctions.size(), channels);
    QCOMPARE(l.page.channelFunctions.first().size(), ParamDlg::kChannelFunctionSize);
}

// The failing query must leave no records, while a short answer still succeeds with half of them.
// The half is written as -1 because the channel count is known only once an emulator exists.
void TestRemoteConfigEmulator::channelFunctionFaults_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("records"); // -1: half the channels
    QTest::newRow("fails") << int(orvadex::emu::ParamFault::Fail) << false << 0;
    QTest::newRow("fewer records") << int(orvadex::emu::ParamFault::FewerRecords) << true << -1;
}

void TestRemoteConfigEmulator::channelFunctionFaults()
{
    QFETCH(int, fault);
    QFETCH(bool, ok);
    QFETCH(int, records);
    orvadex::emu::Options options;
    options.devices = 1;
    Emulator emu(options);
    QString error;
    QVERIFY2(emu.start(&error), qPrintable(error));
    emu.setParamFault(0, ParamDlg::kChannelFunctionParam, orvadex::emu::ParamFault(fault));
    Logged l;
    QVERIFY(l.login(emu.port(0)));
    // A stale record that the query has to drop. If it stayed, the failing row would end with 1
    // record instead of 0, and the short row with one too many.
    l.page.channelFunctions.append(QByteArray(288, 'x'));
    QCOMPARE(l.page.queryChannelFunctionInfo(), ok);
    QCOMPARE(l.page.channelFunctions.size(), records < 0 ? emu.spec(0).channels / 2 : records);
}

void TestRemoteConfigEmulator::tableTypeWritesFollowTheShape()
{
    orvadex::emu::Options options;
    options.devices = 1;
    Emulator emu(options);
    QString error;
    QVERIFY2(emu.start(&error), qPrintable(error));
    Logged l;
    QVERIFY(l.login(emu.port(0)));
    const int channels = emu.spec(0).channels;
    QZKFactory *h = l.block.handle;

    ParamCondition onlyChannel2{};
    onlyChannel2.size = 36;
    // Bit 2 names the channel with index 2, the third one.
    onlyChannel2.values[0] = 1 << 2;
    const QByteArray good = functionRecord(288, 288, 'G');
    // Wrong size word, wrong size, wrong count: refused, nothing changes.
    QVERIFY(writeFunctions(h, {functionRecord(280, 288, 'B')}, &onlyChannel2) != 0);
    QVERIFY(writeFunctions(h, {functionRecord(287, 287, 'B')}, &onlyChannel2) != 0);
    QVERIFY(writeFunctions(h, {good, good}, &onlyChannel2) != 0);
    QVERIFY(writeFunctions(h, {good}, nullptr) != 0); // all channels need one record each
    QVERIFY(l.page.queryChannelFunctionInfo());
    // Byte 100 lies beyond the size word, so it would hold 'B' or 'G' had any refused write got
    // through.
    for (const QByteArray &r : std::as_const(l.page.channelFunctions))
        QCOMPARE(r.at(100), '\0');

    // One record for the one channel the mask names.
    QCOMPARE(writeFunctions(h, {good}, &onlyChannel2), 0);
    QVERIFY(l.page.queryChannelFunctionInfo());
    QCOMPARE(l.page.channelFunctions.size(), channels);
    // Records come back in channel order, so only index 2 may carry the new fill.
    for (int i = 0; i < channels; ++i)
        QCOMPARE(l.page.channelFunctions.at(i).at(100), i == 2 ? 'G' : '\0');
}

void TestRemoteConfigEmulator::profilesSetTheBytesPagesRead()
{
    orvadex::emu::Options options;
    options.devices = 3;
    Emulator emu(options);
    orvadex::emu::DeviceSpec recorder = Emulator::demoSpec(0);
    recorder.profile.permission = 0;
    recorder.profile.divisor = 2;
    recorder.profile.passwordLock = 1;
    recorder.profile.model = 50;
    // The specs are set before start(), so the devices already have them when the clients log in.
    emu.setSpec(0, recorder);
    orvadex::emu::DeviceSpec camera = Emulator::demoSpec(2);
    camera.profile.typeCode = 0x5A4B0402u;
    camera.profile.subtype = 4;
    emu.setSpec(2, camera);
    QString error;
    QVERIFY2(emu.start(&error), qPrintable(error));

    Logged r;
    QVERIFY(r.login(emu.port(0)));
    // Each check answers one profile field set above: permission 0 forbids writing, passwordLock 1
    // locks the password, and divisor 2 halves the channel list, so 16 channels would give 8
    // entries. The camera's permission is left alone, and it may write.
    QVERIFY(!r.page.isWriteAllowed());
    QVERIFY(r.page.isPasswordEditLocked());
    QCOMPARE(int(r.page.modelCode), 50);
    QComboBox box;
    r.page.fillChannelComboBox(&box, false);
    QCOMPARE(box.count(), recorder.channels / 2);

    Logged c;
    QVERIFY(c.login(emu.port(2)));
    QCOMPARE(c.page.deviceKind, 4);
    QCOMPARE(c.page.subtypeOption, 0);
    QVERIFY(c.page.isWriteAllowed());
}

QTEST_MAIN(TestRemoteConfigEmulator)
#include "tst_remoteconfig_emulator.moc"
