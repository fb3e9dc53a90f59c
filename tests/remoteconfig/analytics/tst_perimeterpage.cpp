// The perimeter intrusion and stationary object pages against an emulated recorder: a save
// that leaves the function on for the shown channel only and says so; the refusals of a save
// (a crossed rule, a function of the other group on the IP channel, a failed function query,
// Save all of pages of both groups); the analysis channel's settings on a local channel; device
// values the page refuses (100 channels, points past the device space); the draw callback
// silent once the preview stops; the stationary page's object types in one byte.
#include "analyticsfixture.h"
#include "../emulatedpagetest.h"

#include "remoteconfig/analytics/analyticsgeometry.h"
#include "remoteconfig/recschedulebox.h"
#include "remoteconfig/analytics/analyticspages.h"
#include "remoteconfig/analytics/perimeterintrusion.h"
#include "remoteconfig/analytics/stationaryobject.h"
#include "remoteconfig/analyticsfunctions.h"
#include "remoteconfig/changetracking.h"
#include "remoteconfig/channel/pagepreview.h"
#include "remoteconfig/remotepagetable.h"
#include "remoteconfig/remotesetwidget.h"

#include "common/uitexttable.h"
#include "device/sdk/qzkadapter.h"
#include "protocol/detectionparams.h"
#include "widgets/zkcombobox.h"

#include <QPushButton>
#include "testwait.h"

using namespace AnalyticsTest;

namespace {
constexpr int kPictureWaitMs = 60000;
constexpr int kPerimeter = orvadex::rec::PerimeterParam::kType;
constexpr int kFunctions = ParamDlg::kChannelFunctionParam;
const QRgb kYellow = qRgb(255, 255, 0);

QList<QPoint> square(QPoint topLeft, int side)
{
    return {topLeft, topLeft + QPoint(side, 0), topLeft + QPoint(side, side), topLeft + QPoint(0, side)};
}

void clickAll(QWidget *area, const QList<QPoint> &points)
{
    for (const QPoint &p : points)
        click(area, p);
}

QList<QPoint> onDevice(const QList<QPoint> &area)
{
    QList<QPoint> out;
    for (const QPoint &p : area)
        out << AnalyticsGeometry::toDevice(p, QSize(375, 300));
    return out;
}

bool chooseChannel(AnalyticsRulePage *page, int channel)
{
    const int entry = ChannelParams::entryOf(page->channelBox(), channel);
    if (entry < 0)
        return false;
    page->channelBox()->setCurrentIndex(entry);
    return true;
}

// A page of the other group for Save all, without a device record of its own.
class DetectionStub : public ParamDlg, public RemoteAnalyticsPage
{
public:
    explicit DetectionStub(QWidget *parent) : ParamDlg(parent) {}
    int readParam() override { return 0; }
    int loadDefaultParam() override { return 0; }
    int writeParam() override
    {
        ++writes;
        return 0;
    }
    int analyticsFunction() const override { return Analytics::Pedestrian; }
    int pendingSwitchChannel() const override { return channel; }
    int writes = 0;
    int channel = -1;
};
} // namespace

class TestPerimeterPage : public EmulatedPageTestCase
{
    Q_OBJECT
private slots:
    void saveLeavesTheFunctionOnTheShownChannelOnly();
    void crossedRuleRefusesTheSave();
    void badRuleOnAnotherChannelRefusesTheSave();
    void switchValueOfTheDeviceKeptAsRead();
    void outputsOfferedAreTheRecordsOwn_data();
    void outputsOfferedAreTheRecordsOwn();
    void ipChannelConflictAndFailedQueryRefuseTheSave();
    void deviceRefusesWhatThePagesCheck();
    void saveAllRefusesBothGroupsOnOneChannel();
    void localChannelShowsTheAnalysisChannel();
    void deviceValuesRefused();
    void noPreviewWithoutChannelAndNoDrawingAfterStop();
    void stationaryObjectTypesRoundTrip();
    void functionSwitchGatesTheEditing_data();
    void functionSwitchGatesTheEditing();
};

