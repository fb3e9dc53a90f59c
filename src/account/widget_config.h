#pragma once

#include "widgets/widget_dialogbase.h"

class QFrame;
class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;
class Widget_Config_File;
class Widget_Config_General;
class widget_config_alarmsound;

// The client settings dialog: general, file and alarm-sound pages. Every opening reads the
// settings afresh; only Save writes them, and then the log purge and the local record tree
// take up the new values.
class Widget_Config : public Widget_DialogBase
{
    Q_OBJECT
public:
    enum Page { GeneralPage = 0, FilePage = 1, AlarmSoundPage = 2, PageCount = 3 };
    // Edition flag: Save stores the record type AVI whatever the File page shows.
    static constexpr int kForceAviFlag = 48;

    explicit Widget_Config(QWidget *parent = nullptr);

    Widget_Config_General *generalPage() const { return m_general; }
    Widget_Config_File *filePage() const { return m_file; }
    widget_config_alarmsound *alarmSoundPage() const { return m_alarmSound; }
    QListWidget *pageList() const { return m_pageList; }
    QStackedWidget *pageStack() const { return m_stack; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *descriptionLabel() const { return m_description; }
    QPushButton *saveButton() const { return m_saveButton; }
    QPushButton *defaultButton() const { return m_defaultButton; }

public slots:
    void setCurrentWidget(int row);
    // False when the threshold was refused (nothing written).
    bool SaveSet();
    void DefaultSet();

signals:
    void triggerTimer();
    void recordFilePathSwitchReq();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QListWidget *m_pageList;
    QFrame *m_titleFrame;
    QLabel *m_title;
    QLabel *m_description;
    QStackedWidget *m_stack;
    Widget_Config_General *m_general;
    Widget_Config_File *m_file;
    widget_config_alarmsound *m_alarmSound;
    QFrame *m_buttonFrame;
    QPushButton *m_defaultButton;
    QPushButton *m_saveButton;
};
