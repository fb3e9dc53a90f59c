/*
 * Shows the IP channels as table rows and turns clicks on them into camera records sent to the
 * device. initPage must come first, because it sets up the row map and the per-row flags that the
 * rest indexes; readParam then loads the records, and fillTable draws them and derives which rows
 * are bound. An icon click travels through tableRequest to tableReponse, which checks rights and
 * limits, runs a dialog, and passes the remembered row and operation to writeParam and writeRow. A
 * successful write ends in a fresh readParam, so the table shows what the device reports and not
 * what was typed. The delete button and quick add take their own paths but finish with the same
 * reload.
 */
#include "ipcamera.h"

#include "analogch.h"
#include "channelparams.h"
#include "ipcadd.h"
#include "ipcaddquick.h"
#include "ipcedit.h"

#include "remoteconfig/changetracking.h"

#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "device/session/zksubsystemhooks.h"
#include "widgets/dialog_base.h"
#include "widgets/widget_confirmbox.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int kIPCameraTitleText = 172;
constexpr int kDeleteText = 1629;
constexpr int kQuickAddText = 180;
// One caption per table column, so the array is sized by kColumns; a 0 gives a blank header, as
// for the check, add/delete and edit columns.
constexpr int kHeaders[IPCamera::kColumns] = {0, 1489, 0, 0, 177, 175, 181, 176, 182, 183, 184, 186, 187};
// The channel column fits "IP Channel" and a two-digit number, the mask column a whole mask; the add or
// delete button needs less.
constexpr int kWidths[] = {32, 104, 40, 32, 50, 100, 112};
constexpr int kDialogTitle = 202;
constexpr int kConfirmText = 188;
constexpr int kConfirmTitle = 1630;
constexpr int kNoRightText = 1482;
constexpr int kWriteFailedText = 4148;
constexpr int kDeleteFailedText = 4147;
constexpr int kAnalogUnreadText = 4149;
// Messages of the link-state cell: state -> text.
constexpr int kLinkTexts[][2] = {{0, 2189}, {1, 4140}, {3, 2190}, {4, 2191}};
// Compared only in OnDeleteClicked, where this kind keeps its PoE rows out of a bulk delete.
constexpr int kRecorderKind = 3;
// On this kind local and IP channels count against a common limit, which the add paths check
// before binding another camera.
constexpr int kHybridKind = 6;

// A function-local static is built on first use, so setDialogRunner can be called at any time,
// even before the first page exists.
IPCamera::DialogRunner &dialogRunner()
{
    static IPCamera::DialogRunner runner;
    return runner;
}

// An empty runner means the normal case, a modal exec(). Either way the call returns after the
// dialog has finished, and callers read the result and then delete the dialog themselves.
int runDialog(Dialog_Base *dialog)
{
    return dialogRunner() ? dialogRunner()(dialog) : dialog->exec();
}
} // namespace

void IPCamera::setDialogRunner(DialogRunner runner)
{
    dialogRunner() = std::move(runner);
}

IPCamera::IPCamera(QWidget *parent)
    : ParamDlg(parent)
{
    setObjectName(QString::fromLatin1(RemoteConfig::kPageObjectName));
    infoLabel()->setText(uiText(kIPCameraTitleText));
    m_table = new QTableWidget(this);
    m_delete = new QPushButton(uiText(kDeleteText), this);
    m_delete->setFixedSize(120, 23);
    m_quickAdd = new QPushButton(uiText(kQuickAddText), this);
    m_quickAdd->setFixedSize(120, 23);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(0);
    buttons->addStretch();
    buttons->addWidget(m_delete);
    buttons->addSpacing(10);
    buttons->addWidget(m_quickAdd);
    auto *inner = new QVBoxLayout;
    inner->setContentsMargins(10, 10, 10, 0);
    inner->setSpacing(10);
    inner->addWidget(m_table);
    inner->addLayout(buttons);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(0);
    column->addSpacing(6);
    column->addWidget(infoLabel());
    column->addSpacing(30);
    column->addLayout(inner);

    connect(m_delete, &QPushButton::clicked, this, &IPCamera::OnDeleteClicked);
    connect(m_table, &QTableWidget::cellClicked, this, &IPCamera::OnCellClicked);
    connect(m_table, &QTableWidget::cellChanged, this, &IPCamera::OnCellChanged);
    // The direct connection runs tableReponse inside the emit, so the dialog, the write and the
    // reload are finished before OnCellClicked goes on.
    connect(this, &IPCamera::tableRequest, this, &IPCamera::tableReponse, Qt::DirectConnection);
    connect(m_quickAdd, &QPushButton::clicked, this, &IPCamera::OnQuickAddClicked);
}