void TestPerimeterPage::saveLeavesTheFunctionOnTheShownChannelOnly()
{
    EmulatedRecorder emu(analyticsRecorder());
    QVERIFY(emu.start());
    QList<QByteArray> records = emu.stored(kPerimeter).items;
    records[1][8] = 1;
    records[4][8] = 1;
    emu.emu->setParamRecords(0, kPerimeter, {}, records);
    const QList<QByteArray> before = emu.stored(kPerimeter).items;
    Toasts toasts;
    BoundPage<PerimeterIntrusion> bound;
    QVERIFY(bindAnalytics(bound, emu.port()));
    PerimeterIntrusion *page = bound.page;
    QCOMPARE(page->readParam(), 0);
    QVERIFY(chooseChannel(page, 2));
    QCOMPARE(page->shownChannel(), 2);
    choose(page->switchBox(), 1);
    QCOMPARE(page->pendingSwitchChannel(), 2);
    QCOMPARE(page->writeParam(), 0);
    const QList<QByteArray> after = emu.stored(kPerimeter).items;
    for (int c = 0; c < 8; ++c)
        QCOMPARE(int(after.at(c).at(8)), c == 2 ? 1 : 0);
    // Channels never shown go back as read, apart from their switch; the device then names the
    // local channel it analyses (byte 30) in every local channel's record.
    QCOMPARE(changedBytes(before.at(6), after.at(6)), QList<int>{30});
    QCOMPARE(changedBytes(before.at(1), after.at(1)), (QList<int>{8, 30}));
    QCOMPARE(int(after.at(6).at(30)), 2);
    // The operator is told which channels lost the function.
    QVERIFY(!toasts.texts.isEmpty());
    QVERIFY(toasts.texts.last().contains(QStringLiteral("CH2")));
    QVERIFY(toasts.texts.last().contains(QStringLiteral("CH5")));
    page->stopPreview();
}

void TestPerimeterPage::crossedRuleRefusesTheSave()
{
    EmulatedRecorder emu(analyticsRecorder());
    QVERIFY(emu.start());
    Toasts toasts;
    BoundPage<PerimeterIntrusion> bound;
    QVERIFY(bindAnalytics(bound, emu.port()));
    PerimeterIntrusion *page = bound.page;
    QCOMPARE(page->readParam(), 0);
    choose(page->switchBox(), 1); // rules are drawn with the function on
    clickAll(page->videoArea(), {{10, 10}, {100, 100}, {100, 10}, {10, 100}});
    QCOMPARE(toasts.texts, QStringList{QStringLiteral("Error position! Couldn't save!")});
    Messages messages;
    QCOMPARE(page->writeParam(), -1);
    QCOMPARE(messages.texts, QStringList{QStringLiteral("Error position! Couldn't save!")});
    QCOMPARE(emu.writes(kPerimeter), 0);
    // Cleared and drawn again convex, it saves.
    page->clearButton()->click();
    clickAll(page->videoArea(), square(QPoint(20, 20), 60));
    QCOMPARE(page->writeParam(), 0);
    QCOMPARE(emu.writes(kPerimeter), 1);
    page->stopPreview();
}

