/*
 * Lists a recorder's disks with their state and sizes, sets what happens when they are full, and
 * starts a format of the ticked disks. load empties the table and runs a query whose callbacks
 * take the header into the overwrite list and append one row per disk. Ticks and row selection are
 * kept in step, and the disk numbers behind them are held in m_selectedDiskNumbers, from which
 * formatMask builds the command. Replies to a format arrive later as events in customEvent, which
 * moves the progress bar and ends the run.
 */
#include "diskpage.h"

#include "common/appconfig.h"
#include "common/uitexttable.h"
#include "device/sdk/qzkadapter.h"
#include "device/sdk/zkevents.h"
#include "device/sdk/zkrequests.h"
#include "net/zknet.h"
#include "protocol/deviceparams.h"
#include "remoteconfig/pageconventions.h"
#include "remoteconfig/system/commandgate.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include <bit>
#include <cstring>

namespace hd = orvadex::rec::HddParam;
namespace cmd = orvadex::rec::devcmd;

namespace {
// Three alternative sets of overwrite choices. Each needs eight entries, because initPage copies
// exactly eight from whichever it picks.
constexpr int kListP[] = {1492, 162, 1525, 1526, 1527, 1528, 1530, 163};
constexpr int kListQ[] = {1492, 162, 1525, 1527, 1528, 1529, 1530, 1531};
constexpr int kListR[] = {1492, 162, 1520, 1522, 1525, 1528, 1530, 1531};
// Texts for states 1 to 5, found at state - 1.
constexpr int kStateTexts[] = {170, 1495, 1793, 1797, 1798};
// Captions for columns 1 to 5; resetTable puts an empty one before them for the tick column.
constexpr int kHeaderTexts[] = {164, 4320, 166, 167, 168};
constexpr int kFeatureByte = 228;
constexpr uint8_t kFeatureBit = 0x20;
} // namespace

// m_header starts as a full block of zeros, so writeParam can read its overwrite byte even if no
// header has arrived.
HDDPage::HDDPage(QWidget *parent)
    : ParamDlg(parent)
    , m_header(hd::kHeaderSize, '\0')
{
    setObjectName(QString::fromLatin1(RemoteConfig::kPageObjectName));
    // The heading promises formatting only in the editions that offer the Format button.
    const bool formatOffered = AppConfig::editionFlag(54) || AppConfig::editionFlag(60);
    infoLabel()->setText(uiText(formatOffered ? kTextHeadingWithFormat : kTextHeading));
    m_overwriteLabel = new QLabel(uiText(161), this);
    m_overwrite = new ComboBox(this);
    m_overwrite->setFixedSize(180, 23);
    m_status = new QLabel(this);
    m_status->setFixedSize(150, 23);
    m_status->hide();
    m_progress = new QProgressBar(this);
    m_progress->setFixedSize(150, 23);
    m_progress->hide();
    m_format = new QPushButton(uiText(2198), this);
    m_format->setVisible(formatOffered);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addSpacing(10);
    row->addWidget(m_overwriteLabel);
    row->addSpacing(20);
    row->addWidget(m_overwrite);
    row->addSpacing(20);
    row->addWidget(m_status);
    row->addSpacing(5);
    row->addWidget(m_progress);
    row->addSpacing(20);
    row->addWidget(m_format);
    row->addStretch();

    m_table = new QTableWidget(0, 6, this);
    m_table->setFixedHeight(450);
    m_table->horizontalHeader()->setSectionResizeMode(4, QHeaderView::Stretch);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(12, 12, 12, 12);
    page->setSpacing(0);
    page->addSpacing(6);
    page->addWidget(infoLabel());
    page->addSpacing(10);
    page->addLayout(row);
    page->addSpacing(10);
    page->addWidget(m_table);
    page->addStretch();
    resetTable();
}

// The page is the receiver of format replies, so it has to be taken off before it is destroyed.
HDDPage::~HDDPage()
{
    if (bound[FormatDisk])
        QZKAdapterClearRemoteTestReceiver(handle, cmd::kFormat);
}

void HDDPage::resetTable()
{
    const QSignalBlocker b(m_table);
    // clear() removes the header captions as well, which is why they are set again below.
    m_table->clear();
    m_table->setRowCount(0);
    // Entries belong to rows by position; left over, they would point a format at disks of the
    // previous list.
    m_selectedDiskNumbers.fill(0);
    QStringList labels{QString()};
    for (int t : kHeaderTexts)
        labels << uiText(t);
    m_table->setHorizontalHeaderLabels(labels);
    m_table->horizontalHeader()->show();
    m_table->verticalHeader()->hide();
}

