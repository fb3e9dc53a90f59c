#pragma once
// The e-mail schedule page: for each channel and weekday, three rows of 24 hours in which the
// device sends its mails (parameter 528, one record for all channels, room for 32). Copies a
// channel's week to other channels and a weekday to other weekdays.
#include "remoteconfig/paramdlg.h"

#include <QByteArray>
#include <QPointer>

#include <array>
#include <cstdint>

class CopyWidget;
class QLabel;
class QPushButton;
class RecScheduleBox;
class ZkComboBox;

class EmailSchedulePage : public ParamDlg
{
    Q_OBJECT
public:
    static constexpr int kHours = 24;
    static constexpr int kRows = 3;
    static constexpr int kTextHeading = 61;
    static constexpr int kAlarmInputsByte = 168;
    static constexpr int kRowBByte = 247;

    explicit EmailSchedulePage(QWidget *parent = nullptr);
    ~EmailSchedulePage() override;

    void initPage() override;
    int readParam() override;
    int loadDefaultParam() override;
    int writeParam() override;

    // The channels the page serves: the device's, at most the record's 32.
    int scheduleChannels() const { return m_channels; }
    const QByteArray &record() const { return m_record; }
    void showDay(int channel, int day);
    void storeDay(int channel, int day);

    ZkComboBox *channelBox() const { return m_channelBox; }
    ZkComboBox *weekdayBox() const { return m_weekdayBox; }
    RecScheduleBox *row(int r) const { return m_rows[size_t(r)]; }
    QLabel *rowLabel(int r) const { return m_rowLabels[size_t(r)]; }
    QPushButton *copyButton() const { return m_copyButton; }
    QPushButton *weekCopyButton() const { return m_weekCopyButton; }
    QPushButton *backButton() const { return m_backButton; }
    CopyWidget *copyWidget() const;
    CopyWidget *weekCopyWidget() const;

public slots:
    void copyWindows();
    void clickCopyButtonOk();
    void weekCopy();
    void clickWeekCopyButtonOk();
    void doChannelComboBoxChanged();
    void OnCbnSelchangeComboChooseweekday();

private:
    void buildForm();
    int load(bool defaults);
    QWidget *reportTarget();

    QByteArray m_record;
    int m_channels = 0;
    int m_shownChannel = 0;
    int m_shownDay = 0;
    bool m_loaded = false;
    ZkComboBox *m_channelBox = nullptr;
    ZkComboBox *m_weekdayBox = nullptr;
    QPushButton *m_copyButton = nullptr;
    QPushButton *m_weekCopyButton = nullptr;
    QPushButton *m_backButton = nullptr;
    std::array<RecScheduleBox *, kRows> m_rows{};
    std::array<QLabel *, kRows> m_rowLabels{};
    std::array<QLabel *, kRows> m_swatches{};
    QPointer<CopyWidget> m_copy;
    QPointer<CopyWidget> m_weekCopy;
};