// A crossed rule the device holds on a channel the operator never shows would be sent with the
// save: the save is refused and names the channel.
void TestPerimeterPage::badRuleOnAnotherChannelRefusesTheSave()
{
    EmulatedRecorder emu(analyticsRecorder());
    QVERIFY(emu.start());
    QList<QByteArray> records = emu.stored(kPerimeter).items;
    const QList<QPoint> crossed{{40, 40}, {300, 300}, {300, 40}, {40, 300}};
    for (int k = 0; k < 4; ++k) {
        setS16At(records[4], 32 + 4 * k, crossed[k].x());
        setS16At(records[4], 32 + 4 * k + 2, crossed[k].y());
    }
    emu.emu->setParamRecords(0, kPerimeter, {}, records);
    Toasts toasts;
    BoundPage<PerimeterIntrusion> bound;
    QVERIFY(bindAnalytics(bound, emu.port()));
    PerimeterIntrusion *page = bound.page;
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(page->shownChannel(), 0);
    choose(page->switchBox(), 1);
    clickAll(page->videoArea(), square(QPoint(20, 20), 60));
    Messages messages;
    QCOMPARE(page->writeParam(), -1);
    QCOMPARE(page->lastRefusal(), QStringLiteral("CH5: Error position! Couldn't save!"));
    QCOMPARE(messages.texts, QStringList{page->lastRefusal()});
    QCOMPARE(emu.writes(kPerimeter), 0);
    // Shown and cleared there, the save goes through.
    QVERIFY(chooseChannel(page, 4));
    choose(page->switchBox(), 1); // the rules of a channel are edited with its function on
    page->clearButton()->click();
    QCOMPARE(page->writeParam(), 0);
    QCOMPARE(emu.writes(kPerimeter), 1);
    page->stopPreview();
}

// Devices write "on" as other values than 1: a save without a switch by the operator sends
// the value back as it came.
void TestPerimeterPage::switchValueOfTheDeviceKeptAsRead()
{
    EmulatedRecorder emu(analyticsRecorder());
    QVERIFY(emu.start());
    QList<QByteArray> records = emu.stored(kPerimeter).items;
    records[0][8] = 3;
    emu.emu->setParamRecords(0, kPerimeter, {}, records);
    BoundPage<PerimeterIntrusion> bound;
    QVERIFY(bindAnalytics(bound, emu.port()));
    PerimeterIntrusion *page = bound.page;
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(page->switchBox()->currentIndex(), 1);
    page->sensitivityBox()->setCurrentIndex(2);
    QCOMPARE(page->writeParam(), 0);
    QCOMPARE(int(emu.stored(kPerimeter).items.at(0).at(8)), 3);
    // Switched off and on again by the operator, it is the page's 1.
    choose(page->switchBox(), 0);
    choose(page->switchBox(), 1);
    QCOMPARE(page->writeParam(), 0);
    QCOMPARE(int(emu.stored(kPerimeter).items.at(0).at(8)), 3);
    choose(page->switchBox(), 0);
    QCOMPARE(page->writeParam(), 0);
    QCOMPARE(int(emu.stored(kPerimeter).items.at(0).at(8)), 0);
    choose(page->switchBox(), 1);
    QCOMPARE(page->writeParam(), 0);
    QCOMPARE(int(emu.stored(kPerimeter).items.at(0).at(8)), 1);
    page->stopPreview();
}

void TestPerimeterPage::outputsOfferedAreTheRecordsOwn_data()
{
    QTest::addColumn<int>("outputs");
    QTest::addColumn<int>("offered");
    QTest::newRow("2 outputs") << 2 << 2;
    QTest::newRow("4 outputs") << 4 << 4;
    QTest::newRow("8 outputs: the record holds 4") << 8 << 4;
}

// The record has a byte for each of the first four alarm outputs: a fifth would be offered and
// then dropped on the save.
void TestPerimeterPage::outputsOfferedAreTheRecordsOwn()
{
    QFETCH(int, outputs);
    QFETCH(int, offered);
    orvadex::emu::DeviceSpec spec = analyticsRecorder();
    spec.profile.alarmOutputs = uint8_t(outputs);
    EmulatedRecorder emu(spec);
    QVERIFY(emu.start());
    BoundPage<PerimeterIntrusion> bound;
    QVERIFY(bindAnalytics(bound, emu.port()));
    PerimeterIntrusion *page = bound.page;
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(page->outputStrip()->count(), offered);
    page->stopPreview();
}

