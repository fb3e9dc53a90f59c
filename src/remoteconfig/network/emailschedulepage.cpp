/*
 * Edits the hours in which a device sends its mails, held as 32-bit hour masks in one record for
 * all channels. initPage sets the channel count and fills the boxes, load reads the record, and
 * writeParam sends it back; the count has to be set first because the record offsets of rows A and
 * B depend on it. The three button strips are a window onto one channel and weekday: showDay fills
 * them from the record and storeDay puts them back. m_shownChannel and m_shownDay remember which
 * cell the strips belong to, so a change of selection can store the edits before showing another.
 */
#include "emailschedulepage.h"

#include "networkpages.h"

#include "common/appconfig.h"
#include "common/uitexttable.h"
#include "protocol/mailparams.h"
#include "remoteconfig/changetracking.h"
#include "remoteconfig/channel/channelparams.h"
#include "remoteconfig/copywidget.h"
#include "remoteconfig/recschedulebox.h"
#include "widgets/zkcombobox.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace es = orvadex::rec::EmailScheduleParam;

namespace {

constexpr int kTextWeekday = 62;
constexpr int kTextRowA = 64;
constexpr int kTextRowB = 63;
constexpr int kTextRowC = 66;
constexpr int kTextAll = 65;
constexpr int kTextCopy = 67;
constexpr int kTextBack = 68;
// The weekday names have consecutive text ids: weekday index 3 reads text 1535.
constexpr int kTextFirstWeekday = 1532;
constexpr int kHybridByte = 244;
constexpr int kAnalogByte = 245;
// The swatch colours and both style sheet arrays are indexed by row, 0 to 2, so each needs an
// entry for every one of the kRows rows.
const QColor kSwatchColours[] = {QColor(0, 170, 0), QColor(255, 255, 0), QColor(255, 0, 0)};
const char *const kSheets[] = {":checked {background-color: green;}", ":checked {background-color: yellow;}",
                               ":checked {background-color: rgb(255, 0, 0);}"};
const char *const kSheetsFlag11[] = {":checked {background-color: yellow;}", ":checked {background-color: red;}",
                                     ":checked {background-color: rgb(255, 187, 0);}"};
constexpr char kNarrowButtons[] = " QPushButton {padding: 0px;}";

uint32_t maskAt(const QByteArray &r, int offset)
{
    return orvadex::rec::u32At(reinterpret_cast<const uint8_t *>(r.constData()), offset);
}

// QByteArray::data() detaches a shared buffer before the write, so a copy of the record taken
// earlier keeps its old masks. Callers check channel and day first, as the offset is used as
// given.
void setMaskAt(QByteArray &r, int offset, uint32_t mask)
{
    orvadex::rec::setU32At(reinterpret_cast<uint8_t *>(r.data()), offset, mask);
}

QLabel *scheduleLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFixedSize(110, 23);
    return label;
}

} // namespace

// The record starts at full size and zero-filled, so showDay and storeDay have bytes to work on
// before the first read. m_loaded keeps this blank record from being sent.
EmailSchedulePage::EmailSchedulePage(QWidget *parent)
    : ParamDlg(parent)
    , m_record(es::kSize, '\0')
{
    infoLabel()->setText(uiText(kTextHeading));
    buildForm();
}

// Both members are QPointers: a pop-up already deleted elsewhere reads as null, and deleting null
// does nothing.
EmailSchedulePage::~EmailSchedulePage()
{
    // The copy pop-ups have no parent.
    delete m_copy;
    delete m_weekCopy;
}

CopyWidget *EmailSchedulePage::copyWidget() const { return m_copy; }
CopyWidget *EmailSchedulePage::weekCopyWidget() const { return m_weekCopy; }

