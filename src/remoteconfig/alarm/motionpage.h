#pragma once
// Motion detection page: per channel, detection on or off, its sensitivity, what an alarm sets
// off (recording of chosen channels, alarm outputs, further actions) and the detection area,
// marked over the channel's live picture as grid cells or up to four rectangles. The page holds
// every channel's record (parameter 516) and edits one channel at a time.
#include "zonegridpage.h"

#include <array>
#include <atomic>

class MotionPage : public ZoneGridPage
{
    Q_OBJECT
public:
    static constexpr int kPageIndex = 15;
    static constexpr int kDisplayPageIndex = 58;
    static constexpr int kParamType = orvadex::rec::MotionParam::kType;
    static constexpr int kItemSize = orvadex::rec::MotionParam::kSize;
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

    void stopPreview() override;
    static bool classPreviewing() { return s_previewing.load(); }

    int mode() const { return m_mode; }
    int pageIndex() const override { return m_mode == DetectionMode ? kDisplayPageIndex : kPageIndex; }
    int gridType() const { return m_gridType; }
    // The record's grid could not be taken (too many cells): the area is not edited.
    bool areaRefused() const { return m_areaRefused; }
    int currentListIndex() const { return m_current; }

    QGroupBox *enableGroup() const { return m_enableGroup; }
    QComboBox *daySensitivity() const { return m_day; }
    RubberWidget *videoArea() const { return m_zone; }
    QPushButton *selectAllButton() const { return m_selectAll; }
    QPushButton *clearButton() const { return m_clear; }

public slots:
    void doPreview() override;
    void setAllEnable(bool on);
    void clickCopyButtonOk() override;
    void OnDayOrNightCbChange();

protected:
    void storeForm(QByteArray &record) override;
    void showForm(const QByteArray &record) override;
    bool linkageOnly() const override { return m_mode == LinkageMode; }
    bool zoneRefused() const override { return m_areaRefused; }
    bool zoneHoldsRectangles() const override { return m_area.rectangleMode(); }
    bool rectanglesEditable() const override { return m_area.rectangleMode() && !m_areaRefused; }
    void zoneButtonEdited(bool rectanglesDeleted) override;
    QWidget *channelSensitivity() const override;
    bool detectionOn() const override;
    void channelChosen() override { dayNightStep(); }
    void recordsLoaded(bool defaults) override;
    void stampRecords(QList<QByteArray> &records) override;

private:
    void applyPageMode();
    void showRectangleRows(bool on);
    void dayNightStep();
    bool gridHasCells() const;

    static std::atomic<bool> s_previewing;

    int m_mode;
    bool m_split = false;
    bool m_areaRefused = false;
    bool m_enable = true;
    bool m_coded = false; // output time in the variant list

    GroupBox *m_enableGroup = nullptr;
    QLabel *m_sensitivityLabel = nullptr;
    ComboBox *m_dayNight = nullptr;
    ComboBox *m_day = nullptr;
    ComboBox *m_night = nullptr;
    std::array<QLabel *, 4> m_rectLabels{};
    std::array<ComboBox *, 4> m_rectSensitivity{};
    QPushButton *m_selectAll = nullptr;
    QPushButton *m_clear = nullptr;
};
