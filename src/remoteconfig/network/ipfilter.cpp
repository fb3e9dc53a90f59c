/*
 * Edits the device's list of filtered addresses, each with its own switch, and the filter mode
 * that goes with it. readParam() fetches a header and the entries, keeps the header and lets
 * fillTable() show the rows; writeParam() has buildEntries() turn the rows back into entries and
 * sends them with the updated header. m_rowCount repeats the number of table rows and must change
 * together with the table. Edits reach the page as posted events, which customEvent() passes on.
 * initPage() has to run before readParam(), since the mode byte is checked against the list it
 * fills.
 */
#include "ipfilter.h"
#include "recordbytes.h"

#include "netfields.h"
#include "networkpages.h"

#include "common/uitexttable.h"
#include "protocol/netservices.h"
#include "remoteconfig/channel/channelparams.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <array>
#include <cstring>

namespace ipf = orvadex::rec::IpFilterParam;

namespace {

constexpr int kIPFilterRowHeight = 23;
constexpr int kButtonWidth = 80;
constexpr int kTextMode = 1939;
// The position in this array is the value of the record's mode byte, so the order must stay.
constexpr int kModeTexts[3] = {1940, 1941, 1942};
constexpr int kTextAdd = 1627;
constexpr int kTextDelete = 1629;
// Headings in the column order of fillRow(): row number, address, switch.
constexpr int kColumnTexts[3] = {164, 355, 1494};
constexpr int kTextFirstZero = 4162;


// Stands in for the device's header until one of the right size has been read.
QByteArray zeroHeader() { return QByteArray(ipf::kHeaderSize, '\0'); }

} // namespace

IPFilter::IPFilter(QWidget *parent)
    : ParamDlg(parent)
    , m_header(zeroHeader())
{
    infoLabel()->setText(uiText(kTextHeading));
    setObjectName(QString::fromLatin1(RemoteConfig::kPageObjectName));
    buildForm();
    connect(m_add, &QPushButton::clicked, this, &IPFilter::OnBtnAddClicked);
    connect(m_delete, &QPushButton::clicked, this, &IPFilter::OnBtnDelClicked);
    connect(m_table, &QTableWidget::cellDoubleClicked, this, &IPFilter::OnTableItemChanged);
    // Address edits and switch toggles are edits of the page (fills block the table's signals).
    connect(m_table, &QTableWidget::itemChanged, this, &IPFilter::reportEdit);
}

void IPFilter::buildForm()
{
    auto *modeLabel = new QLabel(uiText(kTextMode), this);
    modeLabel->setFixedSize(80, kIPFilterRowHeight);
    m_mode = new ComboBox(this);
    m_mode->setFixedSize(250, kIPFilterRowHeight);
    auto *row1 = new QHBoxLayout;
    row1->setContentsMargins(0, 0, 0, 0);
    row1->setSpacing(0);
    row1->addSpacing(10);
    row1->addWidget(modeLabel);
    row1->addSpacing(30);
    row1->addWidget(m_mode);
    row1->addStretch();

    m_add = new QPushButton(uiText(kTextAdd), this);
    m_add->setFixedSize(kButtonWidth, kIPFilterRowHeight);
    m_delete = new QPushButton(uiText(kTextDelete), this);
    m_delete->setFixedSize(kButtonWidth, kIPFilterRowHeight);
    auto *row2 = new QHBoxLayout;
    row2->setContentsMargins(0, 0, 0, 0);
    row2->setSpacing(0);
    row2->addSpacing(100);
    row2->addWidget(m_add);
    row2->addSpacing(200);
    row2->addWidget(m_delete);
    row2->addStretch();

    m_table = new QTableWidget(0, 3, this);
    m_table->setFixedHeight(kTableHeight);

    auto *page = new QVBoxLayout(this);
    // The margins of the other pages; the table ends above the dialog's status line.
    page->setContentsMargins(12, 12, 12, 12);
    page->setSpacing(0);
    page->addSpacing(6);
    page->addWidget(infoLabel());
    page->addSpacing(10);
    page->addLayout(row1);
    page->addSpacing(10);
    page->addLayout(row2);
    page->addSpacing(10);
    page->addWidget(m_table);
    page->addStretch();
}