void EmailSchedulePage::buildForm()
{
    m_channelBox = new ZkComboBox(this);
    m_channelBox->setFixedSize(170, 23);
    m_copyButton = new QPushButton(uiText(kTextCopy), this);
    m_copyButton->setFixedSize(180, 23);
    auto *channelRow = new QHBoxLayout;
    channelRow->addSpacing(52);
    channelRow->addWidget(scheduleLabel(uiText(kChannelText), this));
    channelRow->addWidget(m_channelBox);
    channelRow->addSpacing(15);
    channelRow->addWidget(m_copyButton);
    channelRow->addStretch();

    auto *group = new QGroupBox(this);
    group->setFixedHeight(300);
    auto *groupLayout = new QVBoxLayout(group);
    groupLayout->setContentsMargins(6, 6, 6, 6);
    groupLayout->setSpacing(0);
    m_weekdayBox = new ZkComboBox(group);
    m_weekdayBox->setFixedSize(170, 23);
    m_weekCopyButton = new QPushButton(uiText(kTextCopy), group);
    m_weekCopyButton->setFixedSize(180, 23);
    auto *weekdayRow = new QHBoxLayout;
    weekdayRow->addSpacing(45);
    weekdayRow->addWidget(scheduleLabel(uiText(kTextWeekday), group));
    weekdayRow->addWidget(m_weekdayBox);
    weekdayRow->addSpacing(15);
    weekdayRow->addWidget(m_weekCopyButton);
    weekdayRow->addStretch();
    groupLayout->addSpacing(20);
    groupLayout->addLayout(weekdayRow);
    // The order here fixes what an index means in m_rows, m_rowLabels and m_swatches: 0 is row A,
    // 1 is row B, 2 is row C. The text ids do not run in that order.
    const int captions[kRows] = {kTextRowA, kTextRowB, kTextRowC};
    for (int i = 0; i < kRows; ++i) {
        auto *swatch = new QLabel(group);
        swatch->setFixedSize(35, 20);
        swatch->setStyleSheet(QStringLiteral("background-color: %1;").arg(kSwatchColours[i].name()));
        m_swatches[size_t(i)] = swatch;
        m_rowLabels[size_t(i)] = scheduleLabel(uiText(captions[i]), group);
        auto *legend = new QHBoxLayout;
        legend->setSpacing(0);
        legend->addSpacing(6);
        legend->addWidget(swatch);
        legend->addSpacing(4);
        legend->addWidget(m_rowLabels[size_t(i)]);
        legend->addStretch();
        auto *strip = new RecScheduleBox(group, kHours, false);
        strip->setObjectName(QStringLiteral("emailRow%1").arg(i));
        strip->setButtonSize(24, 23);
        strip->setStartNumber(0);
        strip->layoutButtons(kHours);
        strip->setAllButtonWidth(28);
        strip->setAllButtonText(uiText(kTextAll));
        // Row 1 turns yellow when checked, so it alone gets the dark text here; the sheets for
        // edition flag 11 colour the rows differently and swap that choice.
        strip->setButtonStyleSheet(QString::fromLatin1(kSheets[i]) + QLatin1String(kNarrowButtons)
                                   + QLatin1String(i == 1 ? RecScheduleBox::kDarkCheckedText : ""));
        m_rows[size_t(i)] = strip;
        groupLayout->addSpacing(30);
        groupLayout->addLayout(legend);
        groupLayout->addSpacing(3);
        groupLayout->addWidget(strip);
    }
    groupLayout->addStretch();

    m_backButton = new QPushButton(uiText(kTextBack), this);
    m_backButton->setFixedSize(90, 23);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(m_backButton);
    bottom->addSpacing(30);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(12, 12, 12, 12);
    page->setSpacing(0);
    page->addSpacing(6);
    page->addWidget(infoLabel());
    page->addSpacing(30);
    page->addLayout(channelRow);
    page->addSpacing(10);
    page->addWidget(group);
    page->addSpacing(6);
    page->addLayout(bottom);
    page->addStretch();
}

// Must run before load, since m_channels enters the offsets of rows A and B. It may run again: the
// boxes are refilled and the connections are not doubled.
void EmailSchedulePage::initPage()
{
    const RemoteDeviceBlock *block = deviceBlock();
    const ZKDevInfoRecord info = block ? block->info : ZKDevInfoRecord();
    // The record has no room beyond the 32nd channel.
    m_channels = std::min(int(info.byte(ZKDevInfoRecord::kTotalChannels)), es::kMaxChannels);
    // Only the low four bits decide. On a hybrid device with 4 analog channels out of 6, indexes 4
    // and 5 are named as channels 5 and 6 with "-IP" added.
    const bool hybrid = (info.byte(kHybridByte) & 0x0F) != 0;
    const int analog = info.byte(kAnalogByte);
    // On a repeated call the change handlers are already connected; clearing the box with signals
    // on would make them store and show cells halfway through the refill.
    m_channelBox->blockSignals(true);
    m_channelBox->clear();
    for (int c = 0; c < m_channels; ++c) {
        QString text = uiText(kChannelText) + QString::number(c + 1);
        if (c >= analog && hybrid)
            text += QStringLiteral("-IP");
        m_channelBox->addItem(text);
    }
    m_channelBox->setCurrentIndex(m_channels > 0 ? 0 : -1);
    m_channelBox->blockSignals(false);
    m_weekdayBox->blockSignals(true);
    m_weekdayBox->clear();
    for (int d = 0; d < es::kWeekdays; ++d)
        m_weekdayBox->addItem(uiText(kTextFirstWeekday + d));
    m_weekdayBox->setCurrentIndex(0);
    m_weekdayBox->blockSignals(false);
    // Row B needs a nonzero alarm inputs byte or bit 0 of the second byte. When hidden it is still
    // filled by showDay and read by storeDay, so its mask travels with the record.
    const bool rowB = info.byte(kAlarmInputsByte) != 0 || (info.byte(kRowBByte) & 0x01);
    m_rows[1]->setVisible(rowB);
    m_rowLabels[1]->setVisible(rowB);
    m_swatches[1]->setVisible(rowB);
    if (AppConfig::editionFlag(11)) {
        for (int i = 0; i < kRows; ++i)
            m_rows[size_t(i)]->setButtonStyleSheet(QString::fromLatin1(kSheetsFlag11[i]) + QLatin1String(kNarrowButtons)
                                                   + QLatin1String(i != 1 ? RecScheduleBox::kDarkCheckedText : ""));
        m_rowLabels[2]->setText(QStringLiteral("Warning"));
    }
    // Qt::UniqueConnection refuses a second identical connection, so one click or change still
    // runs its slot once after several initPage calls.
    connect(m_channelBox, &QComboBox::currentIndexChanged, this, &EmailSchedulePage::doChannelComboBoxChanged,
            Qt::UniqueConnection);
    connect(m_weekdayBox, &QComboBox::currentIndexChanged, this,
            &EmailSchedulePage::OnCbnSelchangeComboChooseweekday, Qt::UniqueConnection);
    connect(m_copyButton, &QPushButton::clicked, this, &EmailSchedulePage::copyWindows, Qt::UniqueConnection);
    connect(m_weekCopyButton, &QPushButton::clicked, this, &EmailSchedulePage::weekCopy, Qt::UniqueConnection);
}

