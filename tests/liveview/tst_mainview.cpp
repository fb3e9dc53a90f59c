// The live page: its bottom buttons per edition and per state of the selected pane, the saved
// view state and its reopening 600 ms after a restore, the forced password change before a
// channel opens, and the page kind the main window opens.
#include "livetestsupport.h"
#include "deadport.h"

#include "device/session/sessiontestsupport.h"

#include "common/appconfig.h"
#include "common/model_servicelocator.h"
#include "db/zkdevicesmodel.h"
#include "device/sdk/qzkadapter.h"
#include "db/zkgroup.h"
#include "db/zkgroupsmodel.h"
#include "db/zkuser.h"
#include "liveview/liveforcedpassword.h"
#include "liveview/liveviewpages.h"
#include "liveview/mainviewtree.h"
#include "liveview/previewregistry.h"
#include "liveview/previewvideo.h"
#include "liveview/previewvideoframe.h"
#include "liveview/widget_mainview.h"
#include "liveview/zkvideoscreen.h"
#include "liveview/zkvideoscreenlayout.h"
#include "liveview/screenswitchctrlmenu.h"
#include "liveview/widget_mainview_layoutmenu.h"
#include "mainwindow/mainwindow_featurepages.h"
#include "mainwindow/mainwindow_menu.h"
#include "mainwindow/mainwindow_savedwindows.h"
#include "mainwindow/widget_tabwidget.h"
#include "mainwindow/window_main.h"

#include <QAction>
#include <QLabel>
#include <QSettings>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>
#include "testwait.h"

namespace {

// The index of the AppConfig flag that EditionScope switches. With it on, a live page builds the
// brand edition's bar; with it off, the standard one.
constexpr int kBrand = 18;

// A database with one group of two devices (four channels each), the service locator's models
// over it and a super user logged in. The devices never log in: their channels are marked
// online by hand, so panes bind channels without streams.
class PageFixture
{
public:
    // The order counts. The database is there before the locator builds its models over it, and a
    // current user is set before createModels() runs. Group and devices follow, and markOnline()
    // closes the work because it walks the channels the devices brought in.
    PageFixture()
    {
        db = std::make_unique<TestDatabase>();
        locator = std::make_unique<Model_ServiceLocator>();
        locator->createBaseModels();
        login(true);
        locator->createModels();
        ZKGroupsModel *groups = Model_ServiceLocator::groupsModel();
        ZKGroup *group = groups->addGroup(QStringLiteral("Lobby"));
        for (int d = 0; d < 2; ++d) {
            auto *device = new ZKDevice;
            device->Name = QStringLiteral("Door %1").arg(d + 1);
            device->Address = QStringLiteral("127.0.0.1");
            device->Port = deadPort();
            device->User = QStringLiteral("admin");
            device->Password = QStringLiteral("admin");
            device->ChannelNum = 4;
            // An all-analogue recorder: its channels need no per-channel status table.
            device->devInfo.setByte(ZKDevInfoRecord::kTotalChannels, 4);
            // Equal to the total of 4 above, which leaves no digital channels and so makes the
            // recorder all-analogue.
            device->devInfo.setByte(ZKDevInfoRecord::kAnalogChannels, 4);
            // As the device reports at login: every channel may be watched and steered.
            for (ZKChannelPermission &permission : device->channelPermissions) {
                permission.reported = true;
                // The mask has one bit per channel, counted from bit 0, so 0xF grants channels 0
                // to 3, the device's four.
                permission.mask = 0xF;
            }
            Model_ServiceLocator::devicesModel()->addDevice(device);
            groups->addDeviceToGroup(device, groups->indexOfGroup(group));
        }
        markOnline();
    }
    // Stands in for the login that never happens: device status first, then the live state of the
    // channels. Tests call it again after stopping panes, since that takes these devices offline
    // and a later reopening needs them online.
    void markOnline()
    {
        for (ZKGroup *g : Model_ServiceLocator::groupsModel()->groups())
            for (ZKGroupDevice *gd : g->devices())
                if (ZKDevice *device = gd->device())
                    device->setStatus(ZKDevice::Online);
        for (ZKGroupChannel *c : channels())
            c->setLiveState(ZKGroupChannel::StateOnline, false);
    }
    // The locator's models go before the database they were built over. The member order gives the
    // same sequence, so keep locator declared after db if this body ever goes.
    ~PageFixture()
    {
        locator.reset();
        db.reset();
    }

    // Static, so a test can change the current user after the fixture has logged in the super
    // user. With false the user becomes an operator with ID 77 for whom no rights are set up here,
    // which is what the tests of missing rights rely on.
    static void login(bool super)
    {
        auto *user = new ZKUser;
        user->ID = super ? 1 : 77;
        user->Name = super ? QStringLiteral("admin") : QStringLiteral("guest");
        user->Type = qint8(super ? ZKUser::SuperUser : ZKUser::Operator);
        storeTestUserRow(user->ID, user->Name);
        Model_ServiceLocator::setCurUser(user);
    }

