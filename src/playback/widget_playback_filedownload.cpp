/*
 * Copies the recordings of one channel from its device to disk, either the ticked rows of a table
 * or one span of time. Both modes work on the time control's segment list, where the download
 * states are kept, so the table can be rebuilt from it. By files, download() queues rows, a timer
 * starts one at a time through downloadFile(), and customEvent() settles the row so that the next
 * tick can go on. By time, GetFileNumAndSize() splits the span into pieces and startSpanDownload()
 * sends them as one request. m_downloadHandle is set only while a request runs, and download
 * events that find it null are dropped.
 */
#include "widget_playback_filedownload.h"

#include "widget_playback_timectrl.h"
#include "widget_playback_video.h"

#include "common/appconfig.h"
#include "common/uitexttable.h"
#include "common/zklogcategories.h"
#include "db/zkgroupchannel.h"
#include "device/sdk/qzkadapter.h"
#include "device/sdk/zkevents.h"
#include "device/sdk/zkrequests.h"
#include "device/session/zkdevice.h"
#include "device/session/zkdevinforecord.h"
#include "liveview/livesupport.h"
#include "localrecord/filesearch.h"
#include "platform/diskvolumes.h"
#include "widgets/zkdatetimeedit.h"

#include <QPen> // the delegates' header keeps a pen
#include "widgets/zkitemdelegate.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

using namespace RecordDownload;

constexpr int kDownloadEvent = ZKEvent::DownloadProgress;
constexpr int kCodeDone = ZKNET_DOWNLOAD_DONE;
constexpr int kCodeFailed = ZKNET_DOWNLOAD_FAILED;
constexpr int kCodeProgress = ZKNET_DOWNLOAD_PROGRESS;
// The two results setDownloadState() is called with. It tests for the finished one alone; the
// other takes the branch that puts the work back in the queue.
constexpr int kResultStopped = 2;
constexpr int kResultFinished = 3;
constexpr int kFileKind = FileSearch::KindDownload;
// Bytes to a MiB: the free space is divided by this as integers, so 1572864 bytes show as "1M".
constexpr quint64 kPlaybackFileDownloadMiB = 1048576;

constexpr int kTextSpanBox = 1115;
constexpr int kTextStartTime = 1119;
constexpr int kTextEndTime = 1120;
constexpr int kTextDownload = 1123;
constexpr int kTextStop = 1124;
constexpr int kTextByFiles = 1125;
constexpr int kTextByTime = 1126;
constexpr int kTextSelectedSize = 1127;
constexpr int kTextFreeSpace = 1128;
constexpr int kTextNumber = 1129;
constexpr int kTextSize = 1130;
constexpr int kTextStatus = 1131;
constexpr int kTextIdle = 1132;
constexpr int kTextQueued = 1133;
constexpr int kTextDownloading = 1134;
constexpr int kTextDone = 1135;
constexpr int kTextSpanReversed = 1136;
constexpr int kTextSpanOutside = 1137;
constexpr int kTextSpanAllDone = 1138;
constexpr int kTextSpanNothingRecorded = 8913; // "The device recorded nothing from %1 to %2 ..."
constexpr int kTextNothingRecorded = 8917;
constexpr int kTextCancel = 1496;
constexpr int kTextOtherDay = 1763;
constexpr int kTextFailed = 3920;
constexpr int kTextFileFailed = 3921;
constexpr int kTextSpanFailed = 3922;
constexpr int kTextRefused = 3923;
constexpr int kTextPathTooLong = 3924;
constexpr int kTextUnknown = 3925;
constexpr int kTextFileFailedWhy = 8311;
constexpr int kTextSpanFailedWhy = 8312;

// The state as a number, kept beside the shown text. Progress and failure reasons overwrite the
// text of the status cell, and rowState() still reads the right state from here.
constexpr int kStateRole = Qt::UserRole;

// Replacement for the device calls, not owned. Each member is tested on its own before use, and
// one that is not set falls back to the real device call.
const Widget_Playback_FileDownload::DeviceCalls *g_calls = nullptr;
// The dialogs that exist, entered by the constructor and taken out by the destructor; the list
// owns none of them.
QList<Widget_Playback_FileDownload *> g_dialogs;

// Takes date and time over without converting: a start of 08:00 marked as UTC becomes 08:00 local
// time, where toLocalTime() would shift it by the zone's offset.
QDateTime localOf(const QDateTime &t)
{
    // File names carry the wall-clock time of the device's record.
    return QDateTime(t.date(), t.time());
}

// Why a download's folder or file cannot be made, "" when it can. An empty file the player
// left behind goes, so that nothing looks like a recording; a file made to find out goes too.
QString targetProblem(const QString &folder, const QString &file)
{
    // The overload with an error code does not throw, and a folder that is there already is no
    // error.
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(folder.toStdString()), error);
    if (error)
        return folder + QStringLiteral(": ") + QString::fromLocal8Bit(error.message());
    // Without a file name only the folder is tried; fillTarget() asks that way when no path could
    // be made.
    if (file.isEmpty())
        return {};
    QFile probe(file);
    if (probe.exists() && probe.size() == 0)
        probe.remove();
    // NewOnly makes the open fail on a file that exists, so a recording already there is not
    // truncated. That failure is no problem to report; only a file that is still missing after the
    // failed open is one.
    if (!probe.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return probe.exists() ? QString() : file + QStringLiteral(": ") + probe.errorString();
    probe.close();
    probe.remove();
    return {};
}

} // namespace

// The pointer is kept, not the table behind it, so the table must live as long as dialogs may use
// it. Null goes back to the real device calls.
void Widget_Playback_FileDownload::setDeviceCalls(const DeviceCalls *calls)
{
    g_calls = calls;
}

QList<Widget_Playback_FileDownload *> Widget_Playback_FileDownload::busyDialogs()
{
    QList<Widget_Playback_FileDownload *> busy;
    for (Widget_Playback_FileDownload *d : std::as_const(g_dialogs))
        if (d->isBusy())
            busy << d;
    return busy;
}

