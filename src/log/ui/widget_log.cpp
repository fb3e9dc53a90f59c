/*
 * Runs the log page, where one filter form and one table serve three sources of rows: the local
 * log, a log asked of a device, and an imported backup file. A local search is indirect: Search
 * hands a log entry to the writer, and the writer's completion signal runs searchLogs. A device
 * query is sent from a worker thread, and its answer comes back queued and is matched with the
 * current query before its rows are shown. The sources meet in the model through setLogs, showPage
 * and showResult, and updatePageText then brings the pager in line with m_curPage and m_pageCount.
 * The model's kind and m_searchShown decide whether a completed log entry may refresh the table.
 */
#include "widget_log.h"
#include "zklogsmodel.h"
#include "zkremotelog.h"

#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "db/zkcuruserright.h"
#include "db/zkgroup.h"
#include "db/zkgroupchannel.h"
#include "db/zkgroupdevice.h"
#include "db/zkgroupsmodel.h"
#include "db/zkrightactions.h"
#include "db/zkuser.h"
#include "db/zkusersmodel.h"
#include "device/session/zkdevice.h"
#include "device/session/zksubsystemhooks.h"
#include "log/zkdevicelogreply.h"
#include "log/zklog.h"
#include "log/zklogbackup.h"
#include "log/zklogstruct.h"
#include "log/zklogtypetables.h"
#include "log/zklogwriter.h"
#include "widgets/dialog_base.h"
#include "widgets/zkcombobox.h"
#include "widgets/zkdatetimeedit.h"
#include "widgets/zkitemdelegate.h"
#include "widgets/zktableview.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QThread>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// Texts of the page.
constexpr int kTabTitle = 1309;
constexpr int kUserLabel = 1010;
constexpr int kKindLabel = 1011;
constexpr int kSubTypeLabel = 1012;
constexpr int kStartLabel = 1016;
constexpr int kEndLabel = 1017;
constexpr int kSearchText = 1018;
constexpr int kBackupText = 1019;
constexpr int kImportText = 1020;
constexpr int kAlarmLogText = 1021;
constexpr int kOperationLogText = 1022;
constexpr int kSystemLogText = 1023;
constexpr int kAllUsersText = 1024;
constexpr int kFileDialogTitle = 1028;
constexpr int kBackupFailedText = 1029;
constexpr int kDeviceLogText = 2220;
constexpr int kAllTypesText = 1634;
// First of six texts in a row, read as this number plus 0 to 5; the offset is also the type number
// put into the device query.
constexpr int kFirstDeviceLogTypeText = 1840;
// Messages of failures the operator must hear about.
constexpr int kNoAnswerText = 3600;
constexpr int kNotSentText = 3601;
constexpr int kDeviceFailedText = 3602;
constexpr int kTooLargeText = 3603;
constexpr int kDamagedText = 3604;
constexpr int kBackupUnreadableText = 3605;
constexpr int kBackupTooLargeText = 3606;
constexpr int kBackupNotXmlText = 3607;
constexpr int kBackupWrongRootText = 3608;
constexpr int kBackupNotCreatedText = 3609;

constexpr int kNoticeFilePath = 3;
constexpr int kNoticeMilliseconds = 3000;
constexpr int kRowHeight = 28;
// Start widths by column index. The last visible column stretches to fill the table, whatever its
// width here.
constexpr int kColumnWidths[] = {50, 140, 150, 150, 150, 135};

// One value for the whole program, changed by setDeviceLogTimeout. It is read when a query starts,
// so a change does not touch a timer already running.
int g_deviceLogTimeoutMs = 30000;

// Shown for equal times too, since the tests are start >= end.
const QString kEndBeforeStart = QStringLiteral("End Time must be greater than Start Time!");
const QString kBadPageNumber = QStringLiteral("The number of pages more than the maximum number of pages!");

void toast(const QString &text)
{
    subsystemHooks()->toast(text);
}

// The located model comes first and the singleton steps in when there is none. The constructor
// still checks for null before giving the result to the tree.
ZKGroupsModel *groupsModel()
{
    ZKGroupsModel *model = Model_ServiceLocator::groupsModel();
    return model ? model : ZKGroupsModel::instance();
}

// No right object counts as no right. searchLogs asks here because it runs on a signal, not on a
// click that has just been checked.
bool hasLogRight()
{
    const ZKCurUserRight *right = Model_ServiceLocator::curUserRight();
    return right && right->hasLogRight();
}

