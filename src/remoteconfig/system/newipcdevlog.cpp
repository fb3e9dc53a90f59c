/*
 * Searches a device's log by time range and type, lists the answer in a table and writes it to a
 * report file. search() sends the condition; the answer comes back as an event in customEvent(),
 * which hands the payload to showLogTable() and then words the status line from the count, damage
 * flag and report error left there. initPage() has to run first: it sets the device kind used for
 * parsing, fills the type lists and loads the texts for the log codes.
 */
#include "newipcdevlog.h"
#include "devlogrows.h"

#include "remoteconfig/remotesetwidget.h"

#include "common/appconfig.h"
#include "common/model_msghelper.h"
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "device/sdk/qzkadapter.h"
#include "device/sdk/zkevents.h"
#include "device/sdk/zkrequests.h"
#include "remoteconfig/changetracking.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTimeEdit>
#include <QUrl>
#include <QVBoxLayout>

#include <cstring>

namespace {

constexpr int kNewIPCDevLogTextTitle = 1973;
constexpr int kTextMainType = 1983;
constexpr int kTextSubType = 1984;
constexpr int kNewIPCDevLogTextStart = 1975;
constexpr int kNewIPCDevLogTextEnd = 1976;
constexpr int kNewIPCDevLogTextSearch = 1174;
constexpr int kTextAll = 1085;
constexpr int kNewIPCDevLogTextNumber = 164;
constexpr int kNewIPCDevLogTextTime = 1981;
constexpr int kTextEvent = 1982;
constexpr int kNewIPCDevLogTextContent = 1980;
// The main types' texts follow one another from here: type n has text 1840 + n.
constexpr int kFirstMainType = 1840;
constexpr int kTextQueryFailed = 4341;
constexpr int kTextNotSent = 4342;
constexpr int kTextDamaged = 4343;
constexpr int kTextReportFailed = 4344;

// Sub-type texts by main type: first text, count.
constexpr std::pair<int, int> kSubTypes[] = {{1847, 8}, {1859, 40}, {1899, 11}, {1910, 5},
                                            {1915, 6},  {1921, 5},  {1855, 4}};

const char kDefaultPrefix[] = "LOGREPORT";
const char kEditionPrefix[] = "DEVLOGREPORT";

// Holds the one opener shared by all pages. As a function-local static it is built on first use,
// so setFolderOpener() can replace it before a page exists.
NewIPCDevLog::FolderOpener &folderOpener()
{
    static NewIPCDevLog::FolderOpener opener = [](const QString &folder) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    };
    return opener;
}

// Empty if there is no configuration or no path is set; callers treat both alike.
QString reportFolder()
{
    const AppConfig *config = AppConfig::instance();
    return config ? config->reportPath.value() : QString();
}

// Without a message helper the text is dropped silently.
void showMessage(const QString &text)
{
    if (Model_MsgHelper *helper = Model_ServiceLocator::msgHelper())
        helper->showText(text);
}

QTableWidgetItem *centredItem(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    // Enabled but neither selectable nor editable: the table is for reading.
    item->setFlags(Qt::ItemIsEnabled);
    return item;
}
} // namespace

// An empty opener restores the default, so the stored function can be called without a check.
void NewIPCDevLog::setFolderOpener(FolderOpener opener)
{
    folderOpener() = opener ? std::move(opener) : [](const QString &folder) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    };
}