    // Flattens group, device and channel into one list. With two devices of four channels, at(0)
    // to at(3) belong to the first device and at(4) to at(7) to the second; at(5) is the second
    // channel of the second device.
    QList<ZKGroupChannel *> channels() const
    {
        QList<ZKGroupChannel *> out;
        for (ZKGroup *g : Model_ServiceLocator::groupsModel()->groups())
            for (ZKGroupDevice *gd : g->devices())
                out += gd->channels();
        return out;
    }
    // Looks in the first group, which holds the two fixture devices, so n is 0 or 1. QList::at()
    // does not accept an index outside the list.
    ZKGroupDevice *groupDevice(int n) const { return Model_ServiceLocator::groupsModel()->groups().at(0)->devices().at(n); }

    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<Model_ServiceLocator> locator;
};

// A main window holding one live page with that saved state.
WindowStatus mainWindowWithLivePage(const QVariantMap &state)
{
    WindowStatus window;
    window.isMainWindow = true;
    ViewStatus view;
    // Marks the view as a live page, matching the state that goes into mainViewStates and not into
    // a list of another page kind.
    view.viewType = FeaturePages::MainView;
    view.mainViewStates.append(state);
    window.views.append(view);
    return window;
}

// Holds the edition for one scope. Declare it before the page: the flag is then set while the page
// is built, and because locals die in reverse order it still holds while the page is destroyed.
// The destructor sets the flag to false, whatever it was before, so the scopes are not made for
// nesting.
struct EditionScope
{
    explicit EditionScope(bool brand) { AppConfig::instance()->setFlag(kBrand, brand); }
    ~EditionScope() { AppConfig::instance()->setFlag(kBrand, false); }
};

} // namespace

// Qt Test calls the private slots by itself: initTestCase() once, then init() and cleanup() around
// each test, and around each data row where a test has a _data slot. Rows therefore start with a
// new database and new models and share nothing through the fixture.
class TestMainView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void layoutForChannelCount_data();
    void layoutForChannelCount();
    void editionsBuildTheirOwnBar_data();
    void editionsBuildTheirOwnBar();
    void bottomButtonsFollowTheSelectedPane_data();
    void bottomButtonsFollowTheSelectedPane();
    void brandEmptyPaneLeavesTheButtons();
    void brandStopAllTogglesPlayAll();
    void brandRecordAllEndsWhenNoPaneRecords();
    void openingAllChannelsOfADeviceChoosesTheLayout();
    void doubleClickOpensOnceThenEnlarges();
    void deviceOwnPermissionDecidesWhenReported_data();
    void deviceOwnPermissionDecidesWhenReported();
    void viewStateSurvivesTheLayoutFileAndReopensLater();
    void viewStateStaysClosedWithoutTheSetting();
    void emptyPageKeepsItsEntry();
    void badSavedValuesAreSkipped();
    void reopenChecksTheRightsOfTheUserNow();
    void forcedPasswordChangeComesBeforeOpening_data();
    void forcedPasswordChangeComesBeforeOpening();
    void mainWindowOpensTheRegisteredPage();
    void popupsOpenRightAboveTheirButtons();
    void closedSoundsRefreshTheVolumeButton();
    void volumeButtonPerSoundSetting();
    void talkMarkShowsWhetherTalkRuns();

private:
    // Made in init() and dropped in cleanup(), so it is set while a test body runs. The pages are
    // locals of the tests and are gone before cleanup() takes the models away beneath them.
    std::unique_ptr<PageFixture> m_f;
};

// Work that is needed once per run: the texts that uiText() is compared against, and the adapter,
// where the pre-initialisation has to come before the initialisation. A failed check here makes Qt
// Test skip the tests.
void TestMainView::initTestCase()
{
    loadLiveTexts();
    QCOMPARE(QZKAdapterPreInit(), 0);
    QCOMPARE(QZKAdapterInit(0, 1), 0);
    QVERIFY(AppConfig::instance());
}

void TestMainView::init()
{
    m_f = std::make_unique<PageFixture>();
    // Set anew before every test because viewStateStaysClosedWithoutTheSetting() turns it off, and
    // without it a restored page does not start its reopening timer.
    AppConfig::instance()->liveViewStatus.setValue(true);
}

// Runs after a failed test as well. The password runner must be cleared here because its lambda
// holds references to locals of a test that has returned. The registered page kinds are cleared
// too, so that a later test does not depend on an earlier one.
void TestMainView::cleanup()
{
    setForcedPasswordRunner({});
    FeaturePages::clear();
    m_f.reset();
}

// The second column is a layout index, not a number of panes. Where no layout fits exactly, the
// next larger one is taken: 5 channels give index 2 with 6 panes. Both 65 and 300 give index 17
// with 128 panes, so a count beyond the largest layout stays there.
void TestMainView::layoutForChannelCount_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("layout");
    QTest::newRow("1 channel") << 1 << 0;
    QTest::newRow("5 channels: 6 panes") << 5 << 2;
    QTest::newRow("10 channels: the first 10-pane layout") << 10 << 5;
    QTest::newRow("13 channels") << 13 << 7;
    QTest::newRow("64 channels") << 64 << 16;
    QTest::newRow("65 channels: 128 panes") << 65 << 17;
    QTest::newRow("300 channels") << 300 << 17;
}

// Asks twice, once through the static calculation and once through a page that applies the result,
// so the page's index and the grid's layout cannot drift away from what the calculation says.
void TestMainView::layoutForChannelCount()
{
    QFETCH(int, channels);
    QFETCH(int, layout);
    QCOMPARE(Widget_MainView::layoutIndexForChannels(channels), layout);
    Widget_MainView page(nullptr);
    page.ChangeScreenLayout(channels);
    QCOMPARE(page.layoutIndex(), layout);
    QCOMPARE(page.videoScreen()->chosenLayout(), ZKVideoScreenLayoutManager::instance()->layout(layout));
}

void TestMainView::editionsBuildTheirOwnBar_data()
{
    QTest::addColumn<bool>("brand");
    QTest::newRow("standard") << false;
    QTest::newRow("brand") << true;
}

