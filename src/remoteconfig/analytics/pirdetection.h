#pragma once
// PIR detection with zones: per channel the detection switch, the sensitivity, what an alarm
// sets off (recording of chosen channels, alarm outputs, further actions) and the zones the
// sensor watches, marked over the channel's live picture as grid cells or drawn as up to four
// rectangles. The page holds every channel's PIR record (parameter 723) and edits one channel
// at a time; the zones are edited with the motion page's area editor.
#include "remoteconfig/alarm/motionarea.h"
#include "remoteconfig/channel/pagepreview.h"
#include "remoteconfig/changetracking.h"
#include "remoteconfig/paramdlg.h"
#include "remoteconfig/remotepageinterfaces.h"

#include <QList>

#include <array>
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

class PirDetetion : public ParamDlg, public RemotePreviewPage
{
    Q_OBJECT
public:
    static constexpr int kPageIndex = 65;
    static constexpr int kAreaWidth = 375;
    static constexpr int kAreaHeight = 300;
    // Device-information bytes.
    static constexpr int kVideoStandardByte = 167;
    static constexpr int kAlarmOutputsByte = 169;
    static constexpr int kAreaFormatByte = 221;
    // Channel status function bits (word at 44).
    static constexpr uint32_t kPirAbility = 0x80;
    static constexpr uint32_t kPirPreviewAbility = 0x100;

    // Zone editing (the dialog's), the linkage only, and zone editing without a live picture.
    enum Mode { QuietMode = 0, LinkageMode = 1, ZoneMode = 2 };

    // How a channel's zones are held: cells of the page's grid, rectangles, or neither (a grid
    // whose cells would not fit the 200-byte bitmap, or a half-marked rectangle size).
    enum class AreaForm { Cells, Rectangles, Refused };

    // The grid of an area format on a device kind, and where its cells lie in the record.
    struct ZoneLayout
    {
        int rows = 12;
        int columns = 15;
        int cellsOffset = 72;
        int cellsWidth = 200;
        bool operator==(const ZoneLayout &o) const
        {
            return rows == o.rows && columns == o.columns && cellsOffset == o.cellsOffset && cellsWidth == o.cellsWidth;
        }
    };
    static ZoneLayout zoneLayout(int areaFormat, int kind, int videoStandard);
    static AreaForm areaForm(int rows, int columns);

    PirDetetion(QWidget *parent, int mode, const ZKDevInfoRecord *info);
    ~PirDetetion() override;

    void initPage() override;
    int readParam() override;
    int loadDefaultParam() override;
    int writeParam() override;

    void startPreviewIfIdle() override;
    void stopPreview() override;
    bool isPreviewing() const override { return m_preview->isPreviewing(); }

    // The player's draw callback (render thread).
    static void drawCallback(void *painter, int width, int height, void *user, int left, int top);

    void OnSelectChange(int entry, bool store, bool load);
    void applyMode(int mode);

    int mode() const { return m_mode; }
    int areaFormat() const { return m_areaFormat; }
    int gridRows() const { return m_rows; }
    int gridColumns() const { return m_columns; }
    bool areaRefused() const { return m_form == AreaForm::Refused; }
    bool rectangleRowsShown() const { return m_rectRowsShown; }
    int alarmOutputs() const { return m_outputs; }
    int currentEntry() const { return m_current; }
    const QList<QByteArray> &records() const { return m_records; }
    const MotionArea &area() const { return m_area; }
    const PagePreview &preview() const { return *m_preview; }

    ZkComboBox *channelList() const { return m_channels; }
    QPushButton *copyButton() const { return m_copy; }
    CopyWidget *copyWidget() const { return m_copyWidget; }
    QGroupBox *detectionGroup() const { return m_detectionGroup; }
    QGroupBox *recordGroup() const { return m_recordGroup; }
    QComboBox *sensitivityList() const { return m_sensitivity; }
    QComboBox *rectangleSensitivity(int i) const { return i >= 0 && i < 4 ? m_rectSensitivity[size_t(i)] : nullptr; }
    QComboBox *outputList() const { return m_outputList; }
    QComboBox *outputTimeList() const { return m_outputTime; }
    RecScheduleBox *outputStrip() const { return m_outputStrip; }
    QLabel *pirInfo() const { return m_pirInfo; }
    QCheckBox *channelBox(int i) const { return i >= 0 && i < 64 ? m_channelBoxes[size_t(i)] : nullptr; }
    RubberWidget *zoneWidget() const { return m_zone; }
    QWidget *videoColumn() const { return m_rightColumn; }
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

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void customEvent(QEvent *event) override;

private:
    int load(bool defaults);
    void rebuildChannelList(bool hybrid);
    void takeRecordGrid(int channel);
    void setGrid(int rows, int columns);
    void showRectangleRows(bool on);
    void storeForm(QByteArray &record);
    void showForm(const QByteArray &record);
    QByteArray *recordOfEntry(int entry);
    bool supported(int channel) const;
    bool previewable(int channel) const;
    void setVideoColumnShown(bool on);
    bool rectanglesEditable() const;
    void reportEdit();
    void repaintPreview();
    bool hybrid() const;

    int m_mode;
    bool m_hasGroup = true;
    int m_areaFormat = 0;
    int m_videoStandard = 0;
    int m_rows = 12;
    int m_columns = 15;
    AreaForm m_form = AreaForm::Cells;
    bool m_rectRowsShown = false;
    int m_outputs = 0;
    int m_timeList = 0;
    int m_current = -1;
    bool m_detection = false;
    bool m_recordEnable = true;
    bool m_pirAvailable = true;
    bool m_videoOut = false;
    QList<QByteArray> m_records;

    MotionArea m_area;
    ZkComboBox *m_channels = nullptr;
    QPushButton *m_copy = nullptr;
    GroupBox *m_detectionGroup = nullptr;
    QWidget *m_container = nullptr;
    QWidget *m_sensitivityRow = nullptr;
    QLabel *m_sensitivityLabel = nullptr;
    ComboBox *m_sensitivity = nullptr;
    QLabel *m_pirInfo = nullptr;
    std::array<QWidget *, 4> m_rectRows{};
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
    RubberWidget *m_zone = nullptr;
    PushButton *m_selectAll = nullptr;
    PushButton *m_clear = nullptr;
    std::unique_ptr<PagePreview> m_preview;
    CopyWidget *m_copyWidget = nullptr;
};
