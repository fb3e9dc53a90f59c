/*
 * Searches for cameras through a worker object on its own thread, lists the hits in a table and
 * sends the checked ones to the device in one call. startSearch signals the worker and then blocks
 * in a waiting box; the worker's result comes back as a custom event, which closes the box and
 * fills the table. Table row, m_hits and m_checked share one index, and that is how a checked box
 * leads back to its camera. The opener has to supply the bound rows through setContext before Add
 * can place anything. Closing is asked for through doneRequest.
 */
#include "ipcaddquick.h"

#include "ipcrecords.h"
#include "searchipc.h"

#include "remoteconfig/changetracking.h"
#include "remoteconfig/paramdlg.h"

#include "common/uitexttable.h"
#include "common/zklogcategories.h"
#include "device/sdk/qzkfactory.h"
#include "device/session/zksubsystemhooks.h"
#include "widgets/waitingdialog.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QThread>
#include <QVBoxLayout>

namespace {
// Text numbers of the column headings; 0 stands for an empty heading over the check boxes. The
// widths below are read with the same index, so both arrays need the same number of entries. The
// widths add up to 742, which fits the initial dialog width of 770.
constexpr int kIPCAddQuickHeaders[] = {0, 164, 175, 176, 182, 183, 186, 205};
constexpr int kIPCAddQuickWidths[] = {20, 32, 120, 50, 120, 120, 140, 140};
constexpr int kIPCAddQuickUserText = 717;
constexpr int kIPCAddQuickPasswordText = 720;
constexpr int kSearchText = 612;
constexpr int kAddText = 771;
constexpr int kIPCAddQuickCancelText = 1496;
constexpr int kAddFailedText = 4141;
constexpr int kIPCAddQuickTooLongText = 4146;

void toast(const QString &text)
{
    subsystemHooks()->toast(text);
}
} // namespace

// Returns only after the first search has ended, because startSearch runs a nested event loop.
// initView and startSearch are virtual, but called from here they resolve to this class's
// versions, so an override in a subclass does not take part in the first search.
IPCAddQuick::IPCAddQuick(QWidget *parent, const RemoteDeviceBlock *block)
    : Widget_DialogBase(parent)
    , m_block(block)
{
    setObjectName(QStringLiteral("IPCAddQuick"));
    resize(770, 511);
    setMinimumSize(770, 468);
    auto *verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    m_table = new QTableWidget(this);
    m_table->setObjectName(QStringLiteral("IPCtableView"));
    m_table->setMinimumSize(500, 420);
    verticalLayout->addWidget(m_table);

    auto *horizontalLayout = new QHBoxLayout;
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    m_pLabUserName = new QLabel(uiText(kIPCAddQuickUserText), this);
    m_pLabUserName->setObjectName(QStringLiteral("m_pLabUserName"));
    m_pEditUserName = new QLineEdit(QStringLiteral("admin"), this);
    m_pEditUserName->setObjectName(QStringLiteral("m_pEditUserName"));
    // Limits characters while typing; addCheckedCameras checks again that the text fits the
    // record's field.
    m_pEditUserName->setMaxLength(35);
    m_pLabPassword = new QLabel(uiText(kIPCAddQuickPasswordText), this);
    m_pLabPassword->setObjectName(QStringLiteral("m_pLabPassword"));
    m_pEditPassword = new QLineEdit(this);
    m_pEditPassword->setObjectName(QStringLiteral("m_pEditPassword"));
    m_pEditPassword->setEchoMode(QLineEdit::Password);
    m_pEditPassword->setMaxLength(35);
    horizontalLayout->addWidget(m_pLabUserName);
    horizontalLayout->addWidget(m_pEditUserName);
    horizontalLayout->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    horizontalLayout->addWidget(m_pLabPassword);
    horizontalLayout->addWidget(m_pEditPassword);
    verticalLayout->addLayout(horizontalLayout);

    auto *horizontalLayout2 = new QHBoxLayout;
    horizontalLayout2->setObjectName(QStringLiteral("horizontalLayout_2"));
    m_pSearchBtn = new QPushButton(this);
    m_pSearchBtn->setObjectName(QStringLiteral("m_pSearchBtn"));
    m_pAddBtn = new QPushButton(this);
    m_pAddBtn->setObjectName(QStringLiteral("m_pAddBtn"));
    m_pCancelBtn = new QPushButton(this);
    m_pCancelBtn->setObjectName(QStringLiteral("m_pCancelBtn"));
    horizontalLayout2->addStretch();
    horizontalLayout2->addWidget(m_pSearchBtn);
    horizontalLayout2->addWidget(m_pAddBtn);
    horizontalLayout2->addWidget(m_pCancelBtn);
    verticalLayout->addLayout(horizontalLayout2);

    // Needs the table and the three buttons, so it comes after they are created.
    initView();

    connect(m_pSearchBtn, &QPushButton::clicked, this, &IPCAddQuick::Refresh);
    connect(m_pCancelBtn, &QPushButton::clicked, this, &IPCAddQuick::OnCancelClicked);
    connect(m_table, &QTableWidget::cellClicked, this, &IPCAddQuick::OnCellClicked);
    connect(m_table, &QTableWidget::cellChanged, this, &IPCAddQuick::OnCellChanged);
    connect(m_pAddBtn, &QPushButton::clicked, this, &IPCAddQuick::OnAddClicked);

    m_thread = new QThread(this);
    m_searchIPC = new SearchIPC(m_block ? m_block->handle : nullptr, this);
    connect(this, &IPCAddQuick::quick_searchStart, m_searchIPC, &SearchIPC::search_start);
    // From here on the worker's slots run on m_thread: the connection is automatic, so an emit
    // from the dialog's thread is queued to the worker instead of running in place.
    m_searchIPC->moveToThread(m_thread);
    // The worker gets the creating thread's priority. If that reads InheritPriority, it starts at
    // NormalPriority instead.
    m_thread->start(QThread::currentThread()->priority() == QThread::InheritPriority ? QThread::NormalPriority
                                                                                      : QThread::currentThread()->priority());
    // Comes last because the nested loop already delivers clicks and the result event, which need
    // the connections, the table and the worker in place.
    startSearch();
}