QPushButton *pagerButton(QWidget *parent, const char *name, const char *text)
{
    auto *button = new QPushButton(QString::fromLatin1(text), parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

QLabel *formLabel(QWidget *parent, int textId)
{
    auto *label = new QLabel(uiText(textId), parent);
    label->setObjectName(QStringLiteral("label"));
    return label;
}

// The file a dialog inside the console's frame picked; empty when it was not accepted.
QString pickFile(QFileDialog::AcceptMode mode, QFileDialog::FileMode fileMode, const QString &filter)
{
    auto *files = new QFileDialog(nullptr, QString(), QString(), QString());
    // Qt's own dialog is an ordinary widget and can sit inside the frame below; a native one would
    // open as a window of its own.
    files->setOption(QFileDialog::DontUseNativeDialog);
    // The home folder, as the device-list files: not wherever the console happened to be started.
    files->setDirectory(QDir::homePath());
    files->setAcceptMode(mode);
    files->setFileMode(fileMode);
    files->setNameFilter(filter);
    files->setItemDelegate(new ZkItemDelegate(files));
    Dialog_Base frame(files, uiText(kFileDialogTitle), nullptr, true);
    // The frame's result decides, not the inner file dialog's. The callers take an empty string as
    // a cancelled choice and do nothing.
    if (frame.exec() != QDialog::Accepted)
        return QString();
    const QStringList chosen = files->selectedFiles();
    return chosen.isEmpty() ? QString() : chosen.first();
}

} // namespace

Widget_Log::Widget_Log(QWidget *parent)
    : QFrame(parent)
    , m_hostWindow(parent)
{
    // Must come first: the selectors, the models and the connections below all need the widgets it
    // creates.
    setupUi();
    fillSelectors();

    m_model = new ZKLogsModel(this);
    // The header has sections only once a model is set, and a width given to a missing section is
    // ignored, so this precedes the loop.
    m_tableView->setModel(m_model);
    for (int i = 0; i < int(std::size(kColumnWidths)); ++i)
        m_tableView->setColumnWidth(i, kColumnWidths[i]);
    connect(m_model, &QAbstractItemModel::modelReset, this, &Widget_Log::fitContentColumn);

    if (ZKGroupsModel *groups = groupsModel())
        m_pTreeView->setModel(groups);

    // Made without a parent because Qt refuses to move an object with a parent to another thread;
    // the destructor deletes it instead.
    m_remoteLog = new ZKRemoteLog;
    // Read once and reused for the rows of each device answer.
    m_deviceLogTexts = deviceLogContentTexts();
    m_remoteTimer = new QTimer(this);
    m_remoteTimer->setSingleShot(true);
    connect(m_remoteTimer, &QTimer::timeout, this, &Widget_Log::remoteQueryTimedOut);

    m_pEditPage->hide();
    // A QLabel has no double-click signal, so eventFilter watches for the one that opens the page
    // editor.
    m_pLabPage->installEventFilter(this);
    applyRights();

    // activated comes from the user's choice alone, not from addItems or setCurrentIndex, so code
    // can fill the selectors without starting this slot.
    connect(m_pCbLogType, qOverload<int>(&QComboBox::activated), this, &Widget_Log::logTypeCurrentIndexChangedRes);
    connect(m_pBtnSerch, &QPushButton::clicked, this, &Widget_Log::searchBtnOnClicked);
    connect(m_pBtnBackup, &QPushButton::clicked, this, &Widget_Log::backupBtnOnClicked);
    connect(m_pBtnImport, &QPushButton::clicked, this, &Widget_Log::importBtnOnClicked);
    if (ZKUsersModel *users = Model_ServiceLocator::usersModel())
        connect(users, &ZKUsersModel::curUserChangeSingal, this, &Widget_Log::curuserChangeRes);
    // Queued, so that searchLogs runs from this page's event loop and not in the middle of the
    // writer's emit.
    connect(ZKLogWriter::instance(), &ZKLogWriter::wrLogComplete, this, &Widget_Log::searchLogs,
            Qt::QueuedConnection);
    connect(m_pBtnShowOrHide, &QPushButton::clicked, this, &Widget_Log::m_pBtnShowOrHide_clicked);
    connect(m_pTreeView, &QTreeView::clicked, this, &Widget_Log::doTreeItemClicked);
    // Queued: the answer is taken where it arrives and shown once the GUI thread is free.
    connect(m_remoteLog, &ZKRemoteLog::showLog, this, &Widget_Log::showRemoteLog, Qt::QueuedConnection);
    connect(m_remoteLog, &ZKRemoteLog::queryNotSent, this, &Widget_Log::remoteQueryNotSent, Qt::QueuedConnection);
    connect(m_pBtnFrist, &QPushButton::clicked, this, &Widget_Log::firstPage);
    connect(m_pBtnPrev, &QPushButton::clicked, this, &Widget_Log::prevPage);
    connect(m_pBtnNext, &QPushButton::clicked, this, &Widget_Log::nextPage);
    connect(m_pBtnLast, &QPushButton::clicked, this, &Widget_Log::lastPage);
    connect(this, &Widget_Log::updatePageText, this, &Widget_Log::pageChange);
    // editingFinished comes on Enter and also when the field loses focus; turntoPage has to cope
    // with both.
    connect(m_pEditPage, &QLineEdit::editingFinished, this, &Widget_Log::turntoPage);
}

Widget_Log::~Widget_Log()
{
    // Null when no device query was ever started; m_remoteLog then still lives in the GUI thread.
    // Otherwise the thread must have ended before m_remoteLog is deleted and before Qt destroys
    // the QThread, a child of this page.
    if (m_thread) {
        m_thread->quit();
        m_thread->wait();
    }
    delete m_remoteLog;
}

// Null when nothing is chosen or when the chosen group has been deleted since.
ZKGroup *Widget_Log::filterGroup() const
{
    return m_group;
}

// Also set when a channel is chosen, to the device that holds it. A device alone is chosen when
// this is set and filterChannel is null.
ZKGroupDevice *Widget_Log::filterGroupDevice() const
{
    return m_groupDevice;
}

ZKGroupChannel *Widget_Log::filterChannel() const
{
    return m_channel;
}

void Widget_Log::setDeviceLogTimeout(int milliseconds)
{
    g_deviceLogTimeoutMs = milliseconds;
}

void Widget_Log::setupUi()
{
    setObjectName(QStringLiteral("log"));
    auto *pageLayout = new QHBoxLayout(this);
    pageLayout->setContentsMargins(4, 4, 4, 4);
    pageLayout->setSpacing(2);

    m_pGroupTreeWidget = new QFrame(this);
    m_pGroupTreeWidget->setObjectName(QStringLiteral("m_pGroupTreeWidget"));
    m_pGroupTreeWidget->setFixedWidth(200);
    m_pGroupLayout = new QVBoxLayout(m_pGroupTreeWidget);
    m_pGroupLayout->setObjectName(QStringLiteral("m_pGroupLayout"));
    m_pGroupLayout->setSpacing(3);
    m_pGroupLayout->setContentsMargins(0, 0, 0, 0);
    m_pTreeView = new QTreeView(m_pGroupTreeWidget);
    m_pTreeView->setObjectName(QStringLiteral("m_pTreeView"));
    m_pTreeView->header()->hide();
    m_pTreeView->setAnimated(true);
    m_pTreeView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_pTreeView->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_pTreeView->setIconSize(QSize(25, 25));
    m_pTreeView->setItemDelegate(new ZkItemDelegate(m_pTreeView));
    m_pTreeView->setFocusPolicy(Qt::ClickFocus);
    m_pTreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pGroupLayout->addWidget(m_pTreeView);
    pageLayout->addWidget(m_pGroupTreeWidget);

    // A child of the page and not of the tree's frame, so it stays in view to bring the hidden
    // tree back.
    m_pBtnShowOrHide = new QPushButton(this);
    m_pBtnShowOrHide->setObjectName(QStringLiteral("showorhide"));
    m_pBtnShowOrHide->setMaximumWidth(10);
    m_pBtnShowOrHide->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    m_pBtnShowOrHide->setIconSize(QSize(8, 8));
    m_pBtnShowOrHide->setIcon(QIcon(Model_ServiceLocator::iconPath(QStringLiteral("hide"))));
    pageLayout->addWidget(m_pBtnShowOrHide);

    auto *right = new QVBoxLayout;
    right->setSpacing(6);
    pageLayout->addLayout(right, 1);

    // The filter form: user, kind and sub-type in one column; start and end with the buttons
    // under them in the other.
    auto *form = new QHBoxLayout;
    form->setSpacing(20);
    auto *selectors = new QGridLayout;
    selectors->setHorizontalSpacing(6);
    m_pCbUserName = new ZkComboBox(this);
    m_pCbUserName->setObjectName(QStringLiteral("m_pCbUserName"));
    m_pCbLogType = new ZkComboBox(this);
    m_pCbLogType->setObjectName(QStringLiteral("m_pCbLogType"));
    m_pCbMinorType = new ZkComboBox(this);
    m_pCbMinorType->setObjectName(QStringLiteral("m_pCbMinorType"));
    int row = 0;
    for (auto [label, box] : {std::pair{kUserLabel, m_pCbUserName}, std::pair{kKindLabel, m_pCbLogType},
                              std::pair{kSubTypeLabel, m_pCbMinorType}}) {
        box->setFixedWidth(180);
        box->setMinimumHeight(20);
        box->setMaximumHeight(25);
        selectors->addWidget(formLabel(this, label), row, 0);
        selectors->addWidget(box, row, 1);
        ++row;
    }
    form->addLayout(selectors);

    auto *times = new QGridLayout;
    times->setHorizontalSpacing(6);
    // Taken once for both fields, so start and end fall on the same day even if midnight passes in
    // between.
    const QDate today = QDate::currentDate();
    m_pDateStart = new ZkDateTimeEdit(this);
    m_pDateStart->setObjectName(QStringLiteral("m_pDateStart"));
    m_pDateEnd = new ZkDateTimeEdit(this);
    m_pDateEnd->setObjectName(QStringLiteral("m_pDateEnd"));
    for (ZkDateTimeEdit *edit : {m_pDateStart, m_pDateEnd}) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        edit->setMinimumWidth(180);
    }
    // The default range is the whole current day, 00:00:00 to 23:59:59. It is set here once and
    // does not move on while the page stays open overnight.
    m_pDateStart->setDateTime(QDateTime(today, QTime(0, 0, 0)));
    m_pDateEnd->setDateTime(QDateTime(today, QTime(23, 59, 59)));
    times->addWidget(formLabel(this, kStartLabel), 0, 0);
    times->addWidget(m_pDateStart, 0, 1);
    times->addWidget(formLabel(this, kEndLabel), 1, 0);
    times->addWidget(m_pDateEnd, 1, 1);
    auto *buttons = new QHBoxLayout;
    m_pBtnSerch = new QPushButton(uiText(kSearchText), this);
    m_pBtnSerch->setObjectName(QStringLiteral("pushbutton"));
    m_pBtnSerch->setMaximumWidth(100);
    m_pBtnBackup = new QPushButton(uiText(kBackupText), this);
    m_pBtnBackup->setObjectName(QStringLiteral("pushbutton"));
    m_pBtnBackup->setMaximumWidth(100);
    // There is nothing to save yet; showResult enables it when a result has rows.
    m_pBtnBackup->setEnabled(false);
    m_pBtnImport = new QPushButton(uiText(kImportText), this);
    m_pBtnImport->setObjectName(QStringLiteral("m_pBtnImport"));
    m_pBtnImport->setMaximumWidth(120);
    buttons->addWidget(m_pBtnSerch);
    buttons->addWidget(m_pBtnBackup);
    buttons->addWidget(m_pBtnImport);
    buttons->addStretch();
    times->addLayout(buttons, 2, 1);
    form->addLayout(times);
    form->addStretch();
    right->addLayout(form);

    m_tableView = new ZkTableView(this);
    m_tableView->setObjectName(QStringLiteral("m_tableView"));
    m_tableView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tableView->setShowGrid(false);
    m_tableView->setItemDelegate(new QLineDelegate(m_tableView));
    m_tableView->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_tableView->horizontalHeader()->setStretchLastSection(true);
    m_tableView->verticalHeader()->hide();
    m_tableView->verticalHeader()->setDefaultSectionSize(kRowHeight);
    // A long content wraps in its column and its row grows to show it whole; the tooltip holds
    // what still does not fit (a path has no space to wrap at).
    m_tableView->setWordWrap(true);
    // ResizeToContents takes each height from the contents, so this minimum, not the default size,
    // keeps one-line rows at 28 pixels.
    m_tableView->verticalHeader()->setMinimumSectionSize(kRowHeight);
    m_tableView->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    right->addWidget(m_tableView, 1);

    auto *pager = new QHBoxLayout;
    pager->addStretch();
    m_pLabItems = new QLabel(this);
    m_pLabItems->setObjectName(QStringLiteral("m_pLabItems"));
    m_pLabItems->setFixedWidth(110);
    pager->addWidget(m_pLabItems);
    m_pBtnFrist = pagerButton(this, "m_pBtnFrist", "First Page");
    m_pBtnPrev = pagerButton(this, "m_pBtnPrev", "Prev Page");
    m_pBtnNext = pagerButton(this, "m_pBtnNext", "Next Page");
    m_pBtnLast = pagerButton(this, "m_pBtnLast", "Last Page");
    m_pLabPage = new QLabel(this);
    m_pLabPage->setObjectName(QStringLiteral("m_pLabPage"));
    m_pLabPage->setMinimumWidth(80);
    m_pLabPage->setAlignment(Qt::AlignCenter);
    m_pEditPage = new QLineEdit(this);
    m_pEditPage->setObjectName(QStringLiteral("m_pEditPage"));
    m_pEditPage->setFixedSize(80, 28);
    m_pEditPage->setAlignment(Qt::AlignCenter);
    pager->addWidget(m_pBtnFrist);
    pager->addWidget(m_pBtnPrev);
    // The page label and its editor are neighbours and one of them is hidden at a time, so they
    // look like one field that turns editable.
    pager->addWidget(m_pLabPage);
    pager->addWidget(m_pEditPage);
    pager->addWidget(m_pBtnNext);
    pager->addWidget(m_pBtnLast);
    right->addLayout(pager);

    // Nothing shown yet: no page to move to.
    for (QPushButton *b : {m_pBtnFrist, m_pBtnPrev, m_pBtnNext, m_pBtnLast})
        b->setEnabled(false);
}