void IPCamera::refuse(const QString &text) const
{
    subsystemHooks()->toast(text);
}

// Without a device block the row map and the PoE port count keep their initial values. The table
// is drawn once here with no records, so its rows appear as free until readParam delivers data.
void IPCamera::initPage()
{
    if (const RemoteDeviceBlock *block = deviceBlock()) {
        m_map = IpcRecords::rowMap(block->info);
        m_poePorts = block->info.byte(IpcRecords::kPoePorts);
    }
    // fillTable writes both vectors by row index without a bounds check, so they need their full
    // length before it is called.
    m_bound = QVector<bool>(m_map.rows, false);
    m_checked = QVector<bool>(m_map.rows, false);
    m_table->setColumnCount(kColumns);
    QStringList headers;
    for (int text : kHeaders)
        headers << (text ? uiText(text) : QString());
    m_table->setHorizontalHeaderLabels(headers);
    m_table->horizontalHeader()->setFixedHeight(30);
    m_table->verticalHeader()->setVisible(false);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // In this mode a plain click toggles one row and leaves the others selected; OnCellClicked
    // relies on that to keep the check marks in step.
    m_table->setSelectionMode(QAbstractItemView::MultiSelection);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setShowGrid(false);
    m_table->setAlternatingRowColors(false);
    // Widths are given for the first seven columns; the remaining six keep the view's default.
    for (int c = 0; c < int(sizeof kWidths / sizeof kWidths[0]); ++c)
        m_table->setColumnWidth(c, kWidths[c]);
    m_table->setRowCount(m_map.rows);
    m_addIcon = QIcon(Model_ServiceLocator::iconPath(QStringLiteral("ipc_add")));
    m_deleteIcon = QIcon(Model_ServiceLocator::iconPath(QStringLiteral("ipc_delete")));
    m_editIcon = QIcon(Model_ServiceLocator::iconPath(QStringLiteral("ipc_edit")));
    m_onIcon = QIcon(Model_ServiceLocator::iconPath(QStringLiteral("ipc_on")));
    m_offIcon = QIcon(Model_ServiceLocator::iconPath(QStringLiteral("ipc_off")));
    fillTable();
}

// Old flags, records and cells are dropped before the query, so a failed load leaves an empty,
// disabled page and not stale cameras. A later successful load enables it again. Returns 0 or the
// query's error code.
int IPCamera::readParam()
{
    ++m_loads;
    m_bound.fill(false);
    m_records.clear();
    {
        const QSignalBlocker blocker(m_table);
        m_table->clearContents();
    }
    // Records are indexed by channel, local channels included, so the count must reach past the
    // last IP row. With channelCount 16, 4 local channels and 16 rows, 20 records are asked for.
    const int rc = IpcRecords::queryCameras(handle, qMax(channelCount, m_map.localCount + m_map.rows), &m_records);
    if (rc != 0) {
        m_records.clear();
        setEnabled(false);
        return rc;
    }
    fillTable();
    editArmed = true;
    setEnabled(true);
    return 0;
}

// Takes the records without asking for them, but drawing a bound row can still query the protocol
// list.
void IPCamera::showRecords(const QList<QByteArray> &records)
{
    m_records = records;
    fillTable();
}

int IPCamera::queryProtocols()
{
    return IpcRecords::queryProtocols(handle, &m_protocols);
}