QString Widget_Playback_FileDownload::stateText(int state)
{
    switch (state) {
    case Idle: return uiText(kTextIdle);
    case Queued: return uiText(kTextQueued);
    case Downloading: return uiText(kTextDownloading);
    case Failed: return uiText(kTextFailed);
    // A state outside the four above also reads as done.
    default: return uiText(kTextDone);
    }
}

// The device is remembered apart from the channel, because stopRequest() needs its session even
// after the channel has been deleted.
Widget_Playback_FileDownload::Widget_Playback_FileDownload(ZKGroupChannel *channel, int streamType, QWidget *parent)
    : Widget_DialogBase(parent), m_channel(channel), m_device(channel ? channel->device() : nullptr),
      m_streamType(streamType)
{
    g_dialogs << this;
    if (channel)
        connect(channel, &QObject::destroyed, this, &Widget_Playback_FileDownload::channelDeleted);
    buildForm();
    m_stack->setCurrentIndex(0);
    m_stopButton->setEnabled(false);
    m_downloadButton->setEnabled(true);

    // Only a playback cell as parent supplies the day, the cell index and the time control.
    // segments() needs the last two, so this has to come before loadRecords().
    if (auto *cell = qobject_cast<Widget_Playback_Video *>(parent)) {
        m_searchDate = cell->searchDate();
        m_cellIndex = cell->cellIndex();
        m_timeCtrl = cell->timeCtrl();
    }
    const QTime now = QTime::currentTime();
    // Both edits start on the searched day, since download() refuses a span that touches another
    // day.
    if (m_searchDate.isValid()) {
        m_startEdit->setDateTime(QDateTime(m_searchDate, now));
        m_endEdit->setDateTime(QDateTime(m_searchDate, now));
    }
    loadRecords();

    // Created stopped; download() starts it. A run that ends by itself leaves it ticking, and
    // timeOut() then returns at once because m_busy is false.
    m_queueTimer = new QTimer(this);
    m_queueTimer->setInterval(kQueueIntervalMs);
    connect(m_queueTimer, &QTimer::timeout, this, &Widget_Playback_FileDownload::timeOut);

    // The tab for spans stays hidden unless the device reports that it can do them. A device query
    // that does not return 0 counts as no.
    m_spanButton->hide();
    if (g_calls && g_calls->spanFlag) {
        m_spanFlag = g_calls->spanFlag();
    } else if (ZKDevice *device = m_channel ? m_channel->device() : nullptr) {
        ZKDevInfoRecord info;
        m_spanFlag = device->queryDeviceInfo(device->session(), info) == 0 && info.byte(kSpanFlagByte) != 0;
    }
    m_spanButton->setVisible(m_spanFlag);
}

ZKGroupChannel *Widget_Playback_FileDownload::channel() const
{
    return m_channel;
}

// The running request carries this dialog as receiver and user value, so it has to be stopped
// before the object goes.
Widget_Playback_FileDownload::~Widget_Playback_FileDownload()
{
    if (m_downloadHandle)
        stopdownload();
    g_dialogs.removeAll(this);
}

