/*
 * Holds the schedule records of all channels in one fixed array and gives the board a pointer to
 * the schedule of the chosen channel, so a channel change needs no store step. initPage lists the
 * channels, load fills the array and shortens the list to what was delivered, and writeParam sends
 * those same records back. Subclasses supply the parameter type, page index and type buttons, and
 * can override how a schedule is copied and which bit a button paints.
 */
#include "weekschedulepage.h"

#include "newdvrscheduleframe.h"

#include "common/uitexttable.h"
#include "device/sdk/qzkadapter.h"
#include "net/zknet.h"
#include "remoteconfig/changetracking.h"
#include "remoteconfig/copywidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cstring>
#include <iterator>

namespace {
constexpr int kTextChannelLabel = 1489;
constexpr int kTextCopy = 1490;
constexpr int kTextScheduleBox = 1449;
// The position in this list is the button's slot in m_typeButtons, so type 7 sits in slot 4. The
// list and that array must keep the same length.
constexpr int kTypes[] = {0, 1, 2, 3, 7};
constexpr int kFrameWidth = 550;
constexpr int kFrameHeight = 300;

// Gives -1 for a type not in the list; callers test for it before they turn the slot into an
// unsigned index.
int slotOf(int type)
{
    for (int i = 0; i < int(std::size(kTypes)); ++i)
        if (kTypes[i] == type)
            return i;
    return -1;
}
} // namespace

WeekSchedulePage::WeekSchedulePage(QWidget *parent, int paramType, int pageIndex, uchar typeSet,
                                   bool namesIpChannels, const QVector<TypeButton> &buttons)
    : ParamLoadPage(parent)
    , m_paramType(paramType)
    , m_pageIndex(pageIndex)
    , m_typeSet(typeSet)
    , m_namesIpChannels(namesIpChannels)
{
    setObjectName(QString::fromLatin1(RemoteConfig::kPageObjectName));

    auto *channelLabel = new QLabel(uiText(kTextChannelLabel), this);
    channelLabel->setFixedSize(120, 23);
    m_channelBox = new QComboBox(this);
    m_channelBox->setObjectName(QStringLiteral("channelBox"));
    m_channelBox->setFixedSize(120, 23);
    m_copyButton = new QPushButton(uiText(kTextCopy), this);
    m_copyButton->setObjectName(QStringLiteral("copyButton"));
    m_copyButton->setFixedSize(120, 23);

    m_scheduleBox = new QGroupBox(uiText(kTextScheduleBox), this);
    auto *typeRow = new QHBoxLayout;
    typeRow->setContentsMargins(0, 0, 0, 0);
    typeRow->setSpacing(10);
    for (const TypeButton &b : buttons) {
        const int slot = slotOf(b.type);
        if (slot < 0)
            continue;
        auto *button = new QRadioButton(uiText(b.text), m_scheduleBox);
        button->setObjectName(QStringLiteral("type%1Button").arg(b.type));
        // The type travels with the button, so one slot can serve all of them. A button that is
        // not shown is still created and can be found through typeButton.
        button->setProperty("scheduleType", b.type);
        button->setVisible(b.shown);
        m_typeButtons[size_t(slot)] = button;
        typeRow->addWidget(button);
        connect(button, &QRadioButton::clicked, this, &WeekSchedulePage::OnClickRecType);
    }
    typeRow->addStretch();
    m_frame = new NewDVRScheduleFrame(m_scheduleBox, typeSet);
    m_frame->setObjectName(QStringLiteral("scheduleFrame"));
    m_frame->setFixedSize(kFrameWidth, kFrameHeight);
    auto *boxLayout = new QVBoxLayout(m_scheduleBox);
    boxLayout->setContentsMargins(10, 10, 10, 10);
    boxLayout->setSpacing(10);
    boxLayout->addLayout(typeRow);
    boxLayout->addWidget(m_frame);

    auto *channelRow = new QHBoxLayout;
    channelRow->setContentsMargins(0, 0, 0, 0);
    channelRow->setSpacing(0);
    channelRow->addSpacing(8);
    channelRow->addWidget(channelLabel);
    channelRow->addWidget(m_channelBox);
    channelRow->addSpacing(50);
    channelRow->addWidget(m_copyButton);
    channelRow->addStretch();

    auto *layout = new QVBoxLayout(this);
    m_pageLayout = layout;
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(0);
    layout->addSpacing(6);
    layout->addWidget(infoLabel());
    layout->addSpacing(30);
    layout->addLayout(channelRow);
    layout->addSpacing(10);
    layout->addWidget(m_scheduleBox);
    layout->addStretch();

    connect(m_channelBox, &QComboBox::currentIndexChanged, this, &WeekSchedulePage::OnComboChannelChanged);
    connect(m_copyButton, &QPushButton::clicked, this, &WeekSchedulePage::OnClickBtnCopy);
}