// Rebuilds every row from m_records and resets both flag vectors, so check marks do not survive a
// redraw. setItem hands each new item to the table, which deletes the one it replaces.
void IPCamera::fillTable()
{
    namespace P = IpcChannelParam;
    // Setting items and check states would emit cellChanged and run OnCellChanged in the middle of
    // the rebuild.
    const QSignalBlocker blocker(m_table);
    m_table->setRowCount(m_map.rows);
    auto text = [](const QString &t) {
        auto *item = new QTableWidgetItem(t);
        item->setTextAlignment(Qt::AlignCenter);
        return item;
    };
    auto icon = [](const QIcon &i) { return new QTableWidgetItem(i, QString()); };
    bool protocolsAsked = false;
    for (int r = 0; r < m_map.rows; ++r) {
        auto *check = new QTableWidgetItem;
        check->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        check->setCheckState(Qt::Unchecked);
        m_table->setItem(r, 0, check);
        m_table->setItem(r, 1, text(channelName(m_map.channelOf(r), m_map.localCount)));
        m_checked[r] = false;
        const int c = m_map.channelOf(r);
        // A channel outside the delivered list has no record and is drawn as a free row.
        const bool hasRecord = c >= 0 && c < m_records.size();
        const QByteArray record = hasRecord ? m_records.at(c) : QByteArray();
        const bool bound = hasRecord && IpcRecords::byteAt(record, P::kBound) != 0;
        m_bound[r] = bound;
        if (!bound) {
            m_table->setItem(r, 2, icon(m_addIcon));
            for (int k = 3; k < kColumns; ++k)
                m_table->setItem(r, k, text(QString()));
            continue;
        }
        // The protocol names are fetched when the first bound row needs them, and at most once per
        // redraw, so a failing query is not repeated for each camera.
        if (m_protocols.size() < StreamProtocolParam::kEntries && !protocolsAsked) {
            queryProtocols();
            protocolsAsked = true;
        }
        m_table->setItem(r, 2, icon(m_deleteIcon));
        m_table->setItem(r, 3, icon(m_editIcon));
        m_table->setItem(r, 4, icon(IpcRecords::byteAt(record, P::kLinkState) == P::kConnected ? m_onIcon : m_offIcon));
        m_table->setItem(r, 5, text(IpcRecords::textAt(record, P::kAddress, P::kAddressWidth)));
        m_table->setItem(r, 6, text(IpcRecords::netmaskText(record, P::kNetmask)));
        m_table->setItem(r, 7, text(QString::number(IpcRecords::wordAt(record, P::kPort))));
        m_table->setItem(r, 8, text(IpcRecords::textAt(record, P::kText212, P::kTextWidth)));
        m_table->setItem(r, 9, text(IpcRecords::textAt(record, P::kText176, P::kTextWidth)));
        m_table->setItem(r, 10, text(IpcRecords::protocolName(IpcRecords::byteAt(record, P::kProtocol), m_protocols)));
        m_table->setItem(r, 11, text(IpcRecords::textAt(record, P::kText104, P::kTextWidth)));
        m_table->setItem(r, 12, text(IpcRecords::textAt(record, P::kText248, P::kTextWidth)));
    }
}

// A click anywhere in a row also updates its check mark; columns 2, 3 and 4 then act as
// add/delete, edit and link-state buttons.
void IPCamera::OnCellClicked(int row, int column)
{
    if (row < 0 || column < 0 || row >= m_map.rows)
        return;
    if (QTableWidgetItem *check = m_table->item(row, 0)) {
        // The view has already toggled the selection when cellClicked arrives, so this is the new
        // state. The check mark is set with signals blocked to keep OnCellChanged from answering
        // it.
        const bool selected = check->isSelected();
        {
            const QSignalBlocker blocker(m_table);
            check->setCheckState(selected ? Qt::Checked : Qt::Unchecked);
        }
        m_checked[row] = selected;
    }
    if (column == 2) {
        emit tableRequest(rowBound(row) ? OPERATION_DELETE : OPERATION_ADD, row);
    } else if (column == 3) {
        if (rowBound(row))
            emit tableRequest(OPERATION_EDIT, row);
    } else if (column == 4) {
        const int c = m_map.channelOf(row);
        if (c < 0 || c >= m_records.size())
            return;
        const int state = IpcRecords::byteAt(m_records.at(c), IpcChannelParam::kLinkState);
        for (const auto &entry : kLinkTexts)
            if (entry[0] == state)
                refuse(uiText(entry[1]));
    }
}