void TestMainView::editionsBuildTheirOwnBar()
{
    QFETCH(bool, brand);
    // Comes before the page, whose bar depends on the edition at the time it is built.
    EditionScope edition(brand);
    Widget_MainView page(nullptr);
    QToolButton *fullScreen = page.button("m_pBtnFullScreen");
    QToolButton *stopAll = page.button("m_pBtnStopAll");
    QToolButton *stream = page.button("m_pVideoModeSwitch");
    QVERIFY(fullScreen && stopAll && stream);
    QCOMPARE(fullScreen->objectName(), QStringLiteral("controlbutton"));
    QCOMPARE(fullScreen->toolTip(), brand ? QString() : uiText(1030));
    // The brand button starts as "play" because nothing is open yet and its first click opens
    // channels; the standard button stops and nothing else, so it shows "stop" from the start.
    QCOMPARE(page.iconNameOf(stopAll), brand ? QStringLiteral("mainview-play") : QStringLiteral("mainview-stop"));
    QCOMPARE(stream->isHidden(), !brand);
    QCOMPARE(page.infoLabel()->text(), brand ? QStringLiteral("Page 1 of 1") : uiText(1039));
    // The original-size button belongs to the teal skin only.
    QVERIFY(page.button("m_pBtnSwitchOriginal")->isHidden());
    // No pane is selected on a new page, so these four start disabled in both editions.
    for (const char *name : {"m_pBtnRecording", "m_pBtnCapture", "m_pBtnVolume", "m_pVideoModeSwitch"})
        QVERIFY2(!page.button(name)->isEnabled(), name);
    // Layout 1 with its four panes is the default. badSavedValuesAreSkipped() counts on it when
    // the saved layout does not exist.
    QCOMPARE(page.layoutIndex(), 1);
    QCOMPARE(page.groupTree()->model(), Model_ServiceLocator::groupsModel());
}

// The last four columns say whether a button is enabled. The stream button is hidden in the
// standard edition and stays disabled there even with a channel. The brand edition has no row for
// an empty pane, because there the buttons keep their former state;
// brandEmptyPaneLeavesTheButtons() covers that.
void TestMainView::bottomButtonsFollowTheSelectedPane_data()
{
    QTest::addColumn<bool>("brand");
    QTest::addColumn<QString>("pane");   // none, empty, channel
    QTest::addColumn<bool>("rights");
    QTest::addColumn<bool>("record");
    QTest::addColumn<bool>("capture");
    QTest::addColumn<bool>("volume");
    QTest::addColumn<bool>("stream");

    QTest::newRow("standard, no pane") << false << "none" << true << false << false << false << false;
    QTest::newRow("standard, empty pane") << false << "empty" << true << false << false << false << false;
    QTest::newRow("standard, channel") << false << "channel" << true << true << true << true << false;
    // Without the rights the buttons stay usable: the click says which right is lacking.
    QTest::newRow("standard, channel without rights") << false << "channel" << false << true << true << true << false;
    QTest::newRow("brand, no pane") << true << "none" << true << false << false << false << false;
    QTest::newRow("brand, channel") << true << "channel" << true << true << true << true << true;
    QTest::newRow("brand, channel without rights") << true << "channel" << false << true << true << true << true;
}

void TestMainView::bottomButtonsFollowTheSelectedPane()
{
    QFETCH(bool, brand);
    QFETCH(QString, pane);
    QFETCH(bool, rights);
    QFETCH(bool, record);
    QFETCH(bool, capture);
    QFETCH(bool, volume);
    QFETCH(bool, stream);
    EditionScope edition(brand);
    // Replaces the fixture's super user before the page is built. The channel is later put into
    // the grid directly and not through the tree, so the missing rights do not keep the pane from
    // being filled.
    if (!rights)
        PageFixture::login(false);
    Widget_MainView page(nullptr);
    ZKVideoScreen *grid = page.videoScreen();
    ZKGroupChannel *channel = m_f->channels().at(1);
    // Set before the channel enters the pane, so that the stream button has a main stream to show
    // once the pane is selected.
    channel->StreamType = 0;
    grid->showChannelInPane(0, channel);
    // The result is dropped on purpose: the call makes sure that pane 1 is there for panes().at(1)
    // in the empty case.
    grid->paneAt(1);
    if (pane == QLatin1String("channel"))
        grid->setSelectedVideo(grid->panes().at(0));
    else if (pane == QLatin1String("empty"))
        grid->setSelectedVideo(grid->panes().at(1));
    else
        page.doCurVideoStatusChanged(nullptr);

    QCOMPARE(page.button("m_pBtnRecording")->isEnabled(), record);
    QCOMPARE(page.button("m_pBtnCapture")->isEnabled(), capture);
    QCOMPARE(page.button("m_pBtnVolume")->isEnabled(), volume);
    QCOMPARE(page.button("m_pVideoModeSwitch")->isEnabled(), stream);
    // Selecting a pane starts neither a recording nor a sound, so both icons stay in their "off"
    // form in every row.
    QCOMPARE(page.iconNameOf(page.button("m_pBtnRecording")), QStringLiteral("playback-record"));
    QCOMPARE(page.iconNameOf(page.button("m_pBtnVolume")), QStringLiteral("playback-sound_off"));
    if (brand && pane == QLatin1String("channel")) {
        // A main-stream channel shows "HD"; the stop-all button now stops.
        QCOMPARE(page.shownStreamCode(), 0);
        QCOMPARE(page.iconNameOf(page.button("m_pVideoModeSwitch")), QStringLiteral("mainview_HD"));
        QCOMPARE(page.iconNameOf(page.button("m_pBtnStopAll")), QStringLiteral("mainview-stop"));
        // One open channel is enough for the page to count as playing, although the stop-all
        // button was never pressed.
        QVERIFY(page.liveAllOn());
    }
}