WeekSchedulePage::~WeekSchedulePage()
{
    delete m_copyWidget;
}

QRadioButton *WeekSchedulePage::typeButton(int type) const
{
    const int slot = slotOf(type);
    return slot < 0 ? nullptr : m_typeButtons[size_t(slot)];
}

// Bounded by kMaxChannels because the result is used as the size of the query into m_records.
int WeekSchedulePage::pageChannels() const
{
    return RemoteConfig::clampCount(channelCount, kMaxChannels);
}

// Where IP channels are named apart, channels from the local count on pass that count instead of
// their own number. With 16 analog channels, channel 3 passes 4 and channel 18 passes 16. Without
// a device block all channels count as local.
QString WeekSchedulePage::channelName(int channel) const
{
    const int local = deviceBlock() ? int(deviceBlock()->info.byte(ZKDevInfoRecord::kAnalogChannels)) : channelCount;
    if (!m_namesIpChannels || channel < local)
        return ParamDlg::channelName(channel, channel + 1);
    return ParamDlg::channelName(channel, local);
}

void WeekSchedulePage::initPage()
{
    {
        const QSignalBlocker blocker(m_channelBox);
        m_channelBox->clear();
        for (int i = 0; i < pageChannels(); ++i)
            m_channelBox->addItem(channelName(i), i);
    }
    m_channelBox->setCurrentIndex(m_channelBox->count() > 0 ? 0 : -1);
    // Called directly because filling the blocked box may already have selected row 0, in which
    // case setting it again emits nothing. Before a first load m_received is 0 and the board gets
    // no data.
    OnComboChannelChanged(m_channelBox->currentIndex());
    if (QRadioButton *first = typeButton(0))
        first->setChecked(true);
    // Set by hand, since setChecked does not emit clicked and OnClickRecType does not run.
    m_frame->setCurType(0);
}

// Needs m_received to be up to date. The chosen channel is looked up again by number: channel 5
// stays selected if it was delivered, while channel 20 falls back to the first row when only 16
// came.
void WeekSchedulePage::listChannels()
{
    const QSignalBlocker blocker(m_channelBox);
    const int remembered = m_channelBox->currentIndex() < 0 ? 0 : m_channelBox->currentData().toInt();
    m_channelBox->clear();
    for (int i = 0; i < m_received; ++i)
        m_channelBox->addItem(channelName(i), i);
    const int found = m_channelBox->findData(remembered);
    m_channelBox->setCurrentIndex(found >= 0 ? found : (m_channelBox->count() > 0 ? 0 : -1));
}

int WeekSchedulePage::load(bool defaults)
{
    // The buffer is emptied and marked as not loaded before the query, so a failed load leaves
    // nothing that writeParam would send.
    m_records.fill(CapturePlanParam{});
    m_loaded = false;
    m_received = 0;
    const int count = pageChannels();
    const ParamCondition condition = heldChannelsCondition(count);
    ParamQueryExRequest request{};
    request.type = m_paramType;
    request.condition = &condition;
    request.listBuffer = m_records.data();
    request.itemSize = int32_t(sizeof(CapturePlanParam));
    // Goes in as the room in the buffer and is read back below as the number of records delivered,
    // clamped again to what was asked for.
    request.itemCount = count;
    const int rc = defaults ? QZKAdapterQueryDefaultParamEx(handle, &request) : QZKAdapterQueryParamEx(handle, &request);
    if (rc != 0) {
        // Nothing the failed query left behind is shown or written.
        m_records.fill(CapturePlanParam{});
        m_frame->setScheduleData(nullptr);
        setEnabled(false);
        m_frame->setReported(false);
        return rc;
    }
    m_received = RemoteConfig::clampCount(request.itemCount, count);
    listChannels();
    // listChannels blocks the box's signals, so the board has to be pointed at the selected record
    // here.
    OnComboChannelChanged(m_channelBox->currentIndex());
    m_loaded = true;
    editArmed = true;
    setEnabled(true);
    m_frame->setReported(false);
    return 0;
}