// A null block, or a block with a null handle, counts as supported, since the cast then yields
// null.
bool IPCAddQuick::supportedBy(const RemoteDeviceBlock *block)
{
    return !(block && dynamic_cast<const QRMwinFactory *>(block->handle));
}

IPCAddQuick::~IPCAddQuick()
{
    // The worker goes only after its thread has ended.
    m_thread->quit();
    // quit only ends the thread's event loop once a running slot has returned, so this can block
    // for the rest of a search.
    m_thread->wait();
    delete m_searchIPC;
    // The pointer is a QPointer and reads null if the box has already been deleted, which rules
    // out a second delete.
    if (m_waiting)
        delete m_waiting.data();
}

void IPCAddQuick::initView()
{
    m_pSearchBtn->setText(uiText(kSearchText));
    m_pAddBtn->setText(uiText(kAddText));
    m_pCancelBtn->setText(uiText(kIPCAddQuickCancelText));
    // Derived from the heading array: 8 ints of 4 bytes give 32 / 4 = 8 columns.
    const int columns = int(sizeof kIPCAddQuickHeaders / sizeof kIPCAddQuickHeaders[0]);
    m_table->setColumnCount(columns);
    QStringList headers;
    for (int text : kIPCAddQuickHeaders)
        headers << (text ? uiText(text) : QString());
    m_table->setHorizontalHeaderLabels(headers);
    for (int c = 0; c < columns; ++c)
        m_table->setColumnWidth(c, kIPCAddQuickWidths[c]);
    m_table->horizontalHeader()->setFixedHeight(30);
    m_table->verticalHeader()->setVisible(false);
    // Keeps the texts read-only. The check boxes still react, because toggling them does not open
    // an editor.
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Each click toggles one row and leaves the others selected; OnCellClicked relies on this.
    m_table->setSelectionMode(QAbstractItemView::MultiSelection);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setShowGrid(false);
    m_table->setAlternatingRowColors(false);
    // The buttons stay off until startSearch turns them on.
    m_pSearchBtn->setEnabled(false);
    m_pAddBtn->setEnabled(false);
    m_pCancelBtn->setEnabled(false);
}

// Replaces the flags as a whole. Until this is called m_bound is empty, so addCheckedCameras sees
// 0 rows and refuses even one checked camera.
void IPCAddQuick::setContext(const QVector<bool> &bound, int channelCount, int poePorts, int localCount)
{
    m_bound = bound;
    m_channelCount = channelCount;
    m_poePorts = poePorts;
    m_localCount = localCount;
}

