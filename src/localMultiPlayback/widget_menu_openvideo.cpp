/*
 * Plays recordings from a list of files through the QZKAdapter calls. Opening a file yields a
 * handle and an instance number, which the later calls for speed, seeking, sound and zoom take; a
 * null m_fileHandle means that nothing is open, and most methods return at once then. A one-second
 * timer polls the position for the label and slider, while pictures and the end of play arrive as
 * events in customEvent. stop() undoes all that play() set up and must run before another file is
 * opened or the playing entry is deleted. Each list entry keeps its absolute path in its tool tip.
 */
#include "widget_menu_openvideo.h"
#include "localplaybackhelpers.h"

#include "playback/widget_video.h"

#include "common/appconfig.h"
#include "common/model_msghelper.h"
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "device/sdk/qzkadapter.h"
#include "device/sdk/zkevents.h"
#include "db/zkusersmodel.h"
#include "device/session/devmsgdistributor.h"
#include "device/session/zksubsystemhooks.h"
#include "localrecord/filesearch.h"
#include "localrecord/mediafilerights.h"
#include "widgets/dialog_base.h"
#include "widgets/zkitemdelegate.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace LocalFilePlayback;

namespace {

constexpr int kProgressMs = 1000;
constexpr int kNoticeMs = 3000;
constexpr int kPlayFlags = 0x140; // start at once, file playback
constexpr int kCaptureFlag = 0x20;
constexpr int kPlayEnded = 11;
constexpr int kCaptureKindLocalPlayer = 1;
constexpr int kSkyIconFlagA = 20;
constexpr int kSkyIconFlagB = 24;
constexpr int kTextRecordingNotAllowed = 8700; // a console recording of a channel he may not play back
constexpr int kTextAdd = 1067;
constexpr int kTextRemove = 1069;
constexpr int kTextClear = 1070;
constexpr int kTextShowHide = 1071;
constexpr int kTextPlay = 1072;
constexpr int kTextPause = 1073;
constexpr int kTextStop = 1074;
constexpr int kTextSlow = 1075;
constexpr int kTextFast = 1076;
constexpr int kTextStep = 1077;
constexpr int kTextZoom = 1078;
constexpr int kTextCapture = 1079;
constexpr int kTextSound = 1080;
constexpr int kTextOpenTitle = 1081;
constexpr int kTextFileGone = 1082;
constexpr int kTextCaptureFailed = 1083;

const QString kZeroTime = QStringLiteral("00:00:00/00:00:00");

void notice(const QString &text)
{
    // Without a message helper the text is dropped silently.
    if (Model_MsgHelper *helper = Model_ServiceLocator::msgHelper())
        helper->showText(text, kNoticeMs);
}

void fileNotice(const QString &path)
{
    if (Model_MsgHelper *helper = Model_ServiceLocator::msgHelper())
        helper->showMessage(path, Model_MsgHelper::Picture, kNoticeMs);
}

// The folder of the Add dialog, shared by every player of the process.
QString &addFolder()
{
    // Empty until addNewFile first fills it from the configuration; afterwards it holds the folder
    // of the last file chosen there.
    static QString folder;
    return folder;
}

} // namespace