void Widget_Log::fillSelectors()
{
    // Has to stay row 0: searchLogs takes a higher row as a user's name.
    m_pCbUserName->addItem(uiText(kAllUsersText));
    if (ZKUsersModel *users = Model_ServiceLocator::usersModel())
        m_pCbUserName->addItems(users->userNames());
    // The row number itself is used as the log kind, so this order must match the values of the
    // kind constants.
    m_pCbLogType->addItems({uiText(kAlarmLogText), uiText(kOperationLogText), uiText(kSystemLogText),
                            uiText(kDeviceLogText)});
    m_pCbLogType->setCurrentIndex(AlarmLogKind);
    // Filled by hand, because setting the index above does not emit activated.
    m_pCbMinorType->addItems(logTypeNames(AlarmLogKind));
}

// A lacking right is told by Search, Backup and Import when clicked, not by grey controls.
void Widget_Log::applyRights()
{
    // This button depends on the rows shown, not on a right, so it starts disabled and showResult
    // decides later.
    m_pBtnBackup->setEnabled(false);
    // The list's type is spelled out because the widgets are of different classes and no common
    // type could be deduced.
    for (QWidget *w : std::initializer_list<QWidget *>{m_pBtnSerch, m_pCbLogType, m_pCbMinorType, m_pCbUserName,
                                                       m_pDateStart, m_pDateEnd, m_pBtnImport})
        w->setEnabled(true);
}