// An index out of range, such as -1 from an empty box, leaves the strips as they are.
void EmailSchedulePage::showDay(int channel, int day)
{
    if (channel < 0 || channel >= m_channels || day < 0 || day >= es::kWeekdays)
        return;
    // Edit tracking is switched off while the strips are filled, so that showing a day does not
    // count as an operator's edit. The former state is put back, not simply set to true, because
    // the page may not have been armed yet.
    const bool armed = editArmed;
    editArmed = false;
    m_rows[0]->setCheckedMask(maskAt(m_record, es::rowAAt(m_channels, channel, day)));
    m_rows[1]->setCheckedMask(maskAt(m_record, es::rowBAt(m_channels, channel, day)));
    // Row C has no channel in its offset: one mask per weekday serves all channels, so changing it
    // under one channel changes it for the others.
    m_rows[2]->setCheckedMask(maskAt(m_record, es::rowCAt(day)));
    editArmed = armed;
}

void EmailSchedulePage::storeDay(int channel, int day)
{
    if (channel < 0 || channel >= m_channels || day < 0 || day >= es::kWeekdays)
        return;
    // The 24 hours fit into one 32-bit word, hence only the first element of the checked bits is
    // used.
    setMaskAt(m_record, es::rowAAt(m_channels, channel, day), m_rows[0]->checkedBits()[0]);
    setMaskAt(m_record, es::rowBAt(m_channels, channel, day), m_rows[1]->checkedBits()[0]);
    setMaskAt(m_record, es::rowCAt(day), m_rows[2]->checkedBits()[0]);
}

// Going from channel 1 to channel 3 gives c = 2 while m_shownChannel is still 0: the strips are
// stored under index 0, then index 2 is shown. Showing first would overwrite the edits.
void EmailSchedulePage::doChannelComboBoxChanged()
{
    update();
    const int c = m_channelBox->currentIndex();
    const int d = m_weekdayBox->currentIndex();
    if (c != m_shownChannel)
        storeDay(m_shownChannel, m_shownDay);
    m_shownChannel = c;
    showDay(c, d);
}

void EmailSchedulePage::OnCbnSelchangeComboChooseweekday()
{
    update();
    const int d = m_weekdayBox->currentIndex();
    if (d != m_shownDay)
        storeDay(m_shownChannel, m_shownDay);
    m_shownDay = d;
    showDay(m_channelBox->currentIndex(), d);
}

// Reads into a local buffer, so a failed query leaves m_record untouched; the page is then
// disabled and m_loaded cleared, which makes writeParam refuse.
int EmailSchedulePage::load(bool defaults)
{
    QByteArray record(es::kSize, '\0');
    const int rc = NetworkPages::queryRecord(handle, es::kType, &record, defaults);
    if (rc != 0) {
        setEnabled(false);
        m_loaded = false;
        return rc;
    }
    m_record = record;
    m_loaded = true;
    // The rows still show the previous record: they are not stored into the fresh one.
    m_shownChannel = 0;
    // A weekday box without a selection gives -1, which becomes day 0; otherwise the chosen
    // weekday survives the reload while the channel goes back to the first.
    m_shownDay = std::max(0, m_weekdayBox->currentIndex());
    // With signals on, moving the box back to the first channel would run the change handler in
    // the middle of the load.
    m_channelBox->blockSignals(true);
    m_channelBox->setCurrentIndex(m_channels > 0 ? 0 : -1);
    m_channelBox->blockSignals(false);
    showDay(0, m_shownDay);
    setEnabled(true);
    return 0;
}