Widget_Menu_OpenVideo::Widget_Menu_OpenVideo(void *userData, QWidget *parent)
    : Widget_DialogBase(userData, parent)
{
    // The configured start value; from then on sound() changes it with the user's clicks.
    if (const AppConfig *config = AppConfig::instance())
        m_soundWanted = config->autoOpenSound.value();
    buildForm();
    // Zoom drags are read from the surface's mouse events in eventFilter. buildForm must have
    // created the surface by now.
    m_surface->installEventFilter(this);

    m_listWidget->hide();
    button(QStringLiteral("deleteRecFile"))->hide();
    button(QStringLiteral("ClearRecFiles"))->hide();
    // Must agree with the three widgets just hidden, because hideListWidget flips this flag and
    // sets their visibility from it.
    m_listHidden = true;
    m_showOrHide->setIcon(skinIcon(QStringLiteral("show")));
    m_timeLabel->setText(kZeroTime);

    m_progressTimer = new QTimer(this);
    m_progressTimer->setInterval(kProgressMs);
    m_progressTimer->setSingleShot(false);
    // Set before applyControls, which takes the state of every button from it.
    m_playState = Stopped;
    applyControls();

    connect(m_progressTimer, &QTimer::timeout, this, &Widget_Menu_OpenVideo::OnTimer);
    if (ZKUsersModel *users = Model_ServiceLocator::usersModel())
        connect(users, &ZKUsersModel::curUserChangeSingal, this, &Widget_Menu_OpenVideo::applyUserRights);
    connect(m_showOrHide, &QPushButton::clicked, this, &Widget_Menu_OpenVideo::hideListWidget);
    connect(m_videoSlider, &QSlider::sliderPressed, this, &Widget_Menu_OpenVideo::videoSliderPressed);
    connect(m_videoSlider, &QSlider::sliderReleased, this, &Widget_Menu_OpenVideo::videoSliderReleased);
    connect(m_listWidget, &QListWidget::doubleClicked, this, &Widget_Menu_OpenVideo::itemDoubleClicked);
    // Ties the buttons to their slots by object name, so the names must match those given in
    // buildForm. play is overloaded; the empty qOverload picks the version without a position.
    const QList<QPair<QString, void (Widget_Menu_OpenVideo::*)()>> actions = {
        {QStringLiteral("playBtn"), qOverload<>(&Widget_Menu_OpenVideo::play)},
        {QStringLiteral("pauseBtn"), &Widget_Menu_OpenVideo::pause},
        {QStringLiteral("stopBtn"), &Widget_Menu_OpenVideo::stop},
        {QStringLiteral("slowBtn"), &Widget_Menu_OpenVideo::slow},
        {QStringLiteral("fastBtn"), &Widget_Menu_OpenVideo::fast},
        {QStringLiteral("single_stepBtn"), &Widget_Menu_OpenVideo::single_step},
        {QStringLiteral("captureBtn"), &Widget_Menu_OpenVideo::capture},
        {QStringLiteral("deleteRecFile"), &Widget_Menu_OpenVideo::deleteOneItem},
        {QStringLiteral("ClearRecFiles"), &Widget_Menu_OpenVideo::clearAllItems},
        {QStringLiteral("soundBtn"), &Widget_Menu_OpenVideo::sound},
        {QStringLiteral("zoomBtn"), &Widget_Menu_OpenVideo::zoom},
        {QStringLiteral("addRecFile"), &Widget_Menu_OpenVideo::addNewFile},
    };
    for (const auto &[name, slot] : actions)
        connect(button(name), &QToolButton::clicked, this, slot);
}

Widget_Menu_OpenVideo::~Widget_Menu_OpenVideo()
{
    // The open file has this object as its status receiver, so it is closed while the object and
    // its child widgets still exist.
    stop();
}

QToolButton *Widget_Menu_OpenVideo::toolButton(const QString &objectName, const QString &icon, int tip)
{
    // The parent is only provisional: the layouts move the button into the panel. button() still
    // finds it there, since findChild searches all levels.
    auto *b = new QToolButton(this);
    b->setObjectName(objectName);
    b->setText(QStringLiteral("..."));
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    b->setIcon(skinIcon(icon));
    b->setToolTip(uiText(tip));
    return b;
}

QToolButton *Widget_Menu_OpenVideo::button(const QString &objectName) const
{
    // Null for an unknown name. The callers use the result unchecked, so renaming a button means
    // changing each place that names it.
    return findChild<QToolButton *>(objectName);
}