void Widget_Log::logTypeCurrentIndexChangedRes(int kind)
{
    m_pCbMinorType->clear();
    if (kind == DeviceLogKind) {
        QStringList names{uiText(kAllTypesText)};
        // Row 0 means all types, so type i stands in row i + 1. Row 3, for example, shows text
        // 1842, and searchDeviceLog turns it back into type 2.
        for (int i = 0; i < 6; ++i)
            names << uiText(kFirstDeviceLogTypeText + i);
        m_pCbMinorType->addItems(names);
    } else {
        m_pCbMinorType->addItems(logTypeNames(kind));
    }
    // An operation log search starts without a filter from the tree; an item clicked afterwards
    // does count again.
    if (kind == OperationLogKind)
        clearChoice();
}

void Widget_Log::clearChoice()
{
    m_group = nullptr;
    m_groupDevice = nullptr;
    m_channel = nullptr;
    // Tells forgetDeletedChoice that the null pointers above mean no choice, not a deleted one.
    m_chosenKind = ZKGroupsModel::NoItem;
    m_pTreeView->clearSelection();
    // clearSelection leaves the current index in place, so the tree needs both calls.
    m_pTreeView->setCurrentIndex(QModelIndex());
}

// Tells a deleted choice from none at all, which a null pointer alone cannot do. If a chosen
// channel is deleted while its device lives on, m_channel is null but m_groupDevice is still set,
// and the next search would quietly widen from the channel to the device. Dropping the whole
// choice prevents that, so both searches call this before they use the pointers.
void Widget_Log::forgetDeletedChoice()
{
    bool gone = false;
    switch (m_chosenKind) {
    case ZKGroupsModel::GroupItem:
        gone = !m_group;
        break;
    case ZKGroupsModel::GroupDeviceItem:
        gone = !m_groupDevice;
        break;
    case ZKGroupsModel::ChannelItem:
        gone = !m_channel;
        break;
    default:
        break;
    }
    if (gone)
        clearChoice();
}

