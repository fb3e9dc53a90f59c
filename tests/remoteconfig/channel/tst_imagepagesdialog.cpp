// The image settings page and the live display page of newer recorders in the configuration
// dialog against an emulated IP recorder: a choice that applies at once goes through the
// dialog's save (its write right and status text), the labels are dragged and saved, and both
// come back after the emulator restarts.
#include "channelpagefixture.h"
#include "../emulatedpagetest.h"

#include "imageparams.h"

#include "remoteconfig/channel/channelpages.h"
#include "remoteconfig/channel/imagecontrol.h"
#include "remoteconfig/channel/newnvrlivepage.h"
#include "remoteconfig/channel/newnvrlivevideowidget.h"
#include "remoteconfig/remotesetwidget.h"

#include "common/uitexttable.h"
#include "device/sdk/qzkadapter.h"
#include "protocol/imageparams.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include <cstring>
#include "testwait.h"

using orvadex::emu::image::ImageForm;
using orvadex::emu::image::imageFormSpec;

namespace ImageParam = orvadex::rec::ImageParam;
namespace NvrLiveParam = orvadex::rec::NvrLiveParam;

namespace {
// Keys into the text table. The first entry has a place for the page name, so arg() must fill it
// before it can match the status line; the second is compared as it stands.
constexpr int kTextSavingPage = 8990;
constexpr int kTextNoRight = 1482;
constexpr int kStatusWaitMs = kEventWaitMs;

// Sends one left-button event straight to the widget. sendEvent runs the handler before returning,
// so the caller can look at the result on the next line. The global point is worked out from where
// the widget is now, which matters once a drag has moved it.
void mouse(QWidget *w, QEvent::Type type, QPoint at)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton, held, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &event);
}

// Points are in the label's own coordinates. For (60, 40) the press is at (5, 5) and the move at
// (65, 45); once the label has followed the cursor, that same screen point is (5, 5) in the label
// again, hence the release at the grip.
void dragBy(QWidget *label, QPoint by)
{
    const QPoint grip(5, 5);
    mouse(label, QEvent::MouseButtonPress, grip);
    mouse(label, QEvent::MouseMove, grip + by);
    mouse(label, QEvent::MouseButtonRelease, grip);
}

// The recorder logged in, with the channel states it reports.
bool loginWithStates(ZKDevice &device, uint16_t port, int channels)
{
    device.Name = QStringLiteral("Recorder");
    device.Address = QStringLiteral("127.0.0.1");
    device.Port = port;
    device.User = QStringLiteral("admin");
    device.Password = QStringLiteral("admin123");
    device.login();
    if (!QTest::qWaitFor([&] { return device.status() == int(ZKDevice::Online); }, kEventWaitMs))
        return false;
    // Login alone is not enough: the pages are opened only after the states have arrived. The size
    // is tested first so that the index is valid; for 8 channels the list needs 8 entries and
    // entry 7 must be online.
    return QTest::qWaitFor([&] { return device.channelStatus().size() >= channels
                                        && device.channelStatusState(channels - 1) == int(ZKChannelStatus::kOnline); },
                           kEventWaitMs);
}
} // namespace

class TestImagePagesDialog : public EmulatedPageTestCase
{
    Q_OBJECT
private slots:
    void init()
    {
        // The flags and the page registry outlive a single test, so both are emptied before the
        // pages are registered again.
        RemoteConfig::resetFlags();
        RemoteConfig::unregisterAllPages();
        registerChannelPages();
    }
    void cleanup() { RemoteConfig::unregisterAllPages(); }

    void settingsAndLabelsKeptAcrossRestart();
    void immediateChoiceNeedsTheWriteRight();
};