void Widget_Menu_OpenVideo::buildForm()
{
    setObjectName(QStringLiteral("Widget_Menu_OpenVideo"));
    resize(866, 547);
    auto *outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout_2"));
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);

    auto *top = new QHBoxLayout;
    top->setObjectName(QStringLiteral("horizontalLayout_4"));
    top->setSpacing(0);
    m_surface = new Widget_Video(this);
    m_surface->setObjectName(QStringLiteral("widget"));
    m_surface->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_surface->setMinimumSize(704, 470);
    m_listWidget = new QListWidget(this);
    m_listWidget->setObjectName(QStringLiteral("listWidget"));
    m_listWidget->setMinimumWidth(160);
    m_listWidget->setMaximumWidth(200);
    m_listWidget->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_listWidget->setAlternatingRowColors(true);
    top->addWidget(m_surface);
    top->addWidget(m_listWidget);

    m_buttonPanel = new QFrame(this);
    m_buttonPanel->setObjectName(QStringLiteral("buttonPanel"));
    m_buttonPanel->setFrameShape(QFrame::StyledPanel);
    m_buttonPanel->setFrameShadow(QFrame::Raised);
    auto *rows = new QVBoxLayout(m_buttonPanel);
    rows->setObjectName(QStringLiteral("verticalLayout"));
    rows->setSpacing(0);
    rows->setContentsMargins(0, 0, 0, 0);

    auto *row1 = new QHBoxLayout;
    row1->setObjectName(QStringLiteral("horizontalLayout_5"));
    row1->setSpacing(20);
    m_videoSlider = new QSlider(Qt::Horizontal, m_buttonPanel);
    m_videoSlider->setObjectName(QStringLiteral("videoSlider"));
    m_videoSlider->setMinimumWidth(330);
    m_videoSlider->setRange(0, kSliderMaximum);
    m_videoSlider->setPageStep(1);
    m_videoSlider->setTracking(false);
    auto *listButtons = new QHBoxLayout;
    listButtons->setObjectName(QStringLiteral("horizontalLayout_3"));
    listButtons->setSpacing(3);
    listButtons->setContentsMargins(0, 3, 6, 0);
    listButtons->addWidget(toolButton(QStringLiteral("addRecFile"), QStringLiteral("add16"), kTextAdd));
    listButtons->addWidget(toolButton(QStringLiteral("deleteRecFile"), QStringLiteral("minus16"), kTextRemove));
    listButtons->addWidget(toolButton(QStringLiteral("ClearRecFiles"), QStringLiteral("del16"), kTextClear));
    m_showOrHide = new QPushButton(m_buttonPanel);
    m_showOrHide->setObjectName(QStringLiteral("showOrHideBtn"));
    m_showOrHide->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    m_showOrHide->setToolTip(uiText(kTextShowHide));
    listButtons->addWidget(m_showOrHide);
    row1->addWidget(m_videoSlider);
    row1->addLayout(listButtons);

    auto *row2 = new QHBoxLayout;
    row2->setObjectName(QStringLiteral("horizontalLayout"));
    row2->setSpacing(8);
    row2->setContentsMargins(0, 0, 20, 0);
    row2->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    const AppConfig *config = AppConfig::instance();
    // Either flag is enough, and it changes the icon of the slow button alone.
    const bool sky = config && (config->flag(kSkyIconFlagA) || config->flag(kSkyIconFlagB));
    const QList<std::tuple<QString, QString, int>> playButtons = {
        {QStringLiteral("playBtn"), QStringLiteral("mainview-play"), kTextPlay},
        {QStringLiteral("pauseBtn"), QStringLiteral("playback-stop"), kTextPause},
        {QStringLiteral("stopBtn"), QStringLiteral("playback-exit"), kTextStop},
        {QStringLiteral("slowBtn"), sky ? QStringLiteral("playback-back_sky") : QStringLiteral("playback-back"), kTextSlow},
        {QStringLiteral("fastBtn"), QStringLiteral("playback-forward"), kTextFast},
        {QStringLiteral("single_stepBtn"), QStringLiteral("playback-ff"), kTextStep},
    };
    for (const auto &[name, icon, tip] : playButtons) {
        QToolButton *b = toolButton(name, icon, tip);
        b->setIconSize(QSize(20, 20));
        row2->addWidget(b);
    }
    m_speed = new QLabel(m_buttonPanel);
    m_speed->setObjectName(QStringLiteral("Speed"));
    m_speed->setFixedWidth(30);
    row2->addWidget(m_speed);
    row2->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    const QList<std::tuple<QString, QString, int>> toolButtons = {
        {QStringLiteral("zoomBtn"), QStringLiteral("playback-zoomout"), kTextZoom},
        {QStringLiteral("captureBtn"), QStringLiteral("playback-capture"), kTextCapture},
        {QStringLiteral("soundBtn"), QStringLiteral("playback-sound_off"), kTextSound},
    };
    for (const auto &[name, icon, tip] : toolButtons) {
        QToolButton *b = toolButton(name, icon, tip);
        b->setIconSize(QSize(20, 20));
        row2->addWidget(b);
    }

    auto *row3 = new QHBoxLayout;
    row3->setObjectName(QStringLiteral("horizontalLayout_2"));
    row3->setSpacing(0);
    row3->setContentsMargins(25, 0, 0, 0);
    m_timeLabel = new QLabel(kZeroTime, m_buttonPanel);
    m_timeLabel->setObjectName(QStringLiteral("label"));
    row3->addWidget(m_timeLabel);
    row3->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    rows->addLayout(row1);
    rows->addLayout(row2);
    rows->addLayout(row3);
    outer->addLayout(top);
    outer->addWidget(m_buttonPanel);
}