// Drops the old hits, starts the worker and waits for its result in a nested event loop. The
// return value is 1 however the search ended; customEvent handles the outcome.
int IPCAddQuick::startSearch()
{
    const uint32_t condition = m_block ? m_block->info.word(IpcRecords::kSearchCondition) : 0;
    // Hits and flags are emptied together with the table, so no flag outlives the row it belongs
    // to.
    m_hits.clear();
    m_checked.clear();
    {
        const QSignalBlocker blocker(m_table);
        m_table->clearContents();
        m_table->setRowCount(0);
    }
    m_pSearchBtn->setEnabled(true);
    m_pAddBtn->setEnabled(true);
    m_pCancelBtn->setEnabled(true);
    // Set before the signal, so that the worker already has the condition when its slot runs.
    m_searchIPC->setCondition(condition);
    // Has to precede exec, which blocks: emitted afterwards, the search would start only once the
    // box had closed. A result posted early is not lost, as it waits in this thread's queue until
    // exec processes events.
    emit quick_searchStart();
    // With a box still open, a nested call does not open a second one.
    if (!m_waiting) {
        auto *waiting = new WaitingDialog(nullptr, true);
        m_waiting = waiting;
        waiting->startMovie();
        waiting->exec(); // ends when the result event closes it
    }
    m_pSearchBtn->setEnabled(true);
    return 1;
}

// Runs inside the loop of the waiting box, so startSearch continues after this handler has closed
// the box.
void IPCAddQuick::customEvent(QEvent *event)
{
    if (event->type() != IPC_SEARCH_DONE_EVENT)
        return;
    if (m_waiting) {
        WaitingDialog *waiting = m_waiting.data();
        // Cleared before closing, so the destructor and the next search no longer see this box.
        m_waiting.clear();
        waiting->setParent(nullptr);
        waiting->stopMovie();
        waiting->close(); // deletes itself
    }
    const int ret = m_searchIPC->m_ret;
    qCDebug(lcRemoteConfig) << "IP camera search ended:" << ret;
    if (ret == 0) {
        showHits(m_searchIPC->takeHits());
        editArmed = true;
    } else {
        // After a failed search the table, both edits, Add and Cancel are off and Search stays on
        // for another try.
        setInputsEnabled(false);
        m_pSearchBtn->setEnabled(true);
    }
}

void IPCAddQuick::setInputsEnabled(bool on)
{
    m_table->setEnabled(on);
    m_pAddBtn->setEnabled(on);
    m_pCancelBtn->setEnabled(on);
    m_pEditUserName->setEnabled(on);
    m_pEditPassword->setEnabled(on);
}

// Rebuilds the table from the hits, one row each, with nothing checked. An empty list leaves an
// empty table with the inputs enabled.
void IPCAddQuick::showHits(const QList<QByteArray> &hits)
{
    namespace H = IpcSearchHit;
    m_hits = hits;
    m_checked = QVector<bool>(int(hits.size()), false);
    // Setting items would otherwise emit cellChanged for every cell and run OnCellChanged while
    // the table is half filled.
    const QSignalBlocker blocker(m_table);
    m_table->clearContents();
    m_table->setRowCount(int(hits.size()));
    auto centred = [](const QString &text) {
        auto *item = new QTableWidgetItem(text);
        item->setTextAlignment(Qt::AlignCenter);
        return item;
    };
    for (int r = 0; r < hits.size(); ++r) {
        const QByteArray &hit = hits.at(r);
        auto *check = new QTableWidgetItem;
        check->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        check->setCheckState(Qt::Unchecked);
        m_table->setItem(r, 0, check);
        // Numbered from 1 for the operator, while the row index used everywhere else starts at 0.
        m_table->setItem(r, 1, centred(QString::number(r + 1)));
        m_table->setItem(r, 2, centred(IpcRecords::octetsText(hit, H::kAddress)));
        m_table->setItem(r, 3, centred(QString::number(IpcRecords::wordAt(hit, H::kPort))));
        m_table->setItem(r, 4, centred(IpcRecords::textAt(hit, H::kText296, H::kTextWidth)));
        m_table->setItem(r, 5, centred(IpcRecords::textAt(hit, H::kText32, H::kText32Width)));
        m_table->setItem(r, 6, centred(IpcRecords::textAt(hit, H::kText152, H::kTextWidth)));
        m_table->setItem(r, 7, centred(IpcRecords::textAt(hit, H::kText236, H::kTextWidth)));
    }
    setInputsEnabled(true);
}