// Builds the widgets and connects them last, so that the initial page, dates and ticks set on the
// way do not call the slots. It loads no records; the constructor does that once the cell's values
// are known.
void Widget_Playback_FileDownload::buildForm()
{
    setObjectName(QStringLiteral("Widget_Playback_FileDownload"));
    setFixedSize(641, 600);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(10, 10, 10, 10);
    outer->setSpacing(8);

    auto *tabs = new QHBoxLayout;
    tabs->setSpacing(0);
    m_filesButton = new QPushButton(uiText(kTextByFiles), this);
    m_filesButton->setObjectName(QStringLiteral("downfilesButton"));
    m_spanButton = new QPushButton(uiText(kTextByTime), this);
    m_spanButton->setObjectName(QStringLiteral("downdateButton"));
    for (QPushButton *b : {m_filesButton, m_spanButton}) {
        b->setFixedSize(121, 29);
        // Tabs: the checked one is the page shown. Never the dialog's default button, whose
        // frame would mark a tab whatever page shows.
        b->setCheckable(true);
        b->setAutoExclusive(true);
        b->setAutoDefault(false);
        tabs->addWidget(b);
    }
    m_filesButton->setChecked(true);
    tabs->addStretch(1);
    outer->addLayout(tabs);

    auto *frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("loadfileframe"));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Sunken);
    auto *frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(frame);
    m_stack->setObjectName(QStringLiteral("stackedWidget"));
    frameLayout->addWidget(m_stack);
    outer->addWidget(frame, 1);

    // Page 0: the file table.
    auto *page = new QWidget(m_stack);
    page->setObjectName(QStringLiteral("page"));
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    m_table = new QTableWidget(0, 5, page);
    m_table->setObjectName(QStringLiteral("filetable"));
    m_table->setHorizontalHeaderLabels({uiText(kTextNumber), uiText(kTextStartTime), uiText(kTextEndTime),
                                        uiText(kTextSize), uiText(kTextStatus)});
    // The first four columns take 80 + 140 + 140 + 110 = 470 pixels; the status column stretches
    // over what is left of the fixed dialog width, which is room for a failure reason.
    const int widths[] = {80, 140, 140, 110};
    for (int c = 0; c < 4; ++c)
        m_table->setColumnWidth(c, widths[c]);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->horizontalHeader()->setFixedHeight(30);
    m_table->verticalHeader()->hide();
    m_table->setShowGrid(false);
    m_table->setAlternatingRowColors(false);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The selected row is only a highlight. What gets downloaded is decided by the ticks in column
    // 0.
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_table->setItemDelegateForColumn(0, new ZkCheckedItemDelegate(m_table));
    m_headerBox = new QCheckBox(m_table->horizontalHeader());
    m_headerBox->setObjectName(QStringLiteral("headerCheckBox"));
    // Placed by hand, as the header has no layout: 7 pixels above and 7 below the 16 pixel box
    // fill the header's fixed height of 30.
    m_headerBox->setGeometry(6, 7, 16, 16);
    pageLayout->addWidget(m_table);
    m_stack->addWidget(page);

    // Page 1: the span row.
    auto *page2 = new QWidget(m_stack);
    page2->setObjectName(QStringLiteral("page_2"));
    auto *spanLayout = new QGridLayout(page2);
    spanLayout->setContentsMargins(10, 20, 10, 10);
    auto *startLabel = new QLabel(uiText(kTextStartTime), page2);
    startLabel->setObjectName(QStringLiteral("label"));
    auto *endLabel = new QLabel(uiText(kTextEndTime), page2);
    endLabel->setObjectName(QStringLiteral("label_2"));
    m_spanBox = new QCheckBox(uiText(kTextSpanBox), page2);
    m_spanBox->setObjectName(QStringLiteral("durationBox"));
    m_startEdit = new ZkDateTimeEdit(page2);
    m_startEdit->setObjectName(QStringLiteral("m_pDateStart"));
    m_endEdit = new ZkDateTimeEdit(page2);
    m_endEdit->setObjectName(QStringLiteral("m_pDateEnd"));
    for (ZkDateTimeEdit *e : {m_startEdit, m_endEdit}) {
        e->setDisplayFormat(QStringLiteral("yyyy-M-d H:mm:ss"));
        e->setDateTimeRange(QDateTime(QDate(2000, 1, 1), QTime(0, 0)), QDateTime(QDate(2036, 12, 31), QTime(23, 59, 59)));
        // 150 pixels, or what the skin's font and frame need for the longest time: a cut-off
        // year reads as another year.
        e->setFixedSize(std::max(150, e->sizeHint().width()), 20);
        e->setDateTime(QDateTime::currentDateTime());
        // Locked until the span box is ticked; durationstatus1() opens both edits.
        e->setEnabled(false);
    }
    m_spanBar = new QProgressBar(page2);
    m_spanBar->setObjectName(QStringLiteral("durationBar"));
    m_spanBar->setRange(0, 100);
    m_spanBar->setValue(0);
    m_spanBar->setTextVisible(true);
    m_spanLabel = new QLabel(QStringLiteral("0/0"), page2);
    m_spanLabel->setObjectName(QStringLiteral("label_downNo"));
    m_spanLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    spanLayout->addWidget(startLabel, 0, 1);
    spanLayout->addWidget(endLabel, 0, 2);
    spanLayout->addWidget(m_spanBox, 1, 0);
    spanLayout->addWidget(m_startEdit, 1, 1);
    spanLayout->addWidget(m_endEdit, 1, 2);
    spanLayout->addWidget(m_spanBar, 1, 3);
    spanLayout->addWidget(m_spanLabel, 1, 4);
    spanLayout->setRowStretch(2, 1);
    spanLayout->setColumnStretch(3, 1);
    m_stack->addWidget(page2);

    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(10);
    auto *sizeLabel = new QLabel(uiText(kTextSelectedSize), this);
    sizeLabel->setObjectName(QStringLiteral("sfsize"));
    m_sizeValue = new QLabel(this);
    m_sizeValue->setObjectName(QStringLiteral("sfsizedisplay"));
    auto *spaceLabel = new QLabel(uiText(kTextFreeSpace), this);
    spaceLabel->setObjectName(QStringLiteral("dspacesize"));
    m_spaceValue = new QLabel(this);
    m_spaceValue->setObjectName(QStringLiteral("dspacesizedisplay"));
    auto *labels = new QGridLayout;
    for (QLabel *l : {sizeLabel, spaceLabel})
        l->setFixedSize(200, 20);
    labels->addWidget(sizeLabel, 0, 0);
    labels->addWidget(m_sizeValue, 0, 1);
    labels->addWidget(spaceLabel, 1, 0);
    labels->addWidget(m_spaceValue, 1, 1);
    bottom->addLayout(labels);
    bottom->addStretch(1);
    m_downloadButton = new QPushButton(uiText(kTextDownload), this);
    m_downloadButton->setObjectName(QStringLiteral("downloadButton"));
    m_stopButton = new QPushButton(uiText(kTextStop), this);
    m_stopButton->setObjectName(QStringLiteral("stopButton"));
    m_cancelButton = new QPushButton(uiText(kTextCancel), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    for (QPushButton *b : {m_downloadButton, m_stopButton, m_cancelButton}) {
        b->setFixedSize(90, 25);
        bottom->addWidget(b);
    }
    outer->addLayout(bottom);

    // The tabs follow the page and not the click, so a page change made by code marks the right
    // tab too.
    connect(m_stack, &QStackedWidget::currentChanged, this,
            [this](int page) { (page == 1 ? m_spanButton : m_filesButton)->setChecked(true); }); // 1: the span
    connect(m_filesButton, &QPushButton::clicked, this, &Widget_Playback_FileDownload::slot);
    connect(m_spanButton, &QPushButton::clicked, this, &Widget_Playback_FileDownload::slot_1);
    // Fires for a change in any cell, status texts included, so changeTest() runs often and must
    // not change items itself.
    connect(m_table, &QTableWidget::itemChanged, this, &Widget_Playback_FileDownload::changeTest);
    connect(m_table, &QTableWidget::itemSelectionChanged, this, &Widget_Playback_FileDownload::selectionChanged);
    // clicked comes from the operator only. With a state signal, changeTest() setting the box
    // would call checkAllstate() and tick or clear rows.
    connect(m_headerBox, &QCheckBox::clicked, this, &Widget_Playback_FileDownload::checkAllstate);
    connect(m_downloadButton, &QPushButton::clicked, this, &Widget_Playback_FileDownload::download);
    connect(m_stopButton, &QPushButton::clicked, this, &Widget_Playback_FileDownload::stopdownload);
    connect(m_cancelButton, &QPushButton::clicked, this, &Widget_Playback_FileDownload::cancel);
    connect(m_spanBox, &QCheckBox::clicked, this, &Widget_Playback_FileDownload::durationstatus1);
    // Only a new end time counts the span at once. A new start time is taken in when download()
    // counts again before it starts.
    connect(m_endEdit, &ZkDateTimeEdit::dateChangeEvent, this, &Widget_Playback_FileDownload::GetFileNumAndSize);
}