void Widget_Log::doTreeItemClicked(const QModelIndex &index)
{
    // The tree has no model if none was found at construction.
    ZKGroupsModel *groups = qobject_cast<ZKGroupsModel *>(m_pTreeView->model());
    if (!index.isValid() || !groups)
        return;
    // What the pointer refers to depends on the item's kind, so each cast below is valid only
    // under its own case.
    void *item = index.internalPointer();
    const int kind = groups->itemType(index);
    if (kind != ZKGroupsModel::NoItem)
        m_chosenKind = kind;
    switch (kind) {
    // A click sets its own level, fills in the levels above and clears those below, so no pointer
    // of an earlier click is left. A group sets one pointer, a device two, and a channel all three
    // if its device is known.
    case ZKGroupsModel::GroupItem:
        m_group = static_cast<ZKGroup *>(item);
        m_groupDevice = nullptr;
        m_channel = nullptr;
        break;
    case ZKGroupsModel::GroupDeviceItem:
        m_groupDevice = static_cast<ZKGroupDevice *>(item);
        m_group = m_groupDevice->parentGroup();
        m_channel = nullptr;
        break;
    case ZKGroupsModel::ChannelItem:
        m_channel = static_cast<ZKGroupChannel *>(item);
        m_groupDevice = m_channel->groupDevice();
        m_group = m_groupDevice ? m_groupDevice->parentGroup() : nullptr;
        break;
    default:
        break;
    }
}

void Widget_Log::searchBtnOnClicked()
{
    if (!ZKRights::check(ZKRights::LogSearch))
        return;
    // Lets searchLogs run when the writer's signal comes; until the first Search it returns at
    // once.
    m_searchShown = true;
    m_curPage = 1;
    const int kind = m_pCbLogType->currentIndex();
    if (kind == DeviceLogKind) {
        searchDeviceLog();
        return;
    }
    // Must come before the log entry is handed over, because searchLogs takes the kind from the
    // model and not from the selector.
    m_model->setHeaderForKind(kind);
    // The search runs once the writer has stored this entry (searchLogs), so it finds it too.
    logLogSearch();
}

