/*
 * Turns a type and a time range picked on the page into a fixed-size binary condition, sends it,
 * and shows the answer as table rows. The search button does not talk to the device itself: it
 * looks up the enclosing shell and starts its save, which ends in writeParam. That method sends
 * the condition first and then reads the result block through readParam, so the rows belong to the
 * condition just sent. The last condition and the last good block stay in m_condition and m_block.
 */
#include "devlog.h"
#include "devlogrows.h"

#include "remoteconfig/network/networkpages.h"
#include "remoteconfig/remotesetwidget.h"

#include "common/uitexttable.h"
#include "remoteconfig/pageconventions.h"

#include "protocol/devlogparams.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cstring>
#include <iterator>

namespace {

namespace C = orvadex::rec::DevLogSearchParam;
namespace B = orvadex::rec::DevLogBlock;

constexpr int kTextTitle = 1973;
constexpr int kTextType = 1974;
constexpr int kTextStart = 1975;
constexpr int kTextEnd = 1976;
constexpr int kTextSearch = 1174;
constexpr int kTextNumber = 164;
constexpr int kTextContent = 1980;
constexpr int kTextTime = 1981;
// The position in this list is the value sent as the log type: initPage adds the entries in this
// order and fillSearchCondition takes currentIndex, so text 1842 goes out as 2. Reordering it
// changes what a search asks for.
constexpr int kTypeTexts[] = {1840, 1977, 1842, 1978, 1979};

// Stores the lowest byte first whatever the host's byte order: 126 becomes 7E 00 00 00. The
// unsigned cast lets negative values shift as plain bits, so -1 becomes four FF bytes. The caller
// must have sized b to hold offset + 4 bytes.
void putS32(QByteArray &b, int offset, qint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[offset + i] = char((quint32(v) >> (8 * i)) & 0xFF);
}

// A text that fills its whole field has no closing zero; strnlen stops at the field's end, so the
// next field is not read along with it.
QString blockText(const char *p)
{
    return QString::fromUtf8(p, qsizetype(strnlen(p, B::kTextSize)));
}

} // namespace

DevLog::DevLog(QWidget *parent)
    : ParamDlg(parent)
    , m_condition(C::kSize, '\0')
    , m_block(B::kSize, '\0')
{
    setObjectName(QString::fromLatin1(RemoteConfig::kPageObjectName));
    infoLabel()->setText(uiText(kTextTitle));

    m_type = new ComboBox(this);
    m_type->setFixedSize(150, 23);
    m_search = new QPushButton(uiText(kTextSearch), this);
    m_search->setFixedSize(100, 23);
    auto *row1 = formRow();
    row1->addWidget(rowLabel(kTextType, this));
    row1->addSpacing(10);
    row1->addWidget(m_type);
    row1->addSpacing(100);
    row1->addWidget(m_search);
    row1->addStretch();

    const auto dateEdit = [this] {
        auto *edit = new DateEdit(this);
        edit->setFixedSize(120, 23);
        edit->setCalendarPopup(true);
        edit->setDate(QDate::currentDate());
        return edit;
    };
    const auto timeEdit = [this](const QTime &time) {
        auto *edit = new TimeEdit(this);
        edit->setFixedSize(120, 23);
        edit->setDisplayFormat(QStringLiteral("hh:mm:ss"));
        edit->setTime(time);
        return edit;
    };
    m_startDate = dateEdit();
    m_startTime = timeEdit(QTime(0, 0, 0));
    m_endDate = dateEdit();
    // With the start at midnight, an unedited page searches the whole current day.
    m_endTime = timeEdit(QTime(23, 59, 59));
    auto *row2 = formRow();
    row2->addWidget(rowLabel(kTextStart, this));
    row2->addSpacing(10);
    row2->addWidget(m_startDate);
    row2->addSpacing(10);
    row2->addWidget(m_startTime);
    row2->addStretch();
    auto *row3 = formRow();
    row3->addWidget(rowLabel(kTextEnd, this));
    row3->addSpacing(10);
    row3->addWidget(m_endDate);
    row3->addSpacing(10);
    row3->addWidget(m_endTime);
    row3->addStretch();

    m_table = new QTableWidget(0, 3, this);
    m_table->setFixedHeight(400);
    m_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(20, 20, 20, 20);
    page->setSpacing(0);
    page->addSpacing(10);
    page->addWidget(infoLabel());
    page->addSpacing(10);
    page->addLayout(row1);
    page->addSpacing(10);
    page->addLayout(row2);
    page->addSpacing(10);
    page->addLayout(row3);
    page->addSpacing(10);
    page->addWidget(m_table);
    page->addStretch();

    connect(m_search, &QPushButton::clicked, this, &DevLog::OnBtnSearchClicked);
}