// Fills the mode list and sets up the table. Clearing the list first keeps a second call from
// doubling the modes.
void IPFilter::initPage()
{
    m_mode->clear();
    for (int text : kModeTexts)
        m_mode->addItem(uiText(text));
    m_mode->setCurrentIndex(0);
    QStringList headers;
    for (int text : kColumnTexts)
        headers << uiText(text);
    m_table->setHorizontalHeaderLabels(headers);
    m_table->horizontalHeader()->setVisible(true);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_table->verticalHeader()->setVisible(false);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::DoubleClicked);
}

// Puts three new items in a row that must already exist; the table owns them and deletes any it
// replaces. Callers block the table's signals, or each item set would be reported as an edit. The
// number shown is the row plus one, and that cell can be neither edited nor selected.
void IPFilter::fillRow(int row, const QString &address, bool enabled)
{
    auto *number = new QTableWidgetItem(QString::number(row + 1));
    number->setTextAlignment(Qt::AlignCenter);
    number->setFlags(Qt::ItemIsEnabled);
    auto *addressItem = new QTableWidgetItem(address);
    addressItem->setTextAlignment(Qt::AlignCenter);
    addressItem->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled);
    auto *check = new QTableWidgetItem;
    check->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    check->setCheckState(enabled ? Qt::Checked : Qt::Unchecked);
    m_table->setItem(row, 0, number);
    m_table->setItem(row, 1, addressItem);
    m_table->setItem(row, 2, check);
}

void IPFilter::fillTable(const QList<QByteArray> &entries)
{
    // The list ends at the first entry whose address starts with 0.
    int count = 0;
    while (count < entries.size() && bytesOf(entries.at(count))[ipf::Address] != 0)
        ++count;
    const QSignalBlocker block(m_table);
    m_table->setRowCount(count);
    for (int r = 0; r < count; ++r) {
        const uint8_t *b = bytesOf(entries.at(r));
        const QString address = QString::asprintf("%03d.%03d.%03d.%03d", b[ipf::Address], b[ipf::Address + 1],
                                                  b[ipf::Address + 2], b[ipf::Address + 3]);
        fillRow(r, address, b[ipf::Enabled] != 0);
    }
    m_rowCount = count;
}

int IPFilter::readParam()
{
    ChannelParams::Records records;
    const int rc = ChannelParams::query(handle, ipf::kType, ipf::kHeaderSize, ipf::kEntrySize, kMaxReadEntries, false, &records);
    if (rc != 0) {
        // A write after a failed read would replace the device's list with this page's.
        setEnabled(false);
        return rc;
    }
    // A header of another size is replaced by zeros, as the code below and writeParam() index into
    // it by fixed offsets.
    m_header = records.header.size() == ipf::kHeaderSize ? records.header : zeroHeader();
    m_readOnce = true;
    // With editArmed off, reportEdit() stays silent while the page is filled.
    editArmed = false;
    const uint8_t mode = bytesOf(m_header)[ipf::FilterMode];
    // A mode beyond the three known ones shows as an empty selection, and writeParam() then sends
    // the byte back as read.
    m_mode->setCurrentIndex(mode < m_mode->count() ? mode : -1);
    fillTable(records.items);
    editArmed = true;
    setEnabled(true);
    return 0;
}

int IPFilter::loadDefaultParam()
{
    return 0;
}

// Appends a row with no address and its switch off. buildEntries() refuses that row until an
// address is typed, so an unfinished row holds up the save.
void IPFilter::OnBtnAddClicked()
{
    m_table->setRowCount(m_rowCount + 1);
    {
        const QSignalBlocker block(m_table);
        // m_rowCount is still the old count here, which is the index of the new last row: with 4
        // rows, the new one is row 4.
        fillRow(m_rowCount, QString(), false);
    }
    ++m_rowCount;
    // The fill was blocked, so the edit is reported by hand, once.
    reportEdit();
}

