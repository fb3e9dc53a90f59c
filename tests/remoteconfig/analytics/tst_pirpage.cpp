// The PIR detection page against emulated devices: the variant each device's menu entry
// creates, the output-time coding and the alarm-output bytes, a half-drawn area refused at Save
// and at a channel change, and end to end an area drawn over the live picture, saved, and seen
// again after a restart of the emulator.
#include "analyticsfixture.h"

#include "remoteconfig/analytics/analyticspages.h"
#include "remoteconfig/analytics/pirpage.h"
#include "remoteconfig/channel/pagepreview.h"
#include "remoteconfig/recschedulebox.h"
#include "remoteconfig/remotemenuplan.h"
#include "remoteconfig/remotepagetable.h"

#include "common/appconfig.h"
#include "device/sdk/qzkadapter.h"
#include "pirdevices.h"
#include "protocol/pirparams.h"

using namespace AnalyticsTest;
namespace rp = orvadex::rec::pir;
namespace pir = orvadex::emu::pir;

Q_DECLARE_METATYPE(orvadex::emu::DeviceSpec)

namespace {
constexpr int kPictureWaitMs = 60000;
const QSize kArea(375, 300);
const QList<QPoint> kHexagon{{60, 60}, {60, 200}, {180, 240}, {300, 200}, {300, 60}, {180, 30}};

// A PIR page of the variant bound to the emulated device and built, as the dialog does it.
struct BoundPir : RemoteLogin
{
    FakeShell shell;
    PirPage *page = nullptr;

    bool bind(uint16_t port, int variant)
    {
        if (!login(port))
            return false;
        page = new PirPage(&shell, variant, block.info);
        RemoteLogin::bind(page);
        page->initPage();
        shell.show();
        page->show();
        return QTest::qWaitForWindowExposed(&shell, 10000);
    }
    ~BoundPir() { delete page; }
};

QList<QPoint> deviceVertices(const QByteArray &r)
{
    QList<QPoint> out;
    for (int k = 0; k < rp::kEditedVertices; ++k) {
        uint16_t xy[2];
        std::memcpy(xy, r.constData() + rp::vertexAt(k), 4);
        out << QPoint(xy[0], xy[1]);
    }
    return out;
}

// The device's records with channel 0 changed by f, as its firmware holds them.
void setFirstRecord(EmulatedRecorder &emu, const std::function<void(QByteArray &)> &f)
{
    QList<QByteArray> items = emu.stored(rp::kType).items;
    f(items[0]);
    emu.emu->setParamRecords(0, rp::kType, QByteArray(), items);
}

void setFlags(bool flag9, bool flag21)
{
    AppConfig::instance()->setFlag(9, flag9);
    AppConfig::instance()->setFlag(21, flag21);
}
} // namespace

class TestPirPage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        initWidgetTestEnvironment();
        registerAnalyticsPages();
        QCOMPARE(QZKAdapterPreInit(), 0);
        QCOMPARE(QZKAdapterInit(0, 1), 0);
    }
    void cleanupTestCase() { QZKAdapterRelease(); }
    void init() { RemoteConfig::resetFlags(); }
    void cleanup() { setFlags(false, false); }
    void variantChosenFromDeviceInformation_data();
    void variantChosenFromDeviceInformation();
    void outputTimeCoding_data();
    void outputTimeCoding();
    void alarmOutputBytes();
    void halfDrawnAreaIsNotSaved();
    void areaDrawnOverThePictureSurvivesARestart();
};

void TestPirPage::variantChosenFromDeviceInformation_data()
{
    QTest::addColumn<orvadex::emu::DeviceSpec>("spec");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("offered");
    QTest::addColumn<int>("variant"); // -1: no PIR polygon page
    orvadex::emu::DeviceSpec noPir = pir::polygonDevice();
    noPir.profile.bytes.removeAll(QPair<int, uint8_t>{pir::kPirWordByte, pir::kPirBit});
    QTest::newRow("display model, alarm menu") << pir::displayDevice() << 66 << true << 0;
    QTest::newRow("display model, display menu") << pir::displayDevice() << 67 << true << 1;
    QTest::newRow("display model has no 65") << pir::displayDevice() << 65 << false << -1;
    QTest::newRow("byte 461 = 1") << pir::polygonDevice() << 65 << true << 2;
    QTest::newRow("byte 461 = 1 has no 66") << pir::polygonDevice() << 66 << false << 0;
    QTest::newRow("zones device") << pir::zonesDevice(1) << 65 << true << -1;
    QTest::newRow("zones recorder") << pir::rectangleRecorder() << 65 << true << -1;
    QTest::newRow("no PIR bit") << noPir << 65 << false << 2;
}

