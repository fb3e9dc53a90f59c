/*
 * Runs the one shared dialog that lists devices waiting for new firmware and sends the ticked ones
 * their upgrade command. m_entries, guarded by m_mutex, holds the state by device ID, and
 * FtpUpgradeEntry::row ties an entry to its table row. addDevice appends an entry and a row, a
 * tick sets selected, Start sends the command and sets started, and updateDevice writes the status
 * text or takes entry and row away together. The mutex is not recursive and cellChanged leads to a
 * slot that locks it, so ticks are created and rows removed with the table's signals blocked.
 */
#include "widget_ftp_upgrade.h"

#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "db/zkdevicesmodel.h"
#include "db/zkrightactions.h"
#include "device/sdk/qzkadapter.h"
#include "device/session/zkdevice.h"
#include "widgets/dialog_base.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

constexpr int kTitleText = 1764;
constexpr int kStartText = 116;
constexpr int kWaitingText = 1479;
constexpr int kDoneText = 649;
constexpr int kFailedText = 650;
constexpr int kOfflineText = 3880;
constexpr int kHeaderTexts[] = {525, 448, 449, 450, 447};

// Process-wide state shared by the static methods: instance() creates the dialog, destroy()
// deletes it and resets both variables. While g_dialog is null, addDevice still records a row but
// has no window to show.
Dialog_Base *g_dialog = nullptr;
bool g_autoShow = false;

ZKDevice *deviceById(qint64 id)
{
    ZKDevicesModel *devices = Model_ServiceLocator::devicesModel();
    return devices ? devices->deviceById(id) : nullptr;
}

} // namespace

// Creates the dialog on the first call without showing it, so rows can gather in a hidden window
// until addDevice or setAutoShow brings it up. The cast relies on the content widget being the
// Widget_Ftp_Upgrade made here.
Widget_Ftp_Upgrade *Widget_Ftp_Upgrade::instance()
{
    if (!g_dialog) {
        auto *content = new Widget_Ftp_Upgrade(nullptr);
        g_dialog = new Dialog_Base(content, uiText(kTitleText), nullptr, false);
        g_dialog->raise();
        connect(g_dialog, &Dialog_Base::sendCloseReq, content, &Widget_Ftp_Upgrade::CloseRsp);
    }
    return static_cast<Widget_Ftp_Upgrade *>(g_dialog->contentWidget());
}

bool Widget_Ftp_Upgrade::exists()
{
    return g_dialog != nullptr;
}

Dialog_Base *Widget_Ftp_Upgrade::dialog()
{
    return g_dialog;
}

void Widget_Ftp_Upgrade::setAutoShow(bool on)
{
    g_autoShow = on;
    if (g_dialog && g_dialog->isHidden() && instance()->m_hasHeldRows)
        g_dialog->show();
}

bool Widget_Ftp_Upgrade::autoShow()
{
    return g_autoShow;
}

void Widget_Ftp_Upgrade::destroy()
{
    delete g_dialog;
    g_dialog = nullptr;
    g_autoShow = false;
}

Widget_Ftp_Upgrade::Widget_Ftp_Upgrade(QWidget *parent) : Widget_DialogBase(parent)
{
    setObjectName(QStringLiteral("Widget_Ftp_Upgrade"));
    auto *verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    m_table = new QTableWidget(this);
    m_table->setObjectName(QStringLiteral("tableWidget"));
    verticalLayout->addWidget(m_table);
    auto *horizontalLayout = new QHBoxLayout;
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    const QMargins m = horizontalLayout->contentsMargins();
    horizontalLayout->setContentsMargins(m.left(), m.top(), 10, m.bottom());
    horizontalLayout->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_start = new QPushButton(uiText(kStartText), this);
    m_start->setObjectName(QStringLiteral("pushButton"));
    m_start->setMinimumWidth(80);
    horizontalLayout->addWidget(m_start);
    verticalLayout->addLayout(horizontalLayout);
    setFixedSize(500, 350);
    initTable();
    connect(m_start, &QPushButton::clicked, this, &Widget_Ftp_Upgrade::OnClickBtnStart);
    connect(m_table, &QTableWidget::cellChanged, this, &Widget_Ftp_Upgrade::OnFtpItemCheckeChanged);
    m_entries.clear();
    m_hasHeldRows = false;
}