// Selects a filled pane first, which enables the buttons, and then an empty one. In the brand
// edition the second step must not disable them, unlike in the standard edition, where an empty
// pane does.
void TestMainView::brandEmptyPaneLeavesTheButtons()
{
    EditionScope edition(true);
    Widget_MainView page(nullptr);
    ZKVideoScreen *grid = page.videoScreen();
    ZKGroupChannel *channel = m_f->channels().at(2);
    // Stream type 1 gives the "SD" icon; type 0 in the test above gives "HD".
    channel->StreamType = 1;
    grid->showChannelInPane(0, channel);
    grid->paneAt(3);
    grid->setSelectedVideo(grid->panes().at(0));
    QCOMPARE(page.iconNameOf(page.button("m_pVideoModeSwitch")), QStringLiteral("mainview_SD"));
    grid->setSelectedVideo(grid->panes().at(3));
    for (const char *name : {"m_pBtnRecording", "m_pBtnCapture", "m_pBtnVolume", "m_pVideoModeSwitch"})
        QVERIFY2(page.button(name)->isEnabled(), name);
}

void TestMainView::brandStopAllTogglesPlayAll()
{
    EditionScope edition(true);
    Widget_MainView page(nullptr);
    // Layout 4 has room for the fixture's eight channels, so the count after "play all" is set by
    // the channels and not by the panes.
    page.switchScreenLayout(4);
    QToolButton *stopAll = page.button("m_pBtnStopAll");
    // The first click finds nothing playing and opens everything: two devices with four channels
    // make 8 panes.
    stopAll->click();
    QVERIFY(page.liveAllOn());
    QCOMPARE(page.iconNameOf(stopAll), QStringLiteral("mainview-stop"));
    QCOMPARE(page.videoScreen()->openMode(), int(ZKVideoScreen::OpenAll));
    QCOMPARE(page.videoScreen()->getOpenedVideoCount(), 8);
    // Enabled by hand, so that the check after the second click proves that stopping is what
    // disables it.
    page.button("m_pBtnRecording")->setEnabled(true);
    page.doRecordButtonClicked();
    QVERIFY(page.recordAllOn());

    // The same button now goes the other way. It closes the panes, returns to "play" and disables
    // the buttons that act on a pane.
    stopAll->click();
    QVERIFY(!page.liveAllOn());
    QCOMPARE(page.iconNameOf(stopAll), QStringLiteral("mainview-play"));
    QCOMPARE(page.videoScreen()->getOpenedVideoCount(), 0);
    QVERIFY(!page.button("m_pBtnRecording")->isEnabled());
    QVERIFY(!page.button("m_pBtnVolume")->isEnabled());
    QCOMPARE(page.iconNameOf(page.button("m_pBtnRecording")), QStringLiteral("playback-record"));
    // The record-all state is the page's own and stays.
    QVERIFY(page.recordAllOn());
}

// The brand edition's "record all" shows a recording only while a pane records: once none does
// (the disk guard or a full disk stopped them; here none could start), the next pane state the
// page hears ends it, and the next press starts recording instead of stopping nothing.
void TestMainView::brandRecordAllEndsWhenNoPaneRecords()
{
    EditionScope edition(true);
    Widget_MainView page(nullptr);
    page.switchScreenLayout(4);
    page.button("m_pBtnStopAll")->click();
    QCOMPARE(page.videoScreen()->getOpenedVideoCount(), 8);
    page.button("m_pBtnRecording")->setEnabled(true);
    // Turns the page's state and icon to "recording" although no pane can record here, since no
    // device delivers a stream. That gap is what the next step needs.
    page.doRecordButtonClicked();
    QVERIFY(page.recordAllOn());
    QCOMPARE(page.iconNameOf(page.button("m_pBtnRecording")), QStringLiteral("playback-record_r"));

    // Selecting a pane is the state change the page hears. It then finds that no pane records and
    // takes back both the state and the icon.
    page.videoScreen()->setSelectedVideo(page.videoScreen()->panes().at(1));
    QVERIFY(!page.recordAllOn());
    QCOMPARE(page.iconNameOf(page.button("m_pBtnRecording")), QStringLiteral("playback-record"));
}

void TestMainView::openingAllChannelsOfADeviceChoosesTheLayout()
{
    Widget_MainView page(nullptr);
    ZKGroupDevice *gd = m_f->groupDevice(1);
    gd->device()->setStatus(ZKDevice::Online);
    // Starts from the single-pane layout, so the switch to index 1 can come only from the device's
    // four channels, which need four panes.
    page.switchScreenLayout(0);
    page.openAllChannel(gd);
    QCOMPARE(page.layoutIndex(), 1);
    QCOMPARE(page.videoScreen()->getOpenedVideoCount(), 4);
    // An offline device opens nothing and says nothing.
    Widget_MainView other(nullptr);
    // The device goes offline before the call. The second page then keeps layout 0, which shows
    // that the status is looked at before the layout is changed.
    m_f->groupDevice(0)->device()->setStatus(ZKDevice::Offline);
    other.switchScreenLayout(0);
    other.openAllChannel(m_f->groupDevice(0));
    QCOMPARE(other.layoutIndex(), 0);
    QCOMPARE(other.videoScreen()->getOpenedVideoCount(), 0);
}