int EmailSchedulePage::readParam() { return load(false); }

// The container marks the page changed once both its pages took their factory values.
int EmailSchedulePage::loadDefaultParam() { return load(true); }

int EmailSchedulePage::writeParam()
{
    // Nothing read: there is no device record to change.
    if (!m_loaded)
        return 1;
    // Edits reach the record only when the selection changes or a copy is made, so the cell on
    // screen has to be stored before sending.
    storeDay(m_channelBox->currentIndex(), m_weekdayBox->currentIndex());
    return NetworkPages::setRecord(handle, es::kType, m_record);
}

// Receives the modified events of both copy actions: the parent if there is one, otherwise the
// page itself.
QWidget *EmailSchedulePage::reportTarget()
{
    return parentWidget() ? parentWidget() : this;
}

void EmailSchedulePage::copyWindows()
{
    m_copy = ChannelParams::openCopy(m_copy, m_copyButton, m_channels, ~uint64_t(0), m_channelBox->currentIndex());
    connect(m_copy->okButton, &QPushButton::clicked, this, &EmailSchedulePage::clickCopyButtonOk);
}

void EmailSchedulePage::clickCopyButtonOk()
{
    if (!m_copy)
        return;
    if (m_channels == 0) {
        m_copy->close();
        return;
    }
    const QList<int> chosen = ChannelParams::takeCopyChoice(reportTarget(), m_copy);
    // Stores the visible day first, so edits just made are part of the week that is copied.
    storeDay(m_shownChannel, m_shownDay);
    const int source = m_channelBox->currentIndex();
    // The source is skipped, so with source 0 and choices 0 and 2 only channel index 2 is written.
    // The strips show the source and need no refresh.
    for (int target : chosen) {
        if (target == source || target < 0 || target >= m_channels || source < 0)
            continue;
        // The week of rows A and B; row C belongs to the weekday, not to a channel.
        for (int slot = 0; slot < es::kSlots; ++slot) {
            setMaskAt(m_record, es::rowAAt(m_channels, target, slot), maskAt(m_record, es::rowAAt(m_channels, source, slot)));
            setMaskAt(m_record, es::rowBAt(m_channels, target, slot), maskAt(m_record, es::rowBAt(m_channels, source, slot)));
        }
    }
    m_copy->close();
}

void EmailSchedulePage::weekCopy()
{
    // Drops the pop-up of an earlier click; the new one has no parent and is placed in global
    // coordinates just below the button.
    delete m_weekCopy;
    m_weekCopy = new CopyWidget(nullptr, 0, 1, ~uint64_t(0));
    m_weekCopy->move(m_weekCopyButton->mapToGlobal(QPoint(0, m_weekCopyButton->height())));
    m_weekCopy->show();
    connect(m_weekCopy->okButton, &QPushButton::clicked, this, &EmailSchedulePage::clickWeekCopyButtonOk);
}

void EmailSchedulePage::clickWeekCopyButtonOk()
{
    if (!m_weekCopy)
        return;
    if (m_channels == 0) {
        m_weekCopy->close();
        return;
    }
    m_weekCopy->resultMask.fill(0);
    QList<int> days;
    for (int d = 0; d < CopyWidget::kWeekdays; ++d) {
        QCheckBox *box = m_weekCopy->weekdayBoxes[size_t(d)];
        if (!box || !box->isChecked())
            continue;
        // The event queue takes ownership of the posted event. One is posted for each ticked
        // weekday, none if nothing is ticked.
        QCoreApplication::postEvent(reportTarget(), new QEvent(PAGE_MODIFIED_EVENT));
        RemoteConfig::maskSet(m_weekCopy->resultMask, d);
        days.append(d);
    }
    const int channel = m_channelBox->currentIndex();
    const int day = m_weekdayBox->currentIndex();
    storeDay(channel, day);
    if (channel >= 0 && channel < m_channels && day >= 0 && day < es::kWeekdays) {
        for (int d : std::as_const(days)) {
            setMaskAt(m_record, es::rowAAt(m_channels, channel, d), maskAt(m_record, es::rowAAt(m_channels, channel, day)));
            setMaskAt(m_record, es::rowBAt(m_channels, channel, d), maskAt(m_record, es::rowBAt(m_channels, channel, day)));
            // Since row C is shared, this changes the target weekday for every channel, while rows
            // A and B change for the selected channel only.
            setMaskAt(m_record, es::rowCAt(d), maskAt(m_record, es::rowCAt(day)));
        }
    }
    m_weekCopy->close();
}