void TestPirPage::variantChosenFromDeviceInformation()
{
    QFETCH(orvadex::emu::DeviceSpec, spec);
    QFETCH(int, index);
    QFETCH(bool, offered);
    QFETCH(int, variant);
    orvadex::emu::Emulator emu{orvadex::emu::Options{}};
    emu.setSpec(0, spec);
    const ZKDeviceInfo info = emu.deviceInfo(0);
    RemoteDeviceBlock block;
    block.info.assign(info.bytes, int(sizeof info.bytes));

    RemoteConfig::MenuInputs in;
    in.record = &block.info;
    QCOMPARE(RemoteConfig::planMenu(in).offered(index), offered);

    QWidget shell;
    RemoteConfig::PageContext c;
    c.index = index;
    c.kind = block.info.kind();
    c.modelByte = block.info.byte(ZKDevInfoRecord::kModelCode);
    c.pirVariant = block.info.byte(PirPage::kPolygonByte) == 1;
    c.channelCount = block.info.totalChannels();
    c.block = &block;
    c.shell = &shell;
    std::unique_ptr<ParamDlg> page(RemoteConfig::createPage(c));
    auto *pirPage = qobject_cast<PirPage *>(page.get());
    QCOMPARE(pirPage ? pirPage->variant() : -1, variant);
    if (pirPage)
        QCOMPARE(pirPage->pageIndex(), index);
}

void TestPirPage::outputTimeCoding_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("flag9");
    QTest::addColumn<bool>("flag21");
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("chosen"); // -1: left as shown
    QTest::addColumn<int>("written");
    QTest::newRow("plain coding") << 0 << false << false << 1 << 1 << 2 << 2;
    QTest::newRow("flag 21: index 2 stored as 5") << 0 << false << true << 6 << 3 << 2 << 5;
    QTest::newRow("flag 21: a stored 5 shows index 2") << 0 << false << true << 5 << 2 << -1 << 5;
    QTest::newRow("flag 9 on kind 0: index 0 stored as 0") << 0 << true << false << 4 << 1 << 0 << 0;
    QTest::newRow("flag 9 on kind 3 keeps the plain coding") << 3 << true << false << 2 << 2 << 3 << 3;
    QTest::newRow("flag 21 on kind 3 shifts") << 3 << false << true << 0 << 0 << 2 << 5;
    QTest::newRow("no entry: goes back as read") << 0 << false << true << 2 << -1 << -1 << 2;
}

void TestPirPage::outputTimeCoding()
{
    QFETCH(int, kind);
    QFETCH(bool, flag9);
    QFETCH(bool, flag21);
    QFETCH(int, stored);
    QFETCH(int, shown);
    QFETCH(int, chosen);
    QFETCH(int, written);
    orvadex::emu::DeviceSpec spec = pir::polygonDevice(2, 1);
    if (kind == 3) {
        spec.kind = 3;
        spec.analogChannels = 0;
    }
    EmulatedRecorder emu(spec);
    QVERIFY(emu.start());
    setFirstRecord(emu, [&](QByteArray &r) { r[rp::OutputTime] = char(stored); });
    setFlags(flag9, flag21);
    BoundPir bound;
    QVERIFY(bound.bind(emu.port(), PirPage::PolygonVariant));
    PirPage *page = bound.page;
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(page->outputTimeShifted(), flag21 || (flag9 && kind != 3));
    QCOMPARE(page->outputTimeList()->currentIndex(), shown);
    if (chosen >= 0)
        choose(page->outputTimeList(), chosen);
    QCOMPARE(page->writeParam(), 0);
    QCOMPARE(int(uint8_t(emu.stored(rp::kType).items.at(0).at(rp::OutputTime))), written);
    page->stopPreview();
}

void TestPirPage::alarmOutputBytes()
{
    // Three outputs: the strip carries bytes 56 to 58, byte 54 goes back as read.
    {
        EmulatedRecorder emu(pir::polygonDevice(2, 3));
        QVERIFY(emu.start());
        setFirstRecord(emu, [](QByteArray &r) {
            r[rp::SingleOutput] = 7;
            r[rp::Outputs] = 1;
            r[rp::Outputs + 2] = 1;
        });
        BoundPir bound;
        QVERIFY(bound.bind(emu.port(), PirPage::PolygonVariant));
        PirPage *page = bound.page;
        QCOMPARE(page->readParam(), 0);
        QVERIFY(page->outputStrip());
        QCOMPARE(page->outputStrip()->checkedBits()[0], 0x5u);
        page->outputStrip()->setCheckedMask(0x2);
        QCOMPARE(page->writeParam(), 0);
        const QByteArray r = emu.stored(rp::kType).items.at(0);
        QCOMPARE(int(r.at(rp::SingleOutput)), 7);
        QCOMPARE(r.mid(rp::Outputs, 4), QByteArray("\x00\x01\x00\x00", 4));
        page->stopPreview();
    }
    // A device announcing 20 outputs: the 16 bytes the record has, the zone bytes after them kept.
    {
        EmulatedRecorder emu(pir::polygonDevice(2, 20));
        QVERIFY(emu.start());
        setFirstRecord(emu, [](QByteArray &r) { r[rp::Area] = 0x5A; });
        BoundPir bound;
        QVERIFY(bound.bind(emu.port(), PirPage::PolygonVariant));
        PirPage *page = bound.page;
        QCOMPARE(page->alarmOutputs(), 16);
        QCOMPARE(page->readParam(), 0);
        page->outputStrip()->setCheckedMask(0xFFFFFFFFu);
        QCOMPARE(page->writeParam(), 0);
        const QByteArray r = emu.stored(rp::kType).items.at(0);
        QCOMPARE(r.mid(rp::Outputs, rp::OutputsWidth), QByteArray(rp::OutputsWidth, '\x01'));
        QCOMPARE(int(uint8_t(r.at(rp::Area))), 0x5A);
        page->stopPreview();
    }
}

