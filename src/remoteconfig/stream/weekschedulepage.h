#pragma once
// A page that paints one week schedule per channel on the schedule board: the snapshot
// schedule and the analysis schedule. It holds the records of at most 64 channels, shows and
// writes only the records the device delivered, and copies a channel's schedule to others.
#include "capturerecords.h"

#include "remoteconfig/copywidget.h"
#include "remoteconfig/paramdlg.h"

#include <QPointer>
#include <QVector>

#include <array>

class NewDVRScheduleFrame;
class QComboBox;
class QGroupBox;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

class WeekSchedulePage : public ParamLoadPage
{
    Q_OBJECT
public:
    static constexpr int kMaxChannels = 64;

    ~WeekSchedulePage() override;

    int writeParam() override;
    void initPage() override;

    // Channels whose records the last load delivered (the channel box lists exactly these).
    int heldChannels() const { return m_received; }
    int currentChannel() const { return m_currentChannel; }
    const CapturePlanParam &record(int channel) const { return m_records[size_t(channel)]; }
    CapturePlanParam &record(int channel) { return m_records[size_t(channel)]; }
    uchar typeSet() const { return m_typeSet; }

    QComboBox *channelBox() const { return m_channelBox; }
    QPushButton *copyButton() const { return m_copyButton; }
    // The type buttons of types 0, 1, 2, 3 and 7 (null where the page has none).
    QRadioButton *typeButton(int type) const;
    NewDVRScheduleFrame *scheduleFrame() const { return m_frame; }
    CopyWidget *copyWidget() const { return m_copyWidget; }

    struct TypeButton
    {
        int type;
        int text;
        bool shown;
    };

protected:
    WeekSchedulePage(QWidget *parent, int paramType, int pageIndex, uchar typeSet, bool namesIpChannels,
                     const QVector<TypeButton> &buttons);
    void customEvent(QEvent *event) override;
    QVBoxLayout *pageLayout() const { return m_pageLayout; }
    // Channels the copy pop-up offers, and the copy of one channel's schedule to another.
    virtual int copyChannelCount() const { return m_received; }
    virtual void copyChannel(int source, int target);
    // The cell bit a type button paints.
    virtual int paintBitOf(int type) const { return type; }

protected slots:
    virtual void OnComboChannelChanged(int index);
    void OnClickBtnCopy();
    void OnClickCopyButtonOk();
    void OnClickRecType();

private:
    int load(bool defaults) override;
    int pageChannels() const;
    void listChannels();
    QString channelName(int channel) const;

    int m_paramType;
    int m_pageIndex;
    uchar m_typeSet;
    bool m_namesIpChannels;
    std::array<CapturePlanParam, kMaxChannels> m_records{};
    int m_currentChannel = -1;
    int m_received = 0;
    bool m_loaded = false; // the last read or defaults load succeeded: the buffer may be written
    QComboBox *m_channelBox = nullptr;
    QPushButton *m_copyButton = nullptr;
    std::array<QRadioButton *, 5> m_typeButtons{};
    QVBoxLayout *m_pageLayout = nullptr;
    NewDVRScheduleFrame *m_frame = nullptr;
    QGroupBox *m_scheduleBox = nullptr;
    QPointer<CopyWidget> m_copyWidget;
};
