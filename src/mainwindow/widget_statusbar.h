/*
 * Declares the button row as a set of flags, the buttons that change them and the signals that
 * report the change. The owner listens to the signals, folds or moves the area itself, and tells
 * the row through setInTab when it sits in a tab. The slots let other code drive the same state
 * without a click.
 */
#pragma once

#include "statusareahooks.h"

#include <QFrame>

class AlarmFlicker;
class QHBoxLayout;
class QPushButton;
class QToolButton;

// The 30-pixel button row of the bottom area: alarm and event lists, clear, alarm sound,
// auto-hide, maximise into a tab, collapse and expand.
class Widget_StatusBar : public QFrame
{
    Q_OBJECT
public:
    // Pixels. The constructor fixes the row to this height, so a layout cannot stretch it.
    static constexpr int kHeight = 30;
    static constexpr int kIconSize = 20;

    Widget_StatusBar(bool autoHide, bool collapsed, QWidget *parent = nullptr);
    ~Widget_StatusBar() override;

    void setButtonsVisible(bool visible);
    bool isCollapsed() const { return m_bCollapsed; }
    bool isAutoHide() const { return m_bAutoHide; }
    bool isSoundOn() const { return m_bSoundOn; }
    bool inTab() const { return m_bInTab; }
    // Stores the flag and nothing more: no signal, no change to the buttons. While it is set, the
    // alarm and event buttons and setAutoHide leave the collapsed state alone.
    void setInTab(bool inTab) { m_bInTab = inTab; }

    // The pointers below stay owned by the row; callers must not delete them.
    AlarmFlicker *counters() const { return m_pCounters; }
    QPushButton *alarmButton() const { return m_pBtnAlarm; }
    QPushButton *eventButton() const { return m_pBtnEvent; }
    QToolButton *clearButton() const { return m_pBtnClear; }
    QToolButton *autoHideButton() const { return m_pBtnAutoHide; }
    QToolButton *maxButton() const { return m_pBtnMax; }
    QToolButton *hideButton() const { return m_pBtnHide; }
    QToolButton *soundButton() const { return m_pBtnSound; }
    // Icon name each state button shows.
    QString autoHideIconName() const { return m_autoHideIcon; }
    QString hideIconName() const { return m_hideIcon; }
    QString soundIconName() const { return m_soundIcon; }

    // The counter (0 first .. 2 third) a new alarm of this kind adds to; -1 for kinds that
    // count nowhere.
    static int counterForKind(int kind);

signals:
    void AlarmClicked();
    void EventClicked();
    void ClearClicked();
    void AutoHideClicked(bool status);
    void MaxClicked();
    // True means collapsed, false expanded.
    void HideClicked(bool status);
    void AlarmSoundClicked(bool bopen);

public slots:
    void setHide(bool hide);
    void setAutoHide(bool hide);
    void doAlarmInserted(Model_Alarm *alarm);
    void countAlarmKind(int kind);

private slots:
    void btnAlarmClicked();
    void btnEventClicked();
    void btnClearClicked();
    void btnAutoHideClicked();
    void btnMaxClicked();
    void btnHideClicked();
    void btnAlarmSoundClicked();

private:
    void setIcon(QToolButton *button, QString *slot, const QString &name);

    // Starts false, so a new row counts as docked until setInTab says otherwise.
    bool m_bInTab = false;
    AlarmFlicker *m_pCounters;
    QHBoxLayout *m_pRow;
    QPushButton *m_pBtnAlarm;
    QPushButton *m_pBtnEvent;
    QToolButton *m_pBtnClear;
    QToolButton *m_pBtnAutoHide;
    QToolButton *m_pBtnMax;
    QToolButton *m_pBtnHide;
    QToolButton *m_pBtnSound;
    bool m_bAutoHide;
    bool m_bCollapsed;
    bool m_bSoundOn = false;
    // Names last given to setIcon; they must change along with the flags above them.
    QString m_autoHideIcon;
    QString m_hideIcon;
    QString m_soundIcon;
};
