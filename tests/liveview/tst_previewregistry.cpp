// The process-wide registry of live panes, by channel object and by device ID and number.
#include "livetestsupport.h"

#include "liveview/previewregistry.h"
#include "liveview/previewvideo.h"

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

QTEST_MAIN(TestPreviewRegistry)
#include "tst_previewregistry.moc"
