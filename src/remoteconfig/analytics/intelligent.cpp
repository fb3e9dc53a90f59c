/*
 * Sends the choices of a search form to the device as one command and turns the reply into table
 * rows. A click on the search button packs the form into m_condition and sends it with the page as
 * receiver; the answer arrives later as an event in customEvent, which ends the search and fills
 * the table. m_pending is set from an accepted send until the reply or the timer ends the search,
 * and a click in between does nothing. initPage must run before the form is of use, since the
 * constructor leaves the boxes empty and the table without headers.
 */
#include "intelligent.h"

#include "common/model_msghelper.h"
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "device/sdk/qzkadapter.h"
#include "device/sdk/zkevents.h"
#include "device/sdk/zkrequests.h"
#include "device/session/zkdevicemessages.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kTextTitle = 2261;
constexpr int kTextChannel = 1487;
constexpr int kTextPeriod = 2262;
constexpr int kTextOption = 338;
constexpr int kTextCount = 2263;
constexpr int kTextDate = 140;
constexpr int kTextSearch = 1018;
// First of four consecutive text ids, one per entry of the period box: 2264 to 2267. The option
// and count texts below work the same way with two ids each.
constexpr int kTextFirstPeriod = 2264;
constexpr int kTextFirstOption = 2268;
constexpr int kTextFirstCount = 2270;
constexpr int kTextTimeHeader = 2272;
// Indexed by the period box, 0 to 3; the second and third period share one text.
constexpr int kUnitTexts[] = {2273, 2274, 2274, 2275};
constexpr int kTextNotSent = 4345;
constexpr int kCameraKind = 4;
constexpr int kIpRecorderKind = 3;
constexpr int kMaxChannels = 256; // a channel count is one byte

QLabel *fixedLabel(int text, QWidget *parent)
{
    auto *label = new QLabel(uiText(text), parent);
    label->setFixedSize(120, 23);
    return label;
}

} // namespace

Intelligent::Intelligent(QWidget *parent)
    : ParamDlg(parent)
    , m_timeout(new QTimer(this))
{
    setObjectName(QString::fromLatin1(RemoteConfig::kPageObjectName));
    infoLabel()->setText(uiText(kTextTitle));

    const auto box = [this] {
        auto *b = new ComboBox(this);
        b->setFixedSize(120, 23);
        return b;
    };
    m_channel = box();
    m_period = box();
    m_option = box();
    m_count = box();
    m_date = new DateEdit(this);
    m_date->setFixedSize(120, 23);
    m_date->setCalendarPopup(true);
    {
        const QSignalBlocker blocker(m_date);
        m_date->setDate(QDate::currentDate());
    }
    m_search = new QPushButton(uiText(kTextSearch), this);
    m_search->setFixedSize(100, 23);
    m_channelLabel = fixedLabel(kTextChannel, this);

    auto *grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->setHorizontalSpacing(20);
    grid->setVerticalSpacing(8);
    grid->addWidget(m_channelLabel, 0, 0);
    grid->addWidget(m_channel, 0, 1);
    grid->addWidget(fixedLabel(kTextPeriod, this), 1, 0);
    grid->addWidget(m_period, 1, 1);
    grid->addWidget(fixedLabel(kTextOption, this), 2, 0);
    grid->addWidget(m_option, 2, 1);
    grid->addWidget(fixedLabel(kTextCount, this), 3, 0);
    grid->addWidget(m_count, 3, 1);
    grid->addWidget(fixedLabel(kTextDate, this), 4, 0);
    grid->addWidget(m_date, 4, 1);
    grid->addWidget(m_search, 4, 2);
    auto *gridRow = new QHBoxLayout;
    gridRow->setContentsMargins(0, 0, 0, 0);
    gridRow->setSpacing(0);
    gridRow->addSpacing(40);
    gridRow->addLayout(grid);
    gridRow->addStretch();

    m_table = new QTableWidget(0, 2, this);
    m_table->setFixedSize(680, 300);
    m_table->setColumnWidth(0, 340);
    m_table->setColumnWidth(1, 340);
    m_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(12, 12, 12, 12);
    page->setSpacing(0);
    page->addSpacing(6);
    page->addWidget(infoLabel());
    page->addSpacing(30);
    page->addLayout(gridRow);
    page->addSpacing(20);
    page->addWidget(m_table);
    page->addStretch();

    // The device layer gives up on the reply after the command's timeout; so does the page.
    m_timeout->setSingleShot(true);
    m_timeout->setInterval(StatQuery::kTimeoutMs);
    connect(m_timeout, &QTimer::timeout, this, &Intelligent::endSearch);
    connect(m_search, &QPushButton::clicked, this, &Intelligent::OnBtnSearchClicked);
    // The table headers depend on the period and the count choice, so just these two boxes update
    // them; the channel, option and date take effect with the next search.
    connect(m_period, &QComboBox::currentIndexChanged, this, &Intelligent::OnQueryParamChange);
    connect(m_count, &QComboBox::currentIndexChanged, this, &Intelligent::OnQueryParamChange);
}