// Points into the time control's own list, so writing through it changes the shared states; null
// without a time control. Table row and list index are the same number, and callers check it
// against the list's size before use.
QList<RecordSegment> *Widget_Playback_FileDownload::segments() const
{
    return m_timeCtrl ? &m_timeCtrl->segments(m_cellIndex) : nullptr;
}

// Rebuilds the table from the segment list, which drops texts that live only in the table, such as
// a percentage or a failure reason. m_loading keeps changeTest() and selectionChanged() from
// running on a half-filled table.
void Widget_Playback_FileDownload::loadRecords()
{
    m_loading = true;
    m_table->setRowCount(0);
    const QList<RecordSegment> *list = segments();
    const int count = list ? int(list->size()) : 0;
    m_table->setRowCount(count);
    for (int row = 0; row < count; ++row) {
        const RecordSegment &s = list->at(row);
        auto *number = new QTableWidgetItem(QString::number(row + 1));
        number->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        number->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // A queued segment comes back ticked, so work left over from a stop is taken up by the
        // next download().
        number->setCheckState(s.downloadState == Queued ? Qt::Checked : Qt::Unchecked);
        m_table->setItem(row, 0, number);
        auto *start = new QTableWidgetItem(startText(s.entry));
        start->setData(kStateRole, startText(s.entry));
        m_table->setItem(row, 1, start);
        m_table->setItem(row, 2, new QTableWidgetItem(endText(s.entry)));
        m_table->setItem(row, 3, new QTableWidgetItem(sizeText(s.entry.size)));
        auto *status = new QTableWidgetItem(stateText(s.downloadState));
        status->setData(kStateRole, s.downloadState);
        m_table->setItem(row, 4, status);
    }
    m_loading = false;
    // Only after m_loading is cleared, as both slots return early while it is set: selecting the
    // row brings the free space up to date, changeTest() the header box and the total size.
    if (count > 0) {
        m_table->selectRow(0);
        changeTest(m_table->item(0, 0));
    }
}

int Widget_Playback_FileDownload::rowState(int row) const
{
    const QTableWidgetItem *status = m_table->item(row, 4);
    // A row without a status cell counts as idle.
    return status ? status->data(kStateRole).toInt() : Idle;
}

bool Widget_Playback_FileDownload::rowChecked(int row) const
{
    const QTableWidgetItem *item = m_table->item(row, 0);
    return item && item->checkState() == Qt::Checked;
}

void Widget_Playback_FileDownload::setRowChecked(int row, bool checked)
{
    if (QTableWidgetItem *item = m_table->item(row, 0))
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

// Writes the state to the table and to the segment. With the table alone, the next loadRecords()
// would bring the old state back. A row outside either of them is skipped there.
void Widget_Playback_FileDownload::setRowState(int row, int state)
{
    if (QTableWidgetItem *status = m_table->item(row, 4)) {
        status->setData(kStateRole, state);
        status->setText(stateText(state));
    }
    QList<RecordSegment> *list = segments();
    if (list && row >= 0 && row < list->size())
        (*list)[row].downloadState = state;
}

QString Widget_Playback_FileDownload::selectedSizeText() const
{
    return m_sizeValue->text();
}

QString Widget_Playback_FileDownload::freeSpaceText() const
{
    return m_spaceValue->text();
}

// --- selection and free space ----------------------------------------------------------------

void Widget_Playback_FileDownload::changeTest(QTableWidgetItem *)
{
    // The changed item does not matter: everything is added up anew over all rows. Without this
    // check each cell filled by loadRecords() would trigger a full pass.
    if (m_loading)
        return;
    const QList<RecordSegment> *list = segments();
    quint64 total = 0;
    int checked = 0;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        if (!rowChecked(row))
            continue;
        ++checked;
        // The exact byte size comes from the segment, not from the rounded text in the size
        // column.
        if (list && row < list->size())
            total += list->at(row).entry.size;
    }
    // The third state only while some rows are ticked, so that a click on an empty or a full
    // box always ticks or clears every row.
    m_headerBox->setTristate(checked > 0 && checked < m_table->rowCount());
    if (checked == 0)
        m_headerBox->setCheckState(Qt::Unchecked);
    else if (checked < m_table->rowCount())
        m_headerBox->setCheckState(Qt::PartiallyChecked);
    else
        m_headerBox->setCheckState(Qt::Checked);
    m_sizeValue->setText(sizeText(total));
}

void Widget_Playback_FileDownload::checkAllstate()
{
    // A click on a partly ticked box has already moved it on to ticked, so with 2 of 5 rows ticked
    // one click ticks all 5. Dropping the third state leaves just tick all or clear all.
    m_headerBox->setTristate(false);
    // Copied before the loops, because each setRowChecked() that changes a row runs changeTest(),
    // which sets the header box again.
    const Qt::CheckState state = m_headerBox->checkState();
    if (state == Qt::Unchecked) {
        for (int row = 0; row < m_table->rowCount(); ++row)
            setRowChecked(row, false);
    } else if (state == Qt::Checked && m_table->rowCount() > 0) {
        for (int row = 0; row < m_table->rowCount(); ++row)
            setRowChecked(row, true);
    }
    // Needed when no row changed: in an empty table the click leaves the box ticked, and this
    // clears it again.
    changeTest(nullptr);
}