// Three double clicks on one channel: the first opens it, the second finds it open and enlarges
// its pane, the third shrinks it again. The count stays at 1, so no second pane is opened for the
// same channel.
void TestMainView::doubleClickOpensOnceThenEnlarges()
{
    Widget_MainView page(nullptr);
    page.resize(900, 600);
    ZKGroupsModel *model = Model_ServiceLocator::groupsModel();
    ZKGroupChannel *channel = m_f->channels().at(3);
    const QModelIndex index = model->indexOfChannel(channel);
    QVERIFY(index.isValid());
    page.doTreeItemDoubleClicked(index);
    QCOMPARE(page.videoScreen()->getOpenedVideoCount(), 1);
    // The registry finds the open video by its channel, without asking the page; it has an entry
    // once the double click has opened the pane.
    PreviewVideo *video = getPreviewVideoByChannel(channel);
    QVERIFY(video);
    QCOMPARE(page.videoScreen()->selectedVideo()->channel(), channel);
    QVERIFY(!page.videoScreen()->isEnlarged());
    page.doTreeItemDoubleClicked(index);
    QCOMPARE(page.videoScreen()->getOpenedVideoCount(), 1);
    QVERIFY(page.videoScreen()->isEnlarged());
    page.doTreeItemDoubleClicked(index);
    QVERIFY(!page.videoScreen()->isEnlarged());
    // A single click on a group clears the grid's selection.
    page.syncCurrentVideo(model->indexOfGroup(model->groups().at(0)));
    QVERIFY(!page.videoScreen()->selectedVideo());
    // A single click on a channel that is already open selects its pane again without opening
    // anything.
    page.syncCurrentVideo(index);
    QCOMPARE(page.videoScreen()->selectedVideo()->channel(), channel);
}

// The test opens channel 1, so bit 1 of the mask decides. 0x2 is binary 0010 and grants it; 0xD is
// 1101 and grants the other three but not this one. When the device has reported nothing, the mask
// of 0 is ignored and the channel opens.
void TestMainView::deviceOwnPermissionDecidesWhenReported_data()
{
    QTest::addColumn<bool>("reported");
    QTest::addColumn<quint32>("mask");
    QTest::addColumn<bool>("opens");
    QTest::newRow("reported and granted") << true << quint32(0x2) << true;
    QTest::newRow("reported and refused") << true << quint32(0xD) << false;
    QTest::newRow("not reported") << false << quint32(0) << true;
}

void TestMainView::deviceOwnPermissionDecidesWhenReported()
{
    QFETCH(bool, reported);
    QFETCH(quint32, mask);
    QFETCH(bool, opens);
    ZKGroupDevice *gd = m_f->groupDevice(0);
    // A reference into the device's own table, so the two assignments below change what the page
    // will read. The fixture's super user is logged in, which leaves the device's permission as
    // the deciding one.
    ZKChannelPermission &live = gd->device()->channelPermissions[ZKGroupDevice::LiveRight];
    live.reported = reported;
    live.mask = mask;
    Widget_MainView page(nullptr);
    page.doTreeItemDoubleClicked(Model_ServiceLocator::groupsModel()->indexOfChannel(gd->channels().at(1)));
    QCOMPARE(page.videoScreen()->getOpenedVideoCount(), opens ? 1 : 0);
}

void TestMainView::viewStateSurvivesTheLayoutFileAndReopensLater()
{
    const QList<ZKGroupChannel *> channels = m_f->channels();
    // Lives outside the block so that the first page can be destroyed before its state is used.
    // Its channels are then free, which the registry count of 0 confirms, and the second page has
    // to open them itself.
    QVariantMap saved;
    {
        Widget_MainView page(nullptr);
        page.switchScreenLayout(4);
        ZKVideoScreen *grid = page.videoScreen();
        grid->showChannelInPane(0, channels.at(0));
        // Panes 0, 2 and 5 leave gaps on purpose: a restore that filled the panes one after
        // another would put the channels into 0, 1 and 2 and fail below.
        grid->showChannelInPane(2, channels.at(5));
        grid->showChannelInPane(5, channels.at(7));
        grid->setSelectedVideo(grid->panes().at(2));
        saved = page.saveState();
    }
    QCOMPARE(previewRegistryChannelCount(), 0);
    m_f->markOnline(); // stopping panes of devices that never logged in marks them offline

    // Through the window-layout file, as the main window writes and reads it.
    QTemporaryDir dir;
    QSettings file(dir.filePath(QStringLiteral("status.ini")), QSettings::IniFormat);
    SavedWindows::saveWindowStatus(file, {mainWindowWithLivePage(saved)});
    // The numbers in the path count from 1, while videoIndex counts from 0. The second saved entry
    // is the one for pane 2, so stream_status/2 holds videoIndex 2.
    QCOMPARE(file.value(QStringLiteral("window_status/1/view_status/1/mainview_status/1/stream_status/2/videoIndex")).toInt(), 2);
    const QList<WindowStatus> read = SavedWindows::restoreWindowStatus(file);
    QCOMPARE(read.size(), 1);
    const MainViewStatus status = Widget_MainView::statusFromMap(read.at(0).views.at(0).mainViewStates.at(0));
    QCOMPARE(status.screenIndex, 4);
    QCOMPARE(status.videos.size(), 3);
    QCOMPARE(status.videos.at(1).groupChannelID, channels.at(5)->ID);
    QCOMPARE(status.videos.at(1).videoIndex, 2);
    QVERIFY(status.videos.at(1).isCurSelected);
    QVERIFY(!status.videos.at(0).isCurSelected);

    Widget_MainView page(nullptr);
    page.setViewStatus(status);
    // The layout is applied at once; only the opening of the channels waits for the timer.
    QCOMPARE(page.layoutIndex(), 4);
    QCOMPARE(page.videoScreen()->chosenLayout(), ZKVideoScreenLayoutManager::instance()->layout(4));
    // Nothing opens before the delay has run out.
    QVERIFY(page.restoreTimer()->isActive());
    QVERIFY(page.restoreTimer()->isSingleShot());
    QCOMPARE(page.restoreTimer()->interval(), 600);
    QCOMPARE(page.videoScreen()->getOpenedVideoCount(), 0);
    // Stopped first, so that the timer does not reopen the panes again after the direct call
    // below, which runs the slot by name instead of waiting 600 ms.
    page.restoreTimer()->stop();
    QMetaObject::invokeMethod(&page, "reopenSavedPanes", Qt::DirectConnection);
    QCOMPARE(page.videoScreen()->getOpenedVideoCount(), 3);
    QCOMPARE(page.videoScreen()->panes().at(0)->channel(), channels.at(0));
    QCOMPARE(page.videoScreen()->panes().at(2)->channel(), channels.at(5));
    QCOMPARE(page.videoScreen()->panes().at(5)->channel(), channels.at(7));
    QCOMPARE(page.videoScreen()->selectedVideo(), page.videoScreen()->panes().at(2));
    // Closes the circle: the reopened page saves the same map as the first one, so layout, pane
    // places and selection have come through the file unchanged.
    QCOMPARE(page.saveState(), saved);
}

