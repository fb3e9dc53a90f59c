#include "widget_mainview.h"

#include "liveforcedpassword.h"
#include "mainview_actions.h"
#include "mainviewtree.h"
#include "previewregistry.h"
#include "previewvideo.h"
#include "previewvideoframe.h"
#include "screenswitchctrlmenu.h"
#include "videocontrolbarmanager.h"
#include "widget_mainview_date.h"
#include "widget_mainview_layoutmenu.h"
#include "widget_mainview_ptz.h"
#include "zkvideoscreen.h"
#include "zkvideoscreenlayout.h"

#include "common/appconfig.h"
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "db/zkcuruserright.h"
#include "db/zkgroup.h"
#include "db/zkgroupchannel.h"
#include "db/zkgroupdevice.h"
#include "db/zkgroupsmodel.h"
#include "device/session/zkdevice.h"
#include "widgets/zkitemdelegate.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kBrandEdition = 18;
constexpr int kNoLiveVolumeButton = 41;
constexpr int kTealSkin = 48;

constexpr int kTipVideoMode = 1831;
constexpr int kTipFullScreen = 1030;
constexpr int kTipLayout = 1031;
constexpr int kTipStopAll = 1032;
constexpr int kTipRecord = 1033;
constexpr int kTipCapture = 1034;
constexpr int kTipPrevious = 1035;
constexpr int kTipNext = 1036;
constexpr int kTipAutoSwitch = 1037;
constexpr int kTipVolume = 1038;
constexpr int kPageInfoText = 1039;
constexpr int kPasswordTitle = 1040;
constexpr int kPasswordChanged = 1041;
constexpr int kPasswordNotChanged = 1042;

constexpr int kLayoutMenuWidth = 255;
constexpr int kLayoutMenuHeight = 140;
constexpr int kSwitchMenuWidth = 325;
constexpr int kSwitchMenuHeight = 250;

const char kIconProperty[] = "skinIcon";
const QString kTealText = QStringLiteral("color:rgb(1,193,172)");
const QString kInfoStyle = QStringLiteral(
    "QLabel {\t\n\tcolor: qlineargradient(spread:pad, x1:0, y1:0, x2:0, y2:1, stop:0 rgba(152, 148, 173, 255), "
    "stop:0.329545 rgba(211, 211, 211, 255), stop:0.517 rgba(240, 243, 243, 255), stop:0.755682 rgba(206, 207, "
    "215, 255), stop:1 rgba(152, 156, 175, 255));\n\tfont: 75 11pt \"Century\";\n}");

// Pane counts of layouts 0 to 16; the 128-pane layout (17) takes whatever is larger.
const QVector<int> kPaneCounts{1, 4, 6, 8, 9, 10, 10, 13, 13, 14, 16, 17, 19, 22, 25, 32, 64};

QList<QPointer<Widget_MainView>> &livePages()
{
    static QList<QPointer<Widget_MainView>> pages;
    return pages;
}

ZKVideoScreenLayout &layoutAt(int index)
{
    return *ZKVideoScreenLayoutManager::instance()->layout(index);
}

ZKVideoScreen *gridOf(PreviewVideo *video)
{
    return video ? video->grid() : nullptr;
}

PreviewVideoFrame *cellOf(PreviewVideo *video)
{
    return video ? qobject_cast<PreviewVideoFrame *>(video->ownerFrame()) : nullptr;
}

// A value of the saved map as a number; text that is no number reads as 0.
qint64 numberOf(const QVariant &value)
{
    bool ok = false;
    const qint64 n = value.toLongLong(&ok);
    if (ok)
        return n;
    if (value.typeId() == QMetaType::QString)
        return value.toString() == QLatin1String("true") ? 1 : 0;
    return value.toBool() ? 1 : 0;
}