void Widget_Playback_FileDownload::selectionChanged()
{
    if (m_loading)
        return;
    // The space is read again at each change of selection, for the folder of today. No folder, or
    // a volume that cannot be read, shows as unknown and not as 0.
    const QString folder = FileSearch::mediaDayFolder(QDateTime::currentDateTime(), 1);
    const std::optional<quint64> room = folder.isEmpty() ? std::nullopt : Platform::diskFreeBytes(folder);
    m_spaceValue->setText(room ? QString::asprintf("%lluM", static_cast<unsigned long long>(*room / kPlaybackFileDownloadMiB))
                               : uiText(kTextUnknown));
}

// --- modes -----------------------------------------------------------------------------------

void Widget_Playback_FileDownload::slot()
{
    m_stack->setCurrentIndex(0);
    m_mode = ByFiles;
    // Counting and downloading a span write states straight to the segments, so the table has to
    // be read again when it comes back into view.
    loadRecords();
}

void Widget_Playback_FileDownload::slot_1()
{
    m_stack->setCurrentIndex(1);
    m_mode = ByTime;
}

void Widget_Playback_FileDownload::durationstatus1()
{
    const bool on = m_spanBox->isChecked();
    m_startEdit->setEnabled(on);
    m_endEdit->setEnabled(on);
}

// The connection ends with context, so the callback does not outlive it. The new state is not
// handed over; the callback has to ask for it.
QMetaObject::Connection Widget_Playback_FileDownload::onBusyChanged(QObject *context, std::function<void()> changed)
{
    return connect(this, &Widget_Playback_FileDownload::busyChanged, context, [changed = std::move(changed)] { changed(); });
}

// Says only real changes, and stores the value before the signal, so a listener that asks for the
// state gets the new one.
void Widget_Playback_FileDownload::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    emit busyChanged(busy);
}

// The buttons are set even when the busy state is unchanged; stopdownload() relies on that, having
// called setBusy(false) before.
void Widget_Playback_FileDownload::setRunning(bool running)
{
    setBusy(running);
    // A new run may say once more that the device refuses downloads; within one run downloadFile()
    // says it a single time.
    if (running)
        m_refusalSaid = false;
    m_downloadButton->setEnabled(!running);
    m_stopButton->setEnabled(running);
    m_spanBox->setEnabled(!running);
}

// --- by files --------------------------------------------------------------------------------

void Widget_Playback_FileDownload::download()
{
    if (!m_channel)
        return; // deleted while the dialog was kept
    if (m_mode == ByTime) {
        if (m_busy)
            return;
        m_queuedCount = 0;
        // Counts the span afresh, since the start time or the segments' states may have changed
        // since the last count.
        GetFileNumAndSize(m_endEdit->dateTime());
        // The segment list holds the searched day only, so a span that starts or ends on another
        // day cannot be served from it.
        if (m_startEdit->date() != m_searchDate || m_endEdit->date() != m_searchDate) {
            LiveNotice::text(uiText(kTextOtherDay));
            return;
        }
        QList<RecordSegment> *list = segments();
        // When the count ended early, GetFileNumAndSize() has already told the operator why, so
        // nothing more is said here.
        if (!m_spanReady || m_span.pieces.isEmpty() || !list || list->isEmpty())
            return;
        setRunning(true);
        // Set before the start, because startSpanDownload() shows it as the total. All pieces
        // travel in one request, so all of them count as started.
        m_queuedCount = int(m_span.pieces.size());
        m_startedCount = m_queuedCount;
        // By time this is the segment of the first piece, the one setDownloadState() puts back to
        // queued after a stop.
        m_currentRow = m_span.pieces.first().segment;
        if (!startSpanDownload()) {
            // A refused request is said, and the dialog is idle again; the span stays counted.
            m_startedCount = m_queuedCount = 0;
            m_filesButton->setEnabled(true);
            setRunning(false);
        }
        return;
    }
    QList<RecordSegment> *list = segments();
    if (!list || list->isEmpty() || m_busy)
        return;
    setRunning(true);
    m_queuedCount = 0;
    m_startedCount = 0;
    // Brings the queue in line with the ticks. Say row 1 is ticked and idle, row 2 ticked and
    // still queued from a stop, row 3 queued but no longer ticked, row 4 ticked and done: rows 1
    // and 2 are queued, row 3 goes back to idle, row 4 is left alone, and m_queuedCount is 2.
    for (int row = 0; row < m_table->rowCount(); ++row) {
        const int state = rowState(row);
        const bool checked = rowChecked(row);
        if (checked && (state == Idle || state == Failed)) {
            setRowState(row, Queued);
            ++m_queuedCount;
            m_spanButton->setEnabled(false);
        } else if (checked && state == Queued) {
            ++m_queuedCount;
            m_spanButton->setEnabled(false);
        } else if (!checked && state == Queued) {
            setRowState(row, Idle);
        }
    }
    // The first file starts one interval later. If nothing was queued, that first tick ends the
    // run.
    m_queueTimer->start();
}

void Widget_Playback_FileDownload::timeOut()
{
    // One download at a time: while m_downloading is set the tick passes, and the next row waits
    // for the running one to be settled.
    if (m_mode != ByFiles || !m_busy || m_downloading)
        return;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        if (rowState(row) != Queued)
            continue;
        ++m_startedCount;
        m_currentRow = row;
        downloadFile(row);
        return; // one row per tick
    }
    endRunIfNothingQueued();
}

void Widget_Playback_FileDownload::endRunIfNothingQueued()
{
    // Looks for queued rows only and does not see one that is downloading, so it may be called
    // only when no request runs.
    for (int row = 0; row < m_table->rowCount(); ++row)
        if (rowState(row) == Queued)
            return;
    setRunning(false);
}

