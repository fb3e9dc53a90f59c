// The process-wide registry of live panes, by channel object and by device ID and number.
#include "livetestsupport.h"
#include "device/session/sessiontestsupport.h"

#include "liveview/previewregistry.h"
#include "liveview/previewvideo.h"
#include "liveview/previewvideoframe.h"

#include <QtTest>

class TestPreviewRegistry : public QObject
{
    Q_OBJECT
private slots:
    void firstRegistrationStays();
    void channelsOfTwoDevicesAreToldApart();
    void unstoredDeviceIsFoundByObjectOnly();
    void unregisteringAnUnknownChannelChangesNothing();
    void bindingRegistersAndStoppingReleases();
    void channelDeletedWhileShownLeavesNothingBehind();

private:
    TestDatabase m_db; // the console's log entries about the cases are stored in it
};

void TestPreviewRegistry::firstRegistrationStays()
{
    TestDevice d(1, 4);
    ZKGroupChannel *c = d.channels[3];
    PreviewVideo a(nullptr, nullptr), b(nullptr, nullptr);
    registerPreviewVideo(c, &a);
    registerPreviewVideo(c, &b);
    QCOMPARE(getPreviewVideoByChannel(c), &a);
    QCOMPARE(getPreviewVideo(PreviewVideoKey{1, 3}), &a);
    unregisterPreviewVideo(c);
    QCOMPARE(getPreviewVideoByChannel(c), nullptr);
    QCOMPARE(getPreviewVideo(PreviewVideoKey{1, 3}), nullptr);
}

void TestPreviewRegistry::channelsOfTwoDevicesAreToldApart()
{
    TestDevice d1(11, 4), d2(12, 4);
    PreviewVideo a(nullptr, nullptr), b(nullptr, nullptr);
    registerPreviewVideo(d1.channels[3], &a);
    registerPreviewVideo(d2.channels[3], &b);
    QCOMPARE(getPreviewVideo(PreviewVideoKey{11, 3}), &a);
    QCOMPARE(getPreviewVideo(PreviewVideoKey{12, 3}), &b);
    QCOMPARE(getPreviewVideo(PreviewVideoKey{13, 3}), nullptr);
    unregisterPreviewVideo(d1.channels[3]);
    QCOMPARE(getPreviewVideo(PreviewVideoKey{12, 3}), &b);
    unregisterPreviewVideo(d2.channels[3]);
    QCOMPARE(previewRegistryChannelCount(), 0);
    QCOMPARE(previewRegistryKeyCount(), 0);
}

void TestPreviewRegistry::unstoredDeviceIsFoundByObjectOnly()
{
    TestDevice d(-1, 2);
    PreviewVideo a(nullptr, nullptr);
    registerPreviewVideo(d.channels[1], &a);
    QCOMPARE(getPreviewVideoByChannel(d.channels[1]), &a);
    QCOMPARE(previewRegistryKeyCount(), 0);
    QCOMPARE(getPreviewVideo(PreviewVideoKey{-1, 1}), nullptr);
    unregisterPreviewVideo(d.channels[1]);
}

void TestPreviewRegistry::unregisteringAnUnknownChannelChangesNothing()
{
    TestDevice d(21, 2);
    PreviewVideo a(nullptr, nullptr);
    registerPreviewVideo(d.channels[0], &a);
    // The same device channel shown through another group device: its key belongs to a.
    TestDevice other(21, 2);
    unregisterPreviewVideo(other.channels[0]);
    QCOMPARE(getPreviewVideo(PreviewVideoKey{21, 0}), &a);
    QCOMPARE(previewRegistryChannelCount(), 1);
    unregisterPreviewVideo(d.channels[0]);
}

void TestPreviewRegistry::bindingRegistersAndStoppingReleases()
{
    TestDevice d(31, 2);
    PreviewVideo pane(nullptr, nullptr);
    pane.setChannel(d.channels[1]);
    QCOMPARE(getPreviewVideoByChannel(d.channels[1]), &pane);
    QCOMPARE(getPreviewVideo(PreviewVideoKey{31, 1}), &pane);
    pane.stopPlaying(true); // a kept channel stays registered
    QCOMPARE(getPreviewVideoByChannel(d.channels[1]), &pane);
    pane.stop();
    QCOMPARE(getPreviewVideoByChannel(d.channels[1]), nullptr);
    QCOMPARE(pane.channel(), nullptr);
    QCOMPARE(d.channels[1]->liveState(), int(ZKGroupChannel::StateOnline));
}

// The tree can delete a group channel while a cell shows it (a device deleted on another page):
// the cell empties, and nothing keeps the freed channel's address.
void TestPreviewRegistry::channelDeletedWhileShownLeavesNothingBehind()
{
    TestDevice d(41, 3);
    QWidget grid;
    PreviewVideoFrame cell(&grid);
    PreviewVideo bound(nullptr, nullptr);
    cell.setChannel(d.channels[1]);
    bound.bindChannel(d.channels[2]);
    QCOMPARE(getPreviewVideoByChannel(d.channels[1]), cell.previewVideo());
    QSignalSpy stopped(&cell, &PreviewVideoFrame::previewStoped);

    for (int no : {2, 1}) {
        ZKGroupChannel *gone = d.channels.takeAt(no);
        d.groupDevice->channels().removeOne(gone);
        delete gone;
    }
    QCOMPARE(stopped.count(), 1);
    QCOMPARE(cell.channel(), nullptr);
    QVERIFY(!cell.previewVideo()->isBound());
    QCOMPARE(bound.channel(), nullptr);
    QCOMPARE(previewRegistryChannelCount(), 0);
    QCOMPARE(getPreviewVideo(PreviewVideoKey{41, 1}), nullptr);

    // Whatever the operator does next on the emptied cells touches no freed channel.
    cell.stop();
    cell.capture();
    cell.record();
    bound.stopPreview();
    bound.stop();
    QCOMPARE(stopped.count(), 1);

    // The cell shows a channel again as before.
    cell.setChannel(d.channels[0]);
    QCOMPARE(cell.channel(), d.channels[0]);
    QCOMPARE(getPreviewVideoByChannel(d.channels[0]), cell.previewVideo());
    cell.stop();
    QCOMPARE(previewRegistryChannelCount(), 0);
}

QTEST_MAIN(TestPreviewRegistry)
#include "tst_previewregistry.moc"