// Makes the check box follow the row's selection. Clicking unselected row 2 selects it, so its box
// becomes checked and m_checked[2] true; clicking it again reverses all three.
void IPCAddQuick::OnCellClicked(int row, int column)
{
    if (row < 0 || column < 0 || row >= m_checked.size())
        return;
    QTableWidgetItem *check = m_table->item(row, 0);
    if (!check)
        return;
    const bool selected = check->isSelected();
    {
        // Without the blocker the new check state would come back through OnCellChanged.
        const QSignalBlocker blocker(m_table);
        check->setCheckState(selected ? Qt::Checked : Qt::Unchecked);
    }
    m_checked[row] = selected;
}

// The opposite direction: a changed check box updates the flag and then the selection. Other
// columns are ignored.
void IPCAddQuick::OnCellChanged(int row, int column)
{
    if (row < 0 || column < 0 || row >= m_checked.size())
        return;
    QTableWidgetItem *item = m_table->item(row, column);
    if (!item || column != 0)
        return;
    const bool checked = item->checkState() == Qt::Checked;
    m_checked[row] = checked;
    // Only a row not yet selected is passed on, because selectRow toggles in multi-selection mode
    // and would deselect a selected one.
    if (checked && !item->isSelected()) {
        m_table->selectRow(row);
    } else if (!checked && item->isSelected()) {
        for (const QTableWidgetSelectionRange &range : m_table->selectedRanges())
            if (row >= range.topRow() && row <= range.bottomRow())
                m_table->setRangeSelected(range, false);
    }
}

// Checks the credentials, then the room, then gives every checked camera a channel, and only then
// sends. Any refusal before that leaves the device untouched.
int IPCAddQuick::addCheckedCameras()
{
    const QString user = m_pEditUserName->text();
    const QString password = m_pEditPassword->text();
    if (!IpcRecords::fitsField(user, IpcChannelParam::kCredentialWidth)
        || !IpcRecords::fitsField(password, IpcChannelParam::kCredentialWidth)) {
        toast(uiText(kIPCAddQuickTooLongText));
        return 1;
    }
    // Checked cameras and bound rows together may not pass the recorder's IP rows.
    const int rows = int(m_bound.size());
    const int checked = int(std::count(m_checked.cbegin(), m_checked.cend(), true));
    const int bound = int(std::count(m_bound.cbegin(), m_bound.cend(), true));
    // With 8 rows of which 6 are bound, 2 checked cameras pass (8 > 8 is false) and 3 are refused
    // (9 > 8).
    if (checked + bound > rows) {
        toast(QString::fromLatin1(kTooManyText));
        return 1;
    }
    // Channels are chosen against a copy, so a refusal or a failed send leaves m_bound as it was.
    QVector<bool> taken = m_bound;
    QList<QByteArray> records;
    for (int i = 0; i < m_hits.size() && i < m_checked.size(); ++i) {
        if (!m_checked.at(i))
            continue;
        QByteArray record = IpcRecords::recordFromHit(m_hits.at(i), user, password);
        const int channel = IpcRecords::chooseChannel(m_hits.at(i), taken, m_poePorts, m_localCount);
        if (channel < 0) {
            // No channel this camera may take: nothing is sent.
            toast(QString::fromLatin1(kTooManyText));
            return 1;
        }
        // The chosen channel is stored in its selector form, not as the plain index.
        IpcRecords::setWord(record, IpcChannelParam::kChannel, IpcRecords::channelSelector(channel));
        records << record;
    }
    if (records.isEmpty())
        return 1;
    const int ret = IpcRecords::sendCameras(m_block ? m_block->handle : nullptr, records);
    qCDebug(lcRemoteConfig) << "IP cameras sent to the device:" << ret;
    if (ret != 0) {
        toast(uiText(kAddFailedText));
        // Passes on the device call's own non-zero code; the flags are kept, so Add can be tried
        // again.
        return ret;
    }
    // Taken over only after the device accepted the whole list, so a later add counts these rows
    // as bound.
    m_bound = taken;
    m_checked.fill(false);
    return 0;
}

void IPCAddQuick::OnAddClicked()
{
    // Nothing checked: nothing to send, the dialog just closes.
    if (std::find(m_checked.cbegin(), m_checked.cend(), true) == m_checked.cend()) {
        emit doneRequest(ResultDone, nullptr);
        return;
    }
    // Any non-zero result keeps the dialog open with the typed values and checks intact.
    if (addCheckedCameras() == 0)
        emit doneRequest(ResultDone, nullptr);
}

void IPCAddQuick::OnCancelClicked()
{
    emit doneRequest(ResultCancel, nullptr);
}

// Drops startSearch's return value and, like it, comes back only when the waiting box has closed.
void IPCAddQuick::Refresh()
{
    startSearch();
}