void TestPerimeterPage::ipChannelConflictAndFailedQueryRefuseTheSave()
{
    // Four analog channels, then four IP channels.
    EmulatedRecorder emu(analyticsRecorder(8, 4));
    QVERIFY(emu.start());
    QList<QByteArray> functions = emu.stored(kFunctions).items;
    Analytics::setSwitchedFunctions(functions[5], 1u << Analytics::Pedestrian);
    emu.emu->setParamRecords(0, kFunctions, {}, functions);
    Toasts toasts;
    Messages messages;
    BoundPage<PerimeterIntrusion> bound;
    QVERIFY(bindAnalytics(bound, emu.port(), onlineChannels(8)));
    PerimeterIntrusion *page = bound.page;
    QCOMPARE(page->readParam(), 0);
    QVERIFY(chooseChannel(page, 5));
    choose(page->switchBox(), 1);
    QCOMPARE(page->writeParam(), -1);
    QCOMPARE(messages.texts.last(), QStringLiteral("Save Failed Please Close PD/FD/CC Intelligence !"));
    QCOMPARE(emu.writes(kPerimeter), 0);
    // With the function off on that channel, the save goes through.
    choose(page->switchBox(), 0);
    QCOMPARE(page->writeParam(), 0);
    QCOMPARE(emu.writes(kPerimeter), 1);
    // A failed function query writes nothing.
    emu.emu->setParamFault(0, kFunctions, orvadex::emu::ParamFault::Fail);
    QCOMPARE(page->writeParam(), 1);
    QCOMPARE(toasts.texts.last(), QStringLiteral("Query Intelligence Param Failed !"));
    QCOMPARE(emu.writes(kPerimeter), 1);
    page->stopPreview();

    // A recorder without IP channels asks nothing: the failing query does not stop its save.
    EmulatedRecorder analog(analyticsRecorder());
    QVERIFY(analog.start());
    analog.emu->setParamFault(0, kFunctions, orvadex::emu::ParamFault::Fail);
    BoundPage<PerimeterIntrusion> second;
    QVERIFY(bindAnalytics(second, analog.port()));
    QCOMPARE(second.page->readParam(), 0);
    choose(second.page->switchBox(), 1);
    QCOMPARE(second.page->writeParam(), 0);
    second.page->stopPreview();
}

void TestPerimeterPage::deviceRefusesWhatThePagesCheck()
{
    // Channel 3 offers no analytics function.
    orvadex::emu::DeviceSpec spec = analyticsRecorder(8, 4);
    spec.analytics[3] = 0;
    EmulatedRecorder emu(spec);
    QVERIFY(emu.start());
    RemoteLogin login;
    QVERIFY(login.login(emu.port()));
    const QList<QByteArray> base = emu.stored(kPerimeter).items;
    auto sendPerimeter = [&](const QList<QByteArray> &items) {
        return ChannelParams::send(login.block.handle, kPerimeter, ChannelParams::Records{{}, items});
    };
    // Switched on where the channel has no such function.
    QList<QByteArray> r = base;
    r[3][8] = 1;
    QCOMPARE(sendPerimeter(r), 1);
    // A point past the device space.
    r = base;
    setS16At(r[0], 32, 704);
    QCOMPARE(sendPerimeter(r), 1);
    // Records of the wrong size.
    r = base;
    for (QByteArray &item : r)
        item.chop(8);
    QCOMPARE(sendPerimeter(r), 1);
    QCOMPARE(emu.stored(kPerimeter).items, base);
    // Pedestrian detection runs on channel 5: the perimeter on the same channel is refused.
    QList<QByteArray> functions = emu.stored(kFunctions).items;
    Analytics::setSwitchedFunctions(functions[5], 1u << Analytics::Pedestrian);
    emu.emu->setParamRecords(0, kFunctions, {}, functions);
    r = base;
    r[5][8] = 1;
    QCOMPARE(sendPerimeter(r), 1);
    // On another channel it is taken, and the function record follows the switches written.
    r = base;
    r[6][8] = 1;
    QCOMPARE(sendPerimeter(r), 0);
    QCOMPARE(Analytics::switchedFunctions(emu.stored(kFunctions).items.at(6)), 1u);
    r[6][8] = 0;
    QCOMPARE(sendPerimeter(r), 0);
    QCOMPARE(Analytics::switchedFunctions(emu.stored(kFunctions).items.at(6)), 0u);
    QCOMPARE(Analytics::switchedFunctions(emu.stored(kFunctions).items.at(5)), 1u << Analytics::Pedestrian);
}

