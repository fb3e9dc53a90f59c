/*
 * Declares a settings page that keeps one raw record and the widgets that show parts of it.
 * Reading goes from the record to the widgets and writing goes the other way, with m_read keeping
 * a buffer that never came from the camera from being sent.
 */
#pragma once
// Alarm page of IP cameras: the camera's one alarm record (parameter 531): how its input is
// read, the alarm output with its time, one further action, and recording with its time.
#include "remoteconfig/changetracking.h"
#include "remoteconfig/paramdlg.h"

#include "protocol/alarmparams.h"

#include <QByteArray>

class QCheckBox;
class QComboBox;
class QLabel;

class NewIPCAlarmPage : public ParamDlg
{
    Q_OBJECT
public:
    static constexpr int kPageIndex = 16;
    static constexpr int kParamType = orvadex::rec::AlarmParam::kCameraType;
    static constexpr int kItemSize = orvadex::rec::AlarmParam::kSize;

    explicit NewIPCAlarmPage(QWidget *parent = nullptr);

    void initPage() override;
    int readParam() override;
    // Asks the camera for nothing: form and record stay as they are and success is returned.
    int loadDefaultParam() override { return 0; }
    int writeParam() override;

    // Holds the bytes last read or stored; edits in the widgets reach it only when writeParam
    // runs.
    const QByteArray &record() const { return m_record; }
    QComboBox *modeList() const { return m_mode; }
    QComboBox *outputTimeList() const { return m_outputTime; }
    QComboBox *recordTimeList() const { return m_recordTime; }
    QCheckBox *actionBBox() const { return m_actionB; }
    QCheckBox *outputBox() const { return m_output; }
    QCheckBox *recordBox() const { return m_recordBox; }
    QLabel *recordTimeLabel() const { return m_recordTimeLabel; }

public slots:
    void OnEnableRecordChanged();

protected:
    void customEvent(QEvent *event) override;

private:
    void showRecord();
    void takeRecord();

    QByteArray m_record;
    // Set by a successful read and not cleared by a later failure, since the earlier record is
    // then still in m_record.
    bool m_read = false;
    ComboBox *m_mode = nullptr;
    // Hidden with its label, yet filled, shown and stored like the other lists.
    ComboBox *m_choice = nullptr;
    ComboBox *m_outputTime = nullptr;
    ComboBox *m_recordTime = nullptr;
    CheckBox *m_actionB = nullptr;
    CheckBox *m_output = nullptr;
    CheckBox *m_recordBox = nullptr;
    QLabel *m_recordTimeLabel = nullptr;
};
