#pragma once

#include <QFrame>

class QFrame;
class QPushButton;
class Widget_local_record_RunningInfo;
class Widget_local_record_schedule;

// The local-record page of the main window: two buttons switch between the record management
// (settings and running information) and the strategy editor. Creating it lists the strategies
// the recording engine schedules.
class Widhet_Local_record_ScheAndMng : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kSwitchButtonMinWidth = 130;
    static constexpr int kSwitchButtonMaxWidth = 170;
    static constexpr int kSwitchButtonHeight = 30;

    explicit Widhet_Local_record_ScheAndMng(QWidget *parent = nullptr);
    ~Widhet_Local_record_ScheAndMng() override;

    // Invokable: the shell records the hosting window by name.
    Q_INVOKABLE void setParentWindow(QWidget *window) { m_hostWindow = window; }
    QWidget *parentWindow() const { return m_hostWindow; }

    Widget_local_record_RunningInfo *runningInfoPage() const { return m_runningInfoPage; }
    Widget_local_record_schedule *schedulePage() const { return m_schedulePage; }
    QPushButton *managementButton() const { return m_recordMngShow; }
    QPushButton *scheduleButton() const { return m_recordScheShow; }

public slots:
    void RecoedmanagerShow();
    void ReocrdSCheduleShow();

private:
    void createPages();
    void retranslate();

    QPushButton *m_recordMngShow = nullptr;
    QPushButton *m_recordScheShow = nullptr;
    QFrame *m_cutoffFrame = nullptr;
    class QHBoxLayout *m_widgetLayout = nullptr;
    Widget_local_record_RunningInfo *m_runningInfoPage = nullptr;
    Widget_local_record_schedule *m_schedulePage = nullptr;
    QWidget *m_hostWindow = nullptr;
};