void IPFilter::OnBtnDelClicked()
{
    const int row = m_table->currentRow();
    // currentRow() is -1 when no cell is current, for instance in an empty table.
    if (row < 0)
        return;
    m_table->removeRow(row);
    --m_rowCount;
    reportEdit();
}

// Runs on a double click in a cell, which opens the address for editing. It reports the page as
// modified right away, without asking editArmed, even if the text then stays the same.
void IPFilter::OnTableItemChanged()
{
    QCoreApplication::postEvent(this, new QEvent(PAGE_MODIFIED_EVENT));
}

// Reports an edit only while editArmed is on. The event queue owns the posted event and deletes it
// after delivery, so it must come from new.
void IPFilter::reportEdit()
{
    if (editArmed)
        QCoreApplication::postEvent(this, new QEvent(PAGE_MODIFIED_EVENT));
}

// Turns the table rows into entries, top to bottom. It stops at the first bad address, puts that
// row in badRow if the caller gave one, and returns false; entries then holds just the rows above
// it and must not be sent.
bool IPFilter::buildEntries(QList<QByteArray> *entries, int *badRow) const
{
    entries->clear();
    for (int r = 0; r < m_rowCount; ++r) {
        const QTableWidgetItem *address = m_table->item(r, 1);
        const QTableWidgetItem *check = m_table->item(r, 2);
        std::array<uint8_t, 4> octets{};
        // An address whose first number is 0 would end the list at the next read.
        if (!address || !NetFields::parseIpv4(address->text(), &octets) || octets[0] == 0) {
            if (badRow)
                *badRow = r;
            return false;
        }
        QByteArray e(ipf::kEntrySize, '\0');
        uint8_t *b = bytesOf(e);
        orvadex::rec::setU32At(b, 0, ipf::kEntrySize);
        // Each entry carries its row as a single bit: row 0 gives 1, row 3 gives 8. The modulo
        // keeps the shift below 32, as a wider one is undefined for a 32-bit value; row 32 gives 1
        // again.
        orvadex::rec::setU32At(b, ipf::IndexBit, 1u << (r % 32));
        std::memcpy(b + ipf::Address, octets.data(), 4);
        // A row without a switch item counts as off.
        b[ipf::Enabled] = check && check->checkState() == Qt::Checked ? 1 : 0;
        entries->append(e);
    }
    return true;
}

// Checks the addresses before anything else, so a bad one is shown to the operator even when there
// is no device to write to. A refused list sends nothing and returns 1.
int IPFilter::writeParam()
{
    QList<QByteArray> entries;
    int badRow = -1;
    if (!buildEntries(&entries, &badRow)) {
        const QTableWidgetItem *address = m_table->item(badRow, 1);
        std::array<uint8_t, 4> octets{};
        const bool firstZero = address && NetFields::parseIpv4(address->text(), &octets);
        m_table->selectRow(badRow);
        NetworkPages::showMessage(this, uiText(firstZero ? kTextFirstZero : NetworkPages::kTextBadAddress), uiText(kTextTitle));
        return 1;
    }
    if (!m_readOnce || !handle)
        return 1;
    // Works on a copy that becomes m_header only after the device took it, so a failed send leaves
    // the last known header. Header bytes the page does not show go back unchanged.
    QByteArray header = m_header;
    uint8_t *h = bytesOf(header);
    orvadex::rec::setU32At(h, 0, ipf::kHeaderSize);
    if (m_mode->currentIndex() >= 0)
        h[ipf::FilterMode] = uint8_t(m_mode->currentIndex());
    ChannelParams::Records records{header, entries};
    const int rc = ChannelParams::send(handle, ipf::kType, records);
    if (rc == 0)
        m_header = header;
    return rc;
}

// Receives the events posted by reportEdit() and OnTableItemChanged(), once the event loop gets to
// them.
void IPFilter::customEvent(QEvent *event)
{
    if (event->type() == PAGE_MODIFIED_EVENT)
        RemoteConfig::pageEdited(this, kPageIndex);
}