// The opposite direction of OnCellClicked: when the check box itself changes, the row's selection
// follows. Both branches act only when selection and check mark differ.
void IPCamera::OnCellChanged(int row, int column)
{
    if (column != 0 || row < 0 || row >= m_map.rows)
        return;
    QTableWidgetItem *item = m_table->item(row, 0);
    if (!item)
        return;
    const bool checked = item->checkState() == Qt::Checked;
    m_checked[row] = checked;
    if (checked && !item->isSelected()) {
        m_table->selectRow(row);
    } else if (!checked && item->isSelected()) {
        for (const QTableWidgetSelectionRange &range : m_table->selectedRanges())
            if (row >= range.topRow() && row <= range.bottomRow())
                m_table->setRangeSelected(range, false);
    }
}

// The flag is read from the first record and applies to all PoE rows, which are the first
// m_poePorts rows. With 8 ports and the flag 0, rows 0 to 7 are locked and row 8 is not. Without
// records nothing is locked.
bool IPCamera::poeLocked(int row) const
{
    return m_poePorts > 0 && row < m_poePorts && !m_records.isEmpty()
           && IpcRecords::byteAt(m_records.first(), IpcChannelParam::kPoeFlag) == 0;
}

int IPCamera::boundRows() const
{
    return int(std::count(m_bound.cbegin(), m_bound.cend(), true));
}

// Asks the device for the local channels' current switches and counts those that are on. The count
// means something only when *ok is true, so callers must test that first.
int IPCamera::enabledLocalChannels(bool *ok)
{
    QList<QByteArray> analog;
    const int local = qMin(m_map.localCount, int(AnalogChannelParam::kMaxChannels));
    *ok = ChannelParams::queryList(handle, AnalogChannelParam::kType, AnalogChannelParam::kSize, local, false, &analog) == 0;
    int enabled = 0;
    for (const QByteArray &r : std::as_const(analog))
        enabled += IpcRecords::byteAt(r, AnalogChannelParam::kSwitch) != 0 ? 1 : 0;
    return enabled;
}

// Runs an add or edit form and stores the record it hands back in m_records, where writeRow picks
// it up. Returns false on cancel, which leaves the stored record as it was.
bool IPCamera::runRecordDialog(Widget_DialogBase *content, int channel)
{
    auto *dialog = new Dialog_Base(content, uiText(kDialogTitle), this);
    dialog->raise();
    dialog->activateWindow();
    const int result = runDialog(dialog);
    QByteArray handed;
    // The result object has to be fetched while the dialog still exists. It belongs to this method
    // once handed over, so it is deleted after its record is copied.
    if (result == ResultAccept)
        if (auto *r = dynamic_cast<IpcRecordResult *>(dialog->resultObject())) {
            handed = r->record();
            delete r;
        }
    delete dialog;
    // The range is tested after the dialog, because its event loop lets the refresh timer fire and
    // readParam may have replaced or emptied m_records meanwhile.
    if (handed.size() != IpcChannelParam::kSize || channel < 0 || channel >= m_records.size())
        return false;
    m_records[channel] = handed;
    return true;
}