NewIPCDevLog::NewIPCDevLog(QWidget *parent)
    : ParamDlg(parent)
{
    setObjectName(QString::fromLatin1(RemoteConfig::kPageObjectName));
    infoLabel()->setText(uiText(kNewIPCDevLogTextTitle));

    // Plain inputs: a search is no setting, so editing them never offers Save.
    m_mainType = new QComboBox(this);
    m_mainType->setFixedSize(150, 23);
    m_search = new QPushButton(uiText(kNewIPCDevLogTextSearch), this);
    m_search->setFixedSize(100, 23);
    m_folder = new QPushButton(QStringLiteral("Open Log Folder"), this);
    m_folder->setFixedSize(130, 23);
    m_folder->setVisible(AppConfig::editionFlag(kReportEdition));
    auto *row1 = formRow();
    row1->addWidget(rowLabel(kTextMainType, this));
    row1->addSpacing(10);
    row1->addWidget(m_mainType);
    row1->addSpacing(10);
    row1->addWidget(m_search);
    row1->addSpacing(10);
    row1->addWidget(m_folder);
    row1->addStretch();

    m_subTypeLabel = rowLabel(kTextSubType, this);
    m_subType = new QComboBox(this);
    m_subType->setFixedSize(150, 23);
    auto *row2 = formRow();
    row2->addWidget(m_subTypeLabel);
    row2->addSpacing(10);
    row2->addWidget(m_subType);
    row2->addStretch();

    const auto dateEdit = [this] {
        auto *edit = new QDateEdit(this);
        edit->setFixedSize(120, 23);
        edit->setCalendarPopup(true);
        edit->setDate(QDate::currentDate());
        return edit;
    };
    const auto timeEdit = [this](const QTime &time) {
        auto *edit = new QTimeEdit(this);
        edit->setFixedSize(120, 23);
        edit->setDisplayFormat(QStringLiteral("hh:mm:ss"));
        edit->setTime(time);
        return edit;
    };
    m_startDate = dateEdit();
    // The two times span the whole current day, from 00:00:00 to 23:59:59.
    m_startTime = timeEdit(QTime(0, 0, 0));
    m_endDate = dateEdit();
    m_endTime = timeEdit(QTime(23, 59, 59));
    auto *row3 = formRow();
    row3->addWidget(rowLabel(kNewIPCDevLogTextStart, this));
    row3->addSpacing(10);
    row3->addWidget(m_startDate);
    row3->addSpacing(10);
    row3->addWidget(m_startTime);
    row3->addStretch();
    auto *row4 = formRow();
    row4->addWidget(rowLabel(kNewIPCDevLogTextEnd, this));
    row4->addSpacing(10);
    row4->addWidget(m_endDate);
    row4->addSpacing(10);
    row4->addWidget(m_endTime);
    row4->addStretch();

    m_table = new QTableWidget(0, 4, this);
    m_table->setFixedHeight(350);
    // The time column follows its contents and the event column takes the width that is left.
    m_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(20, 20, 20, 20);
    page->setSpacing(0);
    page->addSpacing(10);
    page->addWidget(infoLabel());
    for (QHBoxLayout *row : {row1, row2, row3, row4}) {
        page->addSpacing(10);
        page->addLayout(row);
    }
    page->addSpacing(10);
    page->addWidget(m_table);
    page->addStretch();

    connect(m_mainType, &QComboBox::currentIndexChanged, this, &NewIPCDevLog::OnMainTypeChanged);
    connect(m_search, &QPushButton::clicked, this, &NewIPCDevLog::search);
    connect(m_folder, &QPushButton::clicked, this, &NewIPCDevLog::openLogFolder);
}

void NewIPCDevLog::initPage()
{
    // The device's own info wins over the kind the dialog was given.
    m_kind = deviceBlock() ? deviceBlock()->info.kind() : deviceKind;
    m_subTypeLabel->setVisible(m_kind == IpcLog::kCameraKind);
    m_subType->setVisible(m_kind == IpcLog::kCameraKind);
    {
        // Blocked while the list is rebuilt, since clear() and the first addItem() would run
        // OnMainTypeChanged() on a half-filled list. It is called once by hand below.
        const QSignalBlocker blocker(m_mainType);
        m_mainType->clear();
        // A camera has one main type more than other kinds. The position in the list is the type
        // number sent in the query, so "all" has to stay last.
        const int count = m_kind == IpcLog::kCameraKind ? 7 : 6;
        for (int n = 0; n < count; ++n)
            m_mainType->addItem(uiText(kFirstMainType + n));
        m_mainType->addItem(uiText(kTextAll));
        m_mainType->setCurrentIndex(m_mainType->count() - 1);
    }
    OnMainTypeChanged(m_mainType->currentIndex());

    m_table->setHorizontalHeaderLabels(
        {uiText(kNewIPCDevLogTextNumber), uiText(kNewIPCDevLogTextTime), uiText(kTextEvent), uiText(kNewIPCDevLogTextContent)});
    m_table->horizontalHeader()->setVisible(true);
    m_table->verticalHeader()->setVisible(false);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);

    logCodeTexts = IpcLog::logCodeTexts();
}