QString Widget_Menu_OpenVideo::timeLabelText() const
{
    return m_timeLabel->text();
}

void Widget_Menu_OpenVideo::applyControls()
{
    const Controls c = controlsFor(m_playState);
    // A state that controlsFor does not know leaves the buttons and the slider as they were; the
    // speed text is refreshed in any case.
    if (c.known) {
        button(QStringLiteral("playBtn"))->setEnabled(c.play);
        button(QStringLiteral("pauseBtn"))->setEnabled(c.pause);
        for (const char *name : {"stopBtn", "slowBtn", "fastBtn", "single_stepBtn", "zoomBtn", "captureBtn", "soundBtn"})
            button(QLatin1String(name))->setEnabled(c.others);
        m_videoSlider->setEnabled(c.others);
    }
    m_speed->setText(speedText(m_playState));
}

void Widget_Menu_OpenVideo::setPlayMode(int state)
{
    // Needs an open file, which each caller checks first. The state is recorded before
    // applyControls, which reads it.
    m_playState = state;
    QZKAdapterSetPlayMode(m_fileHandle, m_playInstance, state, kFilePlaybackMarker, 0, 0);
    applyControls();
}

void Widget_Menu_OpenVideo::openFile(const QString &path, quint64 position)
{
    // Checked before anything else, so a refused file leaves the current playback and the list
    // untouched.
    if (!MediaFileRights::allowsPlaying(path)) {
        subsystemHooks()->toast(uiText(kTextRecordingNotAllowed));
        return;
    }
    // With a file still open, play() would only resume that one and ignore the new entry.
    if (m_fileHandle)
        stop();
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QListWidgetItem *entry = nullptr;
    for (int i = 0; i < m_listWidget->count(); ++i) {
        // The full path is the key, not the name shown: two files called a.mp4 in different
        // folders get an entry each, while opening the same file again reuses its entry.
        if (m_listWidget->item(i)->toolTip() == absolute) {
            entry = m_listWidget->item(i);
            break;
        }
    }
    if (!entry) {
        entry = new QListWidgetItem(QFileInfo(path).fileName());
        entry->setToolTip(absolute);
        m_listWidget->addItem(entry);
    }
    m_listWidget->setCurrentItem(entry);
    play(position);
}

void Widget_Menu_OpenVideo::play()
{
    play(0);
}

void Widget_Menu_OpenVideo::play(quint64 position)
{
    // An open file goes back to normal speed and the position argument is ignored. pause() stopped
    // the timer, so it is started again here.
    if (m_fileHandle) {
        setPlayMode(Normal);
        if (!m_progressTimer->isActive())
            m_progressTimer->start();
        return;
    }
    QListWidgetItem *entry = m_listWidget->currentItem();
    // The play button and a double-click come here without passing openFile, so the rights are
    // checked again.
    if (!entry || !MediaFileRights::allowsPlaying(entry->toolTip()))
        return;
    m_playingItem = entry;
    m_currentPath = entry->toolTip();
    // The file may have been deleted or moved since it was listed. takeItem hands the entry over,
    // so it is deleted here, and m_playingItem is cleared so that it does not point to freed
    // memory.
    if (!QFileInfo::exists(m_currentPath)) {
        delete m_listWidget->takeItem(m_listWidget->row(entry));
        m_playingItem = nullptr;
        notice(uiText(kTextFileGone));
        return;
    }
    m_fileFamily = LocalFilePlayback::fileFamily(m_currentPath);

    // The request holds a bare pointer into this array, so the array must live until the open call
    // has returned.
    const QByteArray path = m_currentPath.toUtf8();
    PlayWindow window;
    window.widget = m_surface;
    window.master = 0;
    window.flags = kPlayFlags;
    FilePlayRequest request;
    request.statusReceiver = this;
    request.userValue = reinterpret_cast<qintptr>(this);
    request.path = path.constData();
    QZKFactory *handle = QZKAdapterOpenPlayFile(m_fileFamily, &window, &request);
    if (!handle) {
        m_playingItem = nullptr;
        return; // stays stopped; the entry stays listed
    }
    // The instance number is read only after the call, which fills it in. Both values must be set
    // before the sound and time calls below, as those use them.
    m_fileHandle = handle;
    m_playInstance = request.instance;
    m_surface->bind(m_fileHandle, m_playInstance);
    // The 64-bit position travels as two 32-bit halves, low half first: 5000000000 is sent as
    // 705032704 and 1. Zero needs no seek, as play starts at the beginning.
    if (position != 0)
        QZKAdapterSetCurPlayedTime(m_fileHandle, m_playInstance, int(uint32_t(position)), int(uint32_t(position >> 32)));
    // Set directly instead of through setPlayMode, because the window flags already make the file
    // start at once.
    m_playState = Normal;
    applyControls();
    // The user's wish outlives each file, so it is applied anew here. closeSound also brings the
    // icon into line when no sound was on.
    if (m_soundWanted)
        openSound();
    else
        closeSound();
    m_playingItem->setIcon(skinIcon(QStringLiteral("mainview-play")));
    readTimeRange();
    m_progressTimer->start();
}