// Fills the path and format for one recording. On false, m_targetError holds the reason still to
// be shown, or is empty when the operator has been told already or no reason was found;
// targetFailed() and spanTargetFailed() stay silent on an empty one.
bool Widget_Playback_FileDownload::fillTarget(const RecordFileEntry &entry, ZKNetDownloadTarget *target)
{
    m_targetError.clear();
    const QString path = FileSearch::makeRecordFileNameAt(localOf(entry.start), m_channel.data(), kFileKind);
    if (path.isEmpty()) {
        // No video folder (the operator was told), or its day folder cannot be made: why.
        const AppConfig *config = AppConfig::instance();
        const QString root = config ? config->videoPath.value() : QString();
        // Tries the day folder under the video folder only to learn the system's reason for the
        // failure.
        if (!root.isEmpty())
            m_targetError =
                targetProblem(QDir(root).filePath(localOf(entry.start).toString(QStringLiteral("yyyyMMdd"))), QString());
        return false;
    }
    // Tested before copying, so copyToBuffer() gets only a path that fits.
    if (!FileSearch::fitsBuffer(path, kPathRoom)) {
        // A cut path would put the file somewhere else.
        LiveNotice::text(uiText(kTextPathTooLong).arg(path));
        return false;
    }
    *target = ZKNetDownloadTarget{};
    FileSearch::copyToBuffer(target->path, path, kPathRoom);
    const AppConfig *config = AppConfig::instance();
    target->format = formatFlag(config ? config->recordType.value() : 0);
    return true;
}

// Starts the request for one queued row. It ends in one of three ways: the row is downloading; it
// failed for a reason of its own; or the device refused and it is idle again. In each of them the
// row is no longer queued, so the next tick does not pick it again.
void Widget_Playback_FileDownload::downloadFile(int row)
{
    if (!m_channel || !m_channel->device())
        return;
    // Moving the selection also refreshes the free space through selectionChanged(), so the figure
    // follows the run from file to file.
    m_table->selectRow(row);
    const QList<RecordSegment> *list = segments();
    if (!list || row >= list->size())
        return;
    const RecordFileEntry entry = list->at(row).entry;
    ZKNetDownloadTarget target;
    m_targetError.clear();
    if (!entry.start.isValid() || !entry.end.isValid() || !fillTarget(entry, &target)) {
        // A row that cannot be named is not tried again and again; the rows after it go on.
        setRowState(row, Failed);
        targetFailed(row);
        return;
    }
    // The request only points into this buffer, so it needs a name that lives past the start call;
    // a temporary would be gone by then.
    const QByteArray bytes = entry.toBytes();
    DownloadRequestEx request;
    request.channel = m_channel->NO;
    request.entries = reinterpret_cast<const uint8_t *>(bytes.constData());
    request.targets = &target;
    request.count = 1;
    request.flag = 0;
    // Comes back in each event; customEvent() compares it to know its own request.
    request.userValue = reinterpret_cast<qintptr>(this);
    request.receiver = this;
    request.flag2 = uint8_t(m_streamType);
    if (g_calls && g_calls->start)
        m_downloadHandle = g_calls->start(request);
    else
        m_downloadHandle = QZKAdapterStartDownloadRecordEx(m_channel->device()->session(), &request);
    // A null handle means the start did not work. Only then is the target tried out, to tell a
    // file that cannot be made from a refusal by the device.
    if (m_downloadHandle) {
        setRowState(row, Downloading);
        m_downloading = true;
    } else if (startFailedOnTarget(target)) {
        // The file cannot be made: the row fails with the reason, and the rows after it go on.
        setRowState(row, Failed);
        m_downloading = false;
        targetFailed(row);
    } else {
        // Refused (a device family without downloads refuses every row): the row goes back to
        // idle and stays ticked, and the operator learns why, once per run.
        setRowState(row, Idle);
        m_downloading = false;
        if (!m_refusalSaid) {
            m_refusalSaid = true;
            LiveNotice::text(uiText(kTextRefused));
        }
    }
}

// Ends the running request, if there is one, and frees the slot for the next row. It changes no
// row or segment state; callers set those themselves.
void Widget_Playback_FileDownload::stopRequest()
{
    DownloadContext *handle = m_downloadHandle;
    // Cleared before the stop call, so an event handled during the stop finds no running request
    // and is dropped.
    m_downloadHandle = nullptr;
    m_downloading = false;
    if (!handle)
        return;
    if (g_calls && g_calls->stop)
        g_calls->stop(handle);
    else if (m_device)
        QZKAdapterStopDownloadRecord(m_device->session(), handle);
}

// Works without stopdownload(), because setDownloadState() does nothing once the channel is gone
// and the request would run on. The interrupted row goes to idle, not back to the queue, since
// nothing can resume it.
void Widget_Playback_FileDownload::channelDeleted()
{
    m_queueTimer->stop();
    if (m_downloadHandle && m_currentRow >= 0 && m_mode == ByFiles)
        setRowState(m_currentRow, Idle);
    stopRequest();
    m_queuedCount = m_startedCount = 0;
    m_spanButton->setEnabled(true);
    m_filesButton->setEnabled(true);
    setRunning(false);
    // Has to follow setRunning(false), which enables this button.
    m_downloadButton->setEnabled(false);
}