void Widget_Log::searchLogs()
{
    // The kind of the last Search; a device's log on show is not replaced by a local search.
    const int kind = m_model->kind();
    // The signal can come at a time when no local search is wanted: before the first Search, after
    // a change of user, or with a device's log on show.
    if (kind == DeviceLogKind || !m_searchShown || !hasLogRight())
        return;
    // The sub-type row belongs to the kind shown in the selector, which may have changed since.
    const int subTypeRow = m_pCbLogType->currentIndex() == kind ? m_pCbMinorType->currentIndex() : 0;
    m_model->setLogs({});

    ZKUser *user = nullptr;
    // Row 0, all users, leaves the pointer null. A name is looked up among the current users and
    // the first match counts.
    if (m_pCbUserName->currentIndex() > 0) {
        const QString name = m_pCbUserName->currentText();
        if (ZKUsersModel *users = Model_ServiceLocator::usersModel()) {
            for (ZKUser *u : users->users()) {
                if (u->Name == name) {
                    user = u;
                    break;
                }
            }
        }
        // A chosen name that no longer exists ends the search. Going on with null would turn a
        // search for one user into one for all.
        if (!user)
            return;
    }
    const QDateTime start = m_pDateStart->dateTime();
    const QDateTime end = m_pDateEnd->dateTime();
    if (start >= end)
        toast(kEndBeforeStart);
    forgetDeletedChoice();
    m_model->searchLogs(user, m_group.data(), m_groupDevice.data(), m_channel.data(), subTypeRow, start, end, kind);
    // The page is kept and not reset to 1, so a refresh set off by a new log entry leaves the
    // reader where they were; Search has set page 1 itself.
    m_model->showPage(m_curPage);
    showResult(m_model->logCount(), true);
}

// Runs after each model reset, since the content column depends on the kind. Each column is set
// either way, so those hidden for one kind come back for the next.
void Widget_Log::fitContentColumn()
{
    // The system log's content comes before two columns it leaves empty: hidden, they give it
    // their room (the last column shown stretches).
    for (int column = 0; column < m_model->columnCount(); ++column)
        m_tableView->setColumnHidden(column, column > m_model->contentColumn());
}

void Widget_Log::showResult(int count, bool setBackup)
{
    m_pLabItems->setText(QStringLiteral("Total %1 items").arg(count));
    // With false the button keeps the state it has.
    if (setBackup)
        m_pBtnBackup->setEnabled(count > 0);
    // Rounds up: exactly kRowsPerPage rows make one page and one row more makes two. No rows still
    // count as one page, so the pager reads 1/1 and not 1/0.
    m_pageCount = count > 0 ? (count + kRowsPerPage - 1) / kRowsPerPage : 1;
    emit updatePageText();
}

void Widget_Log::pageChange()
{
    const QString text = QStringLiteral("%1/%2").arg(m_curPage).arg(m_pageCount);
    m_pLabPage->setText(text);
    m_pEditPage->setText(text);
    // Worked cases: 1/1 disables all four buttons, 1/5 leaves only the forward pair, 5/5 only the
    // back pair, and 3/5 all four.
    const int p = m_curPage;
    const int c = m_pageCount;
    bool back = true;
    bool forward = true;
    if (p == 1 && c > 1) {
        back = false;
    } else if (p == 1 && c <= 1) {
        back = false;
        forward = false;
    } else if (p == c) {
        forward = false;
    }
    m_pBtnFrist->setEnabled(back);
    m_pBtnPrev->setEnabled(back);
    m_pBtnNext->setEnabled(forward);
    m_pBtnLast->setEnabled(forward);
}

// Keeps the current page when the number is out of range, so the callers need no check of their
// own: prevPage on page 1 passes 0 and nothing moves. The pager text is written anew and the table
// scrolled to the top in either case.
void Widget_Log::goToPage(int page)
{
    if (page >= 1 && page <= m_pageCount) {
        m_curPage = page;
        m_model->showPage(m_curPage);
    }
    emit updatePageText();
    m_tableView->verticalScrollBar()->setValue(0);
}

void Widget_Log::firstPage() { goToPage(1); }
void Widget_Log::prevPage() { goToPage(m_curPage - 1); }
void Widget_Log::nextPage() { goToPage(m_curPage + 1); }
void Widget_Log::lastPage() { goToPage(m_pageCount); }

void Widget_Log::turntoPage()
{
    // Losing focus ends an edit too, and that can happen with the field already hidden; such a
    // signal must not turn a page.
    if (!m_pEditPage->isVisible())
        return;
    QString text = m_pEditPage->text();
    // The field holds page and count, such as 2/5. The part from the last slash on is cut off, so
    // 4/5 and a plain 4 both lead to page 4.
    if (text != QLatin1String("/")) {
        const qsizetype slash = text.lastIndexOf(QLatin1Char('/'));
        if (slash >= 0)
            text = text.left(slash);
    }
    bool ok = false;
    int page = text.toInt(&ok, 10);
    // Text that is no number becomes page 0, which the range test below turns down with the same
    // message as a page too high.
    if (!ok)
        page = 0;
    if (page < 1 || page > m_pageCount) {
        toast(kBadPageNumber);
        // The editor stays open here, so the number can be corrected at once.
        return;
    }
    m_curPage = page;
    m_model->showPage(m_curPage);
    emit updatePageText();
    m_tableView->verticalScrollBar()->setValue(0);
    m_pEditPage->hide();
    m_pLabPage->show();
}