void TestPerimeterPage::saveAllRefusesBothGroupsOnOneChannel()
{
    EmulatedRecorder emu(analyticsRecorder(8, 4));
    QVERIFY(emu.start());
    RemoteLogin login;
    QVERIFY(login.login(emu.port()));
    QVERIFY(QTest::qWaitFor([&] { return login.device.channelFunctions[0] != 0; }, kEventWaitMs));
    const QVector<ZKChannelStatus> states = onlineChannels(8);
    RemoteConfig::unregisterAllPages();
    registerAnalyticsPages();
    DetectionStub *stub = nullptr;
    RemoteConfig::registerPage(62, [&stub](const RemoteConfig::PageContext &c) { return stub = new DetectionStub(c.shell); });
    Messages messages;
    {
        RemoteSetWidget shell;
        shell.setChannelStates(&states);
        shell.setDevice(&login.device);
        shell.openPage(PerimeterIntrusion::kPageIndex);
        auto *page = qobject_cast<PerimeterIntrusion *>(shell.page(PerimeterIntrusion::kPageIndex));
        QVERIFY(page);
        QVERIFY(chooseChannel(page, 5));
        choose(page->switchBox(), 1);
        drainPostedEvents();
        QVERIFY(pageModified[PerimeterIntrusion::kPageIndex]);
        shell.openPage(62);
        QVERIFY(stub);
        stub->channel = 5;
        pageModified[62] = true;
        shell.allParamSetSlot();
        QCOMPARE(messages.texts.last(), Analytics::saveAllConflictText());
        QCOMPARE(emu.writes(kPerimeter), 0);
        QCOMPARE(stub->writes, 0);
        // On different channels both are written.
        stub->channel = 6;
        shell.allParamSetSlot();
        QCOMPARE(emu.writes(kPerimeter), 1);
        QCOMPARE(stub->writes, 1);
        shell.shutdown();
    }
    RemoteConfig::unregisterAllPages();
}

void TestPerimeterPage::localChannelShowsTheAnalysisChannel()
{
    EmulatedRecorder emu(analyticsRecorder());
    QVERIFY(emu.start());
    QList<QByteArray> records = emu.stored(kPerimeter).items;
    for (QByteArray &r : records)
        r[30] = 0; // the device analyses channel 1
    records[0][9] = 2;
    records[0][28] = 3;
    records[0][16] = char(0xFF);
    records[0][300] = 0x5A;
    records[2][16] = 0x04;
    emu.emu->setParamRecords(0, kPerimeter, {}, records);
    Toasts toasts;
    BoundPage<PerimeterIntrusion> bound;
    QVERIFY(bindAnalytics(bound, emu.port()));
    PerimeterIntrusion *page = bound.page;
    QCOMPARE(page->readParam(), 0);
    QVERIFY(page->switchBox()->isEnabled());
    QVERIFY(chooseChannel(page, 2));
    QCOMPARE(toasts.texts.last(), QStringLiteral("CH1 already used  Intelligent Analysis !"));
    const QByteArray &shown = page->records().at(2);
    QCOMPARE(int(shown.at(9)), 2);
    QCOMPARE(int(shown.at(28)), 3);
    QCOMPARE(int(shown.at(300)), 0x5A);
    QCOMPARE(int(shown.at(16)), 0x04); // its own channel mask stays
    QCOMPARE(page->sensitivityBox()->currentIndex(), 3);
    QVERIFY(!page->switchBox()->isEnabled());
    QVERIFY(!page->linkageButton()->isEnabled());
    page->stopPreview();
}