// Settles the running request as finished or stopped. A failure goes through downloadFailed()
// instead.
void Widget_Playback_FileDownload::setDownloadState(int result)
{
    if (!m_downloadHandle || !m_channel || !m_channel->device())
        return;
    QList<RecordSegment> *list = segments();
    if (m_mode == ByFiles) {
        if (result == kResultFinished) {
            setRowState(m_currentRow, Done);
            // Unticked, so the finished file no longer counts in the selected size.
            setRowChecked(m_currentRow, false);
            stopRequest();
            // m_startedCount grows by one per started row. With three rows queued it is 1, 2 and
            // then 3 as they finish, so the span tab opens again only with the last.
            if (m_startedCount == m_queuedCount) {
                m_spanButton->setEnabled(true);
                m_startedCount = m_queuedCount = 0;
            }
            // The last row done: idle now, as every row shows, not at the queue's next tick.
            endRunIfNothingQueued();
        } else {
            // A stopped row is queued and ticked again, so the next download() fetches it from the
            // beginning of its turn.
            setRowState(m_currentRow, Queued);
            setRowChecked(m_currentRow, true);
            stopRequest();
        }
        return;
    }
    if (result == kResultFinished) {
        m_spanBar->setValue(100);
        for (int j : std::as_const(m_spanSegments))
            if (list && j < list->size())
                (*list)[j].downloadState = Done;
        stopRequest();
        m_filesButton->setEnabled(true);
        m_queuedCount = m_startedCount = 0;
        // The finished span is dropped, so a further run has to count again and sees these
        // segments as done.
        m_span = SpanCount();
        m_spanReady = false;
        setRunning(false);
        m_spanLabel->setText(uiText(kTextDone));
        // The states above went straight into the list; this brings the table in line.
        loadRecords();
    } else {
        // One segment is enough here: the others of the span still carry the queued state
        // GetFileNumAndSize() gave them.
        if (list && m_currentRow >= 0 && m_currentRow < list->size())
            (*list)[m_currentRow].downloadState = Queued;
        stopRequest();
        m_spanBar->setValue(0);
        m_spanLabel->setText(QStringLiteral("0/0"));
    }
}

// A failed request is stopped and marked; by files the queue goes on with the next row.
void Widget_Playback_FileDownload::downloadFailed(int pieceIndex, const QString &reason)
{
    if (!m_downloadHandle)
        return;
    if (m_mode == ByFiles) {
        setRowState(m_currentRow, Failed);
        // After setRowState(), which writes the plain state text and would wipe the reason.
        showRowReason(m_currentRow, reason);
        stopRequest();
        // If this was the last queued row the run ends now; otherwise the timer takes the next
        // row.
        endRunIfNothingQueued();
        LiveNotice::text(reason.isEmpty() ? uiText(kTextFileFailed) : uiText(kTextFileFailedWhy).arg(reason));
        return;
    }
    QList<RecordSegment> *list = segments();
    // The pieces are fetched in order, so those before the failing one are complete. With four
    // pieces and a failure at index 2, segments 0 and 1 of the span become done, 2 and 3 failed,
    // and only the failed ones remain to be fetched.
    for (int k = 0; k < m_spanSegments.size(); ++k) {
        const int j = m_spanSegments.at(k);
        if (list && j < list->size())
            (*list)[j].downloadState = k < pieceIndex ? Done : Failed;
    }
    stopRequest();
    m_filesButton->setEnabled(true);
    m_queuedCount = m_startedCount = 0;
    m_span = SpanCount();
    m_spanReady = false;
    m_spanBar->setValue(0);
    m_spanLabel->setText(uiText(kTextFailed));
    setRunning(false);
    loadRecords();
    LiveNotice::text(reason.isEmpty() ? uiText(kTextSpanFailed) : uiText(kTextSpanFailedWhy).arg(reason));
}

void Widget_Playback_FileDownload::showRowReason(int row, const QString &reason)
{
    // Changes the text only; the state in kStateRole stays as set. The tool tip repeats the reason
    // in full, as the column may cut it off.
    if (QTableWidgetItem *status = m_table->item(row, 4); status && !reason.isEmpty()) {
        status->setText(stateText(Failed) + QStringLiteral(": ") + reason);
        status->setToolTip(reason);
    }
}

// Tells whether a start failed because of the file itself, and leaves the reason in m_targetError.
// A file that exists with content counts as no problem.
bool Widget_Playback_FileDownload::startFailedOnTarget(const ZKNetDownloadTarget &target)
{
    // The path sits in a fixed-size array; strnlen() stops at its end even if no terminating zero
    // is found.
    const QString path = QString::fromUtf8(target.path, int(strnlen(target.path, sizeof target.path)));
    m_targetError = targetProblem(QFileInfo(path).absolutePath(), path);
    return !m_targetError.isEmpty();
}

void Widget_Playback_FileDownload::targetFailed(int row)
{
    // Empty when fillTarget() has already told the operator, so no second message follows.
    if (m_targetError.isEmpty())
        return;
    qCWarning(lcPlayback) << "download target cannot be made:" << m_targetError;
    showRowReason(row, m_targetError);
    LiveNotice::text(uiText(kTextFileFailedWhy).arg(m_targetError));
}

// Only shows the reason. The caller returns false, and download() then resets the counts and
// buttons.
void Widget_Playback_FileDownload::spanTargetFailed()
{
    if (m_targetError.isEmpty())
        return;
    qCWarning(lcPlayback) << "download target cannot be made:" << m_targetError;
    m_spanLabel->setText(uiText(kTextFailed));
    m_spanLabel->setToolTip(m_targetError);
    LiveNotice::text(uiText(kTextSpanFailedWhy).arg(m_targetError));
}

void Widget_Playback_FileDownload::stopdownload()
{
    setBusy(false);
    // Stopped first, so no further row starts. Rows not yet fetched stay queued and ticked, and
    // the next download() goes on with them.
    m_queueTimer->stop();
    if (m_mode == ByFiles) {
        m_spanButton->setEnabled(true);
        setDownloadState(kResultStopped);
        m_queuedCount = m_startedCount = 0;
    } else {
        m_filesButton->setEnabled(true);
        setDownloadState(kResultStopped);
        m_queuedCount = m_startedCount = 0;
        m_span.doneLeftOut = 0;
    }
    setRunning(false);
}

void Widget_Playback_FileDownload::cancel()
{
    if (m_downloadHandle)
        stopdownload();
    // The dialog only reports that it was cancelled; closing it is left to the receiver of the
    // signal.
    emit doneRequest(ResultCancel, nullptr);
}

// --- by time ---------------------------------------------------------------------------------

