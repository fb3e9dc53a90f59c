/*
 * Holds the event records as raw bytes and tracks which of them the widgets currently represent.
 * Reading and loading defaults share load(), while writing goes through switchEvent() so that
 * pending edits are included. The accessors give out the widgets themselves, but the records only
 * as a const reference, which lags behind the form until the shown event is stored.
 */
#pragma once
// Events page: how the device handles its three events (parameter 517, three records of 128
// bytes): whether an event is handled, its alert time, two further actions and the alarm
// outputs it drives with their output time. The list names the records in reverse order.
#include "alarmfields.h"

#include "remoteconfig/changetracking.h"
#include "remoteconfig/paramdlg.h"

#include "protocol/alarmparams.h"

#include <QList>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class RecScheduleBox;
class ZkComboBox;

class EventsPage : public ParamDlg
{
    Q_OBJECT
public:
    static constexpr int kPageIndex = 28;
    static constexpr int kParamType = orvadex::rec::EventParam::kType;
    static constexpr int kItemSize = orvadex::rec::EventParam::kSize;
    static constexpr int kEvents = orvadex::rec::EventParam::kCount;
    // Index into the device info block of the byte that announces the number of alarm outputs.
    static constexpr int kAlarmOutputsByte = 169;

    explicit EventsPage(QWidget *parent = nullptr);

    // The record an entry of the event list names.
    static int recordOfEntry(int entry) { return entry >= 0 && entry < kEvents ? kEvents - 1 - entry : -1; }

    void initPage() override;
    int readParam() override { return load(false); }
    int loadDefaultParam() override { return load(true); }
    int writeParam() override;

    int outputCount() const { return m_outputs; }
    int selectedEvent() const { return m_selected; }
    int shownEvent() const { return m_shown; }
    // Tells which output time list initPage() picked for this kind of device; the same list must
    // be used to decode and encode the time byte.
    bool variantForm() const { return m_list == AlarmFields::TimeList::Variant; }
    const QList<QByteArray> &records() const { return m_records; }

    ZkComboBox *eventList() const { return m_events; }
    QGroupBox *eventGroup() const { return m_group; }
    QComboBox *outputChoice() const { return m_output; }
    RecScheduleBox *outputStrip() const { return m_strip; }
    QComboBox *outputTimeList() const { return m_outputTime; }
    QComboBox *alertTimeList() const { return m_alertTime; }
    QCheckBox *actionABox() const { return m_actionA; }
    QCheckBox *actionBBox() const { return m_actionB; }
    QLabel *outputTimeLabel() const { return m_outputTimeLabel; }
    QLabel *alertTimeLabel() const { return m_alertTimeLabel; }

public slots:
    void doChannelComboBoxChanged();
    void OnBnClickedCheckAlarm();
    void OnBnClickedCheckOutput();

protected:
    void customEvent(QEvent *event) override;

private:
    int load(bool defaults);
    // With storeFirst false, unsaved widget values of the shown event are dropped.
    void switchEvent(int index, bool storeFirst);
    void updateTimeRows();

    QList<QByteArray> m_records;
    int m_outputs = 0;
    // Record that load() shows, kept across reads so that a refresh stays on the user's event.
    int m_selected = 2;
    // Record whose values the widgets hold, and so the target of the next store. It may differ
    // from m_selected until the first load.
    int m_shown = 0;
    // Enable state of the shown record as 0 or 1, written back when there is no on/off list to
    // take it from.
    uint8_t m_loadedOutput = 0;
    AlarmFields::TimeList m_list = AlarmFields::TimeList::Standard;

    ZkComboBox *m_events = nullptr;
    GroupBox *m_group = nullptr;
    QLabel *m_outputLabel = nullptr;
    ComboBox *m_output = nullptr;
    // Stays null unless the device has more than one output, so check it before use.
    RecScheduleBox *m_strip = nullptr;
    QLabel *m_outputTimeLabel = nullptr;
    ComboBox *m_outputTime = nullptr;
    QLabel *m_alertTimeLabel = nullptr;
    ComboBox *m_alertTime = nullptr;
    CheckBox *m_actionA = nullptr;
    CheckBox *m_actionB = nullptr;
    // Kept as a member because initPage() adds the strip to it after construction.
    class QGridLayout *m_grid = nullptr;
};