void HDDPage::initPage()
{
    m_progress->setValue(0);
    const bool bit = deviceBlock() && (deviceBlock()->info.byte(kFeatureByte) & kFeatureBit);
    // The first match wins. Edition 9 with device kind 0 takes P with the feature bit and Q
    // without; edition 21 takes P; any other device takes Q with the bit and R without.
    const int *list = kListR;
    if (AppConfig::editionFlag(9) && deviceKind == 0)
        list = bit ? kListP : kListQ;
    else if (AppConfig::editionFlag(21))
        list = kListP;
    else if (bit)
        list = kListQ;
    const QSignalBlocker b(m_overwrite);
    for (int i = 0; i < 8; ++i)
        m_overwrite->addItem(uiText(list[i]));
    // Kind 4 has just two choices, which replace the eight added above.
    if (deviceKind == 4) {
        m_overwriteLabel->setText(QStringLiteral("SD Card Overwrite"));
        m_overwrite->clear();
        m_overwrite->addItem(uiText(1497));
        m_overwrite->addItem(uiText(162));
    }
    m_overwrite->setCurrentIndex(0);
    connect(m_table, &QTableWidget::cellClicked, this, &HDDPage::OnCellClicked);
    connect(m_table, &QTableWidget::cellChanged, this, &HDDPage::OnCellChanged);
}

// Whole units, rounded down: 1572864 KB shifts to 1 and reads "1G", while 524288 KB is below one G
// and reads "512M".
QString HDDPage::sizeText(uint64_t kilobytes)
{
    const uint64_t g = kilobytes >> 20;
    if (g >= 1)
        return QString::number(g) + QLatin1Char('G');
    return QString::number(kilobytes >> 10) + QLatin1Char('M');
}

// Static, as the query wants a plain function; user carries the page pointer that load put into
// the request.
void HDDPage::takeHeader(const char *data, int length, intptr_t user)
{
    auto *page = reinterpret_cast<HDDPage *>(user);
    if (!page || !data || length <= hd::RowNumbering)
        return;
    page->m_header = QByteArray(data, qMin(length, hd::kHeaderSize));
    // Brings a short header up to full size, so writeParam can index it without a check.
    page->m_header.resize(hd::kHeaderSize, '\0');
    RemoteConfig::setListIndex(page->m_overwrite, uint8_t(data[hd::OverwriteMode]));
    // addDisk takes the disk numbers from this flag, and formatMask depends on it too.
    page->m_rowNumbering = data[hd::RowNumbering] != 0;
}

void HDDPage::takeItem(const char *data, int length, intptr_t user)
{
    auto *page = reinterpret_cast<HDDPage *>(user);
    // Padded with zeros or cut to kItemSize, so the fixed offsets in addDisk stay inside the item.
    if (page && data && length > 0)
        page->addDisk(QByteArray(data, length).leftJustified(hd::kItemSize, '\0', true));
}

void HDDPage::addDisk(const QByteArray &item)
{
    const auto *b = reinterpret_cast<const uint8_t *>(item.constData());
    const uint64_t state = orvadex::rec::u64At(b, hd::State);
    // No row for an empty slot, and no row beyond those the selection can hold.
    if (state == 0 || m_table->rowCount() >= kMaxRows)
        return;
    const int row = m_table->rowCount();
    // Filling in the cells would otherwise send cellChanged and run OnCellChanged on a half-built
    // row.
    const QSignalBlocker blocker(m_table);
    m_table->insertRow(row);
    int number = 0;
    if (m_rowNumbering) {
        number = row + 1;
    } else {
        const uint32_t mask = orvadex::rec::u32At(b, hd::DiskMask);
        // The lowest set bit gives the number: mask 0x08 has three zeros below it, so the disk is
        // number 4. An empty mask gives 0.
        number = mask ? std::countr_zero(mask) + 1 : 0;
    }
    auto *check = new QTableWidgetItem;
    check->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    check->setCheckState(Qt::Unchecked);
    m_table->setItem(row, 0, check);
    // A disk without a number cannot be addressed by a format.
    m_table->setItem(row, 1, new QTableWidgetItem(number ? QString::number(number) : QStringLiteral("-")));
    // A state above 5 has no text and leaves the cell empty.
    m_table->setItem(row, 2, new QTableWidgetItem(state <= 5 ? uiText(kStateTexts[state - 1]) : QString()));
    m_table->setItem(row, 3, new QTableWidgetItem(sizeText(orvadex::rec::u64At(b, hd::SizeKb2))));
    m_table->setItem(row, 4, new QTableWidgetItem(sizeText(orvadex::rec::u64At(b, hd::SizeKb1))));
    m_table->setItem(row, 5, new QTableWidgetItem(QString::number(orvadex::rec::u64At(b, hd::CountValue)) + uiText(171)));
}

