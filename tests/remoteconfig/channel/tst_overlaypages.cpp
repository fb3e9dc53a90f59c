// The privacy zone and region-of-interest pages against an emulated device with its live
// stream: the preview's life with the dialog, zones and a region drawn, saved and drawn again
// after a restart of the emulator, channels of an IP recorder without privacy zones refused,
// a device announcing more zones than the record holds, copy to channels, and region edits
// that stay with their stream and region.
#include "channelpagefixture.h"
#include "../emulatedpagetest.h"

#include "remoteconfig/channel/channelpages.h"
#include "remoteconfig/channel/privacyzonepage.h"
#include "remoteconfig/channel/videoroi.h"
#include "remoteconfig/copywidget.h"
#include "remoteconfig/rubberwidget.h"
#include "device/sdk/qzkadapter.h"
#include "remoteconfig/remotesetwidget.h"

#include "remoteconfig/changetracking.h"
#include "widgets/zkcombobox.h"

#include <QCheckBox>
#include <QValidator>
#include <QMouseEvent>
#include <QPushButton>

#include <cstring>
#include "testwait.h"

namespace {
constexpr int kPictureWaitMs = 60000;

void mouse(QWidget *area, QEvent::Type type, QPoint at)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), area->mapToGlobal(QPointF(at)), Qt::LeftButton, held, Qt::NoModifier);
    QCoreApplication::sendEvent(area, &event);
}

// The operator drags from one point to another over the picture.
void drag(QWidget *area, QPoint from, QPoint to)
{
    mouse(area, QEvent::MouseButtonPress, from);
    mouse(area, QEvent::MouseMove, (from + to) / 2);
    mouse(area, QEvent::MouseMove, to);
    mouse(area, QEvent::MouseButtonRelease, to);
}

int32_t wordAt(const QByteArray &r, int offset)
{
    int32_t v = 0;
    if (offset + 4 <= r.size())
        std::memcpy(&v, r.constData() + offset, 4);
    return v;
}

QList<int> zoneSlot(const QByteArray &r, int k)
{
    const int slot = MaskZoneEditor::kFirstSlot + k * MaskZoneEditor::kSlotSize;
    return {wordAt(r, slot + 4), wordAt(r, slot + 8), wordAt(r, slot + 12), wordAt(r, slot + 16), wordAt(r, slot + 20)};
}

QList<int> regionRect(const QByteArray &r, int k)
{
    const int at = VideoRoi::kFirstRegion + k * VideoRoi::kRegionSize + VideoRoi::kRect;
    return {wordAt(r, at), wordAt(r, at + 4), wordAt(r, at + 8), wordAt(r, at + 12)};
}

// Every pixel of the rectangle carries the region's translucent red over whatever the camera
// shows: red at least its alpha, green and blue at most what is left of the picture.
bool tintedRed(const QImage &picture, const QRect &rect)
{
    if (picture.isNull())
        return false;
    for (int y = rect.top(); y <= rect.bottom(); y += 3)
        for (int x = rect.left(); x <= rect.right(); x += 3) {
            const QRgb p = picture.pixel(x, y);
            if (qRed(p) < 123 || qGreen(p) > 132 || qBlue(p) > 132)
                return false;
        }
    return true;
}

orvadex::emu::DeviceSpec camera()
{
    return orvadex::emu::Emulator::demoSpec(2);
}

QVector<ZKChannelStatus> ipChannels(int count, const QList<uint32_t> &bits)
{
    QVector<ZKChannelStatus> states(count);
    for (int i = 0; i < count; ++i) {
        // Channels past the list, and 0xFFFFFFFF, are not connected.
        const uint32_t b = i < bits.size() ? bits.at(i) : 0xFFFFFFFFu;
        states[i].setState(b == 0xFFFFFFFFu ? 0 : ZKChannelStatus::kOnline);
        states[i].setWord(ZKChannelStatus::kAbilityOffset, b == 0xFFFFFFFFu ? 0 : b);
    }
    return states;
}
} // namespace

class TestOverlayPages : public EmulatedPageTestCase
{
    Q_OBJECT
private slots:
    void previewFollowsTheDialog();
    void zoneAndRegionDrawnAgainAfterRestart();
    void ipRecorderRefusesChannelsWithoutZones();
    void noSelectableChannelShowsAndStoresNothing();
    void deviceAnnouncingSixZonesStillGetsFour();
    void copyTakesSwitchAndEverySlot();
    void regionEditsStayWithTheirStreamAndRegion();
};