// Row and operation are stored first because writeParam takes no arguments and reads them from
// there. Each refusal shows its message and returns before a dialog opens.
void IPCamera::tableReponse(OPERATION_FLAG flag, int nRow)
{
    m_pendingRow = nRow;
    m_pending = flag;
    if (!isWriteAllowed()) {
        refuse(uiText(kNoRightText));
        return;
    }
    const int c = m_map.channelOf(nRow);
    if (c < 0 || c >= m_records.size())
        return;
    const RemoteDeviceBlock *block = deviceBlock();
    if (!block)
        return;
    bool written = false;
    if (flag == OPERATION_ADD) {
        bool ok = true;
        const int enabled = enabledLocalChannels(&ok);
        if (!ok) {
            refuse(uiText(kAnalogUnreadText));
            return;
        }
        // Local channels that are switched on enter both sides of the test. With channelCount 16
        // and 4 of them on, adding is refused from 8 bound cameras up, since 8 + 4 reaches 16 - 4.
        if (deviceKind == kHybridKind && boundRows() + enabled >= channelCount - enabled) {
            refuse(QString::fromLatin1(kCannotAddText));
            return;
        }
        if (poeLocked(nRow)) {
            refuse(QString::fromUtf8(kPoeAddText));
            return;
        }
        // Fetched anew for each form; the return code is not looked at, so the form opens with
        // whatever m_protocols holds afterwards.
        queryProtocols();
        auto *add = new IPCAdd(nullptr, block->info, m_protocols);
        add->setOtherAddresses(IpcRecords::otherAddresses(m_records, c));
        written = runRecordDialog(add, c);
    } else if (flag == OPERATION_DELETE) {
        if (poeLocked(nRow)) {
            refuse(QString::fromLatin1(kPoeDeleteText));
            return;
        }
        auto *box = new Widget_ConfirmBox(uiText(kConfirmText));
        auto *dialog = new Dialog_Base(box, uiText(kConfirmTitle), nullptr, true);
        // The confirm box answers yes with ResultDone, while the record forms answer with
        // ResultAccept.
        written = runDialog(dialog) == ResultDone;
        delete dialog;
    } else if (flag == OPERATION_EDIT) {
        if (poeLocked(nRow)) {
            refuse(QString::fromUtf8(kPoeEditText));
            return;
        }
        queryProtocols();
        // The form never sees the stored password; left empty, the camera keeps it.
        QByteArray shown = m_records.at(c);
        IpcRecords::setText(shown, IpcChannelParam::kPassword, IpcChannelParam::kCredentialWidth, QString());
        auto *edit = new IPCEdit(shown, block->info, m_protocols);
        edit->setOtherAddresses(IpcRecords::otherAddresses(m_records, c));
        written = runRecordDialog(edit, c);
    }
    if (written && writeParam() != 0)
        refuse(uiText(flag == OPERATION_DELETE ? kDeleteFailedText : kWriteFailedText));
}

// There is nothing to write until tableReponse has stored an operation, and the call then answers
// 1.
int IPCamera::writeParam()
{
    if (m_pending == OPERATION_NONE)
        return 1;
    return writeRow(m_pending);
}

// Sends one record and returns nonzero when nothing was written. The row is resolved to its
// channel again, because m_records may have been reloaded while the dialog was open.
int IPCamera::writeRow(OPERATION_FLAG operation)
{
    const int c = m_map.channelOf(m_pendingRow);
    if (c < 0 || c >= m_records.size())
        return 1;
    // Counts all local channels, where the test in tableReponse counts those switched on, so it is
    // at least as strict. The new row is not yet in boundRows, as m_bound changes only with a
    // reload.
    if (operation == OPERATION_ADD && deviceKind == kHybridKind
        && m_map.localCount + boundRows() >= channelCount - m_map.localCount) {
        refuse(QString::fromLatin1(kCannotAddText));
        return 1;
    }
    QByteArray record = m_records.at(c);
    // Size, channel and bound flag are set here for each operation, so neither the forms nor a
    // previously empty record need to carry them.
    IpcRecords::setWord(record, 0, IpcChannelParam::kSize);
    IpcRecords::setWord(record, IpcChannelParam::kChannel, IpcRecords::channelSelector(c));
    record[IpcChannelParam::kBound] = operation == OPERATION_DELETE ? 0 : 1;
    if (IpcRecords::sendCameras(handle, {record}) != 0)
        return 1;
    // The camera is already written at this point, so a failed reload does not turn the result
    // into an error; readParam has disabled the page by then.
    if (readParam() != 0)
        return 0;
    if (operation != OPERATION_DELETE) {
        // Once more when the recorder has had time to connect the camera.
        if (!m_timer) {
            m_timer = new QTimer(this);
            connect(m_timer, &QTimer::timeout, this, &IPCamera::refrush);
        }
        // Starting a running timer restarts it, so several quick writes lead to one reload 3
        // seconds after the last.
        m_timer->start(kRefreshMs);
    }
    return 0;
}