void Widget_Playback_FileDownload::GetFileNumAndSize(QDateTime endTime)
{
    // A running request keeps its pieces: a new end time is only looked at afterwards.
    if (m_busy)
        return;
    // Stays false through each early return below, and download() starts nothing without it.
    m_spanReady = false;
    QList<RecordSegment> *list = segments();
    const QList<RecordSegment> empty;
    // A missing list is read as an empty one, so the checks below need no null case. This binds a
    // reference and copies no list.
    const QList<RecordSegment> &segs = list ? *list : empty;
    const QDateTime start = m_startEdit->dateTime();
    const SpanCheck check = checkSpan(segs, start, endTime);
    if (check != SpanOk) {
        LiveNotice::text(uiText(check == SpanReversed ? kTextSpanReversed : kTextSpanOutside));
        m_filesButton->setEnabled(true);
        setRunning(false);
        return;
    }
    m_span = countSpan(segs, start, endTime);
    // Marks the touched segments as queued in the shared list and locks the files tab, so that the
    // two modes do not work on the same segments at once.
    for (const SpanPiece &p : std::as_const(m_span.pieces)) {
        (*list)[p.segment].downloadState = Queued;
        m_filesButton->setEnabled(false);
    }
    m_sizeValue->setText(sizeText(m_span.bytes));
    if (m_span.count == 0) {
        // Within the day, but between its recordings: there is nothing to wait for.
        const QString format = QStringLiteral("HH:mm:ss");
        LiveNotice::text(uiText(kTextSpanNothingRecorded).arg(start.time().toString(format), endTime.time().toString(format)));
        m_spanBar->setValue(0);
        m_spanLabel->setText(uiText(kTextNothingRecorded));
        m_filesButton->setEnabled(true);
        setRunning(false);
        return;
    }
    // Recordings exist in the span, but all of them were downloaded before and left out, so there
    // is nothing to request.
    if (m_span.pieces.isEmpty() && m_span.doneLeftOut > 0) {
        LiveNotice::text(uiText(kTextSpanAllDone));
        m_filesButton->setEnabled(true);
        return;
    }
    m_spanReady = true;
    m_spanLabel->setText(QStringLiteral("0 / %1").arg(m_span.pieces.size()));
}

// Sends all pieces as one request. Returns false when nothing was started, after which download()
// makes the dialog idle again.
bool Widget_Playback_FileDownload::startSpanDownload()
{
    if (!m_channel || !m_channel->device())
        return false;
    // Three parallel lists: index k names the same piece in each. The piece index in a failure
    // event counts in this order, and downloadFailed() looks it up in m_spanSegments.
    m_spanEntries.clear();
    m_spanPaths.clear();
    m_spanSegments.clear();
    for (const SpanPiece &p : std::as_const(m_span.pieces)) {
        ZKNetDownloadTarget target;
        // One piece without a usable target gives up the whole span; nothing has been sent to the
        // device yet.
        if (!fillTarget(p.entry, &target)) {
            spanTargetFailed();
            return false;
        }
        m_spanPaths.push_back(target);
        m_spanEntries += p.entry.toBytes();
        m_spanSegments << p.segment;
    }
    DownloadRequestEx request;
    request.channel = m_channel->NO;
    // Taken only now that the lists are complete, because appending may move their storage and
    // leave an earlier pointer dangling.
    request.entries = reinterpret_cast<const uint8_t *>(m_spanEntries.constData());
    request.targets = m_spanPaths.data();
    request.count = int(m_spanPaths.size());
    request.flag = 1;
    request.userValue = reinterpret_cast<qintptr>(this);
    request.receiver = this;
    request.flag2 = uint8_t(m_streamType);
    if (g_calls && g_calls->start)
        m_downloadHandle = g_calls->start(request);
    else
        m_downloadHandle = QZKAdapterStartDownloadRecordEx(m_channel->device()->session(), &request);
    if (!m_downloadHandle) {
        // front() needs at least one piece, which download() has checked before the call. Only the
        // first target is tried out.
        if (startFailedOnTarget(m_spanPaths.front()))
            spanTargetFailed();
        else
            LiveNotice::text(uiText(kTextRefused));
        return false;
    }
    m_downloading = true;
    m_spanBar->setValue(0);
    m_spanLabel->setText(QStringLiteral("0 / %1").arg(m_queuedCount));
    return true;
}

// --- device events ---------------------------------------------------------------------------

void Widget_Playback_FileDownload::customEvent(QEvent *event)
{
    if (int(event->type()) != kDownloadEvent)
        return;
    // The type check above is what makes this cast valid.
    const auto *e = static_cast<QFileEvent *>(event);
    // Only the running request of this dialog counts; late events of a stopped one do not.
    if (!m_downloadHandle || e->userValue() != reinterpret_cast<qintptr>(this))
        return;
    switch (e->code()) {
    case kCodeProgress: {
        const int percent = percentOf(qint64(e->second()));
        if (m_mode == ByFiles) {
            // Only the text changes; the stored state remains downloading, so rowState() is not
            // confused by a percentage.
            if (QTableWidgetItem *status = m_table->item(m_currentRow, 4))
                status->setText(QString::asprintf("%d%%", percent));
        } else {
            m_spanBar->setValue(percent);
            // extra() counts pieces from 0, so the first of three shows as "1 / 3".
            m_spanLabel->setText(QString::asprintf("%d / %d", e->extra() + 1, m_queuedCount));
        }
        break;
    }
    case kCodeDone:
        setDownloadState(kResultFinished);
        break;
    case kCodeFailed: {
        // A target that could not be written comes with minus the system's error number.
        const qintptr value = e->second();
        // On Linux, for instance, a value of -28 becomes strerror(28), "No space left on device".
        // Zero or a positive value gives an empty reason, and downloadFailed() then uses its
        // general text.
        downloadFailed(e->extra(), value < 0 ? QString::fromLocal8Bit(std::strerror(int(-value))) : QString());
        break;
    }
    default:
        break;
    }
}
