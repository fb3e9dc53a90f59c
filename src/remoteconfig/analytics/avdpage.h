#pragma once
// The video diagnosis page: per channel, the switch, sensitivity and detection kinds a device
// checks its video for, with their alarm linkage (parameter 567, one 40-byte record per
// channel), and a copy of one channel's settings to others. The head and tail of each record
// are the device's and go back as it sent them.
#include "remoteconfig/paramdlg.h"

#include <QByteArray>
#include <QList>

#include <array>

class CheckBox;
class ComboBox;
class CopyWidget;
class GroupBox;
class QLabel;
class QPushButton;
class RecScheduleBox;
class Slider;

class AVDPage : public ParamDlg
{
    Q_OBJECT
public:
    static constexpr int kPageIndex = 31;
    static constexpr int kTextTitle = 1405;
    static constexpr int kKinds = 8;
    static constexpr int kOutputRoom = 4;

    explicit AVDPage(QWidget *parent = nullptr);

    void initPage() override;
    int readParam() override;
    int loadDefaultParam() override { return 0; }
    int writeParam() override;

    void showChannel();
    void storeChannel();

    ComboBox *channelBox() const { return m_channel; }
    QPushButton *copyButton() const { return m_copy; }
    Slider *sensitivity() const { return m_sensitivity; }
    CheckBox *kindBox(int bit) const { return m_kinds[size_t(bit)]; }
    GroupBox *linkageGroup() const { return m_linkage; }
    ComboBox *choice1477() const { return m_choice1477; }
    ComboBox *choice1478() const { return m_choice1478; }
    ComboBox *choice1470() const { return m_choice1470; }
    CheckBox *flagBox(int text) const;
    ComboBox *outputBox() const { return m_outputBox; }
    RecScheduleBox *outputStrip() const { return m_outputStrip; }
    RecScheduleBox *recordStrip() const { return m_recordStrip; }
    CopyWidget *copyWidget() const { return m_copyWidget; }
    int shownChannel() const { return m_shown; }
    // Records the device delivered, as the page holds them now.
    const QList<QByteArray> &records() const { return m_records; }

private slots:
    void OnComboChannelChanged(int index);
    void OnClickBtnCopy();
    void OnClickCopyButtonOk();
    void OnChkRecordStatusChange();

protected:
    void customEvent(QEvent *event) override;

private:
    int channelOf(int entry) const;

    QList<QByteArray> m_records;
    int m_shown = -1;
    int m_outputs = 0;
    int m_divisor = 1;
    ComboBox *m_channel = nullptr;
    QPushButton *m_copy = nullptr;
    Slider *m_sensitivity = nullptr;
    std::array<CheckBox *, kKinds> m_kinds{};
    GroupBox *m_linkage = nullptr;
    ComboBox *m_choice1477 = nullptr;
    ComboBox *m_choice1478 = nullptr;
    ComboBox *m_choice1470 = nullptr;
    CheckBox *m_flag1472 = nullptr;
    CheckBox *m_flag1475 = nullptr;
    CheckBox *m_flag1476 = nullptr;
    CheckBox *m_flag1469 = nullptr;
    QLabel *m_outputLabel = nullptr;
    ComboBox *m_outputBox = nullptr;
    RecScheduleBox *m_outputStrip = nullptr;
    RecScheduleBox *m_recordStrip = nullptr;
    CopyWidget *m_copyWidget = nullptr;
};
