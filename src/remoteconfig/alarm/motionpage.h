#pragma once
// Motion detection page: per channel, detection on or off, its sensitivity, what an alarm sets
// off (recording of chosen channels, alarm outputs, further actions) and the detection area,
// marked over the channel's live picture as grid cells or up to four rectangles. The page holds
// every channel's record (parameter 516) and edits one channel at a time.
#include "motionarea.h"

#include "remoteconfig/channel/pagepreview.h"
#include "remoteconfig/changetracking.h"
#include "remoteconfig/paramdlg.h"
#include "remoteconfig/remotepageinterfaces.h"

#include <QList>

#include <array>
#include <atomic>
#include <memory>

class CopyWidget;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QPushButton;
class RecScheduleBox;
class RubberWidget;
class ZkComboBox;

class MotionPage : public ParamDlg, public RemotePreviewPage
{
    Q_OBJECT
public:
    static constexpr int kPageIndex = 15;
    static constexpr int kDisplayPageIndex = 58;
    static constexpr int kParamType = orvadex::rec::motion::kType;
    static constexpr int kItemSize = orvadex::rec::motion::kSize;
    static constexpr int kAreaWidth = 375;
    static constexpr int kAreaHeight = 300;
    // Device-information bytes.
    static constexpr int kVideoStandardByte = 167;
    static constexpr int kAlarmOutputsByte = 169;
    static constexpr int kGridTypeByte = 221;
    // Channel status function bits (word at 44).
    static constexpr uint32_t kMotionAbility = 0x80;
    static constexpr uint32_t kMotionPreviewAbility = 0x100;
    static constexpr int kSplitEdition = 59;

    // Page modes: the linkage only (alarm menu of split devices), the detection only (display
    // menu), or everything under one enable switch.
    enum Mode { LinkageMode = 0, DetectionMode = 1, WholeMode = 2 };

    MotionPage(QWidget *parent, int mode);
    ~MotionPage() override;

    // Devices whose motion settings come as two pages.
    static bool splitVariant(uint8_t modelByte);

    void initPage() override;
    int readParam() override;
    int loadDefaultParam() override;
    int writeParam() override;

    void startPreviewIfIdle() override;
    void stopPreview() override;
    bool isPreviewing() const override { return m_preview->isPreviewing(); }
    static bool classPreviewing() { return s_previewing.load(); }

    // The player's draw callback (render thread).
    static void motionDrawCallback(void *painter, int width, int height, void *user, int x, int y);

    int mode() const { return m_mode; }
    int pageIndex() const { return m_mode == DetectionMode ? kDisplayPageIndex : kPageIndex; }
    int gridType() const { return m_gridType; }
    int gridRows() const { return m_rows; }
    int gridColumns() const { return m_columns; }
    // The record's grid could not be taken (too many cells): the area is not edited.
    bool areaRefused() const { return m_areaRefused; }
    int alarmOutputs() const { return m_outputs; }
    int currentListIndex() const { return m_current; }
    const QList<QByteArray> &records() const { return m_records; }
    const MotionArea &area() const { return m_area; }
    const PagePreview &preview() const { return *m_preview; }

    ZkComboBox *channelList() const { return m_channels; }
    QPushButton *copyButton() const { return m_copy; }
    CopyWidget *copyWidget() const { return m_copyWidget; }
    QGroupBox *enableGroup() const { return m_enableGroup; }
    QGroupBox *recordGroup() const { return m_recordGroup; }
    QComboBox *daySensitivity() const { return m_day; }
    QComboBox *outputList() const { return m_outputList; }
    QComboBox *outputTimeList() const { return m_outputTime; }
    RecScheduleBox *outputStrip() const { return m_outputStrip; }
    QCheckBox *channelBox(int i) const { return i >= 0 && i < 64 ? m_channelBoxes[size_t(i)] : nullptr; }
    RubberWidget *videoArea() const { return m_video; }
    QPushButton *selectAllButton() const { return m_selectAll; }
    QPushButton *clearButton() const { return m_clear; }

signals:
    void previewRequest();

public slots:
    void doPreview();
    void setAllEnable(bool on);
    void setRecordEnable(bool on);
    void copyWindows();
    void clickCopyButtonOk();
    void OnBnClickedCheckAll();
    void OnBnClickedCheckCh01();
    void OnCbnSelchangeComboCh();
    void clearMaskZone();
    void selectAllZone();
    void DragMouseMoveProcess();
    void OnDayOrNightCbChange();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void customEvent(QEvent *event) override;

private:
    int load(bool defaults);
    void applyPageMode();
    void rebuildChannelList();
    void takeRecordGrid(int channel);
    void showRectangleRows(bool on);
    void exchangeChannel(int listIndex, bool store, bool show);
    void storeForm(QByteArray &record);
    void showForm(const QByteArray &record);
    QByteArray *recordOfEntry(int listIndex);
    bool capable(int channel) const;
    bool previewable(int channel) const;
    void setAreaShown(bool on);
    void dayNightStep();
    void reportEdit();
    void repaintPreview();
    bool gridHasCells() const;

    static std::atomic<bool> s_previewing;

    int m_mode;
    bool m_split = false;
    int m_gridType = 0;
    int m_rows = 12;
    int m_columns = 15;
    bool m_areaRefused = false;
    int m_outputs = 0;
    int m_current = -1;
    bool m_recordEnable = true;
    bool m_enable = true;
    bool m_coded = false; // output time in the variant list
    int m_timeList = 0;
    bool m_areaOut = false;
    QList<QByteArray> m_records;

    MotionArea m_area;
    ZkComboBox *m_channels = nullptr;
    QPushButton *m_copy = nullptr;
    GroupBox *m_enableGroup = nullptr;
    QLabel *m_sensitivityLabel = nullptr;
    ComboBox *m_dayNight = nullptr;
    ComboBox *m_day = nullptr;
    ComboBox *m_night = nullptr;
    std::array<QLabel *, 4> m_rectLabels{};
    std::array<ComboBox *, 4> m_rectSensitivity{};
    GroupBox *m_recordGroup = nullptr;
    QLabel *m_recordTimeLabel = nullptr;
    ComboBox *m_recordTime = nullptr;
    CheckBox *m_allBox = nullptr;
    QWidget *m_channelGroup = nullptr;
    std::array<CheckBox *, 64> m_channelBoxes{};
    QGridLayout *m_linkage = nullptr;
    QLabel *m_outputLabel = nullptr;
    ComboBox *m_outputList = nullptr;
    RecScheduleBox *m_outputStrip = nullptr;
    QLabel *m_outputTimeLabel = nullptr;
    ComboBox *m_outputTime = nullptr;
    QLabel *m_label1477 = nullptr;
    ComboBox *m_list1477 = nullptr;
    CheckBox *m_box1475 = nullptr;
    CheckBox *m_box1476 = nullptr;
    QLabel *m_label1472 = nullptr;
    ComboBox *m_list1472 = nullptr;
    CheckBox *m_box1472 = nullptr;
    CheckBox *m_push = nullptr;
    QWidget *m_rightColumn = nullptr;
    RubberWidget *m_video = nullptr;
    QPushButton *m_selectAll = nullptr;
    QPushButton *m_clear = nullptr;
    std::unique_ptr<PagePreview> m_preview;
    CopyWidget *m_copyWidget = nullptr;
};