void TestOverlayPages::previewFollowsTheDialog()
{
    EmulatedRecorder emu;
    QVERIFY(emu.start());
    ZKDevice device;
    device.Name = QStringLiteral("Recorder");
    device.Address = QStringLiteral("127.0.0.1");
    device.Port = emu.port();
    device.User = QStringLiteral("admin");
    device.Password = QStringLiteral("admin123");
    device.login();
    QVERIFY(QTest::qWaitFor([&] { return device.status() == int(ZKDevice::Online); }, kEventWaitMs));
    RemoteConfig::unregisterAllPages();
    registerChannelPages();
    {
        RemoteSetWidget shell;
        shell.setDevice(&device);
        shell.openPage(PrivacyZonePage::kPageIndex);
        auto *page = qobject_cast<PrivacyZonePage *>(shell.page(PrivacyZonePage::kPageIndex));
        QVERIFY(page);
        // The first showing loads the page, and the load ends by starting the preview.
        QVERIFY(!shell.isLoadPending(PrivacyZonePage::kPageIndex));
        QVERIFY(page->isPreviewing());
        QVERIFY(PrivacyZonePage::classPreviewing());
        QTRY_VERIFY_WITH_TIMEOUT(!page->preview().surface()->picture().isNull(), kPictureWaitMs);
        QCOMPARE(page->preview().surface()->picture().size(), QSize(550, 400));
        drag(page->previewArea(), QPoint(100, 100), QPoint(200, 150));
        QCOMPARE(page->editor().zoneCount(), 1);

        // Another page stops it.
        shell.openPage(18);
        QVERIFY(!page->isPreviewing());
        QVERIFY(!PrivacyZonePage::classPreviewing());
        QVERIFY(page->preview().surface()->picture().isNull());

        // Coming back starts it again without a reload: the zone drawn and not saved is still there.
        shell.openPage(PrivacyZonePage::kPageIndex);
        QVERIFY(page->isPreviewing());
        QCOMPARE(page->editor().zoneCount(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!page->preview().surface()->picture().isNull(), kPictureWaitMs);

        // Closing the dialog stops it.
        shell.shutdown();
        QVERIFY(!page->isPreviewing());
        QVERIFY(!PrivacyZonePage::classPreviewing());
    }
    RemoteConfig::unregisterAllPages();
    device.logout(0);
}

void TestOverlayPages::zoneAndRegionDrawnAgainAfterRestart()
{
    EmulatedRecorder emu(camera());
    QVERIFY(emu.start());
    {
        BoundPage<PrivacyZonePage> zones;
        QVERIFY(zones.bind(emu.port()));
        QCOMPARE(zones.page->readParam(), 0);
        QVERIFY(zones.page->isPreviewing());
        QTRY_VERIFY_WITH_TIMEOUT(!zones.page->preview().surface()->picture().isNull(), kPictureWaitMs);
        zones.page->switchBox()->setChecked(true);
        drag(zones.page->previewArea(), QPoint(100, 100), QPoint(200, 150));
        QCOMPARE(zones.page->writeParam(), 0);
        // x and width: trunc(704 * 100 / 550); y: trunc(576 * 100 / 400), height trunc(576 * 50 / 400).
        QCOMPARE(zoneSlot(emu.stored(PrivacyZonePage::kParamType).items.at(0), 0), (QList<int>{1, 128, 144, 128, 72}));
        zones.page->stopPreview();

        BoundPage<VideoRoi> regions;
        QVERIFY(regions.bind(emu.port()));
        QCOMPARE(regions.page->readParam(), 0);
        QVERIFY(regions.page->isPreviewing());
        QCOMPARE(regions.page->preview().channel(), 0);
        drag(regions.page->previewArea(), QPoint(50, 60), QPoint(150, 160));
        QCOMPARE(regions.page->writeParam(), 0);
        QCOMPARE(regionRect(emu.stored(VideoRoi::kParamType).items.at(0), 0), (QList<int>{93, 115, 187, 192}));
        regions.page->stopPreview();
    }
    emu.stop();
    QVERIFY(emu.start());
    {
        BoundPage<PrivacyZonePage> zones;
        QVERIFY(zones.bind(emu.port()));
        QCOMPARE(zones.page->readParam(), 0);
        QVERIFY(zones.page->switchBox()->isChecked());
        QCOMPARE(zones.page->editor().zoneCount(), 1);
        // The loaded zone starts selected: its opaque yellow outline shows on the rendered
        // picture, at pixels 100..200 x 100..150.
        const PreviewSurface *surface = zones.page->preview().surface();
        QTRY_COMPARE_WITH_TIMEOUT(surface->picture().isNull() ? QRgb(0) : surface->picture().pixel(200, 125),
                                  QRgb(MaskZoneEditor::kSelectedOutline), kPictureWaitMs);
        QCOMPARE(surface->picture().pixel(150, 150), QRgb(MaskZoneEditor::kSelectedOutline));
        zones.page->stopPreview();
    }
    {
        BoundPage<VideoRoi> regions;
        QVERIFY(regions.bind(emu.port()));
        QCOMPARE(regions.page->readParam(), 0);
        const RoiRectEditor::Edges e = regions.page->editor().edges();
        QCOMPARE((QList<int>{e.left, e.top, e.right, e.bottom}), (QList<int>{49, 59, 147, 158}));
        const PreviewSurface *surface = regions.page->preview().surface();
        QTRY_VERIFY_WITH_TIMEOUT(tintedRed(surface->picture(), QRect(QPoint(50, 60), QPoint(146, 157))), kPictureWaitMs);
        regions.page->stopPreview();
        // Left alone, the region goes back as it came, not through the pixels.
        QCOMPARE(regions.page->writeParam(), 0);
        QCOMPARE(regionRect(emu.stored(VideoRoi::kParamType).items.at(0), 0), (QList<int>{93, 115, 187, 192}));
    }
}

void TestOverlayPages::ipRecorderRefusesChannelsWithoutZones()
{
    EmulatedRecorder emu(orvadex::emu::Emulator::demoSpec(1));
    QVERIFY(emu.start());
    BoundPage<PrivacyZonePage> b;
    // Channel 0 and 3 take zones; 1 does not; 2 is not connected.
    QVERIFY(b.bind(emu.port(), ipChannels(16, {0x40, 0x00, 0xFFFFFFFFu, 0x40})));
    QCOMPARE(b.page->readParam(), 0);
    ZkComboBox *list = b.page->channelList();
    QCOMPARE(list->count(), 3);
    QCOMPARE(list->itemData(2).toInt(), 3);
    QCOMPARE(b.page->shownEntry(), 0);
    QVERIFY(b.page->isPreviewing());
    QCOMPARE(b.page->preview().channel(), 0);
    list->setCurrentIndex(1);
    QCOMPARE(list->currentIndex(), 0);
    QCOMPARE(b.page->preview().channel(), 0);
    list->setCurrentIndex(2);
    QCOMPARE(b.page->shownEntry(), 2);
    // The preview moves to the new channel.
    QVERIFY(b.page->isPreviewing());
    QCOMPARE(b.page->preview().channel(), 3);
    b.page->stopPreview();
}

void TestOverlayPages::noSelectableChannelShowsAndStoresNothing()
{
    EmulatedRecorder emu(orvadex::emu::Emulator::demoSpec(1));
    QVERIFY(emu.start());
    QList<QByteArray> items;
    for (int i = 0; i < 16; ++i) {
        QByteArray r = emu.stored(PrivacyZonePage::kParamType).items.value(i);
        if (i == 0) {
            const int32_t zone[6] = {24, 1, 0, 0, 100, 100};
            std::memcpy(r.data() + MaskZoneEditor::kFirstSlot, zone, sizeof zone);
            r[MaskZoneEditor::kSwitchByte] = 1;
        }
        items << r;
    }
    emu.emu->setParamRecords(0, PrivacyZonePage::kParamType, QByteArray(), items);
    BoundPage<PrivacyZonePage> b;
    QVERIFY(b.bind(emu.port(), ipChannels(16, {0x00, 0x00})));
    QCOMPARE(b.page->readParam(), 0);
    QCOMPARE(b.page->shownEntry(), -1);
    QCOMPARE(b.page->channelList()->currentIndex(), -1);
    // Channel 0's zone is not shown as if it were the channel being edited, and no picture starts.
    QCOMPARE(b.page->editor().zoneCount(), 0);
    QVERIFY(!b.page->isPreviewing());
    QCOMPARE(b.page->writeParam(), 0);
    QCOMPARE(emu.stored(PrivacyZonePage::kParamType).items, items);
}

void TestOverlayPages::deviceAnnouncingSixZonesStillGetsFour()
{
    orvadex::emu::DeviceSpec spec = orvadex::emu::Emulator::demoSpec(0);
    spec.profile.bytes << qMakePair(PrivacyZonePage::kMaxZonesByte, uint8_t(6));
    EmulatedRecorder emu(spec);
    QVERIFY(emu.start());
    BoundPage<PrivacyZonePage> b;
    QVERIFY(b.bind(emu.port()));
    QCOMPARE(b.page->readParam(), 0);
    QCOMPARE(b.page->editor().maxZones(), 4);
    b.page->switchBox()->setChecked(true);
    for (int i = 0; i < 6; ++i)
        drag(b.page->previewArea(), QPoint(10 + 80 * i, 10), QPoint(60 + 80 * i, 60));
    QCOMPARE(b.page->editor().zoneCount(), 4);
    QCOMPARE(b.page->writeParam(), 0);
    const QByteArray stored = emu.stored(PrivacyZonePage::kParamType).items.at(0);
    QCOMPARE(stored.size(), MaskZoneEditor::kRecordSize);
    for (int k = 0; k < 4; ++k)
        QCOMPARE(zoneSlot(stored, k).at(0), 1);
    b.page->stopPreview();
}

void TestOverlayPages::copyTakesSwitchAndEverySlot()
{
    EmulatedRecorder emu;
    QVERIFY(emu.start());
    BoundPage<PrivacyZonePage> b;
    QVERIFY(b.bind(emu.port()));
    QCOMPARE(b.page->readParam(), 0);
    b.page->stopPreview();
    drainPostedEvents();
    const int before = b.shell.reports;
    b.page->switchBox()->setChecked(true);
    drag(b.page->previewArea(), QPoint(100, 100), QPoint(200, 150));
    drainPostedEvents();
    const int afterDraw = b.shell.reports;
    QVERIFY(afterDraw > before);
    b.page->copyWindows();
    CopyWidget *copy = b.page->copyWidget();
    QVERIFY(copy);
    // The channel copied from shows ticked and cannot be changed.
    QVERIFY(copy->channelBoxes[0]->isChecked());
    QVERIFY(!copy->channelBoxes[0]->isEnabled());
    copy->channelBoxes[2]->setChecked(true);
    copy->channelBoxes[5]->setChecked(true);
    copy->okButton->click();
    drainPostedEvents();
    QCOMPARE(b.shell.reports, afterDraw + 1);
    const QList<QByteArray> &records = b.page->records();
    for (int channel : {2, 5}) {
        QCOMPARE(records.at(channel).mid(MaskZoneEditor::kFirstSlot), records.at(0).mid(MaskZoneEditor::kFirstSlot));
        QCOMPARE(int(records.at(channel).at(MaskZoneEditor::kSwitchByte)) & 3, 1);
    }
    QCOMPARE(zoneSlot(records.at(1), 0).at(0), 0);
    QCOMPARE(b.page->writeParam(), 0);
    QCOMPARE(zoneSlot(emu.stored(PrivacyZonePage::kParamType).items.at(5), 0), (QList<int>{1, 128, 144, 128, 72}));
}

void TestOverlayPages::regionEditsStayWithTheirStreamAndRegion()
{
    EmulatedRecorder emu(camera());
    QVERIFY(emu.start());
    BoundPage<VideoRoi> b;
    QVERIFY(b.bind(emu.port()));
    QCOMPARE(b.page->readParam(), 0);
    b.page->stopPreview();
    drainPostedEvents();
    const int before = b.shell.reports;
    // A completed rectangle marks the page modified, so Save comes on.
    drag(b.page->previewArea(), QPoint(10, 10), QPoint(110, 60));
    drainPostedEvents();
    QCOMPARE(b.shell.reports, before + 1);
    b.page->valueEdit()->setText(QStringLiteral("300"));
    choose(b.page->regionList(), 1);
    QCOMPARE(b.page->editor().hasRect(), false);
    b.page->valueEdit()->setText(QStringLiteral("x"));
    choose(b.page->streamList(), 2);
    choose(b.page->streamList(), 0);
    choose(b.page->regionList(), 0);
    QVERIFY(b.page->editor().hasRect());
    // The field keeps to the byte the device has: never 300 wrapped to 44.
    QCOMPARE(b.page->valueEdit()->text(), QStringLiteral("255"));
    QCOMPARE(b.page->writeParam(), 0);
    const QList<QByteArray> stored = emu.stored(VideoRoi::kParamType).items;
    QCOMPARE(stored.size(), 3);
    QCOMPARE(regionRect(stored.at(0), 0), (QList<int>{18, 19, 187, 96}));
    QCOMPARE(uint8_t(stored.at(0).at(VideoRoi::kFirstRegion + VideoRoi::kValue)), uint8_t(255));
    QCOMPARE(uint8_t(stored.at(0).at(VideoRoi::kFirstRegion + VideoRoi::kRegionSize + VideoRoi::kValue)), uint8_t(0));
    QCOMPARE(regionRect(stored.at(2), 1), (QList<int>{0, 0, 0, 0}));
    QString typed = QStringLiteral("300");
    int cursor = 0;
    QVERIFY(b.page->valueEdit()->validator()->validate(typed, cursor) != QValidator::Acceptable);
    // A region switched off keeps its level and value closed; switched on they open.
    choose(b.page->firstChoice(), 0);
    QVERIFY(!b.page->levelList()->isEnabled());
    QVERIFY(!b.page->valueEdit()->isEnabled());
    choose(b.page->firstChoice(), 1);
    QVERIFY(b.page->levelList()->isEnabled());
    QVERIFY(b.page->valueEdit()->isEnabled());
}

QTEST_MAIN(TestOverlayPages)
#include "tst_overlaypages.moc"