int HDDPage::load(bool defaults)
{
    // The item callback only appends, so rows from an earlier load have to go first.
    resetTable();
    RemoteConfig::FormFill fill;
    ParamQueryRequest request{};
    request.type = hd::kType;
    request.headerSize = hd::kHeaderSize;
    request.headerCallback = &HDDPage::takeHeader;
    request.itemSize = hd::kItemSize;
    request.itemCallback = &HDDPage::takeItem;
    request.userValue = reinterpret_cast<intptr_t>(this);
    const int rc = defaults ? QZKAdapterQueryDefaultParam(handle, &request) : QZKAdapterQueryParam(handle, &request);
    if (rc != 0) {
        // Drops rows that may have arrived before the query failed, so a partial list is not
        // shown.
        resetTable();
        setEnabled(false);
        return rc;
    }
    fill.done();
    setEnabled(true);
    if (defaults)
        RemoteConfig::markModified(this);
    return 0;
}

int HDDPage::loadDefaultParam() { return load(true); }

// Sends the header alone, one record with its size and the overwrite choice and zeros elsewhere;
// the disk rows are not written back.
int HDDPage::writeParam()
{
    QByteArray header(hd::kHeaderSize, '\0');
    auto *b = reinterpret_cast<uint8_t *>(header.data());
    orvadex::rec::setU32At(b, 0, hd::kHeaderSize);
    b[hd::OverwriteMode] = RemoteConfig::listByte(m_overwrite, uint8_t(m_header.at(hd::OverwriteMode)));
    ParamSetRequest request{};
    request.type = hd::kType;
    request.records = header.constData();
    request.count = 1;
    return QZKAdapterSetParam(handle, &request);
}

// A click on any cell of a row makes its tick follow the row's selection, so deselecting a row
// also clears its disk number.
void HDDPage::OnCellClicked(int nRow, int nCol)
{
    if (nRow < 0 || nCol < 0 || nRow >= m_table->rowCount())
        return;
    QTableWidgetItem *check = m_table->item(nRow, 0);
    if (!check)
        return;
    // setCheckState would otherwise send cellChanged and run OnCellChanged as well.
    const QSignalBlocker b(m_table);
    const bool selected = check->isSelected();
    check->setCheckState(selected ? Qt::Checked : Qt::Unchecked);
    // A disk shown as "-" converts to 0, which formatMask leaves out.
    if (nRow < kMaxRows)
        m_selectedDiskNumbers[size_t(nRow)] = selected && m_table->item(nRow, 1) ? m_table->item(nRow, 1)->text().toInt() : 0;
}

// The opposite direction to OnCellClicked: here the tick was changed and the selection follows it.
void HDDPage::OnCellChanged(int nRow, int nCol)
{
    if (nRow < 0 || nCol < 0)
        return;
    QTableWidgetItem *item = m_table->item(nRow, nCol);
    if (!item)
        return;
    const bool checked = item->checkState() == Qt::Checked;
    if (checked && !item->isSelected()) {
        m_table->selectRow(nRow);
        if (nRow < kMaxRows && m_table->item(nRow, 1))
            m_selectedDiskNumbers[size_t(nRow)] = m_table->item(nRow, 1)->text().toInt();
    } else if (!checked) {
        if (item->isSelected()) {
            for (const QTableWidgetSelectionRange &range : m_table->selectedRanges()) {
                // Finds the selected block that contains the row and deselects it as a whole.
                if (nRow >= range.topRow() && nRow <= range.bottomRow()) {
                    m_table->setRangeSelected(range, false);
                    break;
                }
            }
        }
        // An unticked disk is never formatted, whatever the selection shows.
        if (nRow < kMaxRows)
            m_selectedDiskNumbers[size_t(nRow)] = 0;
    }
}

uint32_t HDDPage::formatMask() const
{
    if (m_rowNumbering)
        return 1;
    // Disk n is bit n - 1: disks 1 and 4 give 0x9. Zeros, meaning rows not chosen, are skipped,
    // and the upper limit of 32 keeps the shift within the word.
    uint32_t mask = 0;
    for (int n : m_selectedDiskNumbers)
        if (n >= 1 && n <= 32)
            mask |= 1u << (n - 1);
    return mask;
}