// The file's time range, for both families right after opening (the second family reports
// seconds); ticks read it again while it is still unknown.
void Widget_Menu_OpenVideo::readTimeRange()
{
    uint64_t start = 0;
    uint64_t end = 0;
    // On a failed call, or a range that would wrap around in the unsigned subtraction, the old
    // values stay. After stop() these are zero, and a zero duration makes OnTimer ask again.
    if (QZKAdapterGetPlayFileTimeRange(m_fileHandle, m_playInstance, &start, &end) != 0 || end < start)
        return;
    // Brings seconds to the microseconds used elsewhere: a range of 100 to 190 becomes 100000000
    // to 190000000, with a duration of 90000000.
    const quint64 scale = m_fileFamily == 1 ? 1000000 : 1;
    m_startTime = start * scale;
    m_endTime = end * scale;
    m_duration = m_endTime - m_startTime;
}

void Widget_Menu_OpenVideo::pause()
{
    if (!m_fileHandle)
        return;
    // The position stands still while paused, so polling ends; play() starts it again.
    m_progressTimer->stop();
    setPlayMode(Paused);
}

void Widget_Menu_OpenVideo::slow()
{
    // slower() and faster() work from m_playState, so it must hold the mode last sent to the
    // adapter.
    if (m_fileHandle)
        setPlayMode(slower(m_playState));
}

void Widget_Menu_OpenVideo::fast()
{
    if (m_fileHandle)
        setPlayMode(faster(m_playState));
}

void Widget_Menu_OpenVideo::single_step()
{
    if (m_fileHandle)
        setPlayMode(SingleFrame);
}

void Widget_Menu_OpenVideo::stop()
{
    // Makes a second call harmless. The destructor, the end-of-play event and the list methods can
    // thus call this without knowing whether a file is open.
    if (!m_fileHandle)
        return;
    // Zoom and sound are ended first, because both return early without a handle and need the file
    // still open. In zoom mode zoom() acts as the way out: it restores the whole picture and the
    // cursor.
    if (m_zoomMode)
        zoom();
    // Also ends the connection to the distributor, so later sound requests no longer reach a
    // stopped player.
    if (m_soundOn)
        closeSound();
    QZKAdapterClosePlayFile(m_fileHandle);
    if (m_playingItem)
        m_playingItem->setIcon(QIcon());
    // Cleared before the callers delete entries, so no pointer to a deleted one is left.
    // m_currentPath is kept on purpose of later use: a capture picture that arrives after the stop
    // still takes its name from it.
    m_playingItem = nullptr;
    m_surface->unbind();
    m_playState = Stopped;
    m_fileHandle = nullptr;
    m_playInstance = 0;
    // A zero duration marks the range as unknown, so nothing of this file carries over into the
    // next one.
    m_startTime = m_endTime = m_duration = 0;
    m_progressTimer->stop();
    m_timeLabel->setText(kZeroTime);
    m_videoSlider->setValue(0);
    applyControls();
    update();
}

void Widget_Menu_OpenVideo::closeRsp()
{
    stop();
}

