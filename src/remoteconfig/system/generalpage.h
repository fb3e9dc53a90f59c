#pragma once
// The date, time and general page: the device clock (ticking between reads), date and time
// formats, daylight saving time by week or by date, NTP with the time zone, and a few general
// device values. All of it is one record (parameter 524) that devices answer in a 160-byte or
// an older 72-byte form; the page writes it back in the form it came in.
#include "generaltime.h"

#include "remoteconfig/changetracking.h"
#include "remoteconfig/paramdlg.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>

#include <functional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

class GeneralPage : public ParamDlg
{
    Q_OBJECT
public:
    static constexpr int kPageIndex = 22;
    static constexpr int kTickMs = 1000;
    static constexpr int kTextTitle = 127;
    static constexpr int kTextAm = 1485;
    static constexpr int kTextPm = 1486;
    static constexpr int kTextDstRefused = 153;
    static constexpr int kTextNotice = 1631;
    static constexpr int kTextPcTimeSent = 4180;
    static constexpr int kTextPcTimeRefused = 4181;

    explicit GeneralPage(QWidget *parent = nullptr);

    void initPage() override;
    int readParam() override;
    int loadDefaultParam() override;
    int writeParam() override;

    // The record as it was last read or written, in the form the device uses.
    QByteArray record() const;
    bool olderForm() const { return m_olderForm; }
    // The date and time the page shows for the device.
    QDateTime deviceTime() const;
    // The source of the PC's date and time (tests fix it).
    void setClock(std::function<QDateTime()> clock) { m_now = std::move(clock); }
    QTimer *clockTimer() const { return m_timer; }

    DateEdit *dateEdit() const { return m_date; }
    TimeEdit *timeEdit() const { return m_time; }
    QLineEdit *meridiem() const { return m_meridiem; }
    QPushButton *pcTimeButton() const { return m_pcTime; }
    QLabel *persianLabel() const { return m_persian; }
    ComboBox *dateFormatBox() const { return m_dateFormat; }
    ComboBox *timeFormatBox() const { return m_timeFormat; }
    QLineEdit *info133Field() const { return m_info133; }
    QLineEdit *info134Field() const { return m_info134; }
    ComboBox *choice135Box() const { return m_choice135; }
    ComboBox *choice154Box() const { return m_choice154; }
    ComboBox *choice1823Box() const { return m_choice1823; }
    GroupBox *dstGroup() const { return m_dst; }
    ComboBox *dstOptionBox() const { return m_dstOption; }
    ComboBox *dstModeBox() const { return m_dstMode; }
    QGroupBox *byWeekGroup() const { return m_byWeek; }
    QGroupBox *byDateGroup() const { return m_byDate; }
    // Start (0) or end (1): month, week and weekday lists and time of the by-week period.
    ComboBox *weekMonthBox(int end) const { return m_weekMonth[end]; }
    ComboBox *weekWeekBox(int end) const { return m_weekWeek[end]; }
    ComboBox *weekWeekdayBox(int end) const { return m_weekWeekday[end]; }
    TimeEdit *weekTimeEdit(int end) const { return m_weekTime[end]; }
    DateEdit *periodDateEdit(int end) const { return m_periodDate[end]; }
    TimeEdit *periodTimeEdit(int end) const { return m_periodTime[end]; }
    GroupBox *ntpGroup() const { return m_ntp; }
    ComboBox *serverBox() const { return m_server; }
    LineEdit *serverNameEdit() const { return m_serverName; }
    ComboBox *timeZoneBox() const { return m_zone; }
    QLabel *rowLabel(int textId) const;

    // The Persian date shown beside the device date: "year/month/day".
    static QString persianText(const QDate &date);

signals:
    // The result of the write the PC-time button started (0 written).
    void pcTimeWritten(int result);

public slots:
    void timeAdd();
    void OnCbnSelchangeTimeformat();
    void OnCbnSelchangeDateformat();
    void OnDtnDatetimechangeTime();
    void OnCbnSelchangeDstmode();
    void OnBnClickedCheckDst();
    void UserDefined(int index);
    void OnTimeChanged(const QDate &date);
    void OnBnClickedButtonPc();

protected:
    void customEvent(QEvent *event) override;

private:
    void buildForm();
    int query(bool defaults);
    void fillForm(bool withServerName);
    void refreshMeridiem();
    bool persianEdition() const;
    bool alternativeFormats() const;
    void setDeviceTime(const QDateTime &when);

    QByteArray m_record;      // 160-byte copy
    QByteArray m_olderRecord; // 72-byte copy
    bool m_olderForm = false;
    bool m_read = false;
    GeneralTime::ServerList m_servers;
    std::function<QDateTime()> m_now;
    QTimer *m_timer = nullptr;

    DateEdit *m_date = nullptr;
    TimeEdit *m_time = nullptr;
    QLineEdit *m_meridiem = nullptr;
    QPushButton *m_pcTime = nullptr;
    QLabel *m_persian = nullptr;
    ComboBox *m_dateFormat = nullptr;
    ComboBox *m_timeFormat = nullptr;
    QLineEdit *m_info133 = nullptr;
    QLineEdit *m_info134 = nullptr;
    ComboBox *m_choice135 = nullptr;
    ComboBox *m_choice154 = nullptr;
    ComboBox *m_choice1823 = nullptr;
    GroupBox *m_dst = nullptr;
    ComboBox *m_dstOption = nullptr;
    ComboBox *m_dstMode = nullptr;
    QGroupBox *m_byWeek = nullptr;
    QGroupBox *m_byDate = nullptr;
    ComboBox *m_weekMonth[2] = {};
    ComboBox *m_weekWeek[2] = {};
    ComboBox *m_weekWeekday[2] = {};
    TimeEdit *m_weekTime[2] = {};
    DateEdit *m_periodDate[2] = {};
    TimeEdit *m_periodTime[2] = {};
    GroupBox *m_ntp = nullptr;
    ComboBox *m_server = nullptr;
    LineEdit *m_serverName = nullptr;
    ComboBox *m_zone = nullptr;
    QHash<int, QLabel *> m_labels;
};