// Starts the format and returns at once; the result comes through customEvent. An empty mask or a
// declined confirmation returns kCancelled with nothing sent.
int HDDPage::OnBtnFormatHDD()
{
    // One format at a time: a second destructive command waits for the first to end.
    if (m_formatRunning)
        return kCancelled;
    // Taken before the confirmation is asked, so the command carries the choice as it stood when
    // the button was pressed.
    const uint32_t mask = formatMask();
    const QString stored = deviceBlock() ? deviceBlock()->password : QString();
    if (mask == 0)
        return kCancelled;
    if (!CommandGate::confirm(this, stored, uiText(2193)))
        return kCancelled;
    QByteArray block(cmd::kFormatBlockSize, '\0');
    // The command block starts with the disk mask; its remaining bytes stay zero.
    orvadex::rec::setU32At(reinterpret_cast<uint8_t *>(block.data()), 0, mask);
    pending[FormatDisk] = true;
    m_formatDone = false;
    m_formatFailed = false;
    m_reply = RemoteCommandReply{};
    RemoteTestRequest request;
    request.commandId = uint16_t(cmd::kFormat);
    request.data = block.constData();
    request.length = int32_t(block.size());
    request.timeoutMs = 30000;
    request.userValue = 1;
    request.receiver = this;
    const int rc = QZKAdapterRemoteTest(handle, &request);
    // Set even if the call failed, so unbindFormatReceiver or the destructor still clears the
    // receiver.
    bound[FormatDisk] = true;
    if (rc == 0) {
        // Only a command that was accepted locks the button; after a failure the user can try
        // again.
        m_formatRunning = true;
        m_format->setEnabled(false);
        m_progress->show();
        m_status->show();
    }
    return rc;
}

// Format is the one command this page has; any other value is answered with kNotSent.
int HDDPage::startCommand(Command command)
{
    return command == FormatDisk ? OnBtnFormatHDD() : kNotSent;
}

QAbstractButton *HDDPage::commandButton(Command command) const
{
    return command == FormatDisk ? m_format : nullptr;
}

void HDDPage::unbindCommand(Command command)
{
    if (command == FormatDisk)
        unbindFormatReceiver();
}

// The receiver is cleared only while bound, so a repeated call merely hides the two widgets again.
void HDDPage::unbindFormatReceiver()
{
    if (bound[FormatDisk])
        QZKAdapterClearRemoteTestReceiver(handle, cmd::kFormat);
    bound[FormatDisk] = false;
    m_progress->hide();
    m_status->hide();
}

// Common end of a format, good or bad. The state is settled and the button released before the
// shell is notified, so the shell finds the finished state.
void HDDPage::finishFormat(bool failed)
{
    m_formatFailed = failed;
    m_formatDone = !failed;
    m_formatRunning = false;
    bound[FormatDisk] = false;
    m_format->setEnabled(true);
    RemoteConfig::notifyShell(this);
}

void HDDPage::customEvent(QEvent *event)
{
    if (event->type() == PAGE_MODIFIED_EVENT) {
        RemoteConfig::pageEdited(this, kPageIndex);
        return;
    }
    // The cast below is valid for this event type only.
    if (int(event->type()) != int(ZKEvent::RemoteReply))
        return;
    const auto *e = static_cast<QAlaramEvent *>(event);
    const QByteArray payload = e->payload();
    m_reply.command = uint16_t(e->code() & 0xFFFF);
    m_reply.length = int(payload.size());
    // A reply too short to carry a status is no completion.
    if (payload.size() <= cmd::FormatStatus) {
        finishFormat(true);
        return;
    }
    // A zeroed block of fixed size: bytes that a short reply lacks read as 0.
    uint8_t block[16] = {};
    std::memcpy(block, payload.constData(), size_t(qMin<qsizetype>(payload.size(), 16)));
    // Disks are counted from 0 in the reply and from 1 on screen, so 0 reads "No:1".
    const QString label = QStringLiteral("No:%1").arg(int(block[cmd::FormatDisk]) + 1);
    // Status 0 ends the format as done, 1 reports progress and leaves it running, and any other
    // value ends it as failed.
    switch (block[cmd::FormatStatus]) {
    case 0:
        m_status->setText(label);
        m_progress->setValue(100);
        finishFormat(false);
        break;
    case 1:
        m_status->setText(label);
        // Capped, since QProgressBar ignores a value above its maximum.
        m_progress->setValue(qMin<int>(block[cmd::FormatPercent], 100));
        break;
    default:
        finishFormat(true);
        break;
    }
}