void Widget_Ftp_Upgrade::initTable()
{
    m_table->setColumnCount(ColumnCount);
    QStringList headers;
    for (int id : kHeaderTexts)
        headers << uiText(id);
    m_table->setHorizontalHeaderLabels(headers);
    m_table->horizontalHeader()->setFixedHeight(30);
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setShowGrid(false);
    m_table->setAlternatingRowColors(false);
    m_table->setColumnWidth(TickColumn, 80);
    m_table->setColumnWidth(PortColumn, 80);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

QList<FtpUpgradeEntry> Widget_Ftp_Upgrade::entries() const
{
    QMutexLocker lock(&m_mutex);
    return m_entries.values();
}

void Widget_Ftp_Upgrade::addRow(const FtpUpgradeEntry &entry, ZKDevice *device)
{
    // The new row is the last one, so its index fixes the row count: the third device has row 2,
    // which makes three rows and the label "3".
    m_table->setRowCount(entry.row + 1);
    auto *tick = new QTableWidgetItem(QString::number(entry.row + 1));
    tick->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    tick->setCheckState(entry.selected ? Qt::Checked : Qt::Unchecked);
    m_table->setItem(entry.row, TickColumn, tick);
    // The order must follow the Column enum from NameColumn on, because the loop picks texts[c -
    // NameColumn]; a new column needs its text at the matching place.
    const QString texts[] = {device->Name, device->Address, QString::number(device->Port), uiText(kWaitingText)};
    for (int c = NameColumn; c < ColumnCount; ++c) {
        auto *item = new QTableWidgetItem(texts[c - NameColumn]);
        item->setTextAlignment(Qt::AlignCenter);
        m_table->setItem(entry.row, c, item);
    }
}

void Widget_Ftp_Upgrade::addDevice(ZKDevice *device)
{
    if (!device)
        return;
    {
        QMutexLocker lock(&m_mutex);
        if (m_entries.contains(device->ID))
            return;
    }
    {
        // addRow runs with m_mutex held. Setting the tick item emits cellChanged, whose handler
        // locks the same mutex, so without the blocker this thread would wait for itself.
        const QSignalBlocker blocker(m_table);
        QMutexLocker lock(&m_mutex);
        FtpUpgradeEntry entry;
        entry.deviceId = device->ID;
        // Taken before the insert, the number of entries is the next free row: with two entries
        // present the new one gets row 2.
        entry.row = int(m_entries.size());
        m_entries.insert(entry.deviceId, entry);
        addRow(entry, device);
    }
    m_hasHeldRows = true;
    // Shown without a modal loop: this runs inside a device event, which must return.
    if (g_autoShow && g_dialog && !g_dialog->isVisible()) {
        g_dialog->show();
        g_dialog->raise();
        g_dialog->activateWindow();
    }
}

void Widget_Ftp_Upgrade::startUpgrade()
{
    // Greys the button while the commands go out; OnClickBtnStart enables it again at its end.
    m_start->setEnabled(false);
    OnClickBtnStart();
}

void Widget_Ftp_Upgrade::OnFtpItemCheckeChanged(int row, int column)
{
    // setStatus changes cells with signals on, so its texts arrive here too; they leave before the
    // mutex is touched.
    if (column != TickColumn)
        return;
    QTableWidgetItem *tick = m_table->item(row, TickColumn);
    if (!tick)
        return;
    const bool ticked = tick->checkState() == Qt::Checked;
    QMutexLocker lock(&m_mutex);
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->row != row)
            continue;
        if (it->started) {
            lock.unlock();
            // A device that Start has taken stays ticked.
            const QSignalBlocker blocker(m_table);
            // With signals blocked, putting the tick back does not call this slot a second time.
            tick->setCheckState(Qt::Checked);
            return;
        }
        it->selected = ticked;
        return;
    }
}