// The timer repeats by default; stopping it here makes it a single reload per write.
void IPCamera::refrush()
{
    if (m_timer)
        m_timer->stop();
    readParam();
}

// Unbinds all checked rows with one request. The check marks are cleared before the question is
// asked, so answering no leaves nothing checked.
void IPCamera::OnDeleteClicked()
{
    if (!isWriteAllowed()) {
        refuse(uiText(kNoRightText));
        return;
    }
    // With 8 PoE ports, the flag 0 and rows 2 and 9 checked, only row 9 goes into the request; row
    // 2 is passed over without a message.
    const bool poeRowsKept = deviceKind == kRecorderKind && m_poePorts > 0 && !m_records.isEmpty()
                             && IpcRecords::byteAt(m_records.first(), IpcChannelParam::kPoeFlag) == 0;
    QList<QByteArray> request;
    QList<int> rows;
    for (int r = 0; r < m_map.rows; ++r) {
        const int c = m_map.channelOf(r);
        const bool take = m_checked.at(r) && !(poeRowsKept && r < m_poePorts) && c < m_records.size();
        m_checked[r] = false;
        if (!take)
            continue;
        // Works on a copy, so m_records stays as loaded if the user declines or the write fails.
        QByteArray record = m_records.at(c);
        IpcRecords::setWord(record, 0, IpcChannelParam::kSize);
        IpcRecords::setWord(record, IpcChannelParam::kChannel, IpcRecords::channelSelector(c));
        record[IpcChannelParam::kBound] = 0;
        request << record;
        rows << r;
    }
    {
        const QSignalBlocker blocker(m_table);
        for (int r = 0; r < m_map.rows; ++r)
            if (QTableWidgetItem *check = m_table->item(r, 0))
                check->setCheckState(Qt::Unchecked);
        m_table->clearSelection();
    }
    if (request.isEmpty())
        return;
    auto *box = new Widget_ConfirmBox(uiText(kConfirmText));
    auto *dialog = new Dialog_Base(box, uiText(kConfirmTitle), nullptr, true);
    const bool yes = runDialog(dialog) == ResultDone;
    delete dialog;
    if (!yes)
        return;
    if (IpcRecords::sendCameras(handle, request) != 0) {
        refuse(uiText(kDeleteFailedText));
        return;
    }
    for (int r : std::as_const(rows))
        m_bound[r] = false;
    readParam();
}

void IPCamera::OnQuickAddClicked()
{
    if (!IPCAddQuick::supportedBy(deviceBlock())) {
        refuse(uiText(IPCAddQuick::kNotSupportedText));
        return;
    }
    if (!isWriteAllowed()) {
        refuse(uiText(kNoRightText));
        return;
    }
    // This limit compares bound cameras with channelCount alone; local channels are passed to the
    // form through setContext.
    if (deviceKind == kHybridKind && boundRows() >= channelCount) {
        refuse(QString::fromLatin1(kCannotAddText));
        return;
    }
    auto *quick = new IPCAddQuick(nullptr, deviceBlock());
    quick->setContext(m_bound, channelCount, m_poePorts, m_map.localCount);
    auto *dialog = new Dialog_Base(quick, uiText(kQuickAddText), this);
    // The shell is built around the form, so the form can learn about it only after both exist,
    // and before the dialog runs.
    quick->setShell(dialog);
    dialog->raise();
    dialog->activateWindow();
    const int result = runDialog(dialog);
    delete dialog;
    // Nothing is written here after the form closes; the page just reloads to show the new
    // bindings.
    if (result == ResultDone)
        readParam();
}