// A page without open panes still has its entry in the layout file, with its layout.
void TestMainView::emptyPageKeepsItsEntry()
{
    QVariantMap saved;
    {
        Widget_MainView page(nullptr);
        page.switchScreenLayout(3);
        saved = page.saveState();
    }
    QTemporaryDir dir;
    QSettings file(dir.filePath(QStringLiteral("status.ini")), QSettings::IniFormat);
    SavedWindows::saveWindowStatus(file, {mainWindowWithLivePage(saved)});
    // One entry in the list although no pane was open. Without it the layout index would have
    // nowhere to be stored.
    QCOMPARE(file.value(QStringLiteral("window_status/1/view_status/1/mainview_status/size")).toInt(), 1);
    const QList<WindowStatus> read = SavedWindows::restoreWindowStatus(file);
    QCOMPARE(read.at(0).views.at(0).mainViewStates.size(), 1);
    const MainViewStatus status = Widget_MainView::statusFromMap(read.at(0).views.at(0).mainViewStates.at(0));
    QCOMPARE(status.screenIndex, 3);
    QVERIFY(status.videos.isEmpty());
    Widget_MainView page(nullptr);
    page.setViewStatus(status);
    QCOMPARE(page.layoutIndex(), 3);
    page.restoreTimer()->stop();
    QMetaObject::invokeMethod(&page, "reopenSavedPanes", Qt::DirectConnection);
    // The reopening slot must cope with an empty list: it opens nothing and keeps the page usable.
    QCOMPARE(page.videoScreen()->getOpenedVideoCount(), 0);
}

// With the setting off, a saved state still brings back the layout but not the channels: the timer
// is never started.
void TestMainView::viewStateStaysClosedWithoutTheSetting()
{
    AppConfig::instance()->liveViewStatus.setValue(false);
    MainViewStatus status;
    status.screenIndex = 2;
    status.videos.append({m_f->channels().at(0)->ID, 0, true, false});
    Widget_MainView page(nullptr);
    page.setViewStatus(status);
    QCOMPARE(page.layoutIndex(), 2);
    QVERIFY(!page.restoreTimer()->isActive());
    // Waits past the 600 ms delay, so a reopening started in some other way would show up in the
    // count.
    QTest::qWait(700);
    QCOMPARE(page.videoScreen()->getOpenedVideoCount(), 0);
}

// Reading and reopening drop different things. Of five entries, statusFromMap() drops the one that
// is no map and keeps four. The reopening then passes over pane -1, pane 500 and the unknown
// channel ID, which leaves one channel in pane 3.
void TestMainView::badSavedValuesAreSkipped()
{
    QVariantMap map;
    map.insert(QStringLiteral("screenIndex"), QStringLiteral("99"));
    // QVariant's own toBool() takes a text like this for true, as it is neither empty, "0" nor
    // "false". The page must read it as false.
    map.insert(QStringLiteral("isScreenEnlarge"), QStringLiteral("zero"));
    QVariantList streams;
    streams << QVariantMap{{QStringLiteral("groupChannelID"), m_f->channels().at(1)->ID},
                           {QStringLiteral("videoIndex"), -1}};
    streams << QVariantMap{{QStringLiteral("groupChannelID"), m_f->channels().at(2)->ID},
                           {QStringLiteral("videoIndex"), 500}};
    streams << QVariantMap{{QStringLiteral("groupChannelID"), 987654}, {QStringLiteral("videoIndex"), 1}};
    streams << QStringLiteral("not a pane");
    // The good entry, with its values as text, the form in which an INI file gives them back. ID,
    // pane number and selection must be understood all the same.
    streams << QVariantMap{{QStringLiteral("groupChannelID"), QString::number(m_f->channels().at(3)->ID)},
                           {QStringLiteral("videoIndex"), QStringLiteral("3")}, {QStringLiteral("isCurSelected"), QStringLiteral("true")}};
    map.insert(QStringLiteral("stream_status"), streams);
    const MainViewStatus status = Widget_MainView::statusFromMap(map);
    QCOMPARE(status.videos.size(), 4);
    QVERIFY(!status.isScreenEnlarge);
    QVERIFY(status.videos.at(3).isCurSelected);

    Widget_MainView page(nullptr);
    page.restoreState(map);
    QCOMPARE(page.layoutIndex(), 1); // no layout 99: the default stays
    QMetaObject::invokeMethod(&page, "reopenSavedPanes", Qt::DirectConnection);
    QCOMPARE(page.videoScreen()->getOpenedVideoCount(), 1);
    QCOMPARE(page.videoScreen()->panes().at(3)->channel(), m_f->channels().at(3));

    // A list that is no list of panes reads as none.
    QVariantMap odd{{QStringLiteral("stream_status"), QStringLiteral("x")}};
    QVERIFY(Widget_MainView::statusFromMap(odd).videos.isEmpty());
}