void Widget_Ftp_Upgrade::OnClickBtnStart()
{
    // Works on copies, so the rights check and the sending run without m_mutex and an updateDevice
    // call made meanwhile can take it.
    QList<FtpUpgradeEntry> chosen;
    {
        QMutexLocker lock(&m_mutex);
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->selected && !it->started)
                chosen << *it;
        }
    }
    QList<qint64> started;
    QList<int> offline;
    bool refused = false;
    for (const FtpUpgradeEntry &entry : std::as_const(chosen)) {
        // New firmware changes the device: only for a user who may configure it.
        if (!ZKRights::allows(ZKRights::DeviceFirmwareUpgrade, entry.deviceId)) {
            refused = true;
            continue;
        }
        // A device deleted since it was listed gives null here and is counted as offline.
        ZKDevice *device = deviceById(entry.deviceId);
        if (device && device->status() == ZKDevice::Online && device->session()) {
            QZKAdapterSimpleCmd(device->session(), 0, kUpgradeCommand, 0, 0);
            started << entry.deviceId;
        } else {
            // Not taken: the operator may press Start again once the device is back.
            offline << entry.row;
        }
    }
    {
        QMutexLocker lock(&m_mutex);
        for (qint64 id : std::as_const(started)) {
            // Looked up again by ID, because the entry may have been removed while the mutex was
            // free. Setting started keeps a second Start from sending the command twice.
            auto it = m_entries.find(id);
            if (it != m_entries.end())
                it->started = true;
        }
    }
    for (int row : std::as_const(offline))
        setStatus(row, uiText(kOfflineText));
    // One refusal message covers the whole pass, however many devices were refused; the permitted
    // ones have already had their command.
    if (refused)
        ZKRights::refuse(ZKRights::entry(ZKRights::DeviceFirmwareUpgrade).rights.first());
    m_start->setEnabled(true);
}

void Widget_Ftp_Upgrade::setStatus(int row, const QString &text)
{
    if (QTableWidgetItem *status = m_table->item(row, StatusColumn))
        status->setText(text);
}

// Reports for devices that are not in the table are dropped. With remove set, state and percentage
// are ignored and the row goes.
void Widget_Ftp_Upgrade::updateDevice(ZKDevice *device, char state, unsigned char percentage, bool remove)
{
    if (!device)
        return;
    QMutexLocker lock(&m_mutex);
    auto it = m_entries.find(device->ID);
    if (it == m_entries.end())
        return;
    if (remove) {
        const int row = it->row;
        {
            const QSignalBlocker blocker(m_table);
            m_table->removeRow(row);
        }
        m_entries.erase(it);
        // Closes the gap in the row numbers: when row 1 of rows 0, 1 and 2 goes, the entry at 2
        // moves to 1, matching what removeRow did in the table.
        for (auto e = m_entries.begin(); e != m_entries.end(); ++e)
            if (e->row > row)
                --e->row;
        m_table->setRowCount(int(m_entries.size()));
        const bool empty = m_entries.isEmpty();
        lock.unlock();
        // Hidden only after the lock is released, so anything that hiding sets off can take the
        // mutex.
        if (empty && g_dialog && g_dialog->isVisible())
            g_dialog->hide();
        return;
    }
    const int row = it->row;
    lock.unlock();
    QString text;
    // State 1 is progress, so a percentage of 45 shows "45%"; 0 and 2 both show the done text, and
    // every other value the failed text.
    if (state == 1)
        text = QStringLiteral("%1%").arg(uint(percentage));
    else if (state == 0 || state == 2)
        text = uiText(kDoneText);
    else
        text = uiText(kFailedText);
    setStatus(row, text);
}

void Widget_Ftp_Upgrade::CloseRsp()
{
    // The frame's close button already hides it.
}
