/*
 * Builds a pop-up of check boxes, one per channel, or one per weekday when the mode is 1 and there
 * are no channels. The constructor creates the boxes, picks the grid and the window size and
 * decides which slot serves the check-all box; after that the slots only tick boxes or cancel. The
 * result mask starts empty and Cancel empties it again, so an opener that reads it after a cancel
 * finds nothing to copy to.
 */
#include "copywidget.h"

#include "common/uitexttable.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <iterator>

namespace {
constexpr int kTextTitle = 39;
constexpr int kTextCheckAll = 40;
constexpr int kTextChannel = 1487;
constexpr int kTextFirstWeekday = 1532;
constexpr int kTextOk = 1495;
constexpr int kTextCancel = 1496;
constexpr int kManyChannels = 24;
constexpr int kTallChannels = 32;

struct Arrangement { int count; int columns; };
// Must stay sorted by count, because columnsFor takes the first entry that is large enough.
constexpr Arrangement kArrangements[] = {{1, 1}, {4, 2}, {8, 4}, {9, 3}, {10, 5}, {12, 4},
                                         {16, 4}, {20, 5}, {24, 6}, {32, 8}, {40, 8}, {64, 8}};
} // namespace

// For example, 7 channels take the 4 columns listed for 8, and 11 take the 4 listed for 12. A
// count of 0 gives 1, so the result can always be divided by.
int CopyWidget::columnsFor(int count)
{
    // Counts between the listed ones take the columns of the next larger listed count.
    for (const Arrangement &a : kArrangements)
        if (count <= a.count)
            return a.columns;
    return kArrangements[std::size(kArrangements) - 1].columns;
}

// The count is clamped to 0 to 64, which keeps the indices inside channelBoxes and the shifts of
// the 64-bit mask at 63 or less.
CopyWidget::CopyWidget(QWidget *parent, int count, int mode, uint64_t mask)
    : Widget_DialogBase(parent)
    , channelCount(RemoteConfig::clampCount(count, kMaxBoxes))
    , enabledMask(mask)
{
    setObjectName(QStringLiteral("copyWidget"));
    setWindowFlags(Qt::Popup);
    setWindowTitle(uiText(kTextTitle));
    setFixedSize(300, 160);

    centralWidget = new QWidget(this);
    centralWidget->setObjectName(QStringLiteral("copyCentralWidget"));
    checkAllBox = new QCheckBox(uiText(kTextCheckAll), centralWidget);
    auto *checkRow = new QHBoxLayout;
    checkRow->setContentsMargins(0, 0, 0, 0);
    checkRow->setSpacing(0);
    checkRow->addSpacing(8);
    checkRow->addWidget(checkAllBox);
    checkRow->addStretch();

    channelGroup = new QGroupBox(centralWidget);
    const bool many = channelCount >= kManyChannels;
    if (many) {
        // From 24 channels on the boxes carry bare numbers. Up to 32 fit the low window; 64 make
        // eight rows of eight and need the tall one.
        setFixedSize(280, channelCount > kTallChannels ? 320 : 160);
        // Eight numbered boxes share 280 pixels: keep two-digit numbers whole.
        channelGroup->setStyleSheet(QStringLiteral("QCheckBox { spacing: 1px; }"));
    }
    for (int i = 0; i < channelCount; ++i) {
        auto *box = new QCheckBox(channelGroup);
        box->setText(many ? QString::number(i + 1) : uiText(kTextChannel) + QString::number(i + 1));
        // A channel the page cannot copy to is never offered, whatever the channel count.
        box->setEnabled((enabledMask >> i) & 1u);
        // Entries from channelCount on stay null, so loops over channelBoxes must stop at
        // channelCount.
        channelBoxes[size_t(i)] = box;
    }
    // Made in every mode, so the loops over weekdayBoxes need no null check. The names are
    // consecutive text numbers, 1532 to 1538.
    for (int d = 0; d < kWeekdays; ++d)
        weekdayBoxes[size_t(d)] = new QCheckBox(uiText(kTextFirstWeekday + d), channelGroup);
    okButton = new QPushButton(uiText(kTextOk), centralWidget);
    okButton->setFixedSize(70, 23);
    cancelButton = new QPushButton(uiText(kTextCancel), centralWidget);
    cancelButton->setFixedSize(70, 23);

    auto *grid = new QGridLayout(channelGroup);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setSpacing(0);
    // Seven days fill a row of four and a row of three: day index 5 lands in row 1, column 1.
    if (mode == 1 && channelCount == 0) {
        for (int d = 0; d < kWeekdays; ++d)
            grid->addWidget(weekdayBoxes[size_t(d)], d / 4, d % 4);
    } else {
        // These boxes are children of the group but in no layout; left visible, they would lie on
        // top of the channels.
        for (QCheckBox *box : weekdayBoxes)
            box->hide();
        const int columns = columnsFor(channelCount);
        for (int i = 0; i < channelCount; ++i)
            grid->addWidget(channelBoxes[size_t(i)], i / columns, i % columns);
    }

    auto *buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(0);
    buttonRow->addStretch();
    buttonRow->addWidget(okButton);
    buttonRow->addSpacing(30);
    buttonRow->addWidget(cancelButton);
    buttonRow->addStretch();

    auto *central = new QVBoxLayout(centralWidget);
    central->setContentsMargins(0, 0, 0, 0);
    central->setSpacing(0);
    central->addSpacing(8);
    central->addLayout(checkRow);
    central->addWidget(channelGroup);
    central->addSpacing(6);
    central->addLayout(buttonRow);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(1, 1, 1, 1);
    outer->setSpacing(0);
    outer->addSpacing(1);
    outer->addWidget(centralWidget);

    // "Channel" and a number per box may not fit four columns in 300 pixels: the window widens
    // rather than cut the labels.
    if (!many && channelCount > 0) {
        // The size hint counts what the layouts hold, so it is asked for after the last row is in
        // place.
        const int wanted = layout()->sizeHint().width();
        if (wanted > width())
            setFixedWidth(wanted);
    }

    // A pop-up also closes on a click outside it, without running the Cancel slot; the mask is
    // then already empty.
    resultMask.fill(0);
    connect(cancelButton, &QPushButton::clicked, this, &CopyWidget::cancelButtonReject);
    if (mode == 1)
        connect(checkAllBox, &QCheckBox::clicked, this, &CopyWidget::clickWeekCheckAllButton);
    else if (channelCount != 0)
        connect(checkAllBox, &QCheckBox::clicked, this, &CopyWidget::clickCheckAllButton);
    // Clearing the lowest set bit leaves zero when there was just one: 8 & 7 is 0, but 10 & 9 is
    // 8. With a single channel on offer, check-all starts ticked.
    if (enabledMask != 0 && (enabledMask & (enabledMask - 1)) == 0) {
        const QSignalBlocker blocker(checkAllBox);
        checkAllBox->setChecked(true);
    }
}

void CopyWidget::cancelButtonReject()
{
    // Emptied before close, so whoever reacts to the closing already sees the empty mask.
    resultMask.fill(0);
    close();
}

void CopyWidget::clickCheckAllButton(bool checked)
{
    // Channels that are not offered keep their state, so check-all cannot select one of them.
    for (int i = 0; i < channelCount; ++i)
        if ((enabledMask >> i) & 1u)
            channelBoxes[size_t(i)]->setChecked(checked);
}

void CopyWidget::clickWeekCheckAllButton(bool checked)
{
    for (QCheckBox *box : weekdayBoxes)
        box->setChecked(checked);
}