// The saved state names a channel the super user could open. The decision falls at the reopening
// and for the user logged in then, so a saved layout cannot carry rights over to somebody else.
void TestMainView::reopenChecksTheRightsOfTheUserNow()
{
    MainViewStatus status;
    status.screenIndex = 1;
    status.videos.append({m_f->channels().at(0)->ID, 0, true, false});
    PageFixture::login(false); // a user without rights logged in after the layout was saved
    Widget_MainView page(nullptr);
    page.setViewStatus(status);
    QMetaObject::invokeMethod(&page, "reopenSavedPanes", Qt::DirectConnection);
    QCOMPARE(page.videoScreen()->getOpenedVideoCount(), 0);
}

// Success needs both a positive result and a changed copy of the device. The last row returns 1
// without a copy and must still give the failure text 1042, like the cancelled row with -1.
void TestMainView::forcedPasswordChangeComesBeforeOpening_data()
{
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("withCopy");
    QTest::addColumn<int>("toast");
    QTest::newRow("changed") << 1 << true << 1041;
    QTest::newRow("cancelled") << -1 << false << 1042;
    QTest::newRow("device refused") << 1 << false << 1042;
}

void TestMainView::forcedPasswordChangeComesBeforeOpening()
{
    QFETCH(int, result);
    QFETCH(bool, withCopy);
    QFETCH(int, toast);
    NoticeCatcher notices;
    ZKGroupDevice *gd = m_f->groupDevice(0);
    ZKDevice *device = gd->device();
    // Makes the page ask for a new password before it opens a channel of this device.
    device->needsPasswordChange = 1;
    QList<int> titles;
    // Takes the place of the dialog: it notes the title it was given, hands back a changed copy if
    // the row wants one, and returns the row's result. It uses the test's locals by reference, so
    // it must not outlive this test; cleanup() removes it.
    setForcedPasswordRunner([&](ZKDevice *d, int title, ZKDevice **copy) {
        titles << title;
        if (withCopy) {
            auto *changed = new ZKDevice;
            *changed = *d;
            changed->Password = QStringLiteral("n3w-pass");
            changed->needsPasswordChange = 3;
            *copy = changed;
        }
        return result;
    });
    Widget_MainView page(nullptr);
    const QModelIndex index = Model_ServiceLocator::groupsModel()->indexOfChannel(gd->channels().at(0));
    page.doTreeItemDoubleClicked(index);
    QCOMPARE(titles, QList<int>{1040});
    QCOMPARE(notices.texts(), QStringList{uiText(toast)});
    // Holds for the successful row too: the double click that led to the password change does not
    // open the channel as well.
    QCOMPARE(page.videoScreen()->getOpenedVideoCount(), 0);
    // Looked up by ID in the model, because the new password has to arrive there and not just in
    // the runner's copy. In the rows without a copy the old one must remain.
    ZKDevice *stored = Model_ServiceLocator::devicesModel()->deviceById(device->ID);
    QCOMPARE(stored->Password, withCopy ? QStringLiteral("n3w-pass") : QStringLiteral("admin"));
    device->needsPasswordChange = 0;
}

void TestMainView::mainWindowOpensTheRegisteredPage()
{
    registerLiveViewPages();
    QVERIFY(FeaturePages::isAvailable(QStringLiteral("mainview")));
    // Answers the exit question with 0 so that no dialog can hold up the test. It is set before
    // the window is made and taken away after the inner block has destroyed it.
    Window_Main::setExitQuestionHandler([](int) { return 0; });
    {
        Window_Main window;
        window.mainMenu()->action(MainWindowMenu::LiveView)->trigger();
        // The cast gives null if the menu action opened a page of another class, so the check
        // below also proves the kind of page.
        auto *page = qobject_cast<Widget_MainView *>(window.tabWidget()->pageStack()->currentWidget());
        QVERIFY(page);
        QCOMPARE(page->objectName(), QStringLiteral("mainview"));
        QCOMPARE(page->ownerWindow(), &window);
        QCOMPARE(FeaturePages::hostWindow(page), &window);
        // The shell reaches the page's busy state and stop by name as well.
        QVERIFY(!page->hasOpenedVideo());
        page->videoScreen()->showChannelInPane(0, m_f->channels().at(0));
        const FeaturePageKind *kind = FeaturePages::kind(QStringLiteral("mainview"));
        QVERIFY(kind->isBusy(page));
        // Goes through the registered kind, as the shell does without knowing the page's class.
        // The stopped channel is remembered, which is what restoreOpenChannels() reopens from
        // further down.
        kind->stopAll(page);
        QVERIFY(!page->hasOpenedVideo());
        QCOMPARE(page->videoScreen()->rememberedChannels().size(), 1);
        // Needed before the restore, as stopping the pane has marked the device offline again.
        m_f->markOnline();
        page->restoreOpenChannels();
        QCOMPARE(page->videoScreen()->panes().at(0)->channel(), m_f->channels().at(0));
        page->mutexStopAllPreview();
    }
    Window_Main::setExitQuestionHandler({});
}

