/*
 * Declares a page that keeps the device's records in memory and shows one of them in its widgets.
 * The base class calls are meant in this order: initPage for counts and form, then readParam or
 * loadDefaultParam, which share load, then writeParam. Slots react to the user's input, and the
 * read-only accessors give the page's state and widgets to other code.
 */
#pragma once
// Alarm page of recorders: for one alarm input at a time, how the input is read, the alarm
// outputs and times it drives, three further actions and the channels it records, copied to
// other inputs on request. One record (parameter 518) per channel, input n shown from record
// n - 1.
#include "alarmfields.h"

#include "remoteconfig/changetracking.h"
#include "remoteconfig/paramdlg.h"

#include "protocol/alarmparams.h"

#include <QList>

#include <array>

class CopyWidget;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class RecScheduleBox;
class ZkComboBox;

class AlarmPage : public ParamDlg
{
    Q_OBJECT
public:
    static constexpr int kPageIndex = 16;
    static constexpr int kParamType = orvadex::rec::AlarmParam::kType;
    static constexpr int kItemSize = orvadex::rec::AlarmParam::kSize;
    // Positions in the device block's info where initPage reads the announced numbers of inputs
    // and outputs.
    static constexpr int kAlarmInputsByte = 168;
    static constexpr int kAlarmOutputsByte = 169;
    // As many outputs as the record's OutputFlags field has room for.
    static constexpr int kMaxOutputs = orvadex::rec::AlarmParam::OutputFlagsWidth;

    explicit AlarmPage(QWidget *parent = nullptr);
    ~AlarmPage() override;

    void initPage() override;
    int readParam() override { return load(false); }
    int loadDefaultParam() override { return load(true); }
    int writeParam() override;

    // Inputs listed: those the device has records for.
    int inputCount() const { return m_inputs; }
    int outputCount() const { return m_outputs; }
    bool variantForm() const { return m_list == AlarmFields::TimeList::Variant; }
    // Index into records(), counted from 0; -1 until a load has selected an input.
    int currentInput() const { return m_currentInput; }
    // The working copy: edits still in the form are missing from it until switchInput stores them.
    const QList<QByteArray> &records() const { return m_records; }

    ZkComboBox *inputList() const { return m_inputList; }
    QComboBox *modeList() const { return m_mode; }
    QComboBox *outputTimeList() const { return m_outputTime; }
    QComboBox *alertTimeList() const { return m_alertTime; }
    QComboBox *recordTimeList() const { return m_recordTime; }
    QComboBox *actionCList() const { return m_actionCList; }
    QCheckBox *actionCBox() const { return m_actionCBox; }
    QCheckBox *actionABox() const { return m_actionA; }
    QCheckBox *actionBBox() const { return m_actionB; }
    QCheckBox *outputBox() const { return m_outputBox; }
    // Null unless initPage found more than one output; outputBox() serves the other case.
    RecScheduleBox *outputStrip() const { return m_outputStrip; }
    QCheckBox *recordBox() const { return m_recordBox; }
    QCheckBox *allChannelsBox() const { return m_allBox; }
    // Null outside 0 to 63. Boxes past the device's channel count are returned too, though they
    // are hidden.
    QCheckBox *channelBox(int i) const { return i >= 0 && i < 64 ? m_channelBoxes[size_t(i)] : nullptr; }
    QPushButton *copyButton() const { return m_copy; }
    CopyWidget *copyWidget() const { return m_copyWidget; }

public slots:
    void OnCbnSelchangeComboCh();
    void OnBnClickedCheckAll();
    void OnBnClickedButtonCopy();
    void clickCopyButtonOk();
    void OnBnClickedCheckRec();
    void OnBnClickedCheckCh1();

protected:
    void customEvent(QEvent *event) override;

private:
    int load(bool defaults);
    // The one place that changes m_currentInput, which keeps form and record in step.
    void switchInput(int index, bool storeFirst);
    void storeForm(QByteArray &record);
    void showForm(const QByteArray &record);

    // One record per channel, empty until a load succeeds; writeParam refuses to send while it is
    // empty.
    QList<QByteArray> m_records;
    // Also the number of records queried, so m_inputs never exceeds it.
    int m_channels = 0;
    int m_inputs = 0;
    int m_outputs = 0;
    int m_currentInput = -1;
    // Selects the form and the output time coding; set in initPage and read through variantForm().
    AlarmFields::TimeList m_list = AlarmFields::TimeList::Standard;

    ZkComboBox *m_inputList = nullptr;
    ComboBox *m_mode = nullptr;
    ComboBox *m_outputTime = nullptr;
    ComboBox *m_alertTime = nullptr;
    QLabel *m_recordTimeLabel = nullptr;
    ComboBox *m_recordTime = nullptr;
    ComboBox *m_actionCList = nullptr;
    QLabel *m_actionCLabel = nullptr;
    CheckBox *m_actionCBox = nullptr;
    CheckBox *m_actionA = nullptr;
    CheckBox *m_actionB = nullptr;
    CheckBox *m_outputBox = nullptr;
    QLabel *m_stripLabel = nullptr;
    RecScheduleBox *m_outputStrip = nullptr;
    CheckBox *m_recordBox = nullptr;
    CheckBox *m_allBox = nullptr;
    QGroupBox *m_channelGroup = nullptr;
    std::array<CheckBox *, 64> m_channelBoxes{};
    QPushButton *m_copy = nullptr;
    // Null until the first copy; deleted by the destructor.
    CopyWidget *m_copyWidget = nullptr;
    class QGridLayout *m_grid = nullptr;
};
