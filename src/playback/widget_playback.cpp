/*
 * Runs the playback page: a channel tree, a calendar and filters on the left, up to sixteen video
 * cells and a shared time line on the right. A search sends queries through the device adapter,
 * and the answers come back as events that handleResult() turns into time-line records or calendar
 * marks. m_nSearchWnd names the row that incoming records belong to, so it has to be set before a
 * day query goes out. m_pCurVideo, shared with the cells by address, is the current cell that
 * layouts, tree and time line follow.
 */
#include "widget_playback.h"
#include "playbackhelpers.h"

#include "playbackpageframe.h"
#include "recordsegment.h"
#include "widget_playback_timectrl.h"
#include "widget_playback_video.h"
#include "widget_playback_videos.h"

#include "common/appconfig.h"
#include "common/appidentity.h"
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "db/zkcuruserright.h"
#include "db/zkgroupchannel.h"
#include "db/zkgroupdevice.h"
#include "db/zkgroupsmodel.h"
#include "db/zkrightactions.h"
#include "device/sdk/qzkadapter.h"
#include "device/sdk/zkevents.h"
#include "device/session/zkdevice.h"
#include "liveview/liveforcedpassword.h"
#include "liveview/livesupport.h"
#include "widgets/widget_searchbox.h"
#include "widgets/zkcalendar.h"
#include "widgets/zkcombobox.h"
#include "widgets/zkitemdelegate.h"
#include "widgets/zktreeview.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstring>