void TestMainView::popupsOpenRightAboveTheirButtons()
{
    Widget_MainView page(nullptr);
    page.resize(1000, 700);
    page.show();
    // The places compared below are screen coordinates, which can be relied on once the window is
    // really shown.
    QVERIFY(QTest::qWaitForWindowExposed(&page, kEventWaitMs));
    QToolButton *layoutButton = page.button("m_pBtnLayout");
    // pos() is relative to the button's parent, so the parent has to do the mapping; mapping it
    // through the button would add the offset twice.
    const QPoint layoutAt = layoutButton->parentWidget()->mapToGlobal(layoutButton->pos());
    page.showLayoutMenu();
    // The popup stands on the button: same left edge, and its top lies its own height of 140 above
    // the button's top.
    QCOMPARE(page.layoutMenu()->geometry(), QRect(layoutAt.x(), layoutAt.y() - 140, 255, 140));
    // Choosing a layout applies it and leaves the popup open for another choice.
    page.layoutMenu()->button(10)->click();
    QCOMPARE(page.layoutIndex(), 10);
    QVERIFY(page.layoutMenu()->isVisible());
    page.layoutMenu()->button(4)->click();
    QCOMPARE(page.layoutIndex(), 4);
    page.layoutMenu()->button(10)->click();
    QCOMPARE(page.layoutIndex(), 10);
    QVERIFY(page.layoutMenu()->isVisible());
    page.layoutMenu()->hide();
    // Coming back to the tab with nothing to reopen keeps the chosen layout.
    page.restoreOpenChannels();
    QCOMPARE(page.layoutIndex(), 10);

    QToolButton *sequenceButton = page.button("m_pBtnAutoSwitchScreen");
    const QPoint sequenceAt = sequenceButton->parentWidget()->mapToGlobal(sequenceButton->pos());
    page.showScreenAutoSwitchMenu();
    // The popup keeps its own form's minimum width; its place and height are the page's.
    QCOMPARE(page.switchMenu()->geometry().topLeft(), QPoint(sequenceAt.x(), sequenceAt.y() - 250));
    QCOMPARE(page.switchMenu()->height(), 250);
    QVERIFY(page.switchMenu()->width() >= 325);
    page.switchMenu()->hide();
}

void TestMainView::closedSoundsRefreshTheVolumeButton()
{
    // Comes first because the refresh below reaches the page through subsystemHooks() and not
    // through a call on the page itself.
    registerLiveViewPages();
    Widget_MainView page(nullptr);
    ZKVideoScreen *grid = page.videoScreen();
    grid->showChannelInPane(0, m_f->channels().at(0));
    grid->setSelectedVideo(grid->panes().at(0));
    // Puts the button to "on" without switching on the pane's sound. Button and pane now disagree,
    // so the refresh has something to correct and must return to "off".
    page.updateSoundBtnStatus(true);
    QCOMPARE(page.iconNameOf(page.button("m_pBtnVolume")), QStringLiteral("playback-sound_on"));
    // The distributor closed every other sound: the button shows the selected pane's sound again.
    subsystemHooks()->refreshLiveSoundButtons();
    QCOMPARE(page.iconNameOf(page.button("m_pBtnVolume")), QStringLiteral("playback-sound_off"));
}

void TestMainView::volumeButtonPerSoundSetting()
{
    // Remembered because the test switches this setting both ways, and put back in its last line
    // for the tests that follow.
    const bool multi = AppConfig::instance()->enableMultiSound.value();
    Widget_MainView page(nullptr);
    ZKVideoScreen *grid = page.videoScreen();
    grid->showChannelInPane(0, m_f->channels().at(0));
    // Makes sure pane 1 is there, so that an empty pane can be selected next to the filled pane 0.
    grid->paneAt(1);
    QToolButton *volume = page.button("m_pBtnVolume");

    // One sound at a time: an empty selected pane leaves the button as it is.
    AppConfig::instance()->enableMultiSound.setValue(false);
    grid->setSelectedVideo(grid->panes().at(1));
    // There is no channel in the selected pane whose sound could be switched, so the click must
    // change neither the state nor the icon.
    page.doSoundButtonClicked();
    QVERIFY(!page.soundOn());
    QCOMPARE(page.iconNameOf(volume), QStringLiteral("playback-sound_off"));

    // Several sounds: the button switches every pane's sound and shows it.
    AppConfig::instance()->enableMultiSound.setValue(true);
    grid->setSelectedVideo(grid->panes().at(0));
    // Two clicks in a row, on and off again, show that the button toggles from the page's own
    // sound state.
    page.doSoundButtonClicked();
    QVERIFY(page.soundOn());
    QCOMPARE(page.iconNameOf(volume), QStringLiteral("playback-sound_on"));
    page.doSoundButtonClicked();
    QVERIFY(!page.soundOn());
    QCOMPARE(page.iconNameOf(volume), QStringLiteral("playback-sound_off"));
    AppConfig::instance()->enableMultiSound.setValue(multi);
}

// Expands to main(), which creates the application object and runs the slots of the class. It
// needs just the class declaration, so a test body may follow it.
QTEST_MAIN(TestMainView)
// The tree's Two-way Talk action is checkable, so a click ticks it whatever happens: the page
// puts the mark back to what runs, here nothing (no device is chosen).
void TestMainView::talkMarkShowsWhetherTalkRuns()
{
    Widget_MainView page(nullptr);
    QAction *talk = page.groupTree()->deviceAction(MainViewTree::kDualTalk);
    QVERIFY(talk->isCheckable());
    talk->setChecked(false);
    // trigger() ticks a checkable action before it sends its signal. Unticked at the start, the
    // action would be left ticked if the page did nothing, so the last check proves that the page
    // took the mark back.
    talk->trigger();
    QVERIFY(!talk->isChecked());
}

#include "tst_mainview.moc"