void TestPirPage::halfDrawnAreaIsNotSaved()
{
    EmulatedRecorder emu(pir::polygonDevice(2, 1));
    QVERIFY(emu.start());
    const QList<QPoint> onDevice{{100, 100}, {100, 400}, {350, 500}, {600, 400}, {600, 100}, {350, 50}};
    setFirstRecord(emu, [&](QByteArray &r) {
        for (int k = 0; k < 6; ++k) {
            const uint16_t xy[2] = {uint16_t(onDevice[k].x()), uint16_t(onDevice[k].y())};
            std::memcpy(r.data() + rp::vertexAt(k), xy, 4);
        }
    });
    Toasts toasts;
    BoundPir bound;
    QVERIFY(bound.bind(emu.port(), PirPage::PolygonVariant));
    PirPage *page = bound.page;
    QCOMPARE(page->readParam(), 0);
    drainPostedEvents();
    QVERIFY(!pageModified[PirPage::kPolygonPageIndex]);

    // A press that changes nothing still counts as an edit.
    page->area().selectAll();
    click(page->videoArea(), QPoint(200, 150));
    drainPostedEvents();
    QVERIFY(pageModified[PirPage::kPolygonPageIndex]);

    page->clearMaskZone();
    for (int i = 0; i < 3; ++i)
        click(page->videoArea(), kHexagon[i]);
    const int writes = emu.writes(rp::kType);
    QCOMPARE(page->writeParam(), -1);
    QCOMPARE(toasts.texts, QStringList{QStringLiteral("Please draw a fill picture !")});
    QCOMPARE(emu.writes(rp::kType), writes);
    QCOMPARE(deviceVertices(emu.stored(rp::kType).items.at(0)), onDevice);

    // Changing the channel: the operator is told, channel 1 keeps its area, channel 2 shows its own.
    choose(page->channelList(), 1);
    QCOMPARE(toasts.texts.size(), 2);
    QCOMPARE(page->currentEntry(), 1);
    QCOMPARE(deviceVertices(page->records().at(0)), onDevice);
    QCOMPARE(page->area().snapshot().placed, uint8_t(0));
    QCOMPARE(page->writeParam(), 0);
    QCOMPARE(deviceVertices(emu.stored(rp::kType).items.at(0)), onDevice);
    page->stopPreview();
}

void TestPirPage::areaDrawnOverThePictureSurvivesARestart()
{
    EmulatedRecorder emu(pir::polygonDevice(4, 1));
    QVERIFY(emu.start());
    QList<QPoint> stored;
    for (const QPoint &p : kHexagon)
        stored << PirArea::toDevice(p, kArea);

    // Draw and save.
    {
        BoundPir bound;
        QVERIFY(bound.bind(emu.port(), PirPage::PolygonVariant));
        PirPage *page = bound.page;
        QCOMPARE(page->readParam(), 0);
        QVERIFY(page->isPreviewing());
        QTRY_VERIFY_WITH_TIMEOUT(!page->preview().surface()->picture().isNull(), kPictureWaitMs);
        for (const QPoint &p : kHexagon)
            click(page->videoArea(), p);
        QCOMPARE(page->area().snapshot().placed, PirArea::kAllPlaced);
        drainPostedEvents();
        QVERIFY(pageModified[PirPage::kPolygonPageIndex]);
        QCOMPARE(page->writeParam(), 0);
        QCOMPARE(deviceVertices(emu.stored(rp::kType).items.at(0)), stored);
        page->stopPreview();
    }

    emu.stop();
    QVERIFY(emu.start());

    // Read again and see it on the picture.
    {
        BoundPir bound;
        QVERIFY(bound.bind(emu.port(), PirPage::PolygonVariant));
        PirPage *page = bound.page;
        QCOMPARE(page->readParam(), 0);
        const PirArea::State s = page->area().snapshot();
        QCOMPARE(s.placed, PirArea::kAllPlaced);
        for (int k = 0; k < 6; ++k)
            QCOMPARE(s.vertices[size_t(k)], PirArea::toArea(stored.at(k), kArea));
        // The left edge from vertex 1 to vertex 2 is painted yellow over the picture.
        const PreviewSurface *surface = page->preview().surface();
        auto edgeShown = [&] {
            const QImage picture = surface->picture();
            if (picture.isNull())
                return false;
            for (int dx = -1; dx <= 1; ++dx)
                if (picture.pixel(s.vertices[0].x() + dx, 130) == qRgb(255, 255, 0))
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(edgeShown(), kPictureWaitMs);
        page->stopPreview();
    }
}

QTEST_MAIN(TestPirPage)
#include "tst_pirpage.moc"
