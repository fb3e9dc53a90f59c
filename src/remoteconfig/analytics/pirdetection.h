#pragma once
// PIR detection with zones: per channel the detection switch, the sensitivity, what an alarm
// sets off (recording of chosen channels, alarm outputs, further actions) and the zones the
// sensor watches, marked over the channel's live picture as grid cells or drawn as up to four
// rectangles. The page holds every channel's PIR record (parameter 723) and edits one channel
// at a time; the zones are edited with the motion page's area editor.
#include "remoteconfig/alarm/zonegridpage.h"

#include <array>

class PirDetetion : public ZoneGridPage
{
    Q_OBJECT
public:
    static constexpr int kPageIndex = 65;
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

    void initPage() override;
    int pageIndex() const override { return kPageIndex; }

    void OnSelectChange(int entry, bool store, bool load);
    void applyMode(int mode);

    int mode() const { return m_mode; }
    int areaFormat() const { return m_gridType; }
    bool areaRefused() const { return m_form == AreaForm::Refused; }
    bool rectangleRowsShown() const { return m_rectRowsShown; }
    int currentEntry() const { return m_current; }

    QGroupBox *detectionGroup() const { return m_detectionGroup; }
    QComboBox *sensitivityList() const { return m_sensitivity; }
    QComboBox *rectangleSensitivity(int i) const { return i >= 0 && i < 4 ? m_rectSensitivity[size_t(i)] : nullptr; }
    QLabel *pirInfo() const { return m_pirInfo; }
    RubberWidget *zoneWidget() const { return m_zone; }
    QWidget *videoColumn() const { return m_rightColumn; }
    QPushButton *selectAllButton() const { return m_selectAll; }
    QPushButton *clearButton() const { return m_clear; }

public slots:
    void doPreview() override;
    void setAllEnable(bool on);
    void clickCopyButtonOk() override;

protected:
    void storeForm(QByteArray &record) override;
    void showForm(const QByteArray &record) override;
    bool linkageOnly() const override { return m_mode == LinkageMode; }
    bool zoneRefused() const override { return m_form == AreaForm::Refused; }
    bool zoneHoldsRectangles() const override { return m_form == AreaForm::Rectangles; }
    bool rectanglesEditable() const override;
    void zoneButtonEdited(bool rectanglesDeleted) override;
    QWidget *channelSensitivity() const override;
    bool detectionOn() const override;
    bool defaultsListMarksIp() const override { return false; }
    int previewDecidingChannel(int channel) const override;

private:
    void showRectangleRows(bool on);

    int m_mode;
    bool m_hasGroup = true;
    int m_videoStandard = 0;
    AreaForm m_form = AreaForm::Cells;
    bool m_rectRowsShown = false;
    bool m_detection = false;
    bool m_pirAvailable = true;

    GroupBox *m_detectionGroup = nullptr;
    QWidget *m_container = nullptr;
    QWidget *m_sensitivityRow = nullptr;
    QLabel *m_sensitivityLabel = nullptr;
    ComboBox *m_sensitivity = nullptr;
    QLabel *m_pirInfo = nullptr;
    std::array<QWidget *, 4> m_rectRows{};
    std::array<ComboBox *, 4> m_rectSensitivity{};
    PushButton *m_selectAll = nullptr;
    PushButton *m_clear = nullptr;
};