void TestImagePagesDialog::settingsAndLabelsKeptAcrossRestart()
{
    // The emulator and the dropped position are declared outside the two blocks because both are
    // needed again after the restart.
    EmulatedRecorder emu(imageFormSpec(ImageForm::PerChannel));
    QVERIFY(emu.start());
    QPoint dragged;
    {
        // The device and the dialog live only in this block, so the second block can get its
        // values only from the recorder. The device is declared first because the dialog holds a
        // pointer to it and must be destroyed before it.
        ZKDevice device;
        QVERIFY(loginWithStates(device, emu.port(), 8));
        RemoteSetWidget shell;
        shell.setDevice(&device);
        shell.show();
        shell.openPage(ImageControl::kPageIndex);
        auto *image = qobject_cast<ImageControl *>(shell.page(ImageControl::kPageIndex));
        QVERIFY(image);
        QVERIFY(image->isPreviewing());
        // Filling the controls from the recorder must not count as a choice, so opening the page
        // leaves the write count at zero.
        QCOMPARE(emu.writes(ImageParam::kType), 0);
        // White balance to manual: saved at once through the dialog, which says so.
        choose(image->whiteBalance(), 1);
        // QCOMPARE does not poll: the write must have reached the emulator by the time choose()
        // returns.
        QCOMPARE(emu.writes(ImageParam::kType), 1);
        QCOMPARE(emu.stored(ImageParam::kType).items.at(0).at(ImageParam::WhiteBalance), char(1));
        QCOMPARE(shell.statusLabel()->text(), uiText(kTextSavingPage).arg(QStringLiteral("Image Control")));
        // The same entry again is no change.
        choose(image->whiteBalance(), 1);
        QCOMPARE(emu.writes(ImageParam::kType), 1);

        shell.openPage(NewNVRLivePage::kPageIndex);
        auto *live = qobject_cast<NewNVRLivePage *>(shell.page(NewNVRLivePage::kPageIndex));
        QVERIFY(live);
        // The page left behind must give up its preview but stay alive, as the pointer to it is
        // still used here.
        QVERIFY(!image->isPreviewing());
        QVERIFY(live->isPreviewing());
        QLabel *time = live->videoWidget()->timeLabel();
        dragBy(time, QPoint(60, 40));
        // Taken from the label rather than from the 60 and 40 asked for, so the later checks
        // compare with where it really landed.
        dragged = time->pos();
        // Unlike the white balance, a drag waits for the save button, which may become enabled
        // only after further events.
        QTRY_VERIFY_WITH_TIMEOUT(shell.saveButton()->isEnabled(), kStatusWaitMs);
        shell.saveButton()->click();
        QCOMPARE(emu.writes(NvrLiveParam::kType), 1);
        // The page by the name its information gives, once, in one sentence.
        QCOMPARE(shell.statusLabel()->text(), QStringLiteral("Saving Live display, please wait..."));
        const QByteArray r = emu.stored(NvrLiveParam::kType).items.at(0);
        uint16_t x = 0, y = 0;
        std::memcpy(&x, r.constData() + NvrLiveParam::TimeX, 2);
        std::memcpy(&y, r.constData() + NvrLiveParam::TimeY, 2);
        // Pixels of a 375 x 300 picture become units of 704 x 576, with the fraction cut off. A
        // label at (60, 40) gives 112.64 and 76.8, stored as 112 and 76.
        QCOMPARE(int(x), int(dragged.x() * 704.0 / 375));
        QCOMPARE(int(y), int(dragged.y() * 576.0 / 300));
        // Shut down while the device is still logged in; the logout comes only after the preview
        // has stopped.
        shell.shutdown();
        QVERIFY(!live->isPreviewing());
        device.logout(0);
    }
    // The same emulator object is started again, so its records have to survive stop(). The port
    // is asked for anew at the next login.
    emu.stop();
    QVERIFY(emu.start());
    {
        ZKDevice device;
        QVERIFY(loginWithStates(device, emu.port(), 8));
        RemoteSetWidget shell;
        shell.setDevice(&device);
        shell.show();
        shell.openPage(ImageControl::kPageIndex);
        auto *image = qobject_cast<ImageControl *>(shell.page(ImageControl::kPageIndex));
        QVERIFY(image);
        QCOMPARE(image->whiteBalance()->currentIndex(), 1);
        // Manual white balance brings up the gain rows. isVisibleTo() looks at the row's state
        // relative to the page, whatever the windows above it are doing.
        QVERIFY(image->gainRows().first()->isVisibleTo(image));
        shell.openPage(NewNVRLivePage::kPageIndex);
        auto *live = qobject_cast<NewNVRLivePage *>(shell.page(NewNVRLivePage::kPageIndex));
        QVERIFY(live);
        // Device units back to pixels may round one pixel short of where it was dropped.
        const QPoint shown = live->videoWidget()->timePos();
        // The distance adds both axes, so 2 allows one pixel on each. From 112 and 76 the way back
        // gives 59.66 and 39.58; cut off, that is (59, 39) against (60, 40).
        QVERIFY2((shown - dragged).manhattanLength() <= 2, qPrintable(QStringLiteral("%1,%2").arg(shown.x()).arg(shown.y())));
        shell.shutdown();
        device.logout(0);
    }
}

void TestImagePagesDialog::immediateChoiceNeedsTheWriteRight()
{
    orvadex::emu::DeviceSpec spec = imageFormSpec(ImageForm::PerChannel);
    // Changed before the emulator is built from the spec. The account must still be able to log in
    // and open the page, as the steps below depend on both.
    spec.profile.permission = 0;
    EmulatedRecorder emu(spec);
    QVERIFY(emu.start());
    ZKDevice device;
    QVERIFY(loginWithStates(device, emu.port(), 8));
    RemoteSetWidget shell;
    shell.setDevice(&device);
    shell.show();
    shell.openPage(ImageControl::kPageIndex);
    auto *image = qobject_cast<ImageControl *>(shell.page(ImageControl::kPageIndex));
    QVERIFY(image);
    QTest::mouseClick(image->lensFlip(), Qt::LeftButton);
    // The click takes the path of a choice that applies at once, yet no write may reach the
    // recorder and the status line has to give the reason.
    QCOMPARE(emu.writes(ImageParam::kType), 0);
    QCOMPARE(shell.statusLabel()->text(), uiText(kTextNoRight));
    shell.shutdown();
    device.logout(0);
}

QTEST_MAIN(TestImagePagesDialog)
#include "tst_imagepagesdialog.moc"