void Widget_Menu_OpenVideo::OnTimer()
{
    if (!m_fileHandle)
        return;
    const qint64 now = QZKAdapterGetCurPlayedTime(m_fileHandle, m_playInstance, kFilePlaybackMarker, 0);
    // Asks again each second until the file's range is known.
    if (m_duration == 0)
        readTimeRange();
    // Zero is taken as no position yet, and the label and slider keep what they show.
    if (now == 0)
        return;
    // In a range of 100 to 190 seconds, 95 gives an elapsed time of 0, 130 gives 30, and 200 is
    // cut to 90. While the duration is still 0 the elapsed time is 0 too.
    const quint64 played = quint64(now);
    // Clamped: a position before the range's start or beyond its end is no negative time.
    const qint64 elapsed = qBound<qint64>(0, qint64(played - qMin(played, m_startTime)), qint64(m_duration));
    m_timeLabel->setText(timeText(elapsed, m_duration));
    // A slider held by the user is left alone, and without a duration there is no scale to place
    // it on.
    if (m_duration != 0 && !m_videoSlider->isSliderDown())
        m_videoSlider->setValue(sliderValue(elapsed, m_duration));
}

void Widget_Menu_OpenVideo::videoSliderPressed()
{
    // Keeps the ticks from changing label and slider during a drag; the release handler starts the
    // timer again.
    m_progressTimer->stop();
}

void Widget_Menu_OpenVideo::videoSliderReleased()
{
    // The file can end during the drag. stop() has then cleared the handle and stopped the timer,
    // which must stay off.
    if (!m_fileHandle)
        return;
    const quint64 position = seekPosition(m_videoSlider->value(), m_duration, m_startTime);
    QZKAdapterSetCurPlayedTime(m_fileHandle, m_playInstance, int(uint32_t(position)), int(uint32_t(position >> 32)));
    m_progressTimer->start();
}

void Widget_Menu_OpenVideo::hideListWidget()
{
    m_listHidden = !m_listHidden;
    // The icon names what the next click does, so a hidden list gets "show".
    m_showOrHide->setIcon(skinIcon(m_listHidden ? QStringLiteral("show") : QStringLiteral("hide")));
    for (QWidget *w : {static_cast<QWidget *>(button(QStringLiteral("deleteRecFile"))),
                       static_cast<QWidget *>(button(QStringLiteral("ClearRecFiles"))),
                       static_cast<QWidget *>(m_listWidget)})
        w->setVisible(!m_listHidden);
}

void Widget_Menu_OpenVideo::itemDoubleClicked()
{
    // Needed even for the entry that is playing: with the file open, play(0) would resume it
    // instead of starting from the beginning.
    stop();
    play(0);
}

void Widget_Menu_OpenVideo::deleteOneItem()
{
    QListWidgetItem *entry = m_listWidget->currentItem();
    if (!entry)
        return;
    // stop() still touches the playing entry to remove its icon, so it must run before the entry
    // is deleted.
    if (entry == m_playingItem)
        stop();
    delete m_listWidget->takeItem(m_listWidget->row(entry));
}

// Another user logged in: a recording of a channel he may not play back stops and leaves the list.
void Widget_Menu_OpenVideo::applyUserRights()
{
    // Runs from the end because taking a row moves the later ones up. If row 1 of three goes, the
    // old row 2 becomes row 1, and that one has already been checked.
    for (int i = m_listWidget->count() - 1; i >= 0; --i) {
        QListWidgetItem *entry = m_listWidget->item(i);
        if (MediaFileRights::allowsPlaying(entry->toolTip()))
            continue;
        if (entry == m_playingItem)
            stop();
        delete m_listWidget->takeItem(i);
    }
}

void Widget_Menu_OpenVideo::clearAllItems()
{
    // clear() deletes the entries, so the playing one has to be released first.
    stop();
    m_listWidget->clear();
}

void Widget_Menu_OpenVideo::openSound()
{
    if (!m_fileHandle)
        return;
    // The distributor switches every other player's sound off unless several may sound at once.
    DevMsgDistributor *distributor = DevMsgDistributor::instance();
    // The distributor addresses the player by the handle's filePlay value. Without a distributor
    // the adapter is called directly, and no other player is told.
    if (distributor)
        distributor->openChannelSound(m_fileHandle, m_fileHandle->filePlay, 1);
    else
        QZKAdapterOpenSound(m_fileHandle, m_playInstance, 1, 0);
    m_soundOn = true;
    button(QStringLiteral("soundBtn"))->setIcon(skinIcon(QStringLiteral("playback-sound_on")));
    // Only now, so that this player's own request does not switch it off again.
    if (distributor)
        connect(distributor, &DevMsgDistributor::closeSoundRequest, this, &Widget_Menu_OpenVideo::closeSound,
                Qt::UniqueConnection);
}