int WeekSchedulePage::writeParam()
{
    // Only a buffer that a load filled goes to the device, and only the records it delivered.
    if (!m_loaded || m_received <= 0)
        return 1;
    // Built for the delivered channels rather than the number asked for, so that condition and
    // item count agree.
    const ParamCondition condition = heldChannelsCondition(m_received);
    ParamQueryExRequest request{};
    request.type = m_paramType;
    request.condition = &condition;
    request.listBuffer = m_records.data();
    request.itemSize = int32_t(sizeof(CapturePlanParam));
    request.itemCount = m_received;
    const int rc = QZKAdapterSetParamEx(handle, &request);
    m_frame->setReported(false);
    // Every device error becomes 1, the same result as the refusal above.
    return rc == 0 ? 0 : 1;
}

// The row equals the channel number, because the box is filled from 0 upwards. The pointer given
// to the board stays valid across loads, since the array is a member and is refilled in place.
void WeekSchedulePage::OnComboChannelChanged(int index)
{
    if (index < 0 || index >= m_received) {
        m_frame->setScheduleData(nullptr);
        m_currentChannel = index < 0 ? -1 : index;
        return;
    }
    m_currentChannel = index;
    m_frame->setScheduleData(&m_records[size_t(index)].schedule[0][0]);
}

void WeekSchedulePage::OnClickRecType()
{
    // Called other than by a button's signal, sender gives null and the current type stays.
    auto *button = qobject_cast<QRadioButton *>(sender());
    if (button)
        m_frame->setCurType(paintBitOf(button->property("scheduleType").toInt()));
}

void WeekSchedulePage::OnClickBtnCopy()
{
    const int channels = copyChannelCount();
    if (channels <= 0)
        return;
    // Each click builds a new pop-up, so its boxes match the present channel count. Deleting the
    // old one also drops its OK connection.
    delete m_copyWidget;
    m_copyWidget = new CopyWidget(nullptr, channels, 0, ~uint64_t(0));
    m_copyWidget->move(m_copyButton->mapToGlobal(QPoint(0, 0)) + QPoint(m_copyButton->width(), 0));
    m_copyWidget->show();
    const int current = m_channelBox->currentIndex();
    // The source channel's box is greyed out and cannot be ticked, so a channel is not offered as
    // its own target.
    if (current >= 0 && current < CopyWidget::kMaxBoxes)
        if (QCheckBox *box = m_copyWidget->channelBoxes[size_t(current)]) {
            box->setEnabled(false);
            box->setCheckable(false);
        }
    connect(m_copyWidget->okButton, &QPushButton::clicked, this, &WeekSchedulePage::OnClickCopyButtonOk);
}

void WeekSchedulePage::OnClickCopyButtonOk()
{
    if (!m_copyWidget)
        return;
    const int source = m_channelBox->currentIndex();
    bool marked = false;
    // Asked again because a load may have changed the count while the pop-up was open.
    const int channels = copyChannelCount();
    if (source >= 0 && source < channels) {
        const int limit = qMin(channels, int(CopyWidget::kMaxBoxes));
        for (int i = 0; i < limit; ++i) {
            QCheckBox *box = m_copyWidget->channelBoxes[size_t(i)];
            if (i == source || !box || !box->isChecked())
                continue;
            copyChannel(source, i);
            // One event is enough for the whole copy: three ticked channels give three copies and
            // one notice of change.
            if (!marked) {
                QCoreApplication::postEvent(this, new QEvent(PAGE_MODIFIED_EVENT));
                marked = true;
            }
        }
    }
    m_copyWidget->close();
}

// Copies only the schedule, so the target's other fields stay. Source and target must differ and
// lie within the array; the caller sees to the first by skipping the source.
void WeekSchedulePage::copyChannel(int source, int target)
{
    std::memcpy(m_records[size_t(target)].schedule, m_records[size_t(source)].schedule, sizeof(CapturePlanParam::schedule));
}

// The event posted by a copy arrives here once control is back in the event loop, and marks the
// page under the index its subclass gave.
void WeekSchedulePage::customEvent(QEvent *event)
{
    if (event->type() == PAGE_MODIFIED_EVENT)
        RemoteConfig::pageEdited(this, m_pageIndex);
}
