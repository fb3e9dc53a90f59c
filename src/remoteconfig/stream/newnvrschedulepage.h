#pragma once
// The week schedule page of newer recorders: per channel, the week painted on the half-hour
// grid in one of three schedules. The record schedule (parameter 520, cells at 348), the
// e-mail schedule (parameter 578: a device-wide block of exception cells and one record per
// channel) and the analysis schedule (520's analysis values on kind-3 and model-50 devices,
// one 585 record on cameras, 520's cells otherwise). Only records the device delivered are
// shown, painted and sent.
#include "weekschedulepage.h"

#include <QByteArray>
#include <QList>

class NewNVRSchedulePage : public WeekSchedulePage
{
    Q_OBJECT
public:
    enum Mode { RecordMode = 0, EmailMode = 1, AnalysisMode = 2 };

    static constexpr int kRecordPageIndex = 4;
    static constexpr int kEmailPageIndex = 10;
    static constexpr int kAnalysisPageIndex = 33;

    static constexpr int kRecordParam = 520; // ScheduleParam
    static constexpr int kRecordSize = 2268;
    static constexpr int kRecordCells = 348;
    static constexpr int kAnalysisValues = 732;
    static constexpr int kWeekParam = 585;
    static constexpr int kWeekSize = 392;
    static constexpr int kWeekCells = 8;
    static constexpr int kCopyFrom = 8; // copy to channels leaves a record's first 8 bytes
    static constexpr int kDays = 7;
    static constexpr int kColumns = 48;
    static constexpr int kGridBytes = kDays * kColumns;

    static constexpr int kAlarmTypeMax = 16;
    static constexpr int kType7Word = 432;
    static constexpr uint32_t kType7Bit = 0x1000;
    static constexpr int kCapByte230 = 230;
    static constexpr uint8_t kCameraAnalysisBit = 0x40;
    static constexpr int kAnalysisWord416 = 416;
    static constexpr int kAnalysisEditionFlag = 14;
    static constexpr int kExceptionEditionFlag = 18;
    static constexpr uint8_t kDisplayModel = 50;

    NewNVRSchedulePage(QWidget *parent, int mode, uchar alarmInputs, const ZKDevInfoRecord &info, int model);

    int readParam() override;
    int loadDefaultParam() override;
    int writeParam() override;
    void initPage() override;

    int mode() const { return m_mode; }
    uchar alarmInputs() const { return m_alarmInputs; }
    int modelValue() const { return m_model; }
    // The grid type set a mode shows on a device.
    static uchar typeSetFor(int mode, uchar alarmInputs, const ZKDevInfoRecord &info);
    // Mode 2 reads the analysis values of record 520 (kind 3 or model byte 50).
    bool analysisView() const;
    // Mode 2 on cameras: one 585 record.
    bool cameraWeek() const;

    QPushButton *switchButton() const { return m_switchButton; }
    int shownPosition() const { return m_shown; }
    const QList<QByteArray> &records() const { return m_records; }
    const QList<QByteArray> &emailRecords() const { return m_emailRecords; }
    const QByteArray &emailBlock() const { return m_block; }
    const QByteArray &weekRecord() const { return m_week; }
    const QByteArray &workingGrid(int channel) const { return m_grids.at(channel); }

protected:
    int copyChannelCount() const override;
    void copyChannel(int source, int target) override;
    int paintBitOf(int type) const override;

protected slots:
    void OnComboChannelChanged(int index) override;

private:
    const ZKDevInfoRecord &info() const;
    int loadRecords(bool defaults);
    int loadEmail(bool defaults);
    int writeRecords();
    int writeEmail();
    void fillGrids();
    void spreadExceptions(int leaving);
    void bindNothing();

    int m_mode;
    uchar m_alarmInputs;
    ZKDevInfoRecord m_info;
    int m_model;
    QList<QByteArray> m_records; // 520, in delivery order = channel order
    QList<QByteArray> m_grids;   // analysis view: the low byte of each analysis value
    QByteArray m_week;           // 585 on cameras; empty until loaded
    QByteArray m_block;          // 578 block as received
    QList<QByteArray> m_emailRecords;
    int m_shown = -1;
    QPushButton *m_switchButton = nullptr;
};