void Widget_Menu_OpenVideo::closeSound()
{
    if (!m_fileHandle)
        return;
    // Also runs when the distributor asks for silence. m_soundWanted is left alone here, so a
    // player silenced by another one, or by stop(), opens its next file with sound if the user had
    // it on.
    button(QStringLiteral("soundBtn"))->setIcon(skinIcon(QStringLiteral("playback-sound_off")));
    QZKAdapterCloseSound(m_fileHandle, m_playInstance, 1, 0);
    m_soundOn = false;
    if (DevMsgDistributor *distributor = DevMsgDistributor::instance())
        disconnect(distributor, &DevMsgDistributor::closeSoundRequest, this, &Widget_Menu_OpenVideo::closeSound);
}

void Widget_Menu_OpenVideo::sound()
{
    if (!m_fileHandle)
        return;
    // Copied first, since the calls below change m_soundOn. Only this click handler records the
    // user's wish for the files that follow.
    const bool wasOn = m_soundOn;
    m_soundWanted = !wasOn;
    if (wasOn)
        closeSound();
    else
        openSound();
}

void Widget_Menu_OpenVideo::capture()
{
    if (!m_fileHandle)
        return;
    // The name is derived from the recording's path. Its length is measured in UTF-8 bytes, not
    // characters: 100 Chinese characters take 300 bytes and are refused.
    const QString target = FileSearch::makeCaptureNameFromVideo(m_currentPath);
    CaptureRequest request;
    // The record carries at most 259 bytes of path; a longer one would name another file.
    if (target.isEmpty() || target.toUtf8().size() >= int(sizeof request.path)) {
        notice(uiText(kTextCaptureFailed));
        return;
    }
    FileSearch::copyToBuffer(request.path, target, int(sizeof request.path));
    if (QZKAdapterCapture(m_fileHandle, &request, kCaptureKindLocalPlayer, m_fileHandle->filePlay) == 0)
        fileNotice(target);
    else
        notice(uiText(kTextCaptureFailed));
}

void Widget_Menu_OpenVideo::leaveZoom()
{
    // Resets this widget's side of the zoom only. zoom() has already told the adapter to show the
    // whole picture, and that must come first while the file is open.
    m_surface->unsetCursor();
    m_zoomMode = false;
    m_dragging = false;
    m_band = Area();
    // The next zoom starts from the whole picture again.
    m_zoomArea = Area();
    m_surface->setBand(0, 0, -1, -1);
}

void Widget_Menu_OpenVideo::zoom()
{
    if (!m_fileHandle)
        return;
    // The button is a switch: a second click sends a default area with a size of 0 x 0 and leaves
    // zoom mode.
    if (m_zoomMode) {
        const Area whole;
        QZKAdapterAdjustViewArea(m_fileHandle, m_playInstance, &whole, 0, 0);
        leaveZoom();
        return;
    }
    // The hot spot is the icon's centre, so a 32 x 32 icon points at (16, 16). If the icon cannot
    // be loaded the usual cursor stays, and zooming works all the same.
    QPixmap cursor(Model_ServiceLocator::iconPath(QStringLiteral("playback-zoomout")));
    if (!cursor.isNull())
        m_surface->setCursor(QCursor(cursor, cursor.width() / 2, cursor.height() / 2));
    m_zoomMode = true;
}