void TestPerimeterPage::deviceValuesRefused()
{
    // 100 channels: the page holds and writes 64.
    EmulatedRecorder many(analyticsRecorder(100, 100));
    QVERIFY(many.start());
    {
        BoundPage<PerimeterIntrusion> bound;
        QVERIFY(bindAnalytics(bound, many.port()));
        QCOMPARE(bound.page->readParam(), 0);
        QCOMPARE(bound.page->recordCount(), 64);
        QCOMPARE(bound.page->channelBox()->count(), 64);
        QCOMPARE(bound.page->writeParam(), 0);
        QCOMPARE(many.writes(kPerimeter), 1);
        bound.page->stopPreview();
    }
    // A corner past the device space is shown on the picture's edge and said so; the save takes
    // it inside the space.
    EmulatedRecorder emu(analyticsRecorder());
    QVERIFY(emu.start());
    QList<QByteArray> records = emu.stored(kPerimeter).items;
    const QList<QPoint> far{{100, 100}, {900, 100}, {900, 700}, {100, 700}};
    for (int k = 0; k < 4; ++k) {
        setS16At(records[0], 32 + 4 * k, far.at(k).x());
        setS16At(records[0], 34 + 4 * k, far.at(k).y());
    }
    emu.emu->setParamRecords(0, kPerimeter, {}, records);
    Toasts toasts;
    BoundPage<PerimeterIntrusion> bound;
    QVERIFY(bindAnalytics(bound, emu.port()));
    QCOMPARE(bound.page->readParam(), 0);
    QVERIFY(toasts.texts.contains(uiText(4401)));
    QCOMPARE(bound.page->overlay().snapshot().points[0][2], QPoint(374, 299));
    QCOMPARE(bound.page->writeParam(), 0);
    for (const QPoint &p : corners(emu.stored(kPerimeter).items.at(0), 32))
        QVERIFY(AnalyticsGeometry::inDeviceSpace(p));
    bound.page->stopPreview();
}

void TestPerimeterPage::noPreviewWithoutChannelAndNoDrawingAfterStop()
{
    // No channel offers the perimeter function.
    EmulatedRecorder none(analyticsRecorder(8, 8, 0x3E));
    QVERIFY(none.start());
    {
        Toasts toasts;
        BoundPage<PerimeterIntrusion> bound;
        QVERIFY(bindAnalytics(bound, none.port()));
        QCOMPARE(bound.page->readParam(), 1);
        QCOMPARE(toasts.texts.last(), QStringLiteral("All Channel isn't Sopport Perimeter Intrusion !"));
        QVERIFY(!bound.page->mainGroup()->isEnabled());
        bound.page->startPreviewIfIdle();
        QVERIFY(!bound.page->isPreviewing());
    }
    EmulatedRecorder emu(analyticsRecorder());
    QVERIFY(emu.start());
    BoundPage<PerimeterIntrusion> bound;
    QVERIFY(bindAnalytics(bound, emu.port()));
    PerimeterIntrusion *page = bound.page;
    QCOMPARE(page->readParam(), 0);
    choose(page->switchBox(), 1);
    clickAll(page->videoArea(), square(QPoint(40, 40), 80));
    QTRY_VERIFY_WITH_TIMEOUT(page->overlay().paintCount() > 3, kPictureWaitMs);
    page->stopPreview();
    const int painted = page->overlay().paintCount();
    QTest::qWait(1000);
    QCOMPARE(page->overlay().paintCount(), painted);
    // Starting twice makes one preview; the rules survive stop and start.
    page->startPreviewIfIdle();
    page->startPreviewIfIdle();
    QVERIFY(page->isPreviewing());
    QCOMPARE(page->overlay().snapshot().complete, uint8_t(1));
    page->stopPreview();
}