// The combo is refilled with its signals blocked, so clear, addItem and setCurrentIndex do not
// announce a change that nobody made.
void DevLog::initPage()
{
    {
        const QSignalBlocker blocker(m_type);
        m_type->clear();
        for (int text : kTypeTexts)
            m_type->addItem(uiText(text));
        m_type->setCurrentIndex(0);
    }
    m_table->setHorizontalHeaderLabels({uiText(kTextNumber), uiText(kTextContent), uiText(kTextTime)});
    m_table->horizontalHeader()->setVisible(true);
    m_table->verticalHeader()->setVisible(false);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

QByteArray DevLog::searchCondition(const QDate &startDate, const QTime &startTime, const QDate &endDate,
                                   const QTime &endTime, int logType)
{
    QByteArray c(C::kSize, '\0');
    // The order of this list is the record's layout: entry i lands at C::Size + 4 * i, with the
    // record's own size first. Years count from 1900, so 2026 goes out as 126, while months stay 1
    // to 12.
    const qint32 fields[] = {C::kSize,         startDate.year() - 1900, startDate.month(), startDate.day(),
                             startTime.hour(),  startTime.minute(),      startTime.second(), endDate.year() - 1900,
                             endDate.month(),   endDate.day(),           endTime.hour(),     endTime.minute(),
                             endTime.second(),  logType};
    // The loop runs to kWords, so a list of another length would be read past its end or leave
    // words at zero.
    static_assert(std::size(fields) == C::kWords);
    for (int i = 0; i < C::kWords; ++i)
        putS32(c, C::Size + 4 * i, fields[i]);
    return c;
}

QList<QPair<QString, QString>> DevLog::blockEntries(const QByteArray &block)
{
    QList<QPair<QString, QString>> entries;
    for (int i = 0; i < B::kEntries; ++i) {
        const qsizetype offset = B::entryAt(i);
        // An entry has to lie wholly inside the block; a block cut short yields the entries before
        // the cut.
        if (offset + B::kEntrySize > block.size())
            break;
        const char *entry = block.constData() + offset;
        // The first empty text ends the list, even if later slots hold data; a block of zeros
        // gives no entries.
        if (entry[0] == '\0')
            break;
        entries.append({blockText(entry + B::EntryText), blockText(entry + B::EntryTime)});
    }
    return entries;
}

void DevLog::fillSearchCondition()
{
    m_condition = searchCondition(m_startDate->date(), m_startTime->time(), m_endDate->date(), m_endTime->time(),
                                  m_type->currentIndex());
}

// The query fills a local buffer, and m_block and the table change only when it succeeds. A failed
// read therefore leaves the previous result on screen.
int DevLog::readParam()
{
    QByteArray block(B::kSize, '\0');
    const int rc = NetworkPages::queryRecord(handle, B::kType, &block, false);
    if (rc == 0) {
        m_block = block;
        showLogTable();
    }
    return rc;
}

// Every failure becomes 1. If the condition is refused, the result block is not read at all, since
// it could not belong to this search.
int DevLog::writeParam()
{
    fillSearchCondition();
    const int rc = NetworkPages::setRecord(handle, C::kType, m_condition);
    if (rc != 0)
        return 1;
    // A condition taken whose result cannot be read is no successful search.
    return readParam() == 0 ? 0 : 1;
}

void DevLog::OnBtnSearchClicked()
{
    // The nearest RemoteSetWidget among the ancestors runs the save; on a page without one the
    // click does nothing.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *shell = qobject_cast<RemoteSetWidget *>(w)) {
            shell->paramSetSlot();
            return;
        }
    }
}

// Rebuilds all rows from m_block. clearContents deletes the old items, and setItem hands each new
// one to the table, so nothing here frees them.
void DevLog::showLogTable()
{
    const QList<QPair<QString, QString>> entries = blockEntries(m_block);
    const QSignalBlocker blocker(m_table);
    m_table->clearContents();
    m_table->setRowCount(int(entries.size()));
    for (int i = 0; i < entries.size(); ++i) {
        auto *number = new QTableWidgetItem(QString::number(i + 1));
        number->setTextAlignment(Qt::AlignCenter);
        // Number cells cannot be selected while the two text columns can; none of them carries the
        // editable flag.
        number->setFlags(Qt::ItemIsEnabled);
        m_table->setItem(i, 0, number);
        for (int column = 1; column <= 2; ++column) {
            auto *item = new QTableWidgetItem(column == 1 ? entries[i].first : entries[i].second);
            item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            m_table->setItem(i, column, item);
        }
    }
}

void DevLog::customEvent(QEvent *event)
{
    if (event->type() == PAGE_MODIFIED_EVENT)
        RemoteConfig::pageEdited(this, kPageIndex);
}