bool Widget_Menu_OpenVideo::eventFilter(QObject *watched, QEvent *event)
{
    // Mouse events matter only in zoom mode. The filter returns false in every case, so the
    // surface still gets each event itself.
    if (watched != m_surface || !m_zoomMode)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const QPoint p = static_cast<QMouseEvent *>(event)->position().toPoint();
        m_dragging = true;
        m_pressPoint = m_currentPoint = p;
        m_moved = false;
        break;
    }
    case QEvent::MouseMove: {
        if (!m_dragging)
            break;
        m_moved = true;
        const QPoint p = static_cast<QMouseEvent *>(event)->position().toPoint();
        // One axis beyond the threshold is enough to draw the band. Smaller moves set m_moved but
        // leave the band as it was. The corners run from press to current point, so a drag to the
        // upper left gives a left larger than right.
        if (qAbs(p.x() - m_pressPoint.x()) > kDragThreshold || qAbs(p.y() - m_pressPoint.y()) > kDragThreshold) {
            m_currentPoint = p;
            m_band = {m_pressPoint.x(), m_pressPoint.y(), m_currentPoint.x(), m_currentPoint.y()};
            m_surface->setBand(m_band.left, m_band.top, m_band.right, m_band.bottom);
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        bool whole = false;
        // The previous area goes in with the new band, so a second drag zooms further into the
        // part already shown. The band is in surface pixels, hence the width and height.
        m_zoomArea = composeZoom(m_zoomArea, m_band, m_moved, m_surface->width(), m_surface->height(), &whole);
        if (whole || !m_zoomArea.isValid())
            QZKAdapterAdjustViewArea(m_fileHandle, m_playInstance, &m_zoomArea, 0, 0);
        else
            QZKAdapterAdjustViewArea(m_fileHandle, m_playInstance, &m_zoomArea, m_surface->width(), m_surface->height());
        // Only the drag is reset; m_zoomArea stays as the starting point of the next one.
        m_dragging = false;
        m_band = Area();
        m_surface->setBand(0, 0, -1, -1);
        break;
    }
    default:
        break;
    }
    return false;
}

void Widget_Menu_OpenVideo::customEvent(QEvent *event)
{
    // Converted to int because the ZKEvent values are no enumerators of QEvent::Type.
    switch (int(event->type())) {
    case ZKEvent::Frame: {
        auto *frame = static_cast<QRGBImageEvent *>(event);
        // Frames without the capture flag are for the screen. One that was still queued when
        // stop() ran finds no handle and is dropped, so it cannot appear on the unbound surface.
        if (!(frame->flags() & kCaptureFlag)) {
            if (m_fileHandle)
                m_surface->showPicture(frame->image());
            return;
        }
        const QString target = FileSearch::makeCaptureNameFromVideo(m_currentPath);
        if (target.isEmpty())
            return;
        // The format is fixed to PNG whatever the suffix of the name. PNG loses nothing, so 100
        // means light compression and a larger file, not better quality.
        if (QPixmap::fromImage(frame->image()).save(target, "PNG", 100))
            fileNotice(target);
        else
            notice(uiText(kTextCaptureFailed));
        return;
    }
    case ZKEvent::PlayMessage:
        // Other message codes are ignored here.
        if (static_cast<QConnectEvent *>(event)->code() == kPlayEnded)
            stop();
        return;
    case ZKEvent::DrawRect:
        m_surface->update();
        return;
    default:
        Widget_DialogBase::customEvent(event);
    }
}

void Widget_Menu_OpenVideo::addNewFile()
{
    if (addFolder().isEmpty()) {
        if (const AppConfig *config = AppConfig::instance())
            addFolder() = config->videoPath.value();
    }
    auto *files = new QFileDialog;
    // The dialog is embedded in a Dialog_Base and given an item delegate, and both need Qt's own
    // widget dialog rather than the system's.
    files->setOption(QFileDialog::DontUseNativeDialog, true);
    files->setFileMode(QFileDialog::ExistingFile);
    QString filter;
    for (const QString &suffix : FileSearch::videoSuffixes())
        filter += QStringLiteral("*.") + suffix + QLatin1Char(' ');
    files->setNameFilter(filter);
    files->setDirectory(addFolder());
    files->setItemDelegate(new ZkItemDelegate(files));
    auto *frame = new Dialog_Base(files, uiText(kTextOpenTitle), nullptr, true);
    const int result = frame->exec();
    // Copied out before the frame goes; the file dialog is not touched after that.
    const QStringList selected = files->selectedFiles();
    delete frame;
    if (result != QDialog::Accepted || selected.isEmpty())
        return;
    openFile(selected.first(), 0);
    // Remembered even if openFile refused the file, so the next dialog opens in the same folder. A
    // cancelled dialog leaves the folder unchanged.
    addFolder() = QFileInfo(selected.first()).absolutePath();
}