// Fills the sub-type list for the chosen main type. Position 2 gives the pair 1899 and 11, so
// texts 1899 to 1909 take indexes 0 to 10 and "all" lands on index 11. If the main type is "all",
// the list holds that one entry.
void NewIPCDevLog::OnMainTypeChanged(int position)
{
    if (position < 0)
        return;
    const bool all = position == m_mainType->count() - 1;
    // For kinds other than the camera the list is filled but hidden. It rests on "all", so their
    // searches are not narrowed by sub-type.
    const bool shown = !all && m_kind == IpcLog::kCameraKind;
    m_subTypeLabel->setVisible(shown);
    m_subType->setVisible(shown);
    const QSignalBlocker blocker(m_subType);
    m_subType->clear();
    // The size check keeps a position without a row in the table from reading past its end.
    if (!all && position < int(std::size(kSubTypes))) {
        const auto [first, count] = kSubTypes[position];
        for (int i = 0; i < count; ++i)
            m_subType->addItem(uiText(first + i));
    }
    m_subType->addItem(uiText(kTextAll));
    m_subType->setCurrentIndex(m_subType->count() - 1);
}

// A copy of the condition last accepted by OnBtnSearchClicked(); a refused time range does not
// change it.
QByteArray NewIPCDevLog::condition() const
{
    return QByteArray(reinterpret_cast<const char *>(m_condition.bytes), IpcLog::kConditionSize);
}

void NewIPCDevLog::search()
{
    // Set before the query, so that a failure reported inside OnBtnSearchClicked() replaces this
    // text and is not overwritten by it.
    setStatus(QStringLiteral("Query Log Info..."));
    OnBtnSearchClicked();
}

// Returns -1 if the time range is refused and otherwise the result of the query call, where 1
// means it was sent.
int NewIPCDevLog::OnBtnSearchClicked()
{
    const int main = m_mainType->currentIndex();
    const int sub = m_subType->currentIndex();
    // The last entry, or no selection at all, becomes the "all" value; other positions are sent as
    // they are. With seven main types, index 2 is sent as 2 and index 7 as kAllMainTypes.
    const quint32 mainType = main < 0 || main == m_mainType->count() - 1 ? IpcLog::kAllMainTypes : quint32(main);
    const quint16 subType = sub < 0 || sub == m_subType->count() - 1 ? IpcLog::kAllSubTypes : quint16(sub);
    const QByteArray c = IpcLog::condition(m_startDate->date(), m_startTime->time(), m_endDate->date(),
                                           m_endTime->time(), mainType, subType);
    if (!IpcLog::rangeAccepted(c)) {
        showMessage(QStringLiteral("The end time must be greater than the start time."));
        return -1;
    }
    // The request points at the member, not at the local array, so the condition outlives this
    // call.
    std::memcpy(m_condition.bytes, c.constData(), sizeof m_condition.bytes);
    LogQueryRequest request;
    request.query = &m_condition;
    // The page itself receives the answer, in customEvent().
    request.receiver = this;
    const int result = QZKAdapterQueryLog(handle, &request);
    if (result != 1) {
        // The page stays usable: the operator may try again once the device is back.
        setStatus(uiText(kTextQueryFailed));
        showMessage(uiText(kTextNotSent));
    }
    return result;
}