// The condition is filled before a send is tried, so an empty one means that no search was ever
// started and there is no receiver to withdraw.
Intelligent::~Intelligent()
{
    // A reply that comes after the page is gone must find no receiver (the device layer keeps
    // the page as receiver of a search that was refused, too).
    if (handle && !m_condition.isEmpty())
        QZKAdapterClearRemoteTestReceiver(handle, StatQuery::kCommand);
}

// The period, option and count boxes are appended to without being cleared, so a second call would
// double their entries.
void Intelligent::initPage()
{
    fillChannels();
    {
        // Without the blocker the first added item would move the index from -1 to 0 and run
        // OnQueryParamChange while the count box is still empty.
        const QSignalBlocker blocker(m_period);
        for (int i = 0; i < 4; ++i)
            m_period->addItem(uiText(kTextFirstPeriod + i));
    }
    for (int i = 0; i < 2; ++i)
        m_option->addItem(uiText(kTextFirstOption + i));
    for (int i = 0; i < 2; ++i)
        m_count->addItem(uiText(kTextFirstCount + i));
    // Sets the headers for the initial choices; the argument is not used.
    OnQueryParamChange(0);
    m_table->horizontalHeader()->setVisible(true);
    m_table->verticalHeader()->setVisible(false);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    const int kind = deviceBlock() ? deviceBlock()->info.kind() : deviceKind;
    // The box is hidden but not emptied, so a search from a camera page still takes its channel
    // from the current entry, or 0 when there is none.
    if (kind == kCameraKind) {
        m_channelLabel->hide();
        m_channel->hide();
    }
}

// Each entry carries the zero-based channel index as its data. The list position can't stand in
// for it, because channels that are offline may be left out.
void Intelligent::fillChannels()
{
    const QSignalBlocker blocker(m_channel);
    m_channel->clear();
    const RemoteDeviceBlock *block = deviceBlock();
    if (!block)
        return;
    const ZKDevInfoRecord &info = block->info;
    const int kind = info.kind();
    // A positive channelCount of the page wins over the device record; the result is held within 0
    // to 256.
    const int count = qBound(0, channelCount > 0 ? channelCount : info.totalChannels(), kMaxChannels);
    // Just the low four bits count here: 0x21 is mixed, 0x12 is not.
    const bool mixed = (info.byte(ZKDevInfoRecord::kAnalogNibble) & 0x0F) == 1;
    const int local = info.byte(ZKDevInfoRecord::kAnalogChannels);
    const QString channel = uiText(kTextChannel);
    // A channel without a state entry counts as offline, as do all of them when there is no state
    // list.
    auto online = [this](int i) {
        return channelStates && i < channelStates->size() && channelStates->at(i).state() == ZKChannelStatus::kOnline;
    };
    for (int i = 0; i < count; ++i) {
        // IP channels are numbered from 1 again after the local ones. With 4 local channels, index
        // 5 is shown as IP channel 5 - 4 + 1 = 2 and keeps 5 as its data.
        if (mixed) {
            // Local channels always; an IP channel only while a camera answers on it.
            if (i < local)
                m_channel->addItem(channel + QString::number(i + 1), i);
            else if (online(i))
                m_channel->addItem(uiText(kIpText) + QLatin1Char(' ') + channel + QString::number(i - local + 1), i);
        } else if (kind != kIpRecorderKind || online(i)) {
            // The number shown is the channel's own, so gaps stay visible: with indexes 0 and 2
            // online the list reads 1 and 3.
            m_channel->addItem(channel + QString::number(i + 1), i);
        }
    }
    if (m_channel->count() > 0)
        m_channel->setCurrentIndex(0);
}