void TestPerimeterPage::stationaryObjectTypesRoundTrip()
{
    EmulatedRecorder emu(analyticsRecorder());
    QVERIFY(emu.start());
    const QList<QByteArray> before = emu.stored(orvadex::rec::StationaryObjectParam::kType).items;
    {
        BoundPage<StationaryObject> bound;
        QVERIFY(bindAnalytics(bound, emu.port()));
        StationaryObject *page = bound.page;
        QCOMPARE(page->readParam(), 0);
        QCOMPARE(page->codeBox()->count(), 3);
        choose(page->switchBox(), 1);
        choose(page->ruleNumberBox(), 1);
        clickAll(page->videoArea(), square(QPoint(60, 60), 90));
        choose(page->ruleSwitchBox(), 1);
        choose(page->codeBox(), 2);
        QCOMPARE(page->writeParam(), 0);
        const QByteArray stored = emu.stored(orvadex::rec::StationaryObjectParam::kType).items.at(0);
        // Rule 2's corners at 40 + 16, its type in bits 2 and 3 of byte 28, its switch bit 1.
        QCOMPARE(corners(stored, 56), onDevice(square(QPoint(60, 60), 90)));
        QCOMPARE((uint8_t(stored.at(orvadex::rec::StationaryObjectParam::ObjectTypes)) >> 2) & 3, 2);
        QCOMPARE(int(stored.at(24)), 2);
        // Bytes 30 to 39 and 104 to 295 go back as read.
        QCOMPARE(stored.mid(30, 10), before.at(0).mid(30, 10));
        QCOMPARE(stored.mid(104, 192), before.at(0).mid(104, 192));
        page->stopPreview();
    }
    BoundPage<StationaryObject> bound;
    QVERIFY(bindAnalytics(bound, emu.port()));
    QCOMPARE(bound.page->readParam(), 0);
    choose(bound.page->ruleNumberBox(), 1);
    QCOMPARE(bound.page->codeBox()->currentIndex(), 2);
    QCOMPARE(bound.page->ruleSwitchBox()->currentIndex(), 1);
    bound.page->stopPreview();
}

void TestPerimeterPage::functionSwitchGatesTheEditing_data()
{
    QTest::addColumn<int>("stored");   // the shown channel's switch as read
    QTest::addColumn<int>("chosen");   // what the operator then chooses, -1 nothing
    QTest::addColumn<bool>("editable");
    QTest::newRow("read off") << 0 << -1 << false;
    QTest::newRow("read on") << 1 << -1 << true;
    QTest::newRow("switched off") << 1 << 0 << false;
    QTest::newRow("switched on") << 0 << 1 << true;
}

void TestPerimeterPage::functionSwitchGatesTheEditing()
{
    QFETCH(int, stored);
    QFETCH(int, chosen);
    QFETCH(bool, editable);
    EmulatedRecorder emu(analyticsRecorder());
    QVERIFY(emu.start());
    QList<QByteArray> records = emu.stored(kPerimeter).items;
    records[0][8] = char(stored);
    emu.emu->setParamRecords(0, kPerimeter, {}, records);
    Toasts toasts;
    BoundPage<PerimeterIntrusion> bound;
    QVERIFY(bindAnalytics(bound, emu.port()));
    PerimeterIntrusion *page = bound.page;
    QCOMPARE(page->readParam(), 0);
    if (chosen >= 0)
        choose(page->switchBox(), chosen);
    QCOMPARE(page->functionOn(), editable);
    for (QWidget *w : QList<QWidget *>{page->linkageButton(), page->ruleButton(), page->linkagePanel(), page->rulePanel(),
                                       page->clearButton(), page->deleteButton()})
        QCOMPARE(w->isEnabled(), editable);
    // Another channel can be chosen whatever this one's function does.
    QVERIFY(page->channelBox()->isEnabled());
    QVERIFY(page->switchBox()->isEnabled());
    clickAll(page->videoArea(), square(QPoint(20, 20), 60));
    QCOMPARE(page->overlay().snapshot().complete != 0, editable);
    page->stopPreview();
}

QTEST_MAIN(TestPerimeterPage)
#include "tst_perimeterpage.moc"
