#pragma once
// Pop-up in which the user picks the channels (or weekdays) a page copies its current settings
// to. The page that opens it connects OK, reads the boxes, fills the result mask and copies.
#include "channelmask.h"
#include "widgets/widget_dialogbase.h"

#include <array>

class QCheckBox;
class QGroupBox;
class QPushButton;

class CopyWidget : public Widget_DialogBase
{
    Q_OBJECT
public:
    static constexpr int kMaxBoxes = RemoteConfig::kMaxPageChannels;
    static constexpr int kWeekdays = 7;

    CopyWidget(QWidget *parent, int channelCount, int mode, uint64_t enabledMask);

    // Grid columns used for a channel count.
    static int columnsFor(int channelCount);

    QWidget *centralWidget = nullptr;
    QCheckBox *checkAllBox = nullptr;
    QGroupBox *channelGroup = nullptr;
    std::array<QCheckBox *, kMaxBoxes> channelBoxes{};
    std::array<QCheckBox *, kWeekdays> weekdayBoxes{};
    ZKChannelMask resultMask{};
    QPushButton *okButton = nullptr;
    QPushButton *cancelButton = nullptr;
    int channelCount = 0;
    uint64_t enabledMask = 0;

public slots:
    void cancelButtonReject();
    void clickCheckAllButton(bool checked);
    void clickWeekCheckAllButton(bool checked);
};