// Resets the results of the previous search, then parses, reports and fills the table.
// customEvent() reads m_lastCount, m_lastDamaged and m_reportError afterwards, so they have to be
// set on each path.
void NewIPCDevLog::showLogTable(const QByteArray &payload)
{
    m_lastReport.clear();
    m_reportError.clear();
    m_lastCount = 0;
    m_lastDamaged = false;
    if (payload.isEmpty()) {
        m_table->clearContents();
        return;
    }
    const IpcLog::LogQueryReply reply = IpcLog::parseReply(payload, m_kind);
    // The count the device declares, which may differ from the number of entries parsed; the
    // table's rows follow the entries.
    m_lastCount = reply.declaredCount;
    m_lastDamaged = reply.damaged;

    // The report is written first, but a report that cannot be written never hides the answer.
    const QString folder = reportFolder();
    if (folder.isEmpty()) {
        m_reportError = QStringLiteral("no report folder is set");
    } else {
        const QString prefix = QString::fromLatin1(AppConfig::editionFlag(kReportEdition) ? kEditionPrefix : kDefaultPrefix);
        const QString path = IpcLog::reportFilePath(folder, prefix, QDateTime::currentDateTime());
        // An empty return means the file was written, and m_lastReport is set in that case alone.
        m_reportError = IpcLog::writeReport(path, reply.entries, logCodeTexts);
        if (m_reportError.isEmpty())
            m_lastReport = path;
    }

    const QSignalBlocker blocker(m_table);
    m_table->clearContents();
    m_table->setRowCount(int(reply.entries.size()));
    const QString icon = Model_ServiceLocator::iconPath(QStringLiteral("info"));
    for (int i = 0; i < reply.entries.size(); ++i) {
        const IpcLog::Entry &e = reply.entries[i];
        m_table->setItem(i, 2, centredItem(logCodeTexts.value(e.code)));
        m_table->setItem(i, 0, centredItem(QString::number(e.number)));
        m_table->setItem(i, 1, centredItem(e.time));
        // A table item would align its icon to one side, so a centred label in a small widget is
        // used. The details are in its tooltip. The table takes ownership of the cell widget.
        auto *cell = new QWidget;
        auto *layout = new QHBoxLayout(cell);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *label = new QLabel(cell);
        label->setPixmap(QPixmap(icon));
        label->setToolTip(IpcLog::tooltipHtml(e.details));
        layout->addWidget(label, 0, Qt::AlignCenter);
        m_table->setCellWidget(i, 3, cell);
    }
}

void NewIPCDevLog::openLogFolder()
{
    const QString folder = reportFolder();
    if (folder.isEmpty())
        return;
    // Created first, because no report may have been written yet and the folder might not exist.
    QDir().mkpath(folder);
    folderOpener()(QDir::cleanPath(QDir(folder).absolutePath()));
}

// Keeps the text in m_status, then looks up the chain of parents for the shell that has a status
// label. Without such a parent the text is only stored.
void NewIPCDevLog::setStatus(const QString &text)
{
    m_status = text;
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *shell = qobject_cast<RemoteSetWidget *>(w)) {
            shell->statusLabel()->setText(text);
            return;
        }
    }
}

void NewIPCDevLog::customEvent(QEvent *event)
{
    if (event->type() != QEvent::Type(ZKEvent::QueryLog))
        return;
    // The type check above makes this cast valid.
    auto *answer = static_cast<QQueryLogEvent *>(event);
    if (answer->status() != QQueryLogEvent::Status::Ok) {
        // A failed or oversized answer says nothing of the device's log: the table stays.
        setStatus(uiText(kTextQueryFailed));
        return;
    }
    const QByteArray payload = answer->payload();
    // Called for an empty payload too, so that the old rows' texts and results are cleared before
    // the failure is shown.
    showLogTable(payload);
    if (payload.isEmpty()) {
        // Not even the header of an answer: nothing was learnt of the log.
        setStatus(uiText(kTextQueryFailed));
        return;
    }
    // The declared count decides, and the limit itself already gives the longer text. Damage and a
    // failed report are added behind it, so one line can carry all three facts.
    QString status = m_lastCount >= IpcLog::kMaxShownEntries
                         ? QStringLiteral("Log'count > 4000,only show front of 4000 records.")
                         : QStringLiteral("Query Log Success");
    if (m_lastDamaged)
        status += QLatin1Char(' ') + uiText(kTextDamaged);
    if (!m_reportError.isEmpty())
        status += QLatin1Char(' ') + uiText(kTextReportFailed) + QLatin1Char(' ') + m_reportError;
    setStatus(status);
}
