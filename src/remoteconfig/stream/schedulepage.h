/*
 * Declares the schedule dialog together with the byte layout of the records it edits. The records
 * stay raw byte arrays, and the offsets below are the only description of their fields, so the
 * load, show, store and copy methods all depend on them. Public slots react to the boxes and copy
 * buttons, while the private methods move one day between a record and the widgets. The accessors
 * hand out the page's own widgets and state without passing on ownership.
 */
#pragma once
// The record schedule page of classic recorders: for every channel and weekday, hour strips of
// the record types (parameter 520's hour masks). A record may offer a second schedule mode with
// two strips and two values per day. Every move to another channel, weekday or mode stores the
// shown day first; only the records the device delivered are shown and sent.
#include "remoteconfig/paramdlg.h"

#include <QByteArray>
#include <QList>
#include <QPointer>

#include <array>

class ComboBox;
class CopyWidget;
class QGroupBox;
class QLabel;
class QPushButton;
class RecScheduleBox;
class ZkComboBox;

class SchedulePage : public ParamDlg
{
    Q_OBJECT
public:
    static constexpr int kPageIndex = 4;
    static constexpr int kParamType = 520; // ScheduleParam
    static constexpr int kRecordSize = 2268;
    // Each mask block has one 4-byte integer per weekday. The seven days of this one fill bytes 8
    // to 35, and the next block starts at 40.
    static constexpr int kFirstMasks = 8;
    static constexpr int kSecondMasks = 40;
    static constexpr int kThirdMasks = 72;
    // A value of 1 lets the record use the second mode; otherwise kMode is ignored when the record
    // is shown.
    static constexpr int kModeOffered = 136;
    static constexpr int kMode = 137;
    // The two value arrays hold one byte per weekday, so day 6 of value A is byte 146.
    static constexpr int kModeValueA = 140;
    static constexpr int kModeValueB = 148;
    static constexpr int kModeFirstMasks = 156;
    static constexpr int kModeThirdMasks = 188;
    // Bytes before this offset stay with their channel when a schedule is copied to another.
    static constexpr int kCopyFrom = 8;
    // One bit for each of the kHours buttons.
    static constexpr uint32_t kHourBits = 0x00FFFFFF;
    static constexpr int kHours = 24;
    static constexpr int kDays = 7;
    // Offset in the device information, not in the schedule record; zero there hides the third
    // strip.
    static constexpr int kAlarmInputs = 168;

    explicit SchedulePage(QWidget *parent = nullptr);
    ~SchedulePage() override;

    int readParam() override;
    int loadDefaultParam() override;
    int writeParam() override;
    void initPage() override;

    const QList<QByteArray> &records() const { return m_records; }
    int shownMode() const { return m_shownMode; }
    int shownChannel() const { return m_shownChannel; }
    int shownDay() const { return m_shownDay; }

    ComboBox *modeBox() const { return m_modeBox; }
    QLabel *modeLabel() const { return m_modeLabel; }
    ZkComboBox *channelBox() const { return m_channelBox; }
    ZkComboBox *weekdayBox() const { return m_weekdayBox; }
    QPushButton *copyButton() const { return m_copyButton; }
    QPushButton *weekCopyButton() const { return m_weekCopyButton; }
    // Strips 0 (green), 1 (yellow), 2 (red).
    RecScheduleBox *strip(int i) const { return m_strips[size_t(i)]; }
    ComboBox *modeValueBox(int i) const { return i == 0 ? m_valueA : m_valueB; }
    QGroupBox *scheduleBox() const { return m_group; }
    CopyWidget *copyWidget() const { return m_copy; }
    CopyWidget *weekCopyWidget() const { return m_weekCopy; }

public slots:
    void doChannelComboBoxChanged();
    void doModeComboBoxChanged();
    void doWeekComboBoxChanged();
    void copyWindows();
    void clickCopyButtonOk();
    void weekCpoyWindows();
    void clickWeekCopyButtonOk();

protected:
    void customEvent(QEvent *event) override;

private:
    int load(bool defaults);
    // The list index is the channel number. Accepts any integer, including the -1 of an empty box,
    // so callers need no check of their own.
    bool hasRecord(int channel) const { return channel >= 0 && channel < m_records.size(); }
    void storeShownDay(int channel, int weekday);
    void showDay(int channel, int weekday);
    void showChannelDay(int channel, int weekday, bool store);
    void switchWidgets(int mode);
    uint32_t stripMask(int i);
    void setStripMask(int i, uint32_t mask);

    QList<QByteArray> m_records;
    // Position and mode the widgets were last filled for. They lag behind the boxes while a change
    // is handled, which is how the day being left is found.
    int m_shownMode = 0;
    int m_shownChannel = 0;
    int m_shownDay = 0;

    QLabel *m_modeLabel = nullptr;
    ComboBox *m_modeBox = nullptr;
    ZkComboBox *m_channelBox = nullptr;
    QPushButton *m_copyButton = nullptr;
    QGroupBox *m_group = nullptr;
    ZkComboBox *m_weekdayBox = nullptr;
    QPushButton *m_weekCopyButton = nullptr;
    std::array<QLabel *, 3> m_swatches{};
    std::array<QLabel *, 3> m_captions{};
    std::array<RecScheduleBox *, 3> m_strips{};
    QLabel *m_valueALabel = nullptr;
    ComboBox *m_valueA = nullptr;
    QLabel *m_valueBLabel = nullptr;
    ComboBox *m_valueB = nullptr;
    // Guarded pointers: they turn null if a copy window is destroyed elsewhere, and the OK
    // handlers test for that.
    QPointer<CopyWidget> m_copy;
    QPointer<CopyWidget> m_weekCopy;
};