bool Widget_Log::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_pLabPage && event->type() == QEvent::MouseButtonDblClick) {
        m_pLabPage->hide();
        m_pEditPage->show();
        // Selected as a whole, so that typing replaces the old page and count.
        m_pEditPage->selectAll();
        m_pEditPage->setFocus(Qt::OtherFocusReason);
    }
    // The event is passed on, so the label still handles the double click in its usual way.
    return QFrame::eventFilter(watched, event);
}

void Widget_Log::keyPressEvent(QKeyEvent *event)
{
    // An ignored key event goes on to the parent widget, so keys that reach this page still get to
    // the window around it.
    event->ignore();
}

void Widget_Log::curuserChangeRes()
{
    // What the previous user found or imported is not the new user's to read: the results go,
    // with their pages, and a device's answer still on its way is dropped.
    if (m_remoteLog->hasPending())
        m_remoteLog->cancelQuery();
    m_remoteTimer->stop();
    // An answer or a failure notice may already be queued. With no device remembered, its slot
    // finds a mismatch and drops it.
    m_remoteDevice = nullptr;
    // Keeps the writer's signal from filling the table again before the new user presses Search.
    m_searchShown = false;
    m_model->setLogs({});
    m_curPage = 1;
    m_model->showPage(m_curPage);
    showResult(0, false);
    // Comes after showResult, which was told to leave Backup alone; this call is what disables it.
    applyRights();
}

void Widget_Log::m_pBtnShowOrHide_clicked()
{
    const bool shown = m_pGroupTreeWidget->isVisible();
    m_pGroupTreeWidget->setVisible(!shown);
    // The icon stands for what the next click will do: a tree just hidden gets the show icon.
    m_pBtnShowOrHide->setIcon(QIcon(Model_ServiceLocator::iconPath(shown ? QStringLiteral("show") : QStringLiteral("hide"))));
}

// ---------------------------------------------------------------------------------------------
// A device's own log

void Widget_Log::searchDeviceLog()
{
    // From here on the model's kind is the device log, so searchLogs leaves the table alone while
    // the query is under way.
    m_model->setHeaderForKind(DeviceLogKind);
    const QDateTime start = m_pDateStart->dateTime();
    const QDateTime end = m_pDateEnd->dateTime();
    if (start >= end)
        toast(kEndBeforeStart);
    forgetDeletedChoice();
    // A device itself has to be chosen: a group leaves m_groupDevice null, and a channel sets
    // m_channel.
    if (!m_group || !m_groupDevice || m_channel) {
        toast(QStringLiteral("Please select a device!"));
        return;
    }
    ZKDevice *device = m_groupDevice->device();
    if (m_groupDevice->deviceStatus() != ZKDevice::Online || !device) {
        toast(QStringLiteral("The device is offline!"));
        return;
    }
    // Zero in this byte of the device's information means that it cannot answer a log query, so
    // none is sent.
    if (device->devInfo.byte(kLogQuerySupportedByte) == 0) {
        toast(QStringLiteral("This Device not support to query the remote log!"));
        return;
    }
    // Off while the query is being sent. It comes back on when setQuery turns the query down, or
    // in searchremote_stop.
    m_pBtnSerch->setEnabled(false);
    const int row = m_pCbMinorType->currentIndex();
    // Row 0, and the -1 of an empty selector, ask for all types.
    const int mainType = row <= 0 ? int(kAllDeviceLogTypes) : row - 1;
    if (m_remoteLog->setQuery(start, end, {m_groupDevice.data()}, mainType) != ZKRemoteLog::kAccepted) {
        m_pBtnSerch->setEnabled(true);
        return;
    }
    // Set only after the query is accepted. The slots for answers and failures compare their
    // device with it and ignore any other.
    m_remoteDevice = m_groupDevice;
    // The thread is made for the first device query and kept for later ones. The connections pick
    // their mode at each emit, so although they are made before the move, search_start runs in the
    // worker and searchremote_stop in this page's thread.
    if (!m_thread) {
        m_thread = new QThread(this);
        connect(this, &Widget_Log::searchremote_start, m_remoteLog, &ZKRemoteLog::search_start);
        connect(m_remoteLog, &ZKRemoteLog::search_stop, this, &Widget_Log::searchremote_stop);
        m_remoteLog->moveToThread(m_thread);
        m_thread->start(QThread::InheritPriority);
    }
    // Started before the worker is told to send, so the time limit covers the sending as well as
    // the wait for an answer.
    m_remoteTimer->start(g_deviceLogTimeoutMs);
    // This only posts the call to the worker, so the waiting dialog can come up while the search
    // runs there.
    emit searchremote_start();
    m_remoteLog->showWaitingDialog(this);
}

