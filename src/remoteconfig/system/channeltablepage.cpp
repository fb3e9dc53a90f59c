/*
 * Fills a read-only table from one record per channel, with a row for each channel whose record is
 * marked present. Subclasses supply the headers, the column widths and the cells; the base class
 * queries the records and builds the rows. initPage must run before readParam, because fillTable
 * drops cells beyond the column count set there.
 */
#include "channeltablepage.h"

#include "common/uitexttable.h"
#include "protocol/records.h"
#include "remoteconfig/channel/channelparams.h"
#include "remoteconfig/changetracking.h"
#include "remoteconfig/channelmask.h"
#include "remoteconfig/pageconventions.h"

#include <QHeaderView>
#include <QLabel>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// Byte offset, not a word index: the flag is bytes 4 to 7 of a record, so a record needs at least
// 8 bytes.
constexpr int kPresentWord = 4;
}

ChannelTablePage::ChannelTablePage(QWidget *parent, int pageIndex, int type, int itemSize, int titleText)
    : ParamDlg(parent)
    , m_pageIndex(pageIndex)
    , m_type(type)
    , m_itemSize(itemSize)
{
    setObjectName(QString::fromLatin1(RemoteConfig::kPageObjectName));
    infoLabel()->setText(uiText(titleText));
    m_table = new QTableWidget(this);
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(10, 10, 10, 10);
    page->setSpacing(0);
    page->addSpacing(20);
    page->addWidget(infoLabel());
    page->addSpacing(20);
    page->addWidget(m_table);
    page->addStretch();
}

void ChannelTablePage::initPage()
{
    // Asked for here and not in the constructor, where the subclass's pure virtual methods cannot
    // be reached yet.
    const QStringList h = headers();
    m_table->setColumnCount(int(h.size()));
    m_table->setHorizontalHeaderLabels(h);
    m_table->horizontalHeader()->setVisible(true);
    m_table->verticalHeader()->setVisible(false);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The size and the headers come before setColumnWidths, since a subclass may share out the
    // table's width and measure its header texts.
    m_table->setFixedSize(650, 300);
    setColumnWidths();
}

int ChannelTablePage::readParam()
{
    ChannelParams::Records records;
    const int rc = ChannelParams::query(handle, m_type, 0, m_itemSize, RemoteConfig::kMaskChannels, false, &records);
    if (rc != 0) {
        // On failure the page is disabled but keeps its earlier rows and records; the next
        // successful read enables it again.
        setEnabled(false);
        return rc;
    }
    m_records = records.items;
    RemoteConfig::FormFill fill;
    fillTable();
    fill.done();
    setEnabled(true);
    return 0;
}

void ChannelTablePage::fillTable()
{
    const QSignalBlocker quiet(m_table);
    // Without a device block the local count is 0, so no position counts as a local channel.
    const int local = deviceBlock() ? deviceBlock()->info.byte(ZKDevInfoRecord::kAnalogChannels) : 0;
    auto present = [](const QByteArray &r) {
        return orvadex::rec::u32At(reinterpret_cast<const uint8_t *>(r.constData()), kPresentWord) != 0;
    };
    int rows = 0;
    for (const QByteArray &r : std::as_const(m_records))
        rows += present(r) ? 1 : 0;
    m_table->clearContents();
    // The row count is set before the cells, because setItem needs an existing row.
    m_table->setRowCount(rows);
    int row = 0;
    // j is the channel's position and row its place in the table. With channels 0 and 2 present
    // and 1 absent, channel 2 lands in row 1 but is still named and formatted as position 2.
    for (int j = 0; j < m_records.size(); ++j) {
        const QByteArray &r = m_records.at(j);
        if (!present(r))
            continue;
        QStringList texts{channelName(j, local)};
        texts += cells(r, j, local);
        for (int c = 0; c < texts.size() && c < m_table->columnCount(); ++c) {
            auto *item = new QTableWidgetItem(texts.at(c));
            item->setTextAlignment(Qt::AlignCenter);
            item->setFlags(c == 0 ? Qt::ItemIsEnabled : Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            m_table->setItem(row, c, item);
        }
        ++row;
    }
    // Cells that wrap get the lines they need.
    m_table->resizeRowsToContents();
}

void ChannelTablePage::customEvent(QEvent *event)
{
    if (event->type() == PAGE_MODIFIED_EVENT)
        RemoteConfig::pageEdited(this, m_pageIndex);
}
