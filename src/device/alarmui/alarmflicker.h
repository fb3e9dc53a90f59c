#pragma once

#include <QFrame>
#include <QPushButton>

class QTimer;

// A counter button: shows how many alarms of its kind arrived; a click resets it. It can pulse
// its background in yellow while its pulse timer runs.
class Flicker : public QPushButton
{
    Q_OBJECT
public:
    static constexpr int kAlphaStep = 20;

    explicit Flicker(QWidget *parent = nullptr);

    void increaseCount();
    void reset();
    int count() const { return m_count; }
    int alpha() const { return m_alpha; }
    bool rising() const { return m_rising; }
    QTimer *pulseTimer() const { return m_timer; }

public slots:
    void doTimerTimeOut();
    void doClicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QTimer *m_timer;
    bool m_rising = true;
    int m_alpha = 0;
    int m_count = 0;
};

// The three alarm counters of the status bar: motion, video loss, alarm input.
class AlarmFlicker : public QFrame
{
    Q_OBJECT
public:
    explicit AlarmFlicker(QWidget *parent = nullptr);

    void resetAll();
    // 0 motion, 1 video loss, 2 alarm input.
    Flicker *button(int position) const;
    // The counter of an alarm type (0 motion, 1 alarm input, 2 video loss), or null.
    Flicker *buttonOfType(int alarmType) const;

private:
    Flicker *m_first;
    Flicker *m_second;
    Flicker *m_third;
};