// Two boxes share this slot, so it ignores the index it is given and reads both boxes itself.
void Intelligent::OnQueryParamChange(int)
{
    // An empty box reports -1; the bound turns that into 0 and keeps the index within kUnitTexts.
    const int period = qBound(0, m_period->currentIndex(), 3);
    const QString first = uiText(kTextTimeHeader) + uiText(kUnitTexts[period]);
    const QString second = uiText(m_count->currentIndex() == 0 ? kTextFirstCount : kTextFirstCount + 1);
    m_table->setColumnCount(2);
    m_table->setHorizontalHeaderLabels({first, second});
}

void Intelligent::OnBtnSearchClicked()
{
    // The button is disabled during a search, but the slot is public and can be called without it.
    if (m_pending)
        return;
    const QVariant channel = m_channel->currentIndex() >= 0 ? m_channel->currentData() : QVariant(0);
    // Kept in a member for two reasons: the request points into its bytes, and the reply is later
    // laid out by the period and date it holds.
    m_condition = StatQuery::condition(m_date->date(), qMax(0, m_option->currentIndex()),
                                       qMax(0, m_period->currentIndex()), qMax(0, m_count->currentIndex()),
                                       qint32(channel.toInt()));
    RemoteTestRequest request;
    request.commandId = StatQuery::kCommand;
    // A borrowed pointer: it stays valid after this method returns as long as m_condition is
    // neither changed nor destroyed.
    request.data = m_condition.constData();
    request.length = StatQuery::kConditionSize;
    request.timeoutMs = StatQuery::kTimeoutMs;
    request.receiver = this;
    request.userValue = qintptr(this);
    // A result of 1 is the one handled as a failure; with any other the page goes on to wait for a
    // reply.
    const int result = QZKAdapterRemoteTest(handle, &request);
    if (result == 1) {
        // Not sent: say so and stay usable for another try.
        if (Model_MsgHelper *helper = Model_ServiceLocator::msgHelper())
            helper->showText(uiText(kTextNotSent));
        return;
    }
    // One search at a time: the device layer keeps one receiver per command.
    m_pending = true;
    m_search->setEnabled(false);
    m_timeout->start();
}

// Shared by the reply and the timeout. On a timeout nothing else happens, so the table keeps the
// rows of the search before.
void Intelligent::endSearch()
{
    m_pending = false;
    m_timeout->stop();
    m_search->setEnabled(true);
}

void Intelligent::fillStatisticsTable(const QByteArray &reply)
{
    // clearContents empties the cells but keeps the headers and the number of rows.
    if (reply.isEmpty()) {
        m_table->clearContents();
        return;
    }
    const std::optional<StatQuery::Asked> asked = StatQuery::parseCondition(m_condition);
    if (!asked)
        return;
    const QStringList labels = StatQuery::rowLabels(asked->period, asked->date);
    // The loop below reads counts by row number, so it relies on one entry per label.
    const QList<std::optional<qint32>> counts = StatQuery::replyCounts(reply, int(labels.size()));
    const QSignalBlocker blocker(m_table);
    m_table->setRowCount(int(labels.size()));
    for (int row = 0; row < labels.size(); ++row) {
        // The table takes ownership of each item and deletes the one it replaces, so repeated
        // searches need no clean-up here.
        auto *label = new QTableWidgetItem(labels[row]);
        label->setTextAlignment(Qt::AlignCenter);
        m_table->setItem(row, 0, label);
        // A row without a count gets an empty cell, which keeps it apart from a count of 0.
        auto *count = new QTableWidgetItem(counts[row] ? QString::number(*counts[row]) : QString());
        count->setTextAlignment(Qt::AlignCenter);
        m_table->setItem(row, 1, count);
    }
}

void Intelligent::customEvent(QEvent *event)
{
    if (!event || event->type() != QEvent::Type(ZKEvent::RemoteReply))
        return;
    auto *reply = static_cast<QAlaramEvent *>(event);
    // The command sits in the low 16 bits of the code; the upper bits are ignored. A code of
    // 0x102C6 gives 0x2C6, which is 710.
    if ((reply->code() & 0xFFFF) != StatQuery::kCommand)
        return;
    // Comes before the table is filled, so the form is usable again even when the reply is empty
    // or can't be laid out.
    endSearch();
    fillStatisticsTable(reply->payload());
    // Tell the dialog, as every page reply does.
    RemoteConfig::notifyShell(this);
}