namespace {

constexpr int kTimeLineHeight = 130;
constexpr int kControlBarHeight = 60;
constexpr int kLeftPanelWidth = 205;
constexpr int kTreeIcon = 25;
constexpr int kPointerMs = 1000;

// Edition flags.
constexpr int kFlagSixteenCells = 13;
constexpr int kFlagFileTypesExtra = 14;
constexpr int kFlagFamilyA = 11;
constexpr int kFlagFamilyB = 15;
constexpr int kFlagSensorTypes = 17;
constexpr int kFlagPartner = 18;
constexpr int kFlagSkyA = 20;
constexpr int kFlagSkyB = 24;
constexpr int kFlagAllTypesFirst = 39;
constexpr int kFlagTeal = 48;
constexpr int kFlagStreamChoice = 68;

// Writes the eight-byte time record of the queries: little-endian year, then month, day, hour,
// minute, second and a zero byte. The caller provides the eight bytes of room.
void putTime(uint8_t *p, const QDate &day, int hour, int minute, int second)
{
    const int year = day.year();
    p[0] = uint8_t(year & 0xFF);
    p[1] = uint8_t((year >> 8) & 0xFF);
    p[2] = uint8_t(day.month());
    p[3] = uint8_t(day.day());
    p[4] = uint8_t(hour);
    p[5] = uint8_t(minute);
    p[6] = uint8_t(second);
    p[7] = 0;
}

// Stores the value low byte first by shifting, so the result does not depend on the byte order of
// the machine.
void putWord(uint8_t *p, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(value >> (8 * i));
}

uint32_t getWord(const uint8_t *p)
{
    // Each byte is widened to unsigned before the shift; a plain int would overflow when the top
    // byte is 0x80 or more.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A search result that arrived on another thread, carried to the page's own thread with the
// row it was meant for.
class DeferredResultEvent : public QEvent
{
public:
    static QEvent::Type eventType()
    {
        // Registered once, on first use, and then kept, so the sending and the receiving side
        // compare against the same number. Initialising a local static is thread-safe, which
        // matters because event() can get here from another thread.
        static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
        return type;
    }
    // Holds the payload by value, as the original event may be gone by the time this one is
    // delivered.
    DeferredResultEvent(int resultType, QByteArray payload, int row)
        : QEvent(eventType()), resultType(resultType), payload(std::move(payload)), row(row)
    {
    }
    int resultType;
    QByteArray payload;
    int row;
};

constexpr int kQueryOffset = 4; // the 64-byte query starts at byte 4 of the record

QList<Widget_Playback *> &pageList()
{
    // Created on first use, so it does not depend on the initialisation order of other globals.
    // The constructor and destructor of the page keep it up to date; the list does not own the
    // pages.
    static QList<Widget_Playback *> list;
    return list;
}

} // namespace

// --- pure rules ------------------------------------------------------------------------------

QRgb Widget_Playback::segmentColour(int recordType)
{
    // Colours for the time line by record type. A type without an entry gets the same green as
    // type 1, so an unknown record is still drawn.
    switch (recordType) {
    case -1: return 0xff10aa10;
    case 1: return 0xff00ff00;
    case 2: return 0xffff0000;
    case 4: return 0xffffff00;
    case 8: return 0xff0081c7;
    case 256: return 0xffb10000;
    case 16:
    case 32:
    case 64:
    case 29296: return 0xff0066b2;
    default: return 0xff00ff00;
    }
}

// A month query names its channel as a bit in a mask, unlike the day query, which carries the
// plain channel number. On a refused argument the function returns false before touching the
// caller's query.
bool Widget_Playback::buildMonthQuery(int channelNo, const QDate &month, QObject *page, RecordQueryRequest *query)
{
    if (!query || channelNo < 0 || channelNo >= kMonthQueryChannels || !month.isValid())
        return false;
    *query = RecordQueryRequest{};
    query->word0 = kQueryMonth;
    uint8_t *q = query->query;
    if (channelNo < 32) {
        putWord(q, 1u << channelNo);
    } else {
        // Channels from 32 up use further mask words that start 24 bytes into the query, behind
        // the type mask. Channel 70 gives word 70 / 32 - 1 = 1, thus offset 28, and bit 70 % 32 =
        // 6.
        uint8_t *word = q + (28 - kQueryOffset) + 4 * (channelNo / 32 - 1);
        putWord(word, getWord(word) | (1u << (channelNo % 32)));
    }
    const QDate first(month.year(), month.month(), 1);
    putTime(q + 4, first, 0, 0, 0);
    // daysInMonth() supplies the last day, so February 2024 ends on the 29th at 23:59:59.
    putTime(q + 12, QDate(month.year(), month.month(), first.daysInMonth()), 23, 59, 59);
    // All bits set, so the month query does not filter by record type.
    putWord(q + 20, uint32_t(-1));
    query->userValue = reinterpret_cast<qintptr>(page);
    query->receiver = page;
    query->flag = 0;
    return true;
}

// Covers one day from 00:00:00 to 23:59:59. Neither channel nor day is checked here, so the caller
// has to pass valid ones; searchDayRecords() tests the day before calling.
void Widget_Playback::buildDayQuery(int channelNo, const QDate &day, int recordTypeMask, int streamType, QObject *page,
                                    RecordQueryRequest *query)
{
    if (!query)
        return;
    *query = RecordQueryRequest{};
    query->word0 = kQueryDay;
    uint8_t *q = query->query;
    putWord(q, uint32_t(channelNo));
    putTime(q + 4, day, 0, 0, 0);
    putTime(q + 12, day, 23, 59, 59);
    putWord(q + 20, uint32_t(recordTypeMask));
    query->userValue = reinterpret_cast<qintptr>(page);
    query->receiver = page;
    // The stream type is cut to one byte; the combo index passed by searchDayRecords() fits
    // easily.
    query->flag = uint8_t(streamType);
}

// Gives the mode one step faster. Modes 4 to 7 are the slow speeds 1/2 to 1/16 and 16 to 20 are x
// 2 to x 32, as speedText() shows. From 1/8 (6) the step leads to 1/4 (5), while 1/2 (4) jumps
// straight to x 2 (16). Modes 19 and 20 stay as they are. raise is true only for a step that
// starts at 16, 17 or 18, and may be null.
int Widget_Playback::syncFastMode(int mode, bool *raise)
{
    bool up = false;
    int next = mode;
    switch (mode) {
    case 1: case 3: case 4: case 48: next = 16; break;
    case 5: case 6: case 7: next = mode - 1; break;
    case 16: case 17: case 18: next = mode + 1; up = true; break;
    default: break;
    }
    if (raise)
        *raise = up;
    return next;
}

// The counterpart of syncFastMode(): x 2 (16) drops straight to 1/2 (4), and 1/16 (7) is the
// slowest and stays. Here raise is set for the steps down from 17, 18 and 19, so it marks a move
// between two fast modes rather than a direction.
int Widget_Playback::syncSlowMode(int mode, bool *raise)
{
    bool up = false;
    int next = mode;
    switch (mode) {
    case 1: case 3: case 16: case 48: next = 4; break;
    case 4: case 5: case 6: next = mode + 1; break;
    case 17: case 18: case 19: next = mode - 1; up = true; break;
    default: break;
    }
    if (raise)
        *raise = up;
    return next;
}

// Gives a non-zero value only for modes 16 to 18. Kind 1 also needs raise and yields 1000; kind 2
// yields 2000 whether or not raise is set.
int Widget_Playback::syncSpeedValue(int mode, bool raise, int speedCtrlKind)
{
    if (mode < 16 || mode > 18)
        return 0;
    if (speedCtrlKind == 1 && raise)
        return 1000;
    if (speedCtrlKind == 2)
        return 2000;
    return 0;
}

QString Widget_Playback::speedText(int mode)
{
    switch (mode) {
    case 4: return QStringLiteral("1/2");
    case 5: return QStringLiteral("1/4");
    case 6: return QStringLiteral("1/8");
    case 7: return QStringLiteral("1/16");
    case 16: return QStringLiteral("x 2");
    case 17: return QStringLiteral("x 4");
    case 18: return QStringLiteral("x 8");
    case 19: return QStringLiteral("x 16");
    case 20: return QStringLiteral("x 32");
    default: return QString();
    }
}

// Looks up the grid of a layout code; the code is not a cell count. Output pointers may be null,
// and an unknown code returns false and leaves them untouched. A big value of 0 means an even
// grid. Otherwise big cells fill the upper left, with small ones down the right column and along
// the bottom row: code 7 has 4 big, 4 right and 5 bottom cells, 13 in all.
bool Widget_Playback::layoutOf(int code, int *rows, int *columns, int *bigCell, int *cells)
{
    struct Layout { int code, rows, columns, big, cells; };
    static constexpr Layout kLayouts[] = {
        {0, 1, 1, 0, 1}, {1, 2, 2, 0, 4}, {2, 3, 3, 2, 6}, {3, 4, 4, 3, 8},
        {4, 3, 3, 0, 9}, {5, 5, 5, 4, 10}, {7, 5, 5, 2, 13}, {10, 4, 4, 0, 16},
    };
    for (const Layout &l : kLayouts) {
        if (l.code != code)
            continue;
        if (rows) *rows = l.rows;
        if (columns) *columns = l.columns;
        if (bigCell) *bigCell = l.big;
        if (cells) *cells = l.cells;
        return true;
    }
    return false;
}

// --- construction ----------------------------------------------------------------------------

Widget_Playback::Widget_Playback(QWidget *parent) : QFrame(parent), m_pOwnerWindow(parent)
{
    setObjectName(QStringLiteral("playback"));
    pageList().append(this);
    // Fixed for the life of the page at 16 or 4. The number of cells, the time line and the check
    // in setVideoLayout() build on it, so it is settled before any of them.
    m_nWndCount = maxPlaybackChannels() >= 16 ? 16 : 4;
    // The form comes first because fillCombos() adds items to combo boxes that buildForm()
    // creates.
    buildForm();
    fillCombos();

    m_pSearchBox = new Widget_SearchBox(m_pLayoutLeft);
    m_pTreeView = new ZkTreeView(m_pLayoutLeft);
    m_pTreeView->setFocusPolicy(Qt::NoFocus);
    m_pTreeView->setItemDelegate(new ZKGroupsModelDelege(m_pTreeView));
    if (ZKGroupsModel *model = groupsModel())
        m_pTreeView->setModel(model);
    m_pTreeView->setIconSize(QSize(kTreeIcon, kTreeIcon));
    m_pTreeView->setChannelDragEnabled(true);
    m_pTreeView->setChannelDragCheck([](const QModelIndex &index) {
        ZKGroupsModel *model = groupsModel();
        // Items that are not channels pass without a rights check. The cast below depends on this
        // test, since internalPointer() is a channel only for a ChannelItem.
        if (!model || model->itemType(index) != ZKGroupsModel::ChannelItem)
            return true;
        return ZKRights::check(ZKRights::PlaybackDrag, static_cast<ZKGroupChannel *>(index.internalPointer())->ID);
    });
    auto *treeBox = new QVBoxLayout;
    treeBox->setContentsMargins(0, 0, 0, 0);
    treeBox->setSpacing(3);
    treeBox->addWidget(m_pSearchBox);
    treeBox->addWidget(m_pTreeView, 1);
    // Placed at the top with stretch 1, so the tree takes the spare height of the left panel.
    static_cast<QVBoxLayout *>(m_pLayoutLeft->layout())->insertLayout(0, treeBox, 1);

    m_pCalendar = new ZkCalendar(QDate::currentDate(), m_pLayoutLeft);
    m_pLeftBox->insertWidget(m_pLeftBox->indexOf(m_pBtnSearch), m_pCalendar);

    m_pVideos = new Widget_Playback_Videos(m_pVideosStackedWidget);
    m_pVideosStackedWidget->addWidget(m_pVideos);
    m_pTimeCtrl = new Widget_Playback_TimeCtrl(this, m_nWndCount);
    m_pTimeCtrl->setFixedHeight(kTimeLineHeight);
    m_pLayoutRight->addWidget(m_pTimeCtrl);

    for (int i = 0; i < m_nWndCount; ++i) {
        // Each cell gets the address of m_pCurVideo, not its value, so page and cells share one
        // notion of the current cell.
        auto *cell = new Widget_Playback_Video(this, &m_pCurVideo, m_pTimeCtrl);
        cell->setCellIndex(i);
        // Numbers below ten are padded, giving 01 to 09 and then 10.
        cell->setTitleText(uiText(kTextWindow) + QLatin1Char(' ') + QString::asprintf(i + 1 <= 9 ? "0%d" : "%d", i + 1));
        cell->hide();
        m_vecVideos.append(cell);
        connect(cell, &Widget_Playback_Video::playStatusChanged, this, &Widget_Playback::playStatusChangeRes);
        connect(cell, &Widget_Playback_Video::mouseDoubleClickSignal, this, &Widget_Playback::mouseDoubleRes);
        connect(cell, &Widget_Playback_Video::curIndexChanged, this, &Widget_Playback::curIndexChangedRes);
        connect(cell, &Widget_Playback_Video::filePlayEnd, this, &Widget_Playback::filePlayEndRes);
        connect(cell, &Widget_Playback_Video::deviceAway, this, &Widget_Playback::stop);
        connect(cell, &Widget_Playback_Video::soundStateChanged, this, &Widget_Playback::soundStateChangedRes);
        connect(cell, &Widget_Playback_Video::speedStatusChanged, this, &Widget_Playback::updateSpeedStatus);
    }

    // With no current cell, setVideoLayout() selects the first one. The call has to wait until the
    // cells and the time line exist, as it uses both.
    m_pCurVideo = nullptr;
    setVideoLayout(1);

    connect(m_pBtnPlay, &QToolButton::clicked, this, &Widget_Playback::play);
    connect(m_pBtnPause, &QToolButton::clicked, this, &Widget_Playback::pause);
    connect(m_pBtnStop, &QToolButton::clicked, this, &Widget_Playback::stop);
    connect(m_pBtnForward, &QToolButton::clicked, this, &Widget_Playback::fast);
    connect(m_pBtnBack, &QToolButton::clicked, this, &Widget_Playback::slow);
    connect(m_pBtnSound, &QToolButton::clicked, this, &Widget_Playback::sound);
    connect(m_pTimeCtrl, &Widget_Playback_TimeCtrl::SendChangePos, this, &Widget_Playback::changePlayPos);
    connect(m_CkbSynchronous, &QCheckBox::stateChanged, this, &Widget_Playback::sysCheckChanged);
    connect(m_pBtnLayoutOne, &QToolButton::clicked, this, &Widget_Playback::layout1Response);
    connect(m_pBtnLayoutTwo, &QToolButton::clicked, this, &Widget_Playback::layout4Response);
    connect(m_pBtnLayout9, &QToolButton::clicked, this, &Widget_Playback::layout9Response);
    connect(m_pBtnLayout16, &QToolButton::clicked, this, &Widget_Playback::layout16Response);
    connect(m_pBtnFullScreen, &QToolButton::clicked, this, &Widget_Playback::FullScreen);
    updatePlayButtons(2, false);
    m_pPointerTimer = new QTimer(this);
    m_pPointerTimer->setInterval(kPointerMs);
    connect(m_pPointerTimer, &QTimer::timeout, this, &Widget_Playback::changeSysPointerTimer);

    // Slots run in the order they were connected: the cells let go of their channels first, then
    // the new month is queried.
    connect(m_pCalendar, &ZkCalendar::dateChanged, this, &Widget_Playback::clearAllRecfiles);
    connect(m_pCalendar, &ZkCalendar::dateChanged, this, &Widget_Playback::searchRecFilesByMonth);
    if (ZKGroupsModel *model = groupsModel())
        connect(model, &ZKGroupsModel::modelCheckBoxChange, this, &Widget_Playback::searchRecFilesByMonth);
    connect(m_pSearchBox, &Widget_SearchBox::searchRequest, this, qOverload<QString>(&Widget_Playback::searchResponse));
    connect(m_pVideos, &Widget_Playback_Videos::searhRequest, this,
            qOverload<ZKGroupChannel *, QWidget *>(&Widget_Playback::searchResponse));
    connect(m_pBtnSearch, &QPushButton::clicked, this, &Widget_Playback::searchRecFilesByDay);
    connect(m_pTreeView, &QTreeView::clicked, this, &Widget_Playback::syncCurrentPlaybackVideo);

    applyIconsAndTexts();
    // Ticked after the connection above, so the change also reaches sysCheckChanged().
    if (editionFlag(kFlagTeal))
        m_CkbSynchronous->setChecked(true);
}

Widget_Playback::~Widget_Playback()
{
    // Taken off the list first, so allPages() no longer hands out a page that is being torn down.
    // stop() follows while the cells still exist.
    pageList().removeAll(this);
    stop();
    // The cells go with the widget base, after this page's own part: they must not report back.
    for (Widget_Playback_Video *cell : std::as_const(m_vecVideos))
        cell->disconnect(this);
    m_pCurVideo = nullptr;
}

QList<Widget_Playback *> Widget_Playback::allPages()
{
    // Returns a copy, so a loop over it survives pages being created or destroyed meanwhile. The
    // pointers themselves are not kept alive by it.
    return pageList();
}

void Widget_Playback::buildForm()
{
    // The frame object is local and only builds the widgets; the page keeps plain pointers to
    // them. The callback supplies the two stream-type widgets, which other users of the frame need
    // not have.
    PlaybackPageFrame frame(this, kLeftPanelWidth, kControlBarHeight, QSize(24, 24), [this](QWidget *left) {
        m_pLbStreamType = new QLabel(QStringLiteral("Stream Type"), left);
        m_pLbStreamType->setObjectName(QStringLiteral("m_pLbStreamType"));
        m_pCbStreamType = new QComboBox(left);
        m_pCbStreamType->setObjectName(QStringLiteral("m_pCbStreamType"));
        return QList<QWidget *>{m_pLbStreamType, m_pCbStreamType};
    });
    m_pLayoutLeft = frame.left;
    m_pLeftBox = frame.leftBox;
    m_pLbFileType = frame.fileTypeLabel;
    m_pCbFileType = frame.fileTypeCombo;
    m_CkbSynchronous = frame.synchronousBox;
    m_pBtnSearch = frame.searchButton;
    m_pLayoutRight = frame.right;
    m_pVideosStackedWidget = frame.stack;
    m_pControlBar = frame.controlBar;
    m_pBtnPlay = frame.addButton("m_pBtnPlay");
    m_pBtnPause = frame.addButton("m_pBtnPause");
    m_pBtnStop = frame.addButton("m_pBtnStop");
    m_pBtnBack = frame.addButton("m_pBtnBack");
    m_pBtnForward = frame.addButton("m_pBtnForward");
    m_pBtnFullScreen = frame.addButton("m_pBtnFullScreen");
    m_pBtnLayoutOne = frame.addButton("m_pBtnLayoutOne");
    m_pBtnLayoutTwo = frame.addButton("m_pBtnLayoutTwo");
    m_pBtnLayout9 = frame.addButton("m_pBtnLayout9");
    m_pBtnLayout16 = frame.addButton("m_pBtnLayout16");
    m_pBtnSound = frame.addButton("m_pBtnSound");
    m_pLbSpeed = frame.addSpeedLabel();
}

void Widget_Playback::fillCombos()
{
    m_pCbStreamType->addItem(uiText(605));
    m_pCbStreamType->addItem(uiText(606));
    // The index itself is what searchDayRecords() sends as the stream type, so the order of these
    // two items matters.
    m_pCbStreamType->setCurrentIndex(editionFlag(kFlagPartner) ? 0 : 1);
    updateStreamTypeVisible();

    // fixed, when given, is shown in place of the numbered text. The mask is stored as the item's
    // data and is read back by searchDayRecords(); -1 has all bits set.
    struct Item { int text; const char *fixed; int mask; };
    QList<Item> items;
    if (editionFlag(kFlagPartner))
        items = {{0, "Normal", 1}, {1087, nullptr, 2}, {1098, nullptr, 4}, {0, "IO", 8}, {1085, nullptr, -1}};
    else if (editionFlag(kFlagFamilyA) || editionFlag(kFlagFamilyB))
        items = {{1086, nullptr, 1}, {1097, nullptr, 8}, {1098, nullptr, 4}, {1087, nullptr, 2}, {1085, nullptr, -1}};
    else if (editionFlag(kFlagSensorTypes))
        items = {{1085, nullptr, -1}, {1086, nullptr, 1}, {1087, nullptr, 2}, {1098, nullptr, 4}, {0, "Sensor", 256}};
    else
        items = {{1086, nullptr, 1}, {1087, nullptr, 2}, {1085, nullptr, -1}};
    if (editionFlag(kFlagFileTypesExtra))
        items += {{1088, nullptr, 16}, {1089, nullptr, 32}, {1090, nullptr, 64}, {1091, nullptr, 29296}};
    for (const Item &item : items)
        m_pCbFileType->addItem(item.fixed ? QString::fromLatin1(item.fixed) : uiText(item.text), item.mask);
    const bool fifth = editionFlag(kFlagPartner) || editionFlag(kFlagTeal) || editionFlag(kFlagAllTypesFirst);
    // Index 4 is the entry with mask -1 in the partner and family lists. The plain list has just
    // three entries, so without the extra types the count test falls back to the first.
    m_pCbFileType->setCurrentIndex(fifth && m_pCbFileType->count() > 4 ? 4 : 0);
}

void Widget_Playback::setButtonIcon(QToolButton *button, const QString &icon)
{
    button->setIcon(QIcon(Model_ServiceLocator::iconPath(icon)));
}

void Widget_Playback::applyIconsAndTexts()
{
    const bool sky = editionFlag(kFlagSkyA) || editionFlag(kFlagSkyB);
    struct Button { QToolButton *button; QString icon; int tip; };
    const Button buttons[] = {
        {m_pBtnPlay, QStringLiteral("mainview-play"), 1099},
        {m_pBtnPause, QStringLiteral("playback-stop"), 1100},
        {m_pBtnStop, QStringLiteral("mainview-stop"), 1101},
        {m_pBtnForward, QStringLiteral("playback-forward"), 1102},
        {m_pBtnBack, sky ? QStringLiteral("playback-back_sky") : QStringLiteral("playback-back"), 1103},
        {m_pBtnFullScreen, QStringLiteral("mainview-fullscreen"), 1104},
        {m_pBtnLayoutOne, QStringLiteral("playback-layout1"), 1105},
        {m_pBtnLayoutTwo, QStringLiteral("playback-layout4"), 1106},
        {m_pBtnLayout9, QStringLiteral("mainview-layout9"), 1606},
        {m_pBtnLayout16, QStringLiteral("mainview-layout16"), 1610},
        {m_pBtnSound, QStringLiteral("playback-sound_off"), 1107},
    };
    // The partner edition gets the icons but no tool tips.
    const bool tips = !editionFlag(kFlagPartner);
    for (const Button &b : buttons) {
        setButtonIcon(b.button, b.icon);
        if (tips)
            b.button->setToolTip(uiText(b.tip));
    }
    // The 9 and 16 cell buttons are hidden on a four-cell page, where setVideoLayout() would
    // refuse both layouts.
    m_pBtnLayout9->setVisible(m_nWndCount == 16);
    m_pBtnLayout16->setVisible(m_nWndCount == 16);
    m_pBtnSound->setEnabled(false);
    if (editionFlag(kFlagTeal))
        m_pLbSpeed->setStyleSheet(QStringLiteral("color:rgb(1,193,172)"));

    m_pLbStreamType->setText(uiText(kTextStreamType));
    m_pLbFileType->setText(uiText(kTextFileType));
    m_CkbSynchronous->setText(uiText(kTextSynchronous));
    m_pBtnSearch->setText(uiText(kTextSearch));
    m_pBtnSearch->setObjectName(QStringLiteral("pushbutton"));
    m_pBtnSearch->setIcon(QIcon(Model_ServiceLocator::iconPath(QStringLiteral("serch"))));
}

QToolButton *Widget_Playback::button(const QString &objectName) const
{
    // Returns null when the control bar has no tool button of that name.
    return m_pControlBar->findChild<QToolButton *>(objectName);
}

void Widget_Playback::updateStreamTypeVisible()
{
    // Hiding the combo box does not reset it: a search still sends its current index, as chosen in
    // fillCombos().
    const bool visible = editionFlag(kFlagSixteenCells) || editionFlag(kFlagStreamChoice);
    m_pLbStreamType->setVisible(visible);
    m_pCbStreamType->setVisible(visible);
}

void Widget_Playback::setOwnerWindow(QWidget *window)
{
    m_pOwnerWindow = window;
}

// --- search ----------------------------------------------------------------------------------

bool Widget_Playback::deviceGate(ZKDevice *device) const
{
    // A device that reports status per channel passes even when it is not Online as a whole.
    if (!device)
        return false;
    return device->status() == ZKDevice::Online || device->hasPerChannelStatus();
}

// True means a password change was due and the dialog has been run, whatever its outcome. Callers
// give up their action then, so the operator has to start it again.
bool Widget_Playback::interceptPasswordChange(ZKDevice *device)
{
    if (!deviceMustChangePassword(device))
        return false;
    runForcedPasswordChange(device, kTextPasswordTitle, kTextPasswordChanged, kTextPasswordNotChanged);
    return true;
}

bool Widget_Playback::playbackAllowed(ZKGroupChannel *channel) const
{
    if (!channel)
        return false;
    // The operator's own right first: a search must not even reveal recordings of a channel the
    // operator may not play back.
    const ZKCurUserRight *right = Model_ServiceLocator::curUserRight();
    // Missing rights count as a refusal. The device's own right is asked afterwards, and a channel
    // without a group device has none to ask.
    if (!right || !right->canPlayback(channel))
        return false;
    ZKGroupDevice *groupDevice = channel->groupDevice();
    return !groupDevice || groupDevice->deviceAllows(ZKGroupDevice::PlaybackRight, channel);
}

QDate Widget_Playback::selectedDay() const
{
    // An empty selection gives an invalid date, which callers have to test before searching.
    const QList<QDate> days = m_pCalendar->selectedDates();
    return days.isEmpty() ? QDate() : days.first();
}

void Widget_Playback::searchRecFilesByMonth()
{
    // Old marks go before any early return, so days of a previous month or selection do not
    // linger. New ones appear as summary events arrive and handleResult() marks each day.
    m_pCalendar->clearMarks();
    ZKGroupsModel *model = groupsModel();
    if (!model)
        return;
    const QList<ZKGroupChannel *> channels = model->checkedChannels();
    // More ticked channels than cells means no month query at all, the same limit the day search
    // applies.
    if (channels.isEmpty() || channels.size() > m_nWndCount)
        return;
    const QDate month = m_pCalendar->date();
    for (ZKGroupChannel *channel : channels) {
        ZKDevice *device = channel->device();
        if (!device || !deviceGate(device))
            break;
        if (interceptPasswordChange(device))
            return;
        if (!playbackAllowed(channel))
            continue;
        RecordQueryRequest query;
        // A channel number beyond what the query can name is left out, never written past it.
        if (!buildMonthQuery(channel->NO, month, this, &query))
            continue;
        QZKAdapterQueryRecordEx(device->session(), &query, 0);
    }
}

bool Widget_Playback::anyCellPlays() const
{
    for (const Widget_Playback_Video *cell : m_vecVideos)
        if (cell->playRecord())
            return true;
    return false;
}

// Assigns the ticked channels to cells from the first one on and queries a day for each. The
// search button is disabled meanwhile, so each way out has to enable it again.
void Widget_Playback::searchRecFilesByDay()
{
    m_pBtnSearch->setEnabled(false);
    ZKGroupsModel *model = groupsModel();
    // Cells that play keep their channels; the operator's ticks stay for a search after the stop.
    if (anyCellPlays() || m_pSysPlayRecord) {
        LiveNotice::text(uiText(kTextStopBeforeSearch));
        m_pBtnSearch->setEnabled(true);
        return;
    }
    // Collects the ticked channels and clears the ticks in one call, which is why the check for
    // running playback has to come before it.
    const QList<ZKGroupChannel *> channels = model ? model->clearCheckedChannels() : QList<ZKGroupChannel *>();
    if (channels.isEmpty() || channels.size() > m_nWndCount) {
        LiveNotice::text(uiText(kTextChannelCount));
        m_pBtnSearch->setEnabled(true);
        return;
    }
    // All rows are emptied, not just those about to be used, so a smaller search leaves no records
    // from a larger one.
    for (int i = 0; i < m_nWndCount; ++i) {
        m_pTimeCtrl->clearRecords(i);
        m_vecVideos[i]->setHasRecords(false);
    }
    const int n = int(channels.size());
    // Picks the smallest even grid that holds the channels: 3 gives code 1 with 4 cells, 6 gives
    // code 4 with 9, and 12 gives code 10 with 16. The count check above keeps a four-cell page at
    // code 1.
    setVideoLayout(n <= 4 ? 1 : n <= 9 ? 4 : 10);
    const QDate day = selectedDay();
    if (!day.isValid()) {
        m_pBtnSearch->setEnabled(true);
        return;
    }
    // Moves on only when a channel takes a cell, so the cells fill without gaps: if the second of
    // three channels is denied, the third goes into cell 1.
    m_nSearchWnd = 0;
    QString denied;
    int deniedCount = 0;
    for (ZKGroupChannel *channel : channels) {
        if (!channel->groupDevice())
            continue;
        if (!playbackAllowed(channel)) {
            // Channel numbers start at 0 internally and are shown from 1.
            denied += QString::number(channel->NO + 1) + QLatin1Char(',');
            ++deniedCount;
            continue;
        }
        ZKDevice *device = channel->device();
        if (!device)
            continue;
        if (interceptPasswordChange(device)) {
            m_pBtnSearch->setEnabled(true);
            return;
        }
        if (m_nSearchWnd >= m_nWndCount)
            break;
        Widget_Playback_Video *cell = m_vecVideos[m_nSearchWnd];
        cell->setChannel(channel);
        cell->setSearchDate(day);
        searchDayRecords(channel, &day);
        // Counts the entries that have reached this row by the time the query call returns.
        if (m_pTimeCtrl->recordCount(m_nSearchWnd) > 0)
            cell->setHasRecords(true);
        ++m_nSearchWnd;
    }
    m_pBtnSearch->setEnabled(true);
    bool found = false;
    for (int i = 0; i < m_nWndCount && !found; ++i)
        found = m_pTimeCtrl->recordCount(i) > 0;
    if (!denied.isEmpty())
        denied = uiText(kTextNoPlaybackRightList).arg(denied.chopped(1));
    if (found) {
        if (!denied.isEmpty())
            LiveNotice::text(denied);
    } else if (!denied.isEmpty()) {
        QString text = denied;
        // The remark about the other channels is added only if there are others: with 2 of 2
        // denied, the list stands alone.
        if (deniedCount != n)
            text += uiText(kTextOthersNothingFound);
        LiveNotice::text(text);
    } else {
        LiveNotice::text(uiText(kTextNothingFound));
    }
}

// Queries one day for the row in m_nSearchWnd, which the caller has to set first. True says that
// the query was sent, not that anything was found.
bool Widget_Playback::searchDayRecords(ZKGroupChannel *channel, const QDate *day)
{
    if (!channel || !day || !day->isValid() || !channel->device())
        return false;
    ZKDevice *device = channel->device();
    if (!deviceGate(device)) {
        LiveNotice::text(uiText(kTextDeviceOffline));
        return false;
    }
    // A drop that hits no cell sets the row to -1, so the index is checked before it is used.
    if (m_nSearchWnd < 0 || m_nSearchWnd >= m_vecVideos.size())
        return false;
    // Without a selected file type the mask falls back to -1, and a stream combo without a
    // selection counts as 0.
    const int mask = m_pCbFileType->currentData().isValid() ? m_pCbFileType->currentData().toInt() : -1;
    const int stream = m_pCbStreamType->currentIndex() < 0 ? 0 : m_pCbStreamType->currentIndex();
    Widget_Playback_Video *cell = m_vecVideos[m_nSearchWnd];
    // The cell and the time-line row receive the same type mask as the query, so all three agree
    // on what was searched.
    cell->setRecordType(mask);
    cell->setStreamType(stream);
    m_pTimeCtrl->setRectType(m_nSearchWnd, mask);
    RecordQueryRequest query;
    buildDayQuery(channel->NO, *day, mask, stream, this, &query);
    QZKAdapterQueryRecordEx(device->session(), &query, 0);
    return true;
}

int Widget_Playback::cellIndexOf(QWidget *widget) const
{
    // The drop lands on a part of a cell (its surface, title or bar): the cell is an ancestor.
    for (QWidget *w = widget; w && w != m_pVideos; w = w->parentWidget()) {
        for (int i = 0; i < m_vecVideos.size(); ++i)
            if (m_vecVideos[i] == w)
                return i;
    }
    return -1;
}

// Handles a channel dropped on a cell: checks it, empties that cell's row, searches the selected
// day and starts playing if records came in. Other cells keep their channels and records.
void Widget_Playback::searchResponse(ZKGroupChannel *channel, QWidget *widget)
{
    if (!channel)
        return;
    if (m_pSysPlayRecord) {
        LiveNotice::text(uiText(kTextDropDuringSync));
        return;
    }
    // A dropped channel meets the same password gate as a searched one, before anything else.
    if (interceptPasswordChange(channel->device()))
        return;
    if (!playbackAllowed(channel)) {
        LiveNotice::text(uiText(kTextNoPlaybackRight));
        return;
    }
    // From here on, arriving records go to the cell under the drop.
    m_nSearchWnd = cellIndexOf(widget);
    if (m_nSearchWnd < 0)
        return;
    Widget_Playback_Video *cell = m_vecVideos[m_nSearchWnd];
    // Playback stops before the row is cleared, so the cell does not go on playing records that
    // are being removed.
    if (cell->playRecord())
        cell->stop();
    m_pTimeCtrl->clearRecords(m_nSearchWnd);
    cell->setHasRecords(false);
    const QDate day = selectedDay();
    if (!day.isValid())
        return;
    cell->setSearchDate(day);
    cell->setChannel(channel);
    searchDayRecords(channel, &day);
    if (m_pTimeCtrl->recordCount(m_nSearchWnd) > 0) {
        cell->setHasRecords(true);
        // In synchronous mode the page's play() takes over instead of starting this one cell, and
        // the automatic sound setting is not consulted.
        if (m_CkbSynchronous->checkState() == Qt::Checked) {
            play();
        } else {
            cell->play(0);
            const AppConfig *config = AppConfig::instance();
            if (config && config->autoOpenSound.value())
                cell->openSound();
        }
        cell->setSelected(true);
    } else {
        LiveNotice::text(uiText(kTextNothingFound));
    }
}

void Widget_Playback::searchResponse(QString)
{
}

void Widget_Playback::clearAllRecfiles()
{
    // Runs on each date change, since the records bound to the cells belong to the day chosen
    // before.
    for (Widget_Playback_Video *cell : m_vecVideos)
        cell->unbindChannel();
}

bool Widget_Playback::event(QEvent *event)
{
    // The device-access layer may hand a search result over on its own thread: the result then
    // travels to the GUI thread with the row it was meant for, and no widget is touched here.
    const int type = int(event->type());
    if ((type == ZKEvent::RecordEntry || type == ZKEvent::RecordSummary) && QThread::currentThread() != thread()) {
        auto *result = static_cast<QDevDataEvent *>(event);
        // The row is read now, as m_nSearchWnd may have moved on before the posted event is
        // handled. postEvent() takes ownership, so the event has to come from the heap.
        QCoreApplication::postEvent(this, new DeferredResultEvent(type, result->payload(), m_nSearchWnd));
        return true;
    }
    return QFrame::event(event);
}

// Works on the page's own thread, for results received directly and for deferred ones. A record
// that does not parse is dropped without a message.
void Widget_Playback::handleResult(int type, const QByteArray &payload, int row)
{
    if (type == ZKEvent::RecordEntry) {
        RecordFileEntry entry;
        if (!RecordFileEntry::fromBytes(payload, &entry))
            return;
        RecordSegment segment;
        segment.colour = segmentColour(entry.recordType);
        segment.downloadState = 0;
        segment.entry = entry;
        m_pTimeCtrl->addRecord(row, segment);
        return;
    }
    // A day summary: u32 size, u16 year, u8 month, u8 day.
    if (payload.size() < 8)
        return;
    const auto *b = reinterpret_cast<const uint8_t *>(payload.constData());
    // The first four bytes are not used. Bytes 4 to 7 reading E8 07 02 1D give 29 February 2024;
    // an impossible date is ignored.
    const QDate day(b[4] | b[5] << 8, b[6], b[7]);
    if (day.isValid())
        m_pCalendar->markDate(day);
}

void Widget_Playback::customEvent(QEvent *event)
{
    const int type = int(event->type());
    if (type == ZKEvent::RecordEntry || type == ZKEvent::RecordSummary) {
        // A result delivered on this thread belongs to the row being searched right now; a
        // deferred one, handled below, brings its own row along.
        handleResult(type, static_cast<QDevDataEvent *>(event)->payload(), m_nSearchWnd);
        return;
    }
    if (event->type() == DeferredResultEvent::eventType()) {
        auto *deferred = static_cast<DeferredResultEvent *>(event);
        handleResult(deferred->resultType, deferred->payload, deferred->row);
        return;
    }
    if (type == ZKEvent::PlayMessage) {
        // Code 11 stops the page only during synchronous playback. Other play messages end here
        // without effect.
        if (static_cast<QConnectEvent *>(event)->code() == 11 && m_pSysPlayRecord)
            stop();
        return;
    }
    QFrame::customEvent(event);
}

// --- current cell and tree -------------------------------------------------------------------

void Widget_Playback::curIndexChangedRes()
{
    // Brings sound button, tree and time line in line with the new current cell; -1 tells the time
    // line that there is none.
    updateSoundButton();
    syncPlayBackGroupTree();
    m_pTimeCtrl->setCurrentWindow(m_pCurVideo ? m_pCurVideo->cellIndex() : -1);
}

void Widget_Playback::syncPlayBackGroupTree()
{
    ZKGroupsModel *model = groupsModel();
    if (m_pCurVideo && m_pCurVideo->channel() && model) {
        const QModelIndex index = model->indexOfObject(m_pCurVideo->channel());
        if (index.isValid()) {
            // Setting the current index does not emit clicked, so this does not call back into
            // syncCurrentPlaybackVideo().
            m_pTreeView->setCurrentIndex(index);
            m_pTreeView->scrollTo(index);
            return;
        }
    }
    m_pTreeView->clearSelection();
}

void Widget_Playback::syncCurrentPlaybackVideo(const QModelIndex &index)
{
    ZKGroupsModel *model = groupsModel();
    if (!model || model->itemType(index) != ZKGroupsModel::ChannelItem)
        return;
    auto *channel = static_cast<ZKGroupChannel *>(index.internalPointer());
    for (Widget_Playback_Video *cell : m_vecVideos) {
        // If several cells hold the channel, the one with the lowest index is selected.
        if (cell->channel() == channel) {
            cell->setSelected(true);
            return;
        }
    }
}

// --- layouts ---------------------------------------------------------------------------------

int Widget_Playback::setVideoLayout(int showType)
{
    // Returns 0 on success and 1 when refused; the refusals come before any widget is moved, so
    // the old layout stays intact. Asking for the current layout does nothing, except for code 0,
    // which steps through the cells.
    if (showType == m_nShowType && showType != 0)
        return 0;
    int rows = 0, columns = 0, big = 0, cells = 0;
    if (!layoutOf(showType, &rows, &columns, &big, &cells))
        return 1;
    // A layout with more cells than the page has is never asked for; it is refused.
    if (cells > m_nWndCount)
        return 1;
    int single = -1;
    if (showType == 0) {
        // Shows the current cell, or the last single one if there is none. When a single cell is
        // already shown it moves to the next and wraps: on a four-cell page, 3 is followed by 0.
        single = m_pCurVideo ? m_pCurVideo->cellIndex() : m_nSingleWnd;
        if (single < 0 || single >= m_nWndCount)
            return 1;
        if (m_nShowType == 0)
            single = (single + 1) % m_nWndCount;
    }
    m_pTimeCtrl->setWindowCount(cells);
    for (Widget_Playback_Video *cell : m_vecVideos)
        cell->hide();
    // A widget can have just one layout, so the old one has to be deleted before the new grid is
    // installed. takeAt() passes each item to the caller; deleting it frees the item, not the
    // cell, which is parked under the page.
    if (QLayout *old = m_pVideos->layout()) {
        while (QLayoutItem *item = old->takeAt(0)) {
            if (QWidget *w = item->widget())
                w->setParent(this);
            delete item;
        }
        delete old;
    }
    // Installed before the cells go in, so that each is shown at once where it is placed.
    auto *grid = new QGridLayout(m_pVideos);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    auto place = [&](Widget_Playback_Video *cell, int r, int c, int span) {
        grid->addWidget(cell, r, c, span, span);
        cell->show();
    };
    if (showType == 0) {
        Widget_Playback_Video *cell = m_vecVideos[single];
        place(cell, 0, 0, 1);
        cell->setSelected(true);
        m_nSingleWnd = single;
    } else {
        int next = 0;
        if (big == 0) {
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < columns; ++c)
                    place(m_vecVideos[next++], r, c, 1);
        } else {
            // Steps by the size of a big cell and leaves the last row and column free. Code 7
            // places cells 0 to 3 as 2 x 2 blocks at rows and columns 0 and 2; cells 4 to 7 then
            // go down the right side and 8 to 12 along the bottom.
            for (int r = 0; r < rows - 1; r += big)
                for (int c = 0; c < columns - 1; c += big)
                    place(m_vecVideos[next++], r, c, big);
            for (int r = 0; r < rows - 1; ++r)
                place(m_vecVideos[next++], r, columns - 1, 1);
            // Runs over all columns, including the corner that the loop above left open.
            for (int c = 0; c < columns; ++c)
                place(m_vecVideos[next++], rows - 1, c, 1);
        }
        // The current cell stays selected if the new layout still shows it: cell 6 is kept with
        // nine cells, but with four the selection returns to cell 0.
        Widget_Playback_Video *keep =
            m_pCurVideo && m_pCurVideo->cellIndex() < cells ? m_pCurVideo : m_vecVideos.first();
        keep->setSelected(true);
    }
    // Equal stretch gives each row and column the same share, so a big cell is as large as the
    // grid squares it spans.
    for (int r = 0; r < grid->rowCount(); ++r)
        grid->setRowStretch(r, 1);
    for (int c = 0; c < grid->columnCount(); ++c)
        grid->setColumnStretch(c, 1);
    m_nShowType = showType;
    return 0;
}

void Widget_Playback::layout1Response()
{
    // Code 0 is the single view, so pressing the button again moves on to the next cell.
    setVideoLayout(0);
}

void Widget_Playback::layout4Response()
{
    setVideoLayout(1);
}

void Widget_Playback::layout9Response()
{
    // The argument is a layout code, not a number of cells: code 4 is the 3 x 3 grid, as code 1 is
    // 2 x 2 and code 10 is 4 x 4.
    setVideoLayout(4);
}

void Widget_Playback::layout16Response()
{
    setVideoLayout(10);
}

void Widget_Playback::mouseDoubleRes()
{
    // The first double click stores the present layout and shows the current cell alone; the next
    // one restores what was stored. With nothing stored, the single view stays.
    if (m_nShowType != 0) {
        m_nLastShowType = m_nShowType;
        setVideoLayout(0);
    } else if (m_nLastShowType != 0) {
        setVideoLayout(m_nLastShowType);
    }
}

void Widget_Playback::FullScreen()
{
    m_pVideos->toggleFullScreen();
}