bool truthOf(const QVariant &value)
{
    return numberOf(value) != 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Construction

Widget_MainView::Widget_MainView(QWidget *owner)
    : QFrame(owner)
    , m_owner(owner)
{
    m_layoutMenu = new Widget_MainView_LayoutMenu(nullptr);
    m_switchMenu = new ScreenSwitchCtrlMenu(nullptr);
    buildForm();

    m_remainLabel->setStyleSheet(kTealText);
    connect(m_btnShow, &QPushButton::clicked, this, &Widget_MainView::showGroupList);
    m_date = new Widget_MainView_Date(nullptr);
    m_barLayout->insertWidget(0, m_date);
    m_paneCounts = kPaneCounts;
    setAcceptDrops(true);
    m_videoScreen = new ZKVideoScreen(nullptr);
    m_stack->addWidget(m_videoScreen);
    m_videoScreen->setLayout(layoutAt(m_layoutIndex));
    m_controlBars = new VideoControlBarManager(m_videoScreen);
    m_videoScreen->setControlBars(m_controlBars);

    m_actions = new MainViewActions(this, m_videoScreen, this);
    m_actions->setCurrentIndexSource([tree = m_tree] { return tree->currentIndex(); });
    m_actions->setPasswordChange([](ZKDevice *device) {
        runForcedPasswordChange(device, kPasswordTitle, kPasswordChanged, kPasswordNotChanged);
    });

    connectPieces();
    applyEdition();
    livePages().append(this);
}

Widget_MainView::~Widget_MainView()
{
    livePages().removeAll(this);
    // The grid stops its panes as it goes; their news must not reach a page half torn down.
    disconnect(m_videoScreen, nullptr, this, nullptr);
    disconnect(m_tree, nullptr, this, nullptr);
    disconnect(m_ptz, nullptr, m_controlBars, nullptr);
    delete m_videoScreen; // with its control bars
    m_videoScreen = nullptr;
    delete m_layoutMenu;
    delete m_switchMenu;
}

void Widget_MainView::buildForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("Widget_MainView"));
    resize(712, 581);
    setStyleSheet(QString());

    auto *vertical = new QVBoxLayout(this);
    vertical->setObjectName(QStringLiteral("verticalLayout"));
    vertical->setSpacing(0);
    vertical->setContentsMargins(0, 0, 0, 0);

    auto *horizontal = new QHBoxLayout;
    horizontal->setObjectName(QStringLiteral("horizontalLayout"));
    horizontal->setSpacing(0);
    horizontal->setSizeConstraint(QLayout::SetMaximumSize);
    {
        const QMargins m = horizontal->contentsMargins();
        horizontal->setContentsMargins(m.left(), 0, m.right(), m.bottom());
    }

    auto *treeColumn = new QVBoxLayout;
    treeColumn->setObjectName(QStringLiteral("verticalLayout_2"));
    treeColumn->setSpacing(0);

    m_tree = new MainViewTree(this);
    m_tree->setObjectName(QStringLiteral("m_pGroupTree"));
    m_tree->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_tree->setFixedWidth(kTreeWidth);
    m_tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_tree->setAutoScroll(true);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->setIconSize(QSize(25, 25));
    m_tree->setTextElideMode(Qt::ElideNone);
    m_tree->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_tree->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_tree->setUniformRowHeights(false);
    m_tree->setItemsExpandable(true);
    m_tree->setAnimated(true);
    m_tree->setWordWrap(false);
    m_tree->setAllColumnsShowFocus(false);
    m_tree->header()->setVisible(false);
    m_tree->header()->setCascadingSectionResizes(false);
    m_tree->header()->setHighlightSections(false);
    m_tree->header()->setStretchLastSection(false);
    m_tree->setFocusPolicy(Qt::NoFocus);
    m_tree->setItemDelegate(new ZkItemDelegate(m_tree, ZKGroupsModel::LiveIconRole));
    if (ZKGroupsModel *model = groupsModel())
        m_tree->setModel(model);
    treeColumn->addWidget(m_tree);
    m_ptz = new Widget_MainView_PTZ(this);
    m_ptz->setObjectName(QStringLiteral("m_pPtz"));
    m_ptz->setFixedWidth(kTreeWidth);
    treeColumn->addWidget(m_ptz);
    horizontal->addLayout(treeColumn);

    m_btnShow = new QPushButton(this);
    m_btnShow->setObjectName(QStringLiteral("m_pBtnShow"));
    m_btnShow->setMaximumWidth(10);
    m_btnShow->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    m_btnShow->setIconSize(QSize(8, 8));
    m_btnShow->setIcon(QIcon(Model_ServiceLocator::iconPath(QStringLiteral("hide"))));
    m_btnShow->setProperty(kIconProperty, QStringLiteral("hide"));
    m_btnShow->setObjectName(QStringLiteral("showorhide"));
    horizontal->addWidget(m_btnShow);

    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("stackedWidget"));
    m_stack->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    horizontal->addWidget(m_stack);
    vertical->addLayout(horizontal);

    m_controlBar = new QFrame(this);
    m_controlBar->setObjectName(QStringLiteral("m_pControlBar"));
    m_controlBar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_controlBar->setMinimumHeight(kControlBarHeight);
    m_controlBar->setMaximumHeight(kControlBarHeight);
    m_controlBar->setBaseSize(0, kControlBarHeight);
    m_controlBar->setFrameShape(QFrame::StyledPanel);
    m_controlBar->setFrameShadow(QFrame::Raised);
    m_controlBar->setAutoFillBackground(true);
    vertical->addWidget(m_controlBar);

    m_barLayout = new QHBoxLayout(m_controlBar);
    m_barLayout->setObjectName(QStringLiteral("horizontalLayout_2"));
    m_barLayout->setContentsMargins(0, 0, 0, 0);
    m_barLayout->addItem(new QSpacerItem(224, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    m_btnVideoMode = addBarButton("m_pVideoModeSwitch", QStringLiteral("mainview_SD"), kTipVideoMode);
    m_btnVideoMode->setMinimumSize(39, 34);
    m_btnVideoMode->setIconSize(QSize(24, 24));
    m_btnVideoMode->setEnabled(false);
    m_btnFullScreen = addBarButton("m_pBtnFullScreen", QStringLiteral("mainview-fullscreen"), kTipFullScreen);
    m_btnLayout = addBarButton("m_pBtnLayout", QStringLiteral("mainview-layout1"), kTipLayout);
    m_btnStopAll = addBarButton("m_pBtnStopAll", QStringLiteral("mainview-stop"), kTipStopAll);
    m_btnRecording = addBarButton("m_pBtnRecording", QStringLiteral("playback-record"), kTipRecord);
    m_btnRecording->setEnabled(false);
    m_btnCapture = addBarButton("m_pBtnCapture", QStringLiteral("playback-capture"), kTipCapture);
    m_btnCapture->setEnabled(false);
    m_btnPrev = addBarButton("m_pBtnPrve", QStringLiteral("mainview-prev"), kTipPrevious);
    m_btnNext = addBarButton("m_pBtnNext", QStringLiteral("mainview-next"), kTipNext);
    m_btnAutoSwitch = addBarButton("m_pBtnAutoSwitchScreen", QStringLiteral("auto-switch-screen"), kTipAutoSwitch);
    m_btnAutoSwitch->setIconSize(QSize(24, 24));
    m_btnVolume = addBarButton("m_pBtnVolume", QStringLiteral("playback-sound_off"), kTipVolume);
    m_btnVolume->setEnabled(false);
    if (flag(kNoLiveVolumeButton))
        m_btnVolume->hide();
    m_btnOriginal = addBarButton("m_pBtnSwitchOriginal", QStringLiteral("original"), 0);
    m_btnOriginal->setObjectName(QStringLiteral("m_pBtnSwitchOriginal"));
    m_btnOriginal->setToolTip(QStringLiteral("Original"));

    m_barLayout->addItem(new QSpacerItem(20, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    m_remainLabel = new QLabel(m_controlBar);
    m_remainLabel->setObjectName(QStringLiteral("mRemainTicksLabel"));
    m_barLayout->addWidget(m_remainLabel);
    m_barLayout->addItem(new QSpacerItem(20, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    m_infoLabel = new QLabel(QStringLiteral("Page 1 of 1"), m_controlBar);
    m_infoLabel->setObjectName(QStringLiteral("mInfoLabel"));
    m_infoLabel->setStyleSheet(kInfoStyle);
    m_barLayout->addWidget(m_infoLabel);
    m_barLayout->addItem(new QSpacerItem(100, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
}

QToolButton *Widget_MainView::addBarButton(const char *objectName, const QString &icon, int tipId)
{
    auto *button = new QToolButton(m_controlBar);
    button->setObjectName(QLatin1String(objectName));
    button->setMinimumSize(0, 0);
    button->setIconSize(QSize(32, 28));
    setIcon(button, icon);
    // The skin styles every bottom button by this one name.
    button->setObjectName(QStringLiteral("controlbutton"));
    button->setProperty("formName", QLatin1String(objectName));
    button->setProperty("tipId", tipId);
    m_barLayout->addWidget(button);
    return button;
}

void Widget_MainView::connectPieces()
{
    connect(m_btnLayout, &QToolButton::clicked, this, &Widget_MainView::showLayoutMenu);
    connect(m_layoutMenu, &Widget_MainView_LayoutMenu::currentIndexChanged, this,
            &Widget_MainView::switchScreenLayout);
    connect(m_tree, &QTreeView::clicked, this, &Widget_MainView::syncCurrentVideo);
    connect(m_tree, &QTreeView::doubleClicked, this, &Widget_MainView::doTreeItemDoubleClicked);
    connectTreeActions();
    connect(m_switchMenu, &ScreenSwitchCtrlMenu::autoSwitchScreenRequest, m_videoScreen, &ZKVideoScreen::nextScreenPage);
    connect(m_switchMenu, &ScreenSwitchCtrlMenu::updateRemainTicksRequest, m_remainLabel, &QLabel::setText);
    connect(m_ptz, &Widget_MainView_PTZ::ptzNormalCtrlReq, m_controlBars, &VideoControlBarManager::ptzNormalCtrl);
    connect(m_ptz, &Widget_MainView_PTZ::ptzPresetCtrlReq, m_controlBars, &VideoControlBarManager::ptzPresetCtrl);
    connect(m_ptz, &Widget_MainView_PTZ::ptzCruiseCtrlReq, m_controlBars, &VideoControlBarManager::ptzCruiseCtrl);
    connect(m_videoScreen, &ZKVideoScreen::syncGroupTreeRequest, this, &Widget_MainView::doSyncCurrentTreeIndex);
    connect(m_videoScreen, &ZKVideoScreen::curVideoStatusChanged, this, &Widget_MainView::doCurVideoStatusChanged);
    connect(m_btnVolume, &QToolButton::clicked, this, &Widget_MainView::doSoundButtonClicked);
    connect(m_btnRecording, &QToolButton::clicked, this, &Widget_MainView::doRecordButtonClicked);
    connect(m_btnCapture, &QToolButton::clicked, this, &Widget_MainView::doCaptureButtonClicked);
    connect(m_btnStopAll, &QToolButton::clicked, this, &Widget_MainView::doStopAllClicked);
    connect(m_btnAutoSwitch, &QToolButton::clicked, this, &Widget_MainView::showScreenAutoSwitchMenu);
    connect(m_videoScreen, &ZKVideoScreen::ChangeScreenLayoutRequest, this, &Widget_MainView::ChangeScreenLayout);
    connect(m_videoScreen, &ZKVideoScreen::ChangeSoundBtnStatus, this, &Widget_MainView::updateSoundBtnStatus);

    connect(m_btnFullScreen, &QToolButton::clicked, m_videoScreen, &ZKVideoScreen::dofullOrRestoreScreen);
    connect(m_btnOriginal, &QToolButton::clicked, m_videoScreen, &ZKVideoScreen::doVideoModeSwicthClicked);
    connect(m_btnNext, &QToolButton::clicked, m_videoScreen, &ZKVideoScreen::nextScreenPage);
    connect(m_btnPrev, &QToolButton::clicked, m_videoScreen, &ZKVideoScreen::lastScreenPage);
    connect(m_videoScreen, &ZKVideoScreen::updatePageInfoRequest, m_infoLabel, &QLabel::setText);
    connect(m_btnVideoMode, &QToolButton::clicked, this, &Widget_MainView::doSwitchAllStreamMode);
    connect(m_actions, &MainViewActions::streamIconRequest, this,
            [this](const QString &icon) { setIcon(m_btnVideoMode, icon); });
    connect(m_actions, &MainViewActions::soundButtonResetRequest, this, &Widget_MainView::resetSoundButton);
}

void Widget_MainView::connectTreeActions()
{
    const auto on = [this](QAction *action, void (Widget_MainView::*slot)()) {
        if (action)
            connect(action, &QAction::triggered, this, [this, slot] { (this->*slot)(); });
    };
    const auto onChecked = [this](QAction *action, void (Widget_MainView::*slot)(bool)) {
        if (action)
            connect(action, &QAction::triggered, this, slot);
    };
    // Group menu.
    on(m_tree->action(MainViewTree::kMainStreamAll), &Widget_MainView::mainStreamAll);
    on(m_tree->action(MainViewTree::kSubStreamAll), &Widget_MainView::subStreamAll);
    on(m_tree->action(MainViewTree::kSetDevTimeAll), &Widget_MainView::setDevTimeAll);
    // Device menu.
    on(m_tree->deviceAction(MainViewTree::kOpenAllChannels), &Widget_MainView::openAllChannel);
    on(m_tree->deviceAction(MainViewTree::kCloseAllChannels), &Widget_MainView::closeAllChannel);
    on(m_tree->deviceAction(MainViewTree::kMainStreamAll), &Widget_MainView::mainStreamAll1);
    on(m_tree->deviceAction(MainViewTree::kSubStreamAll), &Widget_MainView::subStreamAll1);
    on(m_tree->deviceAction(MainViewTree::kMobileStreamAll), &Widget_MainView::mobileStreamAll1);
    on(m_tree->deviceAction(MainViewTree::kRemoteConfig), &Widget_MainView::remoteConfig);
    onChecked(m_tree->deviceAction(MainViewTree::kDualTalk), &Widget_MainView::devDualTalk);
    onChecked(m_tree->deviceAction(MainViewTree::kSubscribeAlarm), &Widget_MainView::subscribeAlarm);
    // Channel menu, and the talk action that sits in no menu.
    on(m_tree->action(MainViewTree::kMainStream), &Widget_MainView::mainStream);
    on(m_tree->action(MainViewTree::kSubStream), &Widget_MainView::subStream);
    on(m_tree->action(MainViewTree::kMobileStream), &Widget_MainView::mobileStream);
    on(m_tree->action(MainViewTree::kTwowayAudio), &Widget_MainView::twowayAudio);

    MainViewTree::LiveFacts facts;
    facts.isDeviceShown = [](const ZKGroupDevice *groupDevice) {
        for (ZKGroupChannel *channel : groupDevice->channels())
            if (getPreviewVideoByChannel(channel))
                return true;
        return false;
    };
    m_tree->setLiveFacts(facts);
}

void Widget_MainView::applyEdition()
{
    if (!brand()) {
        for (QToolButton *b : m_controlBar->findChildren<QToolButton *>()) {
            const int tip = b->property("tipId").toInt();
            if (tip > 0)
                b->setToolTip(uiText(tip));
        }
        m_infoLabel->setText(uiText(kPageInfoText));
    } else {
        m_btnOriginal->setToolTip(QString());
    }
    if (flag(kTealSkin))
        m_infoLabel->setStyleSheet(kTealText);
    else
        m_btnOriginal->hide();
    if (!brand()) {
        m_ptz->hide();
        m_btnVideoMode->hide();
    } else {
        setIcon(m_btnStopAll, QStringLiteral("mainview-play"));
    }
}

// ---------------------------------------------------------------------------------------------
// Small helpers

bool Widget_MainView::flag(int n) const
{
    return AppConfig::editionFlag(n);
}

bool Widget_MainView::brand() const
{
    return flag(kBrandEdition);
}

void Widget_MainView::setIcon(QToolButton *button, const QString &name)
{
    // A disabled button shows its picture faded: the skin's light icons on the dark bar look
    // alike otherwise.
    const QPixmap picture(Model_ServiceLocator::iconPath(name));
    QIcon icon(picture);
    if (!picture.isNull()) {
        QPixmap faded(picture.size());
        faded.fill(Qt::transparent);
        QPainter painter(&faded);
        painter.setOpacity(0.35);
        painter.drawPixmap(0, 0, picture);
        painter.end();
        icon.addPixmap(faded, QIcon::Disabled);
    }
    button->setIcon(icon);
    button->setProperty(kIconProperty, name);
}

QString Widget_MainView::iconNameOf(const QToolButton *button) const
{
    return button ? button->property(kIconProperty).toString() : QString();
}

QToolButton *Widget_MainView::button(const char *objectName) const
{
    for (QToolButton *b : m_controlBar->findChildren<QToolButton *>())
        if (b->property("formName").toString() == QLatin1String(objectName))
            return b;
    return nullptr;
}

ZKGroupsModel *Widget_MainView::groupsModel() const
{
    ZKGroupsModel *model = Model_ServiceLocator::groupsModel();
    return model ? model : ZKGroupsModel::instance();
}

ZKGroupChannel *Widget_MainView::channelOfIndex(const QModelIndex &index) const
{
    const auto *model = qobject_cast<const ZKGroupsModel *>(index.model());
    if (!model || model->itemType(index) != ZKGroupsModel::ChannelItem)
        return nullptr;
    return static_cast<ZKGroupChannel *>(index.internalPointer());
}

ZKGroupDevice *Widget_MainView::groupDeviceOfIndex(const QModelIndex &index) const
{
    const auto *model = qobject_cast<const ZKGroupsModel *>(index.model());
    if (!model || model->itemType(index) != ZKGroupsModel::GroupDeviceItem)
        return nullptr;
    return static_cast<ZKGroupDevice *>(index.internalPointer());
}

QList<Widget_MainView *> Widget_MainView::allPages()
{
    QList<Widget_MainView *> pages;
    for (const QPointer<Widget_MainView> &page : std::as_const(livePages()))
        if (page)
            pages.append(page.data());
    return pages;
}

int Widget_MainView::layoutIndexForChannels(int channelCount)
{
    for (int i = 0; i < kPaneCounts.size(); ++i)
        if (kPaneCounts.at(i) >= channelCount)
            return i;
    return kLargestLayoutIndex;
}

// ---------------------------------------------------------------------------------------------
// What the main window asks

void Widget_MainView::setOwnerWindow(QWidget *owner)
{
    m_owner = owner;
}

bool Widget_MainView::hasOpenedVideo() const
{
    return m_videoScreen->getOpenedVideoCount() != 0;
}

void Widget_MainView::mutexStopAllPreview()
{
    m_videoScreen->MutexStopAllPreview();
}

void Widget_MainView::restoreOpenChannels()
{
    // Reopens what mutexStopAllPreview remembered, in the current layout: without the layout's
    // index the grid would ask for a layout of as many panes as are open, one pane when none is.
    m_videoScreen->restoreOpenChannels(m_layoutIndex);
}

void Widget_MainView::refreshSoundButton()
{
    PreviewVideoFrame *pane = m_videoScreen->selectedVideo();
    if (!pane || !pane->channel())
        return;
    setIcon(m_btnVolume, pane->previewVideo()->isSoundOn() ? QStringLiteral("playback-sound_on")
                                                           : QStringLiteral("playback-sound_off"));
}

void Widget_MainView::openAllGroups()
{
    ZKGroupsModel *model = groupsModel();
    if (!model)
        return;
    m_videoScreen->setOpenMode(ZKVideoScreen::OpenAll);
    m_videoScreen->openAllGroups();
}

QVariantMap Widget_MainView::saveState() const
{
    MainViewStatus status;
    getViewStatus(status);
    return statusToMap(status);
}

void Widget_MainView::restoreState(const QVariantMap &state)
{
    setViewStatus(statusFromMap(state));
}

// ---------------------------------------------------------------------------------------------
// View state

QVariantMap Widget_MainView::statusToMap(const MainViewStatus &status)
{
    QVariantMap map;
    map.insert(QStringLiteral("screenIndex"), status.screenIndex);
    map.insert(QStringLiteral("screenBeginIndex"), status.screenBeginIndex);
    map.insert(QStringLiteral("isScreenEnlarge"), int(status.isScreenEnlarge));
    map.insert(QStringLiteral("autoSwitchInterval"), status.autoSwitchInterval);
    map.insert(QStringLiteral("autoSwitchIndependent"), int(status.autoSwitchIndependent));
    map.insert(QStringLiteral("autoSwitchIsOn"), int(status.autoSwitchIsOn));
    QVariantList streams;
    for (const VideoStatus &video : status.videos) {
        QVariantMap entry;
        entry.insert(QStringLiteral("groupChannelID"), video.groupChannelID);
        entry.insert(QStringLiteral("videoIndex"), video.videoIndex);
        entry.insert(QStringLiteral("isCurSelected"), int(video.isCurSelected));
        entry.insert(QStringLiteral("isSoundOn"), int(video.isSoundOn));
        streams.append(entry);
    }
    map.insert(QStringLiteral("stream_status"), streams);
    return map;
}

MainViewStatus Widget_MainView::statusFromMap(const QVariantMap &map)
{
    MainViewStatus status;
    status.screenIndex = int(numberOf(map.value(QStringLiteral("screenIndex"))));
    status.screenBeginIndex = int(numberOf(map.value(QStringLiteral("screenBeginIndex"))));
    status.isScreenEnlarge = truthOf(map.value(QStringLiteral("isScreenEnlarge")));
    status.autoSwitchInterval = int(numberOf(map.value(QStringLiteral("autoSwitchInterval"))));
    status.autoSwitchIndependent = truthOf(map.value(QStringLiteral("autoSwitchIndependent")));
    status.autoSwitchIsOn = truthOf(map.value(QStringLiteral("autoSwitchIsOn")));
    const QVariant streams = map.value(QStringLiteral("stream_status"));
    if (streams.typeId() == QMetaType::QVariantList) {
        for (const QVariant &item : streams.toList()) {
            if (item.typeId() != QMetaType::QVariantMap)
                continue;
            const QVariantMap entry = item.toMap();
            VideoStatus video;
            video.groupChannelID = numberOf(entry.value(QStringLiteral("groupChannelID")));
            video.videoIndex = int(numberOf(entry.value(QStringLiteral("videoIndex"))));
            video.isCurSelected = truthOf(entry.value(QStringLiteral("isCurSelected")));
            video.isSoundOn = truthOf(entry.value(QStringLiteral("isSoundOn")));
            status.videos.append(video);
        }
    }
    return status;
}

void Widget_MainView::getViewStatus(MainViewStatus &status) const
{
    status.screenIndex = m_layoutIndex;
    m_videoScreen->fillViewStatus(status);
    m_switchMenu->switchState(status);
}

void Widget_MainView::setViewStatus(const MainViewStatus &status)
{
    // A layout index from the file that names no layout keeps the default one.
    const int index = status.screenIndex;
    m_layoutIndex = index >= 0 && index <= kLargestLayoutIndex ? index : kDefaultLayoutIndex;
    if (m_videoScreen->controlBars())
        m_videoScreen->controlBars()->hideControlBar();
    m_videoScreen->setLayout(layoutAt(m_layoutIndex));
    m_switchMenu->restoreSwitchState(status.autoSwitchInterval, status.autoSwitchIndependent, status.autoSwitchIsOn);
    m_videoScreen->setPendingRestore(status);
}

QTimer *Widget_MainView::restoreTimer() const
{
    return m_videoScreen->restoreTimer();
}

void Widget_MainView::reopenSavedPanes()
{
    m_videoScreen->doRestorePreview();
    m_videoScreen->updatePageInfo();
}

// ---------------------------------------------------------------------------------------------
// Layouts

void Widget_MainView::showLayoutMenu()
{
    const QPoint at = m_controlBar->mapToGlobal(m_btnLayout->pos());
    m_layoutMenu->setGeometry(at.x(), at.y() - kLayoutMenuHeight, kLayoutMenuWidth, kLayoutMenuHeight);
    m_layoutMenu->show();
}

void Widget_MainView::switchScreenLayout(int index)
{
    if (index < 0 || index > kLargestLayoutIndex)
        return;
    if (m_videoScreen->controlBars())
        m_videoScreen->controlBars()->hideControlBar();
    m_layoutIndex = index;
    m_videoScreen->setLayout(layoutAt(index));
}

void Widget_MainView::ChangeScreenLayout(int chCount)
{
    switchScreenLayout(layoutIndexForChannels(chCount));
}

void Widget_MainView::showScreenAutoSwitchMenu()
{
    const QPoint at = m_controlBar->mapToGlobal(m_btnAutoSwitch->pos());
    m_switchMenu->setGeometry(at.x(), at.y() - kSwitchMenuHeight, kSwitchMenuWidth, kSwitchMenuHeight);
    m_switchMenu->show();
}

void Widget_MainView::showGroupList()
{
    const bool show = !m_tree->isVisible();
    m_tree->setVisible(show);
    m_btnShow->setIcon(QIcon(Model_ServiceLocator::iconPath(show ? QStringLiteral("hide") : QStringLiteral("show"))));
    m_btnShow->setProperty(kIconProperty, show ? QStringLiteral("hide") : QStringLiteral("show"));
    if (brand())
        m_ptz->setVisible(show);
}

// ---------------------------------------------------------------------------------------------
// Tree

void Widget_MainView::syncCurrentVideo(const QModelIndex &index)
{
    ZKGroupChannel *channel = channelOfIndex(index);
    if (!channel) {
        m_videoScreen->setSelectedVideo(nullptr);
        return;
    }
    PreviewVideo *video = getPreviewVideoByChannel(channel);
    PreviewVideoFrame *cell = cellOf(video);
    ZKVideoScreen *grid = gridOf(video);
    if (cell && grid == m_videoScreen) {
        m_videoScreen->setSelectedVideo(cell);
    } else if (cell && grid) {
        m_videoScreen->setSelectedVideo(nullptr);
        grid->setSelectedVideo(cell);
        if (grid->controlBars())
            grid->controlBars()->hideControlBar();
    } else {
        m_videoScreen->setSelectedVideo(nullptr);
    }
    if (m_videoScreen->controlBars())
        m_videoScreen->controlBars()->hideControlBar();
}

void Widget_MainView::doTreeItemDoubleClicked(const QModelIndex &index)
{
    ZKGroupChannel *channel = channelOfIndex(index);
    ZKGroupDevice *groupDevice = channel ? channel->groupDevice() : nullptr;
    if (!channel || !groupDevice || !groupDevice->device())
        return;
    if (!passwordAccepted(groupDevice->device()))
        return;
    if (PreviewVideo *video = getPreviewVideoByChannel(channel)) {
        if (ZKVideoScreen *grid = gridOf(video)) {
            if (grid->controlBars())
                grid->controlBars()->hideControlBar();
            grid->maxmizeOrRestoreVideo(false);
        }
        return;
    }
    m_videoScreen->openChannel(channel);
    if (getPreviewVideoByChannel(channel))
        doCurVideoStatusChanged(m_videoScreen->selectedVideo());
}

void Widget_MainView::doSyncCurrentTreeIndex(const QModelIndex &index)
{
    if (index.isValid() && index.model() == m_tree->model()) {
        m_tree->setCurrentIndex(index);
        m_tree->scrollTo(index, QAbstractItemView::EnsureVisible);
    } else {
        m_tree->clearSelection();
    }
}

void Widget_MainView::openAllChannel(ZKGroupDevice *groupDevice, const QModelIndex &)
{
    if (!groupDevice)
        groupDevice = groupDeviceOfIndex(m_tree->currentIndex());
    if (!groupDevice || groupDevice->deviceStatus() != ZKDevice::Online || !groupDevice->device())
        return;
    if (!passwordAccepted(groupDevice->device()))
        return;
    switchScreenLayout(layoutIndexForChannels(int(groupDevice->channels().size())));
    m_videoScreen->setOpenMode(ZKVideoScreen::OpenDevice);
    m_videoScreen->setLastDroppedObject(groupDevice);
    m_videoScreen->openDeviceRequest(groupDevice, QModelIndex());
}

void Widget_MainView::openAllChannel(ZKGroupDevice *groupDevice)
{
    openAllChannel(groupDevice, QModelIndex());
}

void Widget_MainView::openAllChannel()
{
    openAllChannel(nullptr, QModelIndex());
}

bool Widget_MainView::passwordAccepted(ZKDevice *device)
{
    if (!deviceMustChangePassword(device))
        return true;
    runForcedPasswordChange(device, kPasswordTitle, kPasswordChanged, kPasswordNotChanged);
    return false;
}

// ---------------------------------------------------------------------------------------------
// Bottom buttons

void Widget_MainView::resetSoundButton()
{
    setIcon(m_btnVolume, QStringLiteral("playback-sound_off"));
    m_btnVolume->setEnabled(false);
    m_soundOn = false;
}

void Widget_MainView::doStopAllClicked()
{
    if (!brand()) {
        m_videoScreen->stopAllPreview();
        m_switchMenu->stopAll();
    } else if (m_liveAllOn) {
        m_videoScreen->stopAllPreview();
        setIcon(m_btnStopAll, QStringLiteral("mainview-play"));
        m_liveAllOn = false;
    } else {
        openAllGroups();
        setIcon(m_btnStopAll, QStringLiteral("mainview-stop"));
        m_liveAllOn = true;
        m_switchMenu->stopAll();
    }
    if (brand()) {
        setIcon(m_btnRecording, QStringLiteral("playback-record"));
        m_btnRecording->setEnabled(false);
        m_btnCapture->setEnabled(false);
        m_btnVideoMode->setEnabled(false);
        setIcon(m_btnVolume, QStringLiteral("playback-sound_off"));
        m_btnVolume->setEnabled(false);
        m_soundOn = false;
    }
}

void Widget_MainView::doRecordButtonClicked()
{
    if (!brand()) {
        m_videoScreen->startOrStopRecord();
        doCurVideoStatusChanged(m_videoScreen->selectedVideo());
        return;
    }
    if (m_recordAllOn) {
        m_videoScreen->StopAllVideoRecord();
        m_recordAllOn = false;
        setIcon(m_btnRecording, QStringLiteral("playback-record"));
    } else {
        m_videoScreen->StartAllVideoRecord();
        m_recordAllOn = true;
        setIcon(m_btnRecording, QStringLiteral("playback-record_r"));
    }
}

void Widget_MainView::doCaptureButtonClicked()
{
    if (!brand()) {
        if (PreviewVideoFrame *pane = m_videoScreen->selectedVideo())
            pane->capture();
        return;
    }
    for (PreviewVideoFrame *pane : m_videoScreen->panes())
        if (pane->channel())
            pane->capture();
}

void Widget_MainView::doSoundButtonClicked()
{
    const AppConfig *config = AppConfig::instance();
    const bool multiSound = config && config->enableMultiSound.value();
    if (!multiSound) {
        if (m_videoScreen->controlBars())
            m_videoScreen->controlBars()->hideControlBar();
        PreviewVideoFrame *pane = m_videoScreen->selectedVideo();
        if (pane && pane->channel()) {
            pane->toggleSound();
            refreshSoundButton();
        }
        return;
    }
    if (m_soundOn) {
        m_videoScreen->closeAllVideosSound();
        m_soundOn = false;
        setIcon(m_btnVolume, QStringLiteral("playback-sound_off"));
    } else {
        m_videoScreen->openAllVideosSound();
        m_soundOn = true;
        setIcon(m_btnVolume, QStringLiteral("playback-sound_on"));
        m_videoScreen->muteUnselectedVideos();
    }
}

void Widget_MainView::updateSoundBtnStatus(bool bopen)
{
    m_soundOn = bopen;
    setIcon(m_btnVolume, bopen ? QStringLiteral("playback-sound_on") : QStringLiteral("playback-sound_off"));
}

void Widget_MainView::doCurVideoStatusChanged(PreviewVideoFrame *pane)
{
    ZKGroupChannel *channel = pane ? pane->channel() : nullptr;
    if (brand()) {
        // "Record all" ends when no pane records any more (the disk guard or a full disk stopped
        // them): the next press starts recording again instead of stopping nothing.
        if (m_recordAllOn) {
            const QVector<PreviewVideoFrame *> &panes = m_videoScreen->panes();
            if (std::none_of(panes.begin(), panes.end(), [](PreviewVideoFrame *p) { return p->previewVideo()->isRecording(); })) {
                m_recordAllOn = false;
                setIcon(m_btnRecording, QStringLiteral("playback-record"));
            }
        }
        if (!pane) {
            m_btnRecording->setEnabled(false);
            m_btnCapture->setEnabled(false);
            m_btnVideoMode->setEnabled(false);
            m_btnVolume->setEnabled(false);
            return;
        }
        if (!channel)
            return; // an empty pane leaves every button as it was
        m_btnRecording->setEnabled(true);
        m_btnCapture->setEnabled(true);
        m_btnVideoMode->setEnabled(true);
        m_actions->shownStreamCode = channel->StreamType == 0 ? 0 : 1;
        setIcon(m_btnVideoMode, m_actions->shownStreamCode == 0 ? QStringLiteral("mainview_HD") : QStringLiteral("mainview_SD"));
        m_btnVolume->setEnabled(true);
        setIcon(m_btnStopAll, QStringLiteral("mainview-stop"));
        m_liveAllOn = true;
        // The panel stays usable: a press without the right is told which right is lacking, by
        // the action table, as the pane's own PTZ button is.
        m_ptz->setEnabled(true);
        return;
    }
    if (!channel) {
        if (m_videoScreen->controlBars())
            m_videoScreen->controlBars()->hidePtzDialog();
        m_btnCapture->setEnabled(false);
        m_btnRecording->setEnabled(false);
        setIcon(m_btnRecording, QStringLiteral("playback-record"));
        setIcon(m_btnVolume, QStringLiteral("playback-sound_off"));
        m_btnVolume->setEnabled(false);
        return;
    }
    PreviewVideo *video = pane->previewVideo();
    // Without the right the click says which right is lacking.
    m_btnCapture->setEnabled(true);
    m_btnRecording->setEnabled(true);
    m_btnVolume->setEnabled(true);
    setIcon(m_btnVolume, video->isSoundOn() ? QStringLiteral("playback-sound_on") : QStringLiteral("playback-sound_off"));
    setIcon(m_btnRecording, video->isRecording() ? QStringLiteral("playback-record_r") : QStringLiteral("playback-record"));
    const bool ptz = VideoControlBarManager::mayControlPtz(channel);
    if (!ptz && m_videoScreen->controlBars())
        m_videoScreen->controlBars()->hidePtzDialog();
}

// ---------------------------------------------------------------------------------------------
// Events

void Widget_MainView::customEvent(QEvent *event)
{
    // Talk status events may be posted to the page; the actions that started the talk answer.
    if (!m_actions->handleTalkEvent(event))
        QFrame::customEvent(event);
}

// ---------------------------------------------------------------------------------------------
// Stream choice and device actions

int Widget_MainView::shownStreamCode() const { return m_actions->shownStreamCode; }
void Widget_MainView::mainStreamAll() { m_actions->mainStreamAll(); }
void Widget_MainView::subStreamAll() { m_actions->subStreamAll(); }
void Widget_MainView::setDevTimeAll() { m_actions->setDevTimeAll(); }
void Widget_MainView::closeAllChannel() { m_actions->closeAllChannel(); }
void Widget_MainView::mainStreamAll1(ZKGroupDevice *groupDevice) { m_actions->mainStreamAll1(groupDevice); }
void Widget_MainView::mainStreamAll1() { m_actions->mainStreamAll1(); }
void Widget_MainView::subStreamAll1(ZKGroupDevice *groupDevice) { m_actions->subStreamAll1(groupDevice); }
void Widget_MainView::subStreamAll1() { m_actions->subStreamAll1(); }
void Widget_MainView::mobileStreamAll1(ZKGroupDevice *groupDevice) { m_actions->mobileStreamAll1(groupDevice); }
void Widget_MainView::mobileStreamAll1() { m_actions->mobileStreamAll1(); }
void Widget_MainView::remoteConfig() { m_actions->remoteConfig(); }
void Widget_MainView::devDualTalk(bool checked)
{
    const bool talking = m_actions->devDualTalk(checked);
    // The mark tells whether talk runs, not what the click asked for.
    if (QAction *talk = m_tree->deviceAction(MainViewTree::kDualTalk))
        talk->setChecked(talking);
}
void Widget_MainView::twowayAudio() { m_actions->twowayAudio(); }
void Widget_MainView::mainStream(ZKGroupChannel *channel) { m_actions->mainStream(channel); }
void Widget_MainView::mainStream() { m_actions->mainStream(); }
void Widget_MainView::subStream(ZKGroupChannel *channel) { m_actions->subStream(channel); }
void Widget_MainView::subStream() { m_actions->subStream(); }
void Widget_MainView::mobileStream(ZKGroupChannel *channel) { m_actions->mobileStream(channel); }
void Widget_MainView::mobileStream() { m_actions->mobileStream(); }
void Widget_MainView::subscribeAlarm(bool checked) { m_actions->subscribeAlarm(checked); }
void Widget_MainView::doSwitchAllStreamMode() { m_actions->doSwitchAllStreamMode(); }