void Widget_Log::searchremote_stop()
{
    m_remoteLog->hideWaitingDialog();
    m_pBtnSerch->setEnabled(true);
    // The end of the sending is not the end of the query: with an answer still due, the timer has
    // to run on.
    if (!m_remoteLog->hasPending())
        m_remoteTimer->stop();
}

void Widget_Log::remoteQueryNotSent(ZKGroupDevice *device, bool offline)
{
    if (device != m_remoteDevice)
        return;
    toast(offline ? QStringLiteral("The device is offline!") : uiText(kNotSentText));
}

void Widget_Log::remoteQueryTimedOut()
{
    // The answer may have been taken just before the timer ran out; then there is nothing to give
    // up.
    if (!m_remoteLog->hasPending())
        return;
    // Whatever the device still answers belongs to a query given up on.
    m_remoteLog->cancelQuery();
    toast(uiText(kNoAnswerText));
}

void Widget_Log::showRemoteLog(ZKGroupDevice *device)
{
    // The signal names only the device, so the answer itself is fetched here, in the GUI thread.
    const std::optional<ZKRemoteLog::Reply> reply = m_remoteLog->replyFor(device);
    // Only the answer to the query this page asked last is shown.
    if (!reply || device != m_remoteDevice || reply->query != m_remoteLog->currentQuery())
        return;
    if (!m_remoteLog->hasPending())
        m_remoteTimer->stop();
    // A failed or too large answer leaves the rows on show as they are.
    if (reply->state == ZKRemoteLog::ReplyState::Failed) {
        toast(uiText(kDeviceFailedText));
        return;
    }
    if (reply->state == ZKRemoteLog::ReplyState::TooLarge) {
        toast(uiText(kTooLargeText));
        return;
    }
    // An empty answer is a valid result without rows, not a damaged one, so it clears the table
    // and never reaches the parser.
    if (reply->bytes.isEmpty()) {
        m_model->setLogs({});
        m_model->showPage(1);
        showResult(0, false);
        return;
    }
    QList<DeviceLogItem> items;
    const DeviceLogReplyError error = parseDeviceLogReply(reply->bytes, &items);
    // The parser has a limit of its own besides the TooLarge state above; the operator gets the
    // same text for both.
    if (error == DeviceLogReplyError::TooLarge) {
        toast(uiText(kTooLargeText));
        return;
    }
    if (error != DeviceLogReplyError::None) {
        toast(uiText(kDamagedText));
        return;
    }
    // The rows are handed to the model and not freed here.
    m_model->setLogs(deviceLogRows(items, device->Name, m_deviceLogTexts));
    m_model->showPage(m_curPage);
    showResult(m_model->logCount(), true);
}

// ---------------------------------------------------------------------------------------------
// Backup file

void Widget_Log::backupBtnOnClicked()
{
    if (!ZKRights::check(ZKRights::LogBackup))
        return;
    const QString chosen = pickFile(QFileDialog::AcceptSave, QFileDialog::AnyFile, QStringLiteral(".xml"));
    if (!chosen.isEmpty())
        backupTo(chosen);
}

void Widget_Log::backupTo(const QString &chosenName)
{
    // The final path can differ from the name picked, so the notice below shows this one.
    const QString path = logBackupFileName(chosenName);
    switch (writeLogBackup(path, m_model->allLogs())) {
    case LogBackupResult::Ok:
        // Given as an absolute path, so the operator can find the file wherever the console was
        // started.
        subsystemHooks()->notice(QFileInfo(path).absoluteFilePath(), kNoticeFilePath, kNoticeMilliseconds);
        break;
    case LogBackupResult::CannotOpen:
        toast(uiText(kBackupNotCreatedText));
        break;
    // Any failure other than not being able to open the file gets one common text.
    default:
        toast(uiText(kBackupFailedText));
        break;
    }
}

void Widget_Log::importBtnOnClicked()
{
    if (!ZKRights::check(ZKRights::LogImport))
        return;
    const QString chosen = pickFile(QFileDialog::AcceptOpen, QFileDialog::ExistingFile, QStringLiteral("*.xml"));
    if (!chosen.isEmpty())
        importFrom(chosen);
}

void Widget_Log::importFrom(const QString &path)
{
    QList<ZKLogStruct *> records;
    // Each failure returns before setLogs, so a file that cannot be read leaves the current rows
    // in place.
    switch (readLogBackup(path, &records)) {
    case LogBackupResult::Ok:
        break;
    case LogBackupResult::TooLarge:
        toast(uiText(kBackupTooLargeText));
        return;
    case LogBackupResult::WrongRoot:
        toast(uiText(kBackupWrongRootText));
        return;
    case LogBackupResult::NotXml:
        toast(uiText(kBackupNotXmlText));
        return;
    default:
        toast(uiText(kBackupUnreadableText));
        return;
    }
    m_model->setLogs(records);
    m_model->showPage(1);
    // Must be set before showResult, whose signal writes the page on the label: a page 4 left from
    // a longer list would show as 4/1.
    m_curPage = 1;
    // Passing true lets imported rows be backed up again like those of a search.
    showResult(m_model->logCount(), true);
}
